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

std::string page(const std::string& link) { return "<html><body><a href=\"" + link + "\">x</a></body></html>\n"; }

TEST(NotifySave, ASaveReachesTheRunningProgramAndItsLinkMap) {
    test::TempDir dir;
    const fs::path run = dir.path() / ".home" / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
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

    std::atomic<bool> open{false};
    CorvellService service([&](const std::string& path) {
        if (!open) return SaveNoticeOutcome::NoProject;
        return project.editorSaved(path) ? SaveNoticeOutcome::Recorded : SaveNoticeOutcome::OutsideProject;
    });
    ConversationServer server(service);
    std::string error;
    ASSERT_TRUE(server.startService(kCorvellService, env, &error)) << error;

    r = test::cli(dir, {"notify-save", "site/a.html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no project is open"), std::string::npos) << r.err;

    ASSERT_TRUE(project.createFromFile((dir.path() / "site/index.html").string()));
    open = true;
    ASSERT_TRUE(project.recordForKey((dir.path() / "site/b.html").string())->isOrphan());
    dir.write("site/a.html", page("b.html"));
    // The path is sent in its normal form.
    r = test::cli(dir, {"notify-save", (dir.path() / "site/./a.html").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(project.editorSaveFlag());
    project.remap();
    EXPECT_FALSE(project.recordForKey((dir.path() / "site/b.html").string())->isOrphan());

    r = test::cli(dir, {"notify-save", (dir.path() / "elsewhere.html").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not in the open project"), std::string::npos) << r.err;

    for (const auto& args :
         {std::vector<std::string>{"notify-save"}, {"notify-save", "a", "b"}, {"notify-save", "--quiet", "a"}}) {
        r = test::cli(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

}  // namespace
}  // namespace corvell
