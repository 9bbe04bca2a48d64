// Publish runs against a real FTP server started on 127.0.0.1 and into
// local folders: what arrives, what the records say, a stopped run, a wrong
// password and a server that goes away.
#include "publish/PublishEngine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "common/TempDir.h"
#include "common/TestServer.h"
#include "publish/PublishRecords.h"
#include "publish/SshServer.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::SshServer;

// Notes what the run reports; records go to the site as they arrive.
class Recorder : public PublishListener {
public:
    // Keeps a reference to the site, so the site must outlive the recorder and must not move in
    // its list meanwhile. Files noted here are the ones changedSinceLastPublish no longer reports
    // for that site.
    explicit Recorder(DestinationSite& site) : m_site(site) {}
    void started(std::size_t, const std::string& path) override { startedPaths.push_back(path); }
    void status(const std::string& text) override { statuses.push_back(text); }
    // The record is made before the stop is asked for, so the file that triggers the stop counts
    // as sent. With stopAfter at 4, the fourth call stops the run. With 0 the condition ends early
    // and count does not advance.
    void published(const PublishItem& item, std::int64_t when, const PublishedContent& sent) override {
        notePublished(m_site, item.localPath, when, sent);
        if (stopAfter && ++count >= stopAfter && engine) engine->stop();
    }
    // Answers with allowCreate and counts the question, so that a test can tell whether and how
    // often the run asked.
    bool createMissingFolder(std::string_view) override {
        ++questions;
        return allowCreate;
    }
    std::vector<std::string> startedPaths, statuses;
    int questions = 0;
    bool allowCreate = true;
    int stopAfter = 0;
    int count = 0;
    // Set by the test once the engine exists, since the engine's constructor needs the listener
    // first. It is not owned, and while it is null a run is not stopped.
    PublishEngine* engine = nullptr;

private:
    DestinationSite& m_site;
};

// Maps each file's path below root to its bytes. A root that does not exist gives an empty map.
// Linked folders are entered, and names are taken lexically so that a linked file keeps the name
// it was reached by instead of its target's. Empty folders leave no trace here, so tests check
// those separately.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = test::readFile(e.path());
    return out;
}

// The two folders hold the same files with the same bytes; else the first
// name that differs.
::testing::AssertionResult sameFiles(const fs::path& a, const fs::path& b) {
    // The first pass finds files of a that are missing or different in b, the second finds extra
    // ones in b. A leftover temporary file on either side therefore fails the comparison too.
    const auto ta = tree(a), tb = tree(b);
    for (const auto& [name, bytes] : ta) {
        const auto it = tb.find(name);
        if (it == tb.end()) return ::testing::AssertionFailure() << name << " only in " << a;
        if (it->second != bytes) return ::testing::AssertionFailure() << name << " differs";
    }
    for (const auto& [name, bytes] : tb)
        if (!ta.count(name)) return ::testing::AssertionFailure() << name << " only in " << b;
    return ::testing::AssertionSuccess();
}

