// The folder watcher with changes made by other processes: what reaches the
// project's change list and flags, and a changed page that reaches the link
// map through the incremental remap.
#include "project/ChangeWatcher.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ProjectTestUtil.h"
#include "project/ScriptedPrompt.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::page;

class ChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("site/index.html", page({"a.html", "sub/b.html"}));
        dir.write("site/a.html", page({"index.html"}));
        dir.write("site/sub/b.html", page({}));
        dir.write("site/sub/deep/c.html", page({}));
        dir.write("site/lonely.html", page({}));
        dir.write("site/notes.txt", "n");
        project = std::make_unique<CProject>(ProjectContext{});
        ASSERT_TRUE(project->createFromFile(path("index.html")));
    }
    std::string path(const std::string& rel) const { return (dir.path() / "site" / rel).string(); }
    // Runs a shell command as another program would.
    static void outside(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    test::TempDir dir;
    std::unique_ptr<CProject> project;
};

TEST_F(ChangeWatcherTest, AnEditedPageReachesTheLinkMapThroughTheIncrementalRemap) {
    ChangeWatcher watcher(*project, project->rootFolder());
    ASSERT_TRUE(watcher.start());
    EXPECT_EQ(watcher.watchedFolders(), 3u);
    // Written in place by one program, replaced by a rename by another (as
    // editors that save safely do).
    outside("printf '<a href=\"lonely.html\">l</a>' > '" + path("a.html") + "'");
    outside("printf '<a href=\"../a.html\">a</a>' > '" + path("sub/.b.tmp") + "' && mv '" + path("sub/.b.tmp") + "' '" +
            path("sub/b.html") + "'");
    watcher.stop();
    EXPECT_FALSE(project->fullRemapFlag());
    std::vector<std::string> changed = project->takeChangedFiles();
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{path("a.html"), path("sub/b.html")}));

    ASSERT_TRUE(project->recordForKey(path("lonely.html"))->isOrphan());
    for (const std::string& p : changed) project->addChangedFile(p);
    project->remap();
    EXPECT_FALSE(project->recordForKey(path("lonely.html"))->isOrphan());
    const WebDocumentPtr b = project->recordForKey(path("sub/b.html"))->document();
    ASSERT_TRUE(b);
    ASSERT_EQ(b->getOutgoingLinks().size(), 1u);
    EXPECT_EQ(b->getOutgoingLinks()[0]->getURL().toString(), "file://" + path("a.html"));
}

TEST_F(ChangeWatcherTest, FilesThatComeOrGoCallForAFullRemap) {
    struct Case {
        const char* what;
        std::string command;
        bool full;
    };
    const Case cases[] = {
        {"a new file", "touch '" + path("new.html") + "'", true},
        {"a deleted page", "rm '" + path("sub/deep/c.html") + "'", true},
        {"a renamed page", "mv '" + path("lonely.html") + "' '" + path("alone.html") + "'", true},
        {"a new folder", "mkdir '" + path("fresh") + "'", true},
        {"a temporary file that went again", "touch '" + path(".swap") + "' && rm '" + path(".swap") + "'", false},
        {"a file that is no page of the map", "printf x >> '" + path("notes.txt") + "'", false},
        {"an editor's swap, lock and backup files",
         "touch '" + path(".a.html.swp") + "' '" + path("sub/.#b.html") + "' '" + path("a.html~") + "'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project->takeChangedFiles();
        project->remap();  // clears the flags
        ChangeWatcher watcher(*project, project->rootFolder());
        ASSERT_TRUE(watcher.start());
        outside(c.command);
        watcher.stop();
        EXPECT_EQ(project->fullRemapFlag(), c.full);
        EXPECT_FALSE(project->hasChangedFiles());
    }
}

TEST_F(ChangeWatcherTest, FoldersMadeLaterAreWatchedAndOwnChangesAreIgnored) {
    ChangeWatcher watcher(*project, project->rootFolder());
    ASSERT_TRUE(watcher.start());
    {
        ChangeWatchPause pause;
        outside("touch '" + path("ours.html") + "'");
        // Events are read by the watcher's thread while the pause lasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    outside("mkdir -p '" + path("later/inner") + "'");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (watcher.watchedFolders() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watcher.watchedFolders(), 5u);
    watcher.stop();
    EXPECT_TRUE(project->fullRemapFlag());
    EXPECT_FALSE(watcher.limitReached());
}

// The program's own file operations (a page renamed with the links to it
// rewritten, a folder made, a page moved into it, the project saved) while
// a watcher runs: inside a pause they are no outside change, the moment the
// pause ends and without waiting for the watcher's thread; the folder made
// is watched all the same. The same operations without a pause are seen.
TEST_F(ChangeWatcherTest, TheProgramsOwnOperationsDuringAPauseAreNoOutsideChange) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "not paused");
        SetUp();
        ChangeWatcher watcher(*project, project->rootFolder());
        ASSERT_TRUE(watcher.start());
        const std::size_t foldersBefore = watcher.watchedFolders();
        {
            std::optional<ChangeWatchPause> pause;
            if (paused) pause.emplace();
            test::ScriptedPrompt prompt{Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
            FileOperations ops(*project, prompt);
            ASSERT_TRUE(ops.rename(path("a.html"), "first.html"));
            const std::optional<std::string> folder = ops.newFolder(path("index.html"));
            ASSERT_TRUE(folder);
            ASSERT_TRUE(ops.move({path("sub/b.html")}, *folder));
            ASSERT_TRUE(project->save());
        }
        EXPECT_NE(test::readFile(path("index.html")).find("first.html"), std::string::npos);
        if (paused) {
            EXPECT_EQ(watcher.watchedFolders(), foldersBefore + 1);
        }
        watcher.stop();
        EXPECT_EQ(project->fullRemapFlag(), !paused);
        EXPECT_EQ(project->hasChangedFiles(), !paused);
        project.reset();
        fs::remove_all(dir.path() / "site");
    }
}

TEST_F(ChangeWatcherTest, AWatcherWithoutAFolderDoesNotStart) {
    ChangeWatcher none(*project, "");
    EXPECT_FALSE(none.start());
    ChangeWatcher missing(*project, path("no-such-folder"));
    EXPECT_FALSE(missing.start());
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// The kernel's limit of watches, lowered for this user in a user namespace
// of its own (so nothing else on the machine feels it): the folders beyond
// it cannot be watched, the watcher says so, and only a full remap is sure.
TEST(ChangeWatcherLimit, TheKernelsLimitIsToldAndCallsForAFullRemap) {
    if (!std::getenv("CORVELL_IN_WATCH_LIMIT_NS")) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        ASSERT_FALSE(ec);
        const std::string command =
            "unshare --user --map-root-user sh -c 'echo 3 > /proc/sys/user/max_inotify_watches || exit 77; "
            "CORVELL_IN_WATCH_LIMIT_NS=1 exec \"$0\" --gtest_filter=ChangeWatcherLimit.*' '" +
            self.string() + "' > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 1)
            GTEST_SKIP() << "no user namespace with its own inotify limit here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    test::TempDir dir;
    for (const char* rel : {"index.html", "a/p.html", "b/p.html", "c/p.html", "d/p.html"})
        dir.write(std::string("site/") + rel, test::page({}));
    CProject project{ProjectContext{}};
    ASSERT_TRUE(project.createFromFile((dir.path() / "site/index.html").string()));
    ChangeWatcher watcher(project, project.rootFolder());
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.limitReached());
    EXPECT_LT(watcher.watchedFolders(), 5u);
    watcher.stop();
    EXPECT_TRUE(project.fullRemapFlag());
}

}  // namespace
}  // namespace corvell
