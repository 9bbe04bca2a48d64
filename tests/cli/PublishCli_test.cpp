// corvell-cli publish against an FTP server started on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace corvell
