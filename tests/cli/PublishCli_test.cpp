// corvell-cli publish against an FTP server started on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "common/TestServer.h"
#include "publish/DestinationSite.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

TEST(PublishCli, SendsTheProjectAndThenOnlyWhatChanged) {
    test::TempDir dir;
    dir.write("site/index.html", "<a href=\"a.html\">a</a><img src=\"img/logo.gif\">");
    dir.write("site/a.html", "<p>a</p>");
    dir.write("site/img/logo.gif", "GIF89a");
    fs::create_directories(dir.path() / "server");
    test::TestServer server({"/usr/bin/python3", std::string(CORVELL_SOURCE_DIR) + "/tests/publish/ftp_server.py",
                             (dir.path() / "server").string(), "ann", "pa55word"});
    ASSERT_GT(server.port(), 0);
    // The window's site list, as the Setup dialog writes it.
    const fs::path appDir = dir.path() / ".home/data/corvell";
    fs::create_directories(appDir);
    SiteList sites;
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    sites.sites().push_back({"Server", host, "ann", "pa55word", "www", {}});
    sites.sites().push_back({"Wrong", host, "ann", "not-the-pa55word", "", {}});
    ASSERT_TRUE(sites.save((appDir / "publish.wph").string(), kDefaultPasswordKey));

    test::CliResult r = test::cli(dir, {"map", (dir.path() / "site/index.html").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string project = (dir.path() / "site/index.wsp").string();
    r = test::cli(dir, {"publish", "--dry-run", "--site", "Server", project});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a.html\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("img/logo.gif\n"), std::string::npos) << r.out;
    // The project file and the link map stay at home.
    EXPECT_EQ(r.out.find("index.wsp"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("index.wsm"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "server/www"));

    r = test::cli(dir, {"publish", "--site", "Server", project});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir.path() / "server/www/img/logo.gif"), "GIF89a");
    EXPECT_EQ(test::readFile(dir.path() / "server/www/a.html"), "<p>a</p>");
    EXPECT_NE(r.err.find("[1/"), std::string::npos);
    EXPECT_NE(test::readFile(appDir / "publish.wpf").find("\"Server\",\"" + (dir.path() / "site/a.html").string()),
              std::string::npos);

    // Nothing changed since: nothing goes.
    r = test::cli(dir, {"publish", "--dry-run", "--site", "Server", project});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    r = test::cli(dir, {"publish", "--site", "Wrong", "--all", project});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Errors occured while publishing!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not-the-pa55word"), std::string::npos);
    r = test::cli(dir, {"publish", "--site", "Nobody", project});
    EXPECT_EQ(r.status, 2);
    r = test::cli(dir, {"publish"});
    EXPECT_EQ(r.status, 2);
}

// The project of two pages and the window's site list holding one site.
class PublishCliFailures : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("site/index.html", "<a href=\"a.html\">a</a>");
        dir.write("site/a.html", "<p>a</p>");
        fs::create_directories(appDir());
        const test::CliResult r = test::cli(dir, {"map", (dir.path() / "site/index.html").string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path appDir() const { return dir.path() / ".home/data/corvell"; }
    std::string project() const { return (dir.path() / "site/index.wsp").string(); }
    void keepSite(const DestinationSite& site) {
        SiteList sites;
        sites.sites().push_back(site);
        ASSERT_TRUE(sites.save((appDir() / "publish.wph").string(), kDefaultPasswordKey));
    }
    // The pages the record file says were published.
    std::vector<std::string> recorded() const {
        std::vector<std::string> out;
        const std::string records = test::readFile(appDir() / "publish.wpf");
        for (const char* page : {"index.html", "a.html"})
            if (records.find((dir.path() / "site" / page).string() + "\"") != std::string::npos) out.push_back(page);
        return out;
    }
    test::TempDir dir;
};

// A page whose place in the folder cannot be taken (a folder holds its name,
// so the rename into place is refused): the run says so, the page is not
// noted as sent, and no temporary file is left beside its place.
TEST_F(PublishCliFailures, APageThatCannotTakeItsPlaceInTheFolderIsNotSent) {
    const fs::path out = dir.path() / "out";
    fs::create_directories(out / "a.html");
    dir.write("out/a.html/kept.txt", "kept");
    keepSite({"Folder", "", "", "", out.string(), {}});
    const test::CliResult r = test::cli(dir, {"publish", "--site", "Folder", "--all", project()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Errors occured while publishing!"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("2 of 2 files sent"), std::string::npos) << r.err;
    const std::vector<std::string> sent = recorded();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "a.html"), 0) << test::readFile(appDir() / "publish.wpf");
    EXPECT_TRUE(fs::is_directory(out / "a.html"));
    EXPECT_EQ(test::readFile(out / "a.html/kept.txt"), "kept");
    for (const auto& e : fs::recursive_directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".corvell-"), std::string::npos) << e.path();
    // The next run still has it to send.
    const test::CliResult again = test::cli(dir, {"publish", "--dry-run", "--site", "Folder", project()});
    EXPECT_NE(again.out.find("a.html\n"), std::string::npos) << again.out;
}

// A server that goes away before it confirms the first upload: nothing is
// noted as sent, so the next run sends both pages.
TEST_F(PublishCliFailures, AnUploadTheServerDidNotConfirmIsNotRecorded) {
    fs::create_directories(dir.path() / "server");
    test::TestServer server({"/usr/bin/python3", std::string(CORVELL_SOURCE_DIR) + "/tests/publish/ftp_server.py",
                             (dir.path() / "server").string(), "ann", "pw", "--max-files", "1"});
    ASSERT_GT(server.port(), 0);
    keepSite({"Server", "127.0.0.1:" + std::to_string(server.port()), "ann", "pw", "", {}});
    const test::CliResult r = test::cli(dir, {"publish", "--site", "Server", "--all", project()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("0 of 2 files sent"), std::string::npos) << r.err;
    EXPECT_TRUE(recorded().empty()) << test::readFile(appDir() / "publish.wpf");
    const test::CliResult again = test::cli(dir, {"publish", "--dry-run", "--site", "Server", project()});
    EXPECT_NE(again.out.find("a.html\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("index.html\n"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace corvell
