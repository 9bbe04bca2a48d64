// The folder watcher with changes made by other processes: what reaches the
// project's change list and flags, and a changed page that reaches the link
// map through the incremental remap.
#include "project/ChangeWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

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

TEST_F(ChangeWatcherTest, AWatcherWithoutAFolderDoesNotStart) {
    ChangeWatcher none(*project, "");
    EXPECT_FALSE(none.start());
    ChangeWatcher missing(*project, path("no-such-folder"));
    EXPECT_FALSE(missing.start());
}

}  // namespace
}  // namespace corvell
