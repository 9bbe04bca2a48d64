// corvell-cli notify-save against the program's service running in this
// test process, with a real project behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "integration/ConversationServer.h"
#include "integration/CorvellService.h"
#include "project/CProject.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// A conversation server runs inside the test while notify-save is run against it, and the exit
// status and message show what the service's callback answered. That callback hands the path to
// CProject::editorSaved and turns its bool into Recorded or OutsideProject. The server has to be
// started, on a runtime folder below the temporary directory, before a notice can arrive. page()
// builds pages with a single link, so rewriting one page changes exactly one edge of the link map.
std::string page(const std::string& link) { return "<html><body><a href=\"" + link + "\">x</a></body></html>\n"; }

// One server and one project go through their states in order: no server, a server with no project
// open, then an open project. The later steps rely on the earlier ones, so they can't be
// reordered.
TEST(NotifySave, ASaveReachesTheRunningProgramAndItsLinkMap) {
    test::TempDir dir;
    const fs::path run = dir.path() / ".home" / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    // This stands in for the process environment: the server gets the runtime folder below dir and
    // an empty string for other names, so the test does not depend on the session it runs in.
    const Environment env = [&](std::string_view name) {
        return name == "XDG_RUNTIME_DIR" ? run.string() : std::string();
    };
    dir.write("site/index.html", page("a.html"));
    dir.write("site/a.html", page("index.html"));
    dir.write("site/b.html", page("index.html"));
    CProject project(ProjectContext{});

    // Before the program runs there is nobody to tell.
    test::CliResult r = test::cli(dir, {"notify-save", (dir.path() / "site/a.html").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no Corvell is running"), std::string::npos) << r.err;

    // The callback answers while the test is still inside test::cli, so the flag is atomic and is
    // changed only between calls.
    std::atomic<bool> open{false};
    CorvellService service([&](const std::string& path) {
        if (!open) return SaveNoticeOutcome::NoProject;
        return project.editorSaved(path) ? SaveNoticeOutcome::Recorded : SaveNoticeOutcome::OutsideProject;
    });
    ConversationServer server(service);
    std::string error;
    ASSERT_TRUE(server.startService(kCorvellService, env, &error)) << error;

    // With open still false the callback returns NoProject before it asks the project anything.
    r = test::cli(dir, {"notify-save", "site/a.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no project is open"), std::string::npos) << r.err;

    // The project is built completely before open lets the callback reach it.
    ASSERT_TRUE(project.createFromFile((dir.path() / "site/index.html").string()));
    open = true;
    // b.html links to index.html but nothing links to b.html, so it starts as an orphan. The next
    // write makes a.html link to it, which the map learns of only after the notice and a remap.
    ASSERT_TRUE(project.recordForKey((dir.path() / "site/b.html").string())->isOrphan());
    dir.write("site/a.html", page("b.html"));
    // The path is sent in its normal form.
    r = test::cli(dir, {"notify-save", (dir.path() / "site/./a.html").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(project.editorSaveFlag());
    project.remap();
    // The record is looked up afresh, not kept from before remap().
    EXPECT_FALSE(project.recordForKey((dir.path() / "site/b.html").string())->isOrphan());

    r = test::cli(dir, {"notify-save", (dir.path() / "elsewhere.html").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not in the open project"), std::string::npos) << r.err;

    // No path, two paths and an option it does not take are usage errors with status 2, distinct
    // from the status 1 of a notice that was refused.
    for (const auto& args :
         {std::vector<std::string>{"notify-save"}, {"notify-save", "a", "b"}, {"notify-save", "--quiet", "a"}}) {
        r = test::cli(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

// A save notice is judged by where the file really lies, never by how its
// path is spelt: ".." steps and symbolic links are resolved first. The same
// table goes through corvell-cli and, as another program on the wire might
// send it, straight to the project.
TEST(NotifySave, ASavedPathIsJudgedByItsRealPlace) {
    test::TempDir dir;
    const fs::path run = dir.path() / ".home" / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    const Environment env = [&](std::string_view name) {
        return name == "XDG_RUNTIME_DIR" ? run.string() : std::string();
    };
    const std::string site = dir.str() + "/site";
    dir.write("site/index.html", page("a.html"));
    dir.write("site/a.html", page("index.html"));
    dir.write("site/sub/b.html", page("../index.html"));
    dir.write("outside/x.html", page("y.html"));
    fs::create_directory_symlink(dir.path() / "outside", site + "/out");  // a link in the site to elsewhere
    fs::create_directory_symlink("/etc", site + "/etc");
    fs::create_symlink(dir.path() / "outside/x.html", site + "/x.html");
    fs::create_directory_symlink(site, dir.path() / "alias");  // a link elsewhere into the site
    CProject project(ProjectContext{});
    ASSERT_TRUE(project.createFromFile(site + "/index.html"));
    CorvellService service([&](const std::string& path) {
        return project.editorSaved(path) ? SaveNoticeOutcome::Recorded : SaveNoticeOutcome::OutsideProject;
    });
    ConversationServer server(service);
    std::string error;
    ASSERT_TRUE(server.startService(kCorvellService, env, &error)) << error;

    struct Case {
        const char* name;
        std::string path;
        std::string recorded;  // the file put on the changed list; empty: refused
    };
    // Extra ".." steps at the root stay at the root, so 40 of them reach it from any folder less
    // than 40 levels deep, and the first case then names /etc/passwd itself.
    std::string climb;
    for (int i = 0; i < 40; ++i) climb += "/..";
    // Links are followed before ".." is applied. In site/out/../a.html, out leads to dir/outside,
    // whose parent is dir, so the path means dir/a.html and is refused, although striking out the
    // text "out/.." would give site/a.html.
    const Case cases[] = {
        {"'..' past the root to /etc/passwd", site + climb + "/etc/passwd", ""},
        {"'..' out to a sibling of the site", site + "/../outside/x.html", ""},
        {"'..' that stays inside", site + "/sub/../a.html", site + "/a.html"},
        {"a folder link in the site to elsewhere", site + "/out/x.html", ""},
        {"a folder link in the site to /etc", site + "/etc/passwd", ""},
        {"'..' after a link out, inside only when spelt", site + "/out/../a.html", ""},
        {"a file link in the site to elsewhere", site + "/x.html", ""},
        {"a link elsewhere into the site", dir.str() + "/alias/sub/b.html", site + "/sub/b.html"},
        {"a page of the site as it is", site + "/sub/b.html", site + "/sub/b.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.path);
        const test::CliResult r = test::cli(dir, {"notify-save", c.path});
        EXPECT_EQ(r.status, c.recorded.empty() ? 1 : 0) << r.err;
        if (c.recorded.empty()) {
            EXPECT_NE(r.err.find("not in the open project"), std::string::npos) << r.err;
        }
        // Taking the list also empties it, so the direct call below and the next case start with
        // nothing recorded.
        EXPECT_EQ(project.takeChangedFiles(),
                  c.recorded.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.recorded});

        // The command sends a normalised path, so only this direct call shows that the project
        // itself resolves the raw spelling.
        EXPECT_EQ(project.editorSaved(c.path), !c.recorded.empty()) << "told the project as spelt";
        EXPECT_EQ(project.takeChangedFiles(),
                  c.recorded.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.recorded});
    }
}

}  // namespace
}  // namespace corvell