class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A generated site with every link form, a folder reached through a
        // symbolic link among them, and an empty file (sent in ASCII mode).
        const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                    (dir.path() / "site").string() + "' --pages 30 --seed 7 --link-forms > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        dir.write("site/empty.txt", "");
        for (const auto& e :
             fs::recursive_directory_iterator(dir.path() / "site", fs::directory_options::follow_directory_symlink))
            if (e.is_regular_file())
                files.push_back({e.path().string(), e.path().lexically_relative(dir.path() / "site").string()});
        // Directory iteration has no fixed order. Sorting gives the tests a stable one, which the
        // split after five files and the expected list of changed names depend on.
        std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.relativePath < b.relativePath; });
        ASSERT_GT(files.size(), 60u);
        // The FTP server is started on this folder, so what arrives can be read straight from
        // disk.
        fs::create_directories(dir.path() / "server");
    }
    // Picks the files that the site's records do not show as sent in their present form, in the
    // order of files. A site without records gets the whole list.
    std::vector<PublishItem> changed(DestinationSite& site) {
        std::vector<PublishItem> out;
        for (const PublishItem& f : files)
            if (changedSinceLastPublish(site, f.localPath)) out.push_back(f);
        return out;
    }
    // A first run, its records through the files as a new program run
    // would read them, three edits that a file's time misreports, and a
    // second run: the edited pages go whatever their time, the touched one
    // does not, and what the second run is given to send is what it sends.
    void sendsWhatChangedWhateverTheTime(const DestinationSite& where, const PublishOptions& options,
                                         const fs::path& served) {
        SiteList sites;
        // The site goes into a list because records are saved and loaded for a list. The recorder
        // and the engine hold references to this entry, so nothing may be added to the list after
        // this.
        sites.sites().push_back(where);
        Recorder first(sites.sites()[0]);
        PublishEngine engine(sites.sites()[0], options, first);
        const PublishOutcome sent = engine.run(changed(sites.sites()[0]), {});
        ASSERT_TRUE(sent.failures.empty()) << sent.failures[0].reason;
        ASSERT_EQ(sent.published.size(), files.size());
        // The records file lies in app, beside the site folder and not in it, so it does not
        // become one of the files to publish.
        const std::string records = (dir.path() / "app/publish.wpf").string();
        fs::create_directories(dir.path() / "app");
        ASSERT_TRUE(savePublishRecords(sites, records));

        const fs::path site = dir.path() / "site";
        const auto timeOf = [](const fs::path& p) { return fs::last_write_time(p); };
        // Edited, then given a time before the last publish (cp -p, tar x).
        dir.write("site/page1.html", "<p>edited long after, but dated a day before</p>");
        // The time is set after the write, which would otherwise stamp the page with the present.
        // A check that only asked whether the file is newer than its record would miss this edit.
        fs::last_write_time(site / "page1.html", fs::file_time_type::clock::now() - std::chrono::hours(24));
        // Other bytes of the same size, and the time it had (touch -r).
        const auto page2Time = timeOf(site / "page2.html");
        std::string page2 = test::readFile(site / "page2.html");
        ASSERT_FALSE(page2.empty());
        // One byte in the middle changes: an x becomes y and anything else becomes x, so the bytes
        // differ for certain while the size stays the same. With the old time put back, only the
        // content gives the edit away.
        page2[page2.size() / 2] = page2[page2.size() / 2] == 'x' ? 'y' : 'x';
        dir.write("site/page2.html", page2);
        fs::last_write_time(site / "page2.html", page2Time);
        // Touched only: a later time, the same bytes.
        fs::last_write_time(site / "page3.html", fs::file_time_type::clock::now() + std::chrono::hours(1));

        SiteList again;
        DestinationSite bare = where;
        // The second round starts with no records in memory, so what it knows about the first run
        // can only come from the saved file.
        bare.records.clear();
        again.sites().push_back(bare);
        loadPublishRecords(again, records);
        DestinationSite& next = again.sites()[0];
        const std::vector<PublishItem> listed = changed(next);
        std::vector<std::string> names;
        for (const PublishItem& f : listed) names.push_back(f.relativePath);
        // page3.html is absent although its time lies an hour ahead, because its bytes are what
        // was sent. The order is that of the sorted files.
        EXPECT_EQ(names, (std::vector<std::string>{"page1.html", "page2.html"}));
        Recorder second(next);
        PublishEngine engine2(next, options, second);
        const PublishOutcome out = engine2.run(listed, {});
        ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
        std::vector<std::string> published;
        for (const PublishItem& f : listed) published.push_back(f.localPath);
        EXPECT_EQ(out.published, published);
        EXPECT_TRUE(sameFiles(served, site));
        // Once the second run is noted, nothing is left to send, even though page1.html still
        // carries its old time and page3.html its future one.
        EXPECT_TRUE(changed(next).empty());
    }
    test::TempDir dir;
    std::vector<PublishItem> files;
};

