// corvell-cli publish against an FTP server started on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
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

// The lines of text, and the paths a run reports sending ("[i/n] PATH").
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

std::vector<std::string> sentBelow(const std::string& err, const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& line : linesOf(err)) {
        const std::size_t space = line.find("] ");
        if (line.empty() || line[0] != '[' || space == std::string::npos) continue;
        const std::string path = line.substr(space + 2);
        out.push_back(path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Pages edited in ways their time misreports, to a folder and to an FTP
// server: the edited ones go, the touched one does not, and the dry run
// lists exactly what the run then sends.
TEST(PublishCli, SendsWhatChangedWhateverItsTimeAndTheDryRunSaysSo) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "FTP server" : "local folder");
        test::TempDir dir;
        dir.write("site/index.html", "<a href=\"a.html\">a</a><a href=\"b.html\">b</a><a href=\"c.html\">c</a>");
        dir.write("site/a.html", "<p>a as sent</p>");
        dir.write("site/b.html", "<p>b as sent</p>");
        dir.write("site/c.html", "<p>c as sent</p>");
        const fs::path served = dir.path() / "server";
        fs::create_directories(served);
        std::unique_ptr<test::TestServer> server;
        DestinationSite site{"Site", "", "", "", served.string(), {}};
        if (remote) {
            server = std::make_unique<test::TestServer>(std::vector<std::string>{
                "/usr/bin/python3", std::string(CORVELL_SOURCE_DIR) + "/tests/publish/ftp_server.py", served.string(),
                "ann", "pw"});
            ASSERT_GT(server->port(), 0);
            site = {"Site", "127.0.0.1:" + std::to_string(server->port()), "ann", "pw", "", {}};
        }
        const fs::path appDir = dir.path() / ".home/data/corvell";
        fs::create_directories(appDir);
        SiteList sites;
        sites.sites().push_back(site);
        ASSERT_TRUE(sites.save((appDir / "publish.wph").string(), kDefaultPasswordKey));
        test::CliResult r = test::cli(dir, {"map", (dir.path() / "site/index.html").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string project = (dir.path() / "site/index.wsp").string();
        r = test::cli(dir, {"publish", project});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(test::readFile(served / "a.html"), "<p>a as sent</p>");

        const fs::path a = dir.path() / "site/a.html", b = dir.path() / "site/b.html", c = dir.path() / "site/c.html";
        // Edited, then dated a day back (cp -p, tar x, rsync -t).
        dir.write("site/a.html", "<p>a edited later on</p>");
        fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(24));
        // Other bytes of the same size, with the time it had.
        const auto bTime = fs::last_write_time(b);
        dir.write("site/b.html", "<p>B AS SENT</p>");
        fs::last_write_time(b, bTime);
        // Touched only.
        fs::last_write_time(c, fs::file_time_type::clock::now() + std::chrono::hours(1));

        r = test::cli(dir, {"publish", "--dry-run", project});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> listed = linesOf(r.out);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"a.html", "b.html"}));
        r = test::cli(dir, {"publish", project});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sentBelow(r.err, (dir.path() / "site").string() + "/"), listed) << r.err;
        EXPECT_EQ(test::readFile(served / "a.html"), "<p>a edited later on</p>");
        EXPECT_EQ(test::readFile(served / "b.html"), "<p>B AS SENT</p>");
        EXPECT_EQ(test::readFile(served / "c.html"), "<p>c as sent</p>");
        r = test::cli(dir, {"publish", "--dry-run", project});
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace corvell
