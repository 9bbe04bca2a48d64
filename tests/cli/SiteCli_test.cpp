// corvell-cli site: destination sites made without the window, read back by
// the window's own site list code, and then published to, locally and over
// SFTP to an OpenSSH server started on 127.0.0.1.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "publish/DestinationSite.h"
#include "publish/SshServer.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

class SiteCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("site/index.html", "<a href=\"a.html\">a</a><img src=\"img/logo.gif\">");
        dir.write("site/a.html", "<p>a</p>");
        dir.write("site/img/logo.gif", "GIF89a");
        const test::CliResult r = test::cli(dir, {"map", (dir.path() / "site/index.html").string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path siteFile() const { return dir.path() / ".home/data/corvell/publish.wph"; }
    std::string project() const { return (dir.path() / "site/index.wsp").string(); }
    // A home of the test's own and no agent: the keys in home/.ssh are all there is.
    test::CliResult run(const std::vector<std::string>& args, const std::string& input = {}) const {
        return test::cli(dir, args, 0, {{"HOME", (dir.path() / "home").string()}, {"SSH_AUTH_SOCK", ""}}, input);
    }
    SiteList read() const {
        SiteList sites;
        sites.load(siteFile().string(), kDefaultPasswordKey);
        return sites;
    }
    test::TempDir dir;
};

TEST_F(SiteCli, SitesAddedListedAndRemovedAreTheWindowsSites) {
    // A fresh machine has none.
    test::CliResult r = run({"publish", project()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no destination sites"), std::string::npos) << r.err;

    r = run({"site", "add", "Local", "--local", (dir.path() / "out/www").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"site", "add", "Ftp", "--remote", "ftp://127.0.0.1:2121/www", "--user", "ann", "--password-stdin"},
            "pa55word\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"site", "add", "Tls", "--remote", "ftps://ann@files.example.org/www"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"site", "add", "Ssh", "--remote", "sftp://127.0.0.1:2222/srv/www", "--user", "ann", "--key",
             (dir.path() / "keys/deploy").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(siteFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test::readFile(siteFile()).find("pa55word"), std::string::npos);

    const SiteList sites = read();
    ASSERT_EQ(sites.sites().size(), 4u);
    struct Want {
        const char *name, *host, *user, *password;
        std::string path;
        std::string keyFile;
    };
    const Want wants[] = {
        {"Local", "", "", "", (dir.path() / "out/www").string(), ""},
        {"Ftp", "127.0.0.1:2121", "ann", "pa55word", "www", ""},
        {"Tls", "ftps://files.example.org", "ann", "", "www", ""},
        {"Ssh", "sftp://127.0.0.1:2222", "ann", "", "/srv/www", (dir.path() / "keys/deploy").string()},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(wants[i].name);
        const DestinationSite& s = sites.sites()[i];
        EXPECT_EQ(s.name, wants[i].name);
        EXPECT_EQ(s.host, wants[i].host);
        EXPECT_EQ(s.user, wants[i].user);
        EXPECT_EQ(s.password, wants[i].password);
        EXPECT_EQ(s.path, wants[i].path);
        EXPECT_EQ(s.keyFile, wants[i].keyFile);
    }

    r = run({"site", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Local\tlocal " + (dir.path() / "out/www").string() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ftp\tremote 127.0.0.1:2121, user ann, folder www, password stored\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("key " + (dir.path() / "keys/deploy").string()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pa55word"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("pa55word"), std::string::npos) << r.err;

    r = run({"site", "remove", "Tls"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(read().sites().size(), 3u);
    EXPECT_EQ(read().sites()[2].name, "Ssh");
    r = run({"site", "remove", "Tls"});
    EXPECT_EQ(r.status, 2);
}

TEST_F(SiteCli, WhatTheDialogRefusesTheCommandRefusesAlike) {
    ASSERT_EQ(run({"site", "add", "Taken", "--local", (dir.path() / "out").string()}).status, 0);
    const std::string before = test::readFile(siteFile());
    struct Case {
        std::vector<std::string> args;
        std::string input, want;
    };
    const Case cases[] = {
        {{"site", "add", "A,B", "--local", "/srv/www"}, "", site_text::unstorableText("site name")},
        {{"site", "add", "Say \"hi\"", "--local", "/srv/www"}, "", site_text::unstorableText("site name")},
        {{"site", "add", "Taken", "--local", "/srv/www"}, "", std::string(site_text::kUniqueName)},
        {{"site", "add", "NoUser", "--remote", "ftp://example.org/www"}, "", std::string(site_text::kHostAndUser)},
        {{"site", "add", "Odd", "--remote", "sftp://example.org/a,b", "--user", "ann"},
         "",
         site_text::unstorableText("path")},
        {{"site", "add", "OddKey", "--remote", "sftp://example.org/www", "--user", "ann", "--key", "/k/a\"b"},
         "",
         site_text::unstorableText("key file")},
        {{"site", "add", "InUrl", "--remote", "ftp://ann:secret@example.org/"}, "", "not go in the URL"},
        {{"site", "add", "Both", "--local", "/a", "--remote", "ftp://h/"}, "", "--local DIR or --remote URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const test::CliResult r = run(c.args, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.want), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::readFile(siteFile()), before);
}

TEST_F(SiteCli, PublishesToTheSitesItAdded) {
    // A local folder.
    test::CliResult r = run({"site", "add", "Local", "--local", (dir.path() / "out/www").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"publish", "--site", "Local", project()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir.path() / "out/www/img/logo.gif"), "GIF89a");
    EXPECT_EQ(test::readFile(dir.path() / "out/www/a.html"), "<p>a</p>");

    // SFTP with the user's usual ed25519 key in ~/.ssh, no agent running.
    fs::create_directories(dir.path() / "ssh");
    test::SshServer ssh(dir.path() / "ssh");
    if (!ssh.ready()) GTEST_SKIP() << "no OpenSSH server here";
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / ".ssh");
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + (home / ".ssh/id_ed25519").string() + "'").c_str()),
              0);
    ssh.authorize(home / ".ssh/id_ed25519.pub");
    fs::copy_file(ssh.knownHosts(), home / ".ssh/known_hosts");
    fs::create_directories(dir.path() / "server");
    const std::string url = "sftp://127.0.0.1:" + std::to_string(ssh.port());
    r = run({"site", "add", "Ssh", "--remote", url + (dir.path() / "server/www").string(), "--user", me->pw_name});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"publish", "--site", "Ssh", project()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir.path() / "server/www/img/logo.gif"), "GIF89a");
    EXPECT_EQ(test::readFile(dir.path() / "server/www/a.html"), "<p>a</p>");

    // A key kept elsewhere, named by the site; the usual key is not taken.
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + (dir.path() / "deploy").string() + "'").c_str()), 0);
    ssh.authorize(dir.path() / "deploy.pub");
    fs::remove(dir.path() / "ssh/authorized_keys");
    ssh.authorize(dir.path() / "deploy.pub");
    r = run({"site", "add", "Deploy", "--remote", url + (dir.path() / "server/deploy").string(), "--user", me->pw_name,
             "--key", (dir.path() / "deploy").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"publish", "--site", "Deploy", project()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir.path() / "server/deploy/a.html"), "<p>a</p>");
    // The usual key alone is refused now, and the run says what it tried.
    r = run({"publish", "--site", "Ssh", "--all", project()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("SFTP login failed for " + std::string(me->pw_name) +
                         "@127.0.0.1: tried ~/.ssh/id_ed25519 (refused"),
              std::string::npos)
        << r.err;
    // Named for one run.
    r = run({"publish", "--site", "Ssh", "--all", "--key", (dir.path() / "deploy").string(), project()});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace corvell