// The same runs over plain FTP and over FTPS (explicit TLS on both
// connections, the server's certificate signed by a test CA).
class FtpPublishTest : public PublishTest, public ::testing::WithParamInterface<bool> {
protected:
    bool tls() const { return GetParam(); }
    // Starts a server for the user ann and notes its port, so it has to run before host() is
    // called. A later call replaces the port, and a site made earlier then needs its host set
    // again. The caller holds the server through the returned pointer.
    std::unique_ptr<test::TestServer> ftp(const std::string& password, std::vector<std::string> extra = {}) {
        std::vector<std::string> command = {"/usr/bin/python3",
                                            std::string(CORVELL_SOURCE_DIR) + "/tests/publish/ftp_server.py",
                                            (dir.path() / "server").string(), "ann", password};
        command.insert(command.end(), extra.begin(), extra.end());
        if (tls()) {
            // The server is told to use this folder for TLS, and options() names ca.pem in the
            // same folder as the authority to believe.
            fs::create_directories(dir.path() / "tls");
            command.insert(command.end(), {"--tls", (dir.path() / "tls").string()});
        }
        auto server = std::make_unique<test::TestServer>(command);
        EXPECT_GT(server->port(), 0);
        m_port = server->port();
        return server;
    }
    std::string host() const { return (tls() ? "ftps://127.0.0.1:" : "127.0.0.1:") + std::to_string(m_port); }
    PublishOptions options() const {
        PublishOptions o;
        if (tls()) o.caFile = (dir.path() / "tls/ca.pem").string();
        return o;
    }

private:
    int m_port = 0;
};
// Each TEST_P below runs twice: false gives the Ftp variant and true the Ftps one.
INSTANTIATE_TEST_SUITE_P(Protocols, FtpPublishTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ftps" : "Ftp"; });

TEST(PublishAddresses, HostsAndFolders) {
    struct Case {
        const char* field;
        RemoteAddress::Protocol protocol;
        const char* host;
        int port;
    };
    // Port 0 means that the address named none. The scheme and a closing slash are not part of the
    // host.
    const Case cases[] = {
        {"ftp.example.org", RemoteAddress::Protocol::Ftp, "ftp.example.org", 0},
        {"ftp.example.org:2121", RemoteAddress::Protocol::Ftp, "ftp.example.org", 2121},
        {"ftps://secure.example.org", RemoteAddress::Protocol::Ftps, "secure.example.org", 0},
        {"sftp://127.0.0.1:2222/", RemoteAddress::Protocol::Sftp, "127.0.0.1", 2222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const RemoteAddress a = parseRemoteAddress(c.field);
        EXPECT_EQ(a.protocol, c.protocol);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    // A relative folder is added to the login folder and a full path replaces it. Backslashes
    // become slashes, a login folder of / does not lead to a double slash, and an empty field
    // means the login folder itself.
    EXPECT_EQ(serverBaseFolder("/home/u", "a/b"), "/home/u/a/b");
    EXPECT_EQ(serverBaseFolder("/home/u", "/www"), "/www");
    EXPECT_EQ(serverBaseFolder("/", "a\\b"), "/a/b");
    EXPECT_EQ(serverBaseFolder("/home/u", ""), "/home/u");
}

TEST(PublishProxySettings, TheProxyTable) {
    test::TempDir dir;
    const std::map<std::string, std::string> environment = {{"http_proxy", "http://sys-proxy:3128"},
                                                            {"no_proxy", "intranet.example,10.0.0.1"}};
    const Environment env = [&](std::string_view name) {
        const auto it = environment.find(std::string(name));
        // A variable that is not set reads as an empty string, so the code under test sees no
        // difference between unset and empty.
        return it == environment.end() ? std::string() : it->second;
    };
    struct Case {
        int mode, bypassMode;
        const char *address, *port;
        const char *proxy, *bypass;
        bool local;
    };
    // The rows with mode 2 take the proxy from the environment and those with mode 3 take the
    // profile's address, adding a port only when there is one. A port without an address gives no
    // proxy. In the last row the profile's own proxy is combined with the environment's bypass
    // list.
    const Case cases[] = {
        {1, 2, "proxy.example", "8080", "", "", false},  // direct, whatever the environment says
        {7, 1, "proxy.example", "8080", "", "", false},
        {2, 1, "", "", "http://sys-proxy:3128", "intranet.example,10.0.0.1", false},
        {2, 3, "", "", "http://sys-proxy:3128", "intranet.example,10.0.0.1", true},
        {3, 1, "proxy.example", "8080", "proxy.example:8080", "", false},
        {3, 1, "proxy.example", "", "proxy.example", "", false},
        {3, 1, "", "8080", "", "", false},
        {3, 2, "proxy.example", "8080", "proxy.example:8080", "intranet.example,10.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.bypassMode) + " " + c.address);
        IniFile profile(dir.path() / "corvell.ini");
        // The same file is used for each row, so all four entries are written each time, empty
        // ones included. Otherwise a row could inherit the address or port of the one before.
        profile.writeInt("options", "proxymode", c.mode);
        profile.writeInt("options", "proxybypassmode", c.bypassMode);
        profile.writeString("options", "proxyipaddress", c.address);
        profile.writeString("options", "proxyport", c.port);
        const PublishProxy p = publishProxy(profile, env);
        EXPECT_EQ(p.proxy, c.proxy);
        EXPECT_EQ(p.bypass, c.bypass);
        EXPECT_EQ(p.bypassLocal, c.local);
    }
}

// The run goes through an HTTP proxy (tinyproxy) as tunnels when one is
// set, and straight to the server when none is, even with a proxy in the
// environment.
TEST_P(FtpPublishTest, ThroughAProxyOrStraightToTheServer) {
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) GTEST_SKIP() << "no tinyproxy here";
    const auto server = ftp("pw");
    const std::string log = (dir.path() / "proxy.log").string();
    test::TestServer proxy({"/usr/bin/python3", std::string(CORVELL_SOURCE_DIR) + "/tests/publish/http_proxy.py",
                            dir.path().string(), log});
    ASSERT_GT(proxy.port(), 0);
    DestinationSite site{"Test", host(), "ann", "pw", "", {}};
    Recorder listener(site);
    PublishOptions through = options();
    through.proxy.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    PublishEngine engine(site, through, listener);
    // Five files go through the proxy and the rest go directly. Only both runs together make the
    // server's folder equal to the site, which the last check compares.
    const std::vector<PublishItem> firstHalf(files.begin(), files.begin() + 5);
    const PublishOutcome out = engine.run(firstHalf, {});
    ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
    EXPECT_EQ(out.published.size(), 5u);
    const std::string connects = test::readFile(log);
    // The proxy's log has to show a tunnel to the server's own port. Without this the run could
    // have gone around the proxy and still delivered its files.
    EXPECT_NE(connects.find("CONNECT 127.0.0.1:" + std::to_string(server->port())), std::string::npos) << connects;

    // A proxy in the environment that would refuse everything is not used.
    ::setenv("all_proxy", "http://127.0.0.1:1", 1);
    ::setenv("ftp_proxy", "http://127.0.0.1:1", 1);
    // These options name no proxy while the environment does, so a transfer that fell back on the
    // environment would fail at port 1.
    PublishEngine direct(site, options(), listener);
    const PublishOutcome rest = direct.run(std::vector<PublishItem>(files.begin() + 5, files.end()), {});
    ::unsetenv("all_proxy");
    ::unsetenv("ftp_proxy");
    // The variables are removed before this check because a failed ASSERT leaves the test at once
    // and would hand them on to later tests in the same process.
    ASSERT_TRUE(rest.failures.empty()) << rest.failures[0].reason;
    EXPECT_TRUE(sameFiles(dir.path() / "server", dir.path() / "site"));
}

TEST_P(FtpPublishTest, AFirstRunThenOnlyTheChangedFiles) {
    const auto server = ftp("s3cret-pw");
    DestinationSite site{"Test", host(), "ann", "s3cret-pw", "www/site", {}};
    Recorder listener(site);
    PublishOptions options = this->options();
    options.traceFile = (dir.path() / "pubtrace.txt").string();
    options.transfers = 2;
    PublishEngine engine(site, options, listener);
    // The second argument lists folders to make. empty-folder holds no files, so no upload would
    // bring it about, and it is checked apart from the file comparison.
    const PublishOutcome first = engine.run(changed(site), {"img", "linked", "empty-folder"});
    ASSERT_TRUE(first.failures.empty()) << first.failures[0].reason;
    EXPECT_EQ(first.published.size(), files.size());
    EXPECT_EQ(listener.questions, 1);  // www/site was made after the question
    EXPECT_TRUE(sameFiles(dir.path() / "server/www/site", dir.path() / "site"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "server/www/site/empty-folder"));
    // The password is nowhere in the trace.
    const std::string trace = test::readFile(options.traceFile);
    // The masked line shows that the login was traced at all. Without it, the missing password
    // below would prove little, as an empty trace would pass too.
    EXPECT_NE(trace.find("PASS ****"), std::string::npos);
    EXPECT_EQ(trace.find("s3cret-pw"), std::string::npos);

    // Three pages change (a second later than the records).
    for (const char* page : {"page1.html", "s2/index.html", "linked/shown.html"}) {
        dir.write(std::string("site/") + page, std::string("<p>changed ") + page + "</p>");
        // The time is set five seconds ahead, so that it is later than the record even when the
        // edit falls within the same second as the first run.
        const std::time_t later = std::time(nullptr) + 5;
        utimbuf t{later, later};
        ::utime((dir.path() / "site" / page).c_str(), &t);
    }
    const std::vector<PublishItem> todo = changed(site);
    ASSERT_EQ(todo.size(), 3u);
    PublishEngine again(site, this->options(), listener);
    const PublishOutcome second = again.run(todo, {});
    ASSERT_TRUE(second.failures.empty());
    std::vector<std::string> sentAgain = second.published, wanted;
    for (const PublishItem& f : todo) wanted.push_back(f.localPath);
    // Both lists are sorted first, so the check is about which files were sent and not about the
    // order in which they finished.
    std::sort(sentAgain.begin(), sentAgain.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(sentAgain, wanted);
    EXPECT_TRUE(sameFiles(dir.path() / "server/www/site", dir.path() / "site"));
}

// Four transfers at once into folders none of which exist yet: each
// connection makes what it needs while the others make theirs.
TEST_P(FtpPublishTest, FourTransfersAtOnceIntoNewFolders) {
    const auto server = ftp("pw");
    DestinationSite site{"Test", host(), "ann", "pw", "www/site", {}};
    Recorder listener(site);
    PublishOptions options = this->options();
    options.transfers = 4;
    PublishEngine engine(site, options, listener);
    const PublishOutcome out = engine.run(changed(site), {"img", "empty-folder"});
    ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
    EXPECT_EQ(out.published.size(), files.size());
    EXPECT_TRUE(sameFiles(dir.path() / "server/www/site", dir.path() / "site"));
    // Each of the files has to have its record as well, so no report may get lost between the four
    // transfers.
    EXPECT_TRUE(changed(site).empty());
}

// A server that lets in two logins at once from one address refuses the
// run's third and fourth connection: the files go over the two it took.
TEST_P(FtpPublishTest, FourTransfersToAServerThatTakesTwoLogins) {
    const auto server = ftp("pw", {"--max-logins", "2"});
    DestinationSite site{"Test", host(), "ann", "pw", "www", {}};
    Recorder listener(site);
    PublishOptions options = this->options();
    options.transfers = 4;
    options.traceFile = (dir.path() / "pubtrace.txt").string();
    PublishEngine engine(site, options, listener);
    const PublishOutcome out = engine.run(changed(site), {});
    ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
    // The refused logins are not reported to the user: as long as some connections were accepted,
    // the run counts as a full success.
    EXPECT_TRUE(out.message.empty());
    EXPECT_EQ(out.published.size(), files.size());
    EXPECT_TRUE(sameFiles(dir.path() / "server/www", dir.path() / "site"));
    // The server's 421 reply in the trace proves that a login was in fact turned away. If the run
    // had opened only two connections, the checks above would pass without trying the case.
    EXPECT_NE(test::readFile(options.traceFile).find("421"), std::string::npos) << "the server refused a login";
}

// A page goes up beside its place and takes the live name only once it is
// whole: a server that goes away in the middle of a new version leaves the
// old one there for visitors, and the page is not noted as published.
TEST_P(FtpPublishTest, AnUploadCutShortLeavesTheLivePageWhole) {
    // The site's files are two hours old; the first run's records are made
    // an hour old after it, and one page changes a minute ago: a record
    // wrongly noted now would hide that change.
    const std::time_t now = std::time(nullptr);
    for (const PublishItem& f : files) {
        const utimbuf old{now - 7200, now - 7200};
        ::utime(f.localPath.c_str(), &old);
    }
    // The host stays empty until a server runs, because its port is not known before then. Each of
    // the two servers in this test gets its own address.
    DestinationSite site{"Test", "", "ann", "pw", "www", {}};
    Recorder listener(site);
    {
        // This server lives only for the block. The files it received stay in the server folder,
        // where the second server finds them as the live site.
        const auto server = ftp("pw");
        site.host = host();
        PublishEngine engine(site, options(), listener);
        ASSERT_TRUE(engine.run(changed(site), {}).failures.empty());
    }
    const std::string before = test::readFile(dir.path() / "server/www/page1.html");
    ASSERT_FALSE(before.empty());
    // The times now run in order: files two hours old, records one hour, the edit below one
    // minute. A record noted at the present moment would be later than the edit.
    for (PublishRecord& r : site.records) r.published -= 3600;
    // The page is 400007 bytes long and the server is told to cut after 100000, so the connection
    // ends well inside the upload.
    dir.write("site/page1.html", "<p>" + std::string(400000, 'n') + "</p>");
    utimbuf t{now - 60, now - 60};
    ::utime((dir.path() / "site/page1.html").c_str(), &t);
    // Only this page may be due. Otherwise the cut could fall into another file and the check on
    // the live page would say nothing.
    ASSERT_EQ(changed(site).size(), 1u);

    const auto server = ftp("pw", {"--cut-after-bytes", "100000"});
    site.host = host();
    PublishEngine engine(site, options(), listener);
    const PublishOutcome out = engine.run(changed(site), {});
    ASSERT_FALSE(out.failures.empty());
    EXPECT_FALSE(out.message.empty());
    EXPECT_TRUE(out.published.empty());
    // The old bytes must still be under the live name. An upload written straight onto that name
    // would have left a truncated page.
    EXPECT_EQ(test::readFile(dir.path() / "server/www/page1.html"), before);
    EXPECT_EQ(changed(site).size(), 1u) << "the page that did not arrive is sent again next time";
}

TEST_P(FtpPublishTest, AStoppedRunKeepsWhatItSentAndTheNextRunSendsTheRest) {
    const auto server = ftp("pw");
    DestinationSite site{"Test", host(), "ann", "pw", "", {}};
    Recorder listener(site);
    listener.stopAfter = 4;
    PublishEngine engine(site, options(), listener);
    // The engine is linked to the listener before the run, as the recorder can only stop an engine
    // it knows.
    listener.engine = &engine;
    const PublishOutcome stopped = engine.run(changed(site), {});
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.message.empty());
    EXPECT_EQ(stopped.published.size(), 4u);
    // Nothing half-written: every file there is whole, no temporary file left.
    for (const auto& [name, bytes] : tree(dir.path() / "server")) {
        // Unfinished uploads carry this marker in their names. A stopped run still has its
        // connection and has to clean up after itself, unlike a run whose server vanished.
        EXPECT_EQ(name.find(".corvell-part"), std::string::npos) << name;
        EXPECT_EQ(bytes, test::readFile(dir.path() / "site" / name)) << name;
    }
    // Stopping is switched off because count still stands at 4: with the old limit, the next file
    // would make it 5 and end the second run at once.
    listener.stopAfter = 0;
    PublishEngine rest(site, options(), listener);
    const std::vector<PublishItem> todo = changed(site);
    // The list comes from the records, so it leaves out exactly the four files that were reported
    // before the stop.
    EXPECT_EQ(todo.size(), files.size() - 4);
    EXPECT_TRUE(rest.run(todo, {}).failures.empty());
    EXPECT_TRUE(sameFiles(dir.path() / "server", dir.path() / "site"));
}

TEST_P(FtpPublishTest, AWrongPasswordAStrangeCertificateAndAServerThatGoesAway) {
    {
        const auto server = ftp("right");
        DestinationSite site{"Test", host(), "ann", "wrong-secret", "", {}};
        Recorder listener(site);
        PublishEngine engine(site, options(), listener);
        const PublishOutcome out = engine.run(files, {});
        // A failed login is one failure for the run, not one for each file that could not be sent.
        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.message,
                  std::string(publish_text::kErrorsOccurred) + "The connection to the server could not be made.");
        // The reason is text shown to the user, so it must not repeat the password that was tried.
        EXPECT_EQ(out.failures[0].reason.find("wrong-secret"), std::string::npos);
        EXPECT_TRUE(out.published.empty());
        EXPECT_TRUE(tree(dir.path() / "server").empty());
        if (tls()) {
            // A certificate no trusted CA signed: nothing goes, the password
            // is not sent.
            DestinationSite right{"Test", host(), "ann", "right", "", {}};
            Recorder l(right);
            // The empty options name no CA file, so the certificate is signed by an authority
            // unknown to this run. The password is right here, which leaves the certificate as the
            // cause of the failure.
            PublishEngine untrusting(right, {}, l);
            const PublishOutcome refused = untrusting.run(files, {});
            ASSERT_EQ(refused.failures.size(), 1u);
            EXPECT_NE(refused.failures[0].reason.find("certificate"), std::string::npos) << refused.failures[0].reason;
            EXPECT_TRUE(tree(dir.path() / "server").empty());
        }
    }
    const auto server = ftp("pw", {"--max-files", "3"});
    DestinationSite site{"Test", host(), "ann", "pw", "", {}};
    Recorder listener(site);
    PublishEngine engine(site, options(), listener);
    const PublishOutcome out = engine.run(changed(site), {});
    EXPECT_FALSE(out.failures.empty());
    EXPECT_FALSE(out.message.empty());
    // The records say what arrived whole and renamed into place.
    for (const std::string& path : out.published) {
        // The local path is turned into its name below the site folder, which is also its place on
        // the server, since this site's own path is empty.
        const std::string rel = fs::path(path).lexically_relative(dir.path() / "site").string();
        EXPECT_EQ(test::readFile(dir.path() / "server" / rel), test::readFile(path)) << rel;
    }
    // This is an upper limit only: the test does not fix how many of the three files were
    // confirmed before the server went.
    EXPECT_LE(out.published.size(), 3u);
    for (const auto& [name, bytes] : tree(dir.path() / "server")) {
        // With the server gone, a part file may remain because nobody is left to delete it. Files
        // under their final names must be whole all the same.
        if (name.find(".corvell-part") != std::string::npos) continue;
        EXPECT_EQ(bytes, test::readFile(dir.path() / "site" / name)) << name;
    }
}

TEST_F(PublishTest, SftpChecksTheHostKeyAndRenamesEachFileIntoPlace) {
    fs::create_directories(dir.path() / "ssh");
    SshServer ssh(dir.path() / "ssh");
    if (!ssh.ready()) GTEST_SKIP() << "no OpenSSH server here";
    // The server is reached on this machine, and the login uses the name of the account that runs
    // the test.
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const std::string target = (dir.path() / "server/www").string();
    DestinationSite site{"Ssh", "sftp://127.0.0.1:" + std::to_string(ssh.port()), me->pw_name, "", target, {}};
    Recorder listener(site);
    // An unknown host key: nothing goes.
    PublishOptions unknown;
    // No file of this name is made, so the server's key cannot be found in it. The private key is
    // the right one, so only the host check can stop the run.
    unknown.knownHosts = (dir.path() / "ssh/no_known_hosts").string();
    unknown.privateKey = ssh.key();
    PublishEngine refused(site, unknown, listener);
    EXPECT_FALSE(refused.run(files, {}).failures.empty());
    EXPECT_FALSE(fs::exists(target));
    PublishOptions options;
    options.knownHosts = ssh.knownHosts();
    options.privateKey = ssh.key();
    PublishEngine engine(site, options, listener);
    const PublishOutcome out = engine.run(files, {"img"});
    ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
    // The listener is shared with the refused run, so a count of one also shows that the refused
    // run ended before asking for the folder.
    EXPECT_EQ(listener.questions, 1);
    EXPECT_TRUE(sameFiles(target, dir.path() / "site"));
    // Sent again over what is there: still whole, no temporary file left.
    PublishEngine again(site, options, listener);
    // The full list is passed instead of the changed files, so that each file has to replace one
    // already there.
    ASSERT_TRUE(again.run(files, {}).failures.empty());
    EXPECT_TRUE(sameFiles(target, dir.path() / "site"));

    // A key the server does not take: the connection is refused, nothing is sent.
    ASSERT_EQ(
        std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + (dir.path() / "ssh/other_key").string() + "'").c_str()),
        0);
    PublishOptions stranger = options;
    // Only the key and the target folder differ from the run that worked. The folder is a new one,
    // so its absence afterwards shows that nothing was made.
    stranger.privateKey = (dir.path() / "ssh/other_key").string();
    DestinationSite elsewhere = site;
    elsewhere.path = (dir.path() / "server/other").string();
    PublishEngine denied(elsewhere, stranger, listener);
    const PublishOutcome no = denied.run(files, {});
    ASSERT_FALSE(no.failures.empty());
    EXPECT_EQ(no.message,
              std::string(publish_text::kErrorsOccurred) + "The connection to the server could not be made.");
    EXPECT_FALSE(fs::exists(dir.path() / "server/other"));

    // Stopped after four files, then the rest: everything whole, once.
    DestinationSite fresh{"Ssh2", site.host, site.user, "", (dir.path() / "server/resumed").string(), {}};
    Recorder halves(fresh);
    halves.stopAfter = 4;
    PublishEngine first(fresh, options, halves);
    halves.engine = &first;
    const PublishOutcome stopped = first.run(changed(fresh), {});
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.published.size(), 4u);
    halves.stopAfter = 0;
    PublishEngine rest(fresh, options, halves);
    // Checked before the run, since the recorder adds to the site's records and the list shrinks
    // as files are sent.
    EXPECT_EQ(changed(fresh).size(), files.size() - 4);
    ASSERT_TRUE(rest.run(changed(fresh), {}).failures.empty());
    EXPECT_TRUE(sameFiles(dir.path() / "server/resumed", dir.path() / "site"));

    // The server goes away after three files: the run fails, and what the
    // records say arrived is whole on the server.
    DestinationSite last{"Ssh3", site.host, site.user, "", (dir.path() / "server/gone").string(), {}};
    // A recorder that takes the server away from within the third report. The base class notes the
    // file first, so that file has its record before the connection is lost.
    struct GoingAway : Recorder {
        GoingAway(DestinationSite& s, SshServer& server) : Recorder(s), m_server(server) {}
        void published(const PublishItem& item, std::int64_t when, const PublishedContent& sent) override {
            Recorder::published(item, when, sent);
            if (++m_seen == 3) m_server.goAway();
        }
        SshServer& m_server;
        int m_seen = 0;
    } going(last, ssh);
    PublishEngine doomed(last, options, going);
    const PublishOutcome broken = doomed.run(changed(last), {});
    EXPECT_FALSE(broken.failures.empty());
    EXPECT_FALSE(broken.message.empty());
    // The count is exact here because the server goes during the report, when the third file has
    // already been reported as published.
    EXPECT_EQ(broken.published.size(), 3u);
    for (const std::string& path : broken.published) {
        const std::string rel = fs::path(path).lexically_relative(dir.path() / "site").string();
        EXPECT_EQ(test::readFile(dir.path() / "server/gone" / rel), test::readFile(path)) << rel;
    }
    // The files beyond the three remain due, so a later run would pick them up.
    EXPECT_EQ(changed(last).size(), files.size() - 3);
}

// The environment an SFTP run sees: a home folder of the test's own and no
// agent unless one is named.
Environment sshEnvironment(const fs::path& home, const std::string& agent = "") {
    // Both strings are captured by value because the returned function outlives the arguments. Any
    // other name reads as empty, which keeps the real environment of the machine out of the test.
    return [home = home.string(), agent](std::string_view name) {
        if (name == "HOME") return home;
        if (name == "SSH_AUTH_SOCK") return agent;
        return std::string();
    };
}

// Makes a key pair without a passphrase, the public half beside it with .pub added, and creates
// the folder first. False when ssh-keygen fails. The paths used must be new, as ssh-keygen asks
// before it overwrites a key.
bool makeKey(const fs::path& file, const char* type = "ed25519") {
    fs::create_directories(file.parent_path());
    return std::system(("ssh-keygen -q -t " + std::string(type) + " -N '' -f '" + file.string() + "'").c_str()) == 0;
}

TEST(SshLogins, TakenInTheOrderSshTakesThem) {
    test::TempDir dir;
    const fs::path home = dir.path() / "home";
    ASSERT_TRUE(makeKey(home / ".ssh/id_rsa", "rsa"));
    ASSERT_TRUE(makeKey(home / ".ssh/id_ed25519"));
    // With one public half removed, the list has to show that a key is still offered without it,
    // and that +pub appears only where the file exists.
    fs::remove(home / ".ssh/id_rsa.pub");
    DestinationSite site{"S", "sftp://h", "ann", "", "", {}};
    PublishOptions options;
    // Turns the logins into one line of text so that order and content are compared together. It
    // refers to site and options, so each row's changes are seen at the next call.
    const auto shown = [&] {
        std::string out;
        for (const SshLogin& l : sshLogins(site, options)) out += l.shown + (l.publicKey.empty() ? "" : "+pub") + ";";
        return out;
    };
    struct Case {
        const char* agent;
        const char* keyFile;
        const char* password;
        std::string want;
    };
    const std::string elsewhere = (dir.path() / "keys/deploy").string();
    // The order is agent, key files, password. The ed25519 key comes before the rsa key although
    // it was made later. A key named for the site pushes out the usual two but not the agent or
    // the password, and is listed here without a file having been made at that path.
    const Case cases[] = {
        {"", "", "", "~/.ssh/id_ed25519+pub;~/.ssh/id_rsa;"},
        {"/run/agent.sock", "", "", "the agent;~/.ssh/id_ed25519+pub;~/.ssh/id_rsa;"},
        {"", "", "pw", "~/.ssh/id_ed25519+pub;~/.ssh/id_rsa;the password;"},
        // A key named for the site is used instead of the usual ones.
        {"/run/agent.sock", elsewhere.c_str(), "pw", "the agent;" + elsewhere + ";the password;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        options.environment = sshEnvironment(home, c.agent);
        site.keyFile = c.keyFile;
        site.password = c.password;
        EXPECT_EQ(shown(), c.want);
    }
}

TEST_F(PublishTest, SftpLogsInWithTheUsersOwnKeyOrTheSitesAndSaysWhatWasRefused) {
    fs::create_directories(dir.path() / "ssh");
    SshServer ssh(dir.path() / "ssh");
    if (!ssh.ready()) GTEST_SKIP() << "no OpenSSH server here";
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const fs::path home = dir.path() / "home";
    // The user's usual key, as ssh-keygen makes it by default.
    ASSERT_TRUE(makeKey(home / ".ssh/id_ed25519"));
    // The server accepts the public half, while the run is given no private key in its options and
    // has to find it through HOME.
    ssh.authorize(home / ".ssh/id_ed25519.pub");
    DestinationSite site{"Ssh", "sftp://127.0.0.1:" + std::to_string(ssh.port()), me->pw_name,
                         "",    (dir.path() / "server/usual").string(),           {}};
    Recorder listener(site);
    PublishOptions options;
    options.knownHosts = ssh.knownHosts();
    // No agent is named, so a key loaded in the agent of whoever runs the test cannot make the
    // login succeed by accident.
    options.environment = sshEnvironment(home);
    PublishEngine usual(site, options, listener);
    const PublishOutcome out = usual.run(files, {});
    ASSERT_TRUE(out.failures.empty()) << out.failures[0].reason;
    EXPECT_TRUE(sameFiles(dir.path() / "server/usual", dir.path() / "site"));

    // A key kept elsewhere, named by the site, without its .pub beside it.
    const fs::path deploy = dir.path() / "keys/deploy";
    ASSERT_TRUE(makeKey(deploy));
    // The public half is handed to the server before it is deleted. After that the run has only
    // the private file to work from.
    ssh.authorize(deploy.string() + ".pub");
    fs::remove(deploy.string() + ".pub");
    DestinationSite named = site;
    named.keyFile = deploy.string();
    named.path = (dir.path() / "server/named").string();
    // No keys are put in this home folder, so the login can only succeed with the key the site
    // names.
    options.environment = sshEnvironment(dir.path() / "empty-home");
    Recorder namedListener(named);
    PublishEngine withKey(named, options, namedListener);
    const PublishOutcome keyed = withKey.run(files, {});
    ASSERT_TRUE(keyed.failures.empty()) << keyed.failures[0].reason;
    EXPECT_TRUE(sameFiles(dir.path() / "server/named", dir.path() / "site"));

    // A key with a passphrase: the site's password opens it.
    const fs::path locked = dir.path() / "keys/locked";
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N 'open-5esame' -f '" + locked.string() + "'").c_str()), 0);
    ssh.authorize(locked.string() + ".pub");
    DestinationSite guarded = site;
    guarded.keyFile = locked.string();
    // The same field that serves as a login password elsewhere has to open the key here. The
    // environment is still the one without usual keys, so no other key can step in.
    guarded.password = "open-5esame";
    guarded.path = (dir.path() / "server/locked").string();
    Recorder guardedListener(guarded);
    PublishEngine withPassphrase(guarded, options, guardedListener);
    const PublishOutcome opened = withPassphrase.run(files, {});
    ASSERT_TRUE(opened.failures.empty()) << opened.failures[0].reason;
    EXPECT_TRUE(sameFiles(dir.path() / "server/locked", dir.path() / "site"));

    // Keys the server does not take: each is named with its answer, and the
    // password, which serves as the passphrase too, shows nowhere.
    const fs::path stranger = dir.path() / "stranger";
    // Two keys are made and neither is authorized, so the run has to go on past the first refusal
    // and account for both.
    ASSERT_TRUE(makeKey(stranger / ".ssh/id_ed25519"));
    ASSERT_TRUE(makeKey(stranger / ".ssh/id_rsa", "rsa"));
    DestinationSite refused = site;
    refused.password = "pa55-phrase";
    refused.path = (dir.path() / "server/refused").string();
    options.environment = sshEnvironment(stranger);
    Recorder refusedListener(refused);
    PublishEngine denied(refused, options, refusedListener);
    const PublishOutcome no = denied.run(files, {});
    // The refused logins are gathered into a single failure, whose reason is then searched for
    // each of them.
    ASSERT_EQ(no.failures.size(), 1u);
    const std::string& why = no.failures[0].reason;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // reason begins with the text. The key's full answer is left open, as the wording after
    // refused is not fixed here.
    EXPECT_EQ(
        why.rfind("SFTP login failed for " + std::string(me->pw_name) + "@127.0.0.1: tried ~/.ssh/id_ed25519 (refused",
                  0),
        0u)
        << why;
    EXPECT_NE(why.find("~/.ssh/id_rsa (refused"), std::string::npos) << why;
    EXPECT_NE(why.find("the password (refused)"), std::string::npos) << why;
    // The reason also names the kinds of login the server accepts, which tells the user why trying
    // the password could not help.
    EXPECT_NE(why.find("the server takes publickey"), std::string::npos) << why;
    EXPECT_EQ(why.find("pa55-phrase"), std::string::npos) << why;
    EXPECT_EQ(no.message,
              std::string(publish_text::kErrorsOccurred) + "The connection to the server could not be made.");
    EXPECT_FALSE(fs::exists(dir.path() / "server/refused"));
}

TEST_F(PublishTest, ALocalSiteGetsWholeFilesAndAsksForItsFolder) {
    DestinationSite site{"Local", "", "", "", (dir.path() / "out/www").string(), {}};
    Recorder listener(site);
    listener.allowCreate = false;
    PublishEngine declined(site, {}, listener);
    const PublishOutcome no = declined.run(files, {});
    // Saying no to the question is not an error: the outcome is marked as declined and carries no
    // message. The parent folder out must not have been made either, so the question has to come
    // before any folder is created.
    EXPECT_TRUE(no.declined);
    EXPECT_TRUE(no.message.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
    listener.allowCreate = true;
    PublishEngine engine(site, {}, listener);
    // later/empty is two levels deep and holds no file, so it can only come from the list of
    // folders, parent included.
    const PublishOutcome yes = engine.run(changed(site), {"img", "later/empty"});
    ASSERT_TRUE(yes.failures.empty());
    EXPECT_TRUE(sameFiles(dir.path() / "out/www", dir.path() / "site"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "out/www/later/empty"));
    // Copies into a local folder are noted in the records like uploads, so the same files are not
    // due again.
    EXPECT_TRUE(changed(site).empty());
}

TEST_F(PublishTest, ALocalSiteGetsWhatChangedWhateverItsTime) {
    // A local site is published into its own path, so that path is also the folder to compare
    // with.
    sendsWhatChangedWhateverTheTime({"Local", "", "", "", (dir.path() / "out").string(), {}}, {}, dir.path() / "out");
}

TEST_P(FtpPublishTest, TheServerGetsWhatChangedWhateverItsTime) {
    const auto server = ftp("pw");
    // The site's path is www as seen by the server, while the files are read from disk below the
    // folder the server was started on.
    sendsWhatChangedWhateverTheTime({"Test", host(), "ann", "pw", "www", {}}, options(), dir.path() / "server/www");
}

}  // namespace
}  // namespace corvell
