// Mapping a site on a web server: a folder served over HTTP (and HTTPS) by
// a real server on 127.0.0.1 that the test starts.
#include "external/ExternalSiteMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestServer.h"
#include "project/SiteFile.h"

namespace corvell {
namespace {

using State = WebDocument::State;

// A small site is served by a local server, mapped from a start address, and the resulting pages
// are compared with what the links should lead to. The page files are laid out so that each link
// tries one rule: below the start path, outside it, with a query, redirected, missing or on
// another host. Some tests take the flat report, others the run itself, which also holds the
// scanner and its documents. Each fixture starts its server once for all its tests, and the second
// one repeats the mapping over HTTPS.
std::string page(const std::vector<std::string>& links) {
    std::string html = "<html><head><title>t</title></head><body>\n";
    for (const std::string& link : links) html += "<a href=\"" + link + "\">x</a>\n";
    return html + "</body></html>\n";
}

// The site lives in /site/ of the server; beside it, a page of the same
// host outside the start path.
void writeSite(const test::TempDir& dir) {
    // The order of the links matters: the test of the stop flag expects sub/page.html to be the
    // first linked page fetched.
    dir.write("site/index.html", page({"sub/page.html", "/outside.html", "search.html?q=1",
                                       "http://other.example/x.html", "old.html", "away.html", "missing.html"}));
    dir.write("site/sub/page.html", page({"../index.html", "deep.html"}));
    dir.write("site/sub/deep.html", page({}));
    // found.html is never written. Its address could turn up only if search.html had been read,
    // which the query in its link must prevent.
    dir.write("site/search.html", page({"found.html"}));
    // The file's text is the target of the redirect that the server gives for old.html. It has no
    // scheme or host, so the mapper has to resolve it against the page's own address.
    dir.write("site/old.html.redirect", "/site/new.html");
    dir.write("site/new.html", page({"sub/deep.html"}));
    // Answered from outside the site: its content is not read.
    dir.write("site/away.html.redirect", "/outside.html");
    // Another address that exists only as a link: seeing it in a report would mean that a page
    // outside the site was read.
    dir.write("outside.html", page({"/site/only-from-outside.html"}));
}

std::vector<std::string> serverCommand(const test::TempDir& dir, const std::vector<std::string>& extra = {}) {
    // The temporary folder itself is the server's root, which puts the site at /site/ and
    // outside.html above it. Extra arguments have to follow the folder.
    std::vector<std::string> command = {"python3", CORVELL_SOURCE_DIR "/tests/common/site_server.py", dir.str()};
    command.insert(command.end(), extra.begin(), extra.end());
    return command;
}

std::map<std::string, RemotePage> pagesByURL(const RemoteSiteReport& report) {
    std::map<std::string, RemotePage> out;
    // If an address came twice, emplace would keep the first page.
    for (const RemotePage& p : report.pages) out.emplace(p.url, p);
    return out;
}

class ExternalSiteMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        writeSite(*s_dir);
        s_server = new test::TestServer(serverCommand(*s_dir));
    }
    static void TearDownTestSuite() {
        // The server goes first, as it serves files from the folder deleted next.
        delete s_server;
        delete s_dir;
    }
    void SetUp() override { ASSERT_GT(s_server->port(), 0); }
    static std::string base() { return s_server->base(); }

    static test::TempDir* s_dir;
    static test::TestServer* s_server;
};
test::TempDir* ExternalSiteMapTest::s_dir = nullptr;
test::TestServer* ExternalSiteMapTest::s_server = nullptr;

TEST_F(ExternalSiteMapTest, MapsThePagesBelowTheStartAndFollowsNothingElse) {
    const RemoteSiteReport report = mapRemoteSite(base() + "/site/", {});
    EXPECT_EQ(report.error, "");
    EXPECT_TRUE(report.completed);
    EXPECT_EQ(report.startURL, base() + "/site/");
    const auto pages = pagesByURL(report);
    struct Case {
        std::string path;
        State state;
    };
    // "/site/" and "/site/index.html" bring the same file but are two addresses, so each is a page
    // of its own.
    const Case cases[] = {
        {"/site/", State::Scanned},
        {"/site/index.html", State::Scanned},
        {"/site/sub/page.html", State::Scanned},
        {"/site/sub/deep.html", State::Scanned},
        {"/site/old.html", State::Redirected},
        {"/site/new.html", State::Scanned},
        {"/site/missing.html", State::Failed},
        // Out of the site, or with a query: known from the links, never fetched.
        {"/outside.html", State::Unscanned},
        {"/site/search.html?q=1", State::Unscanned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto it = pages.find(base() + c.path);
        // This has to end the test on a missing page, because the next line dereferences the
        // iterator.
        ASSERT_NE(it, pages.end());
        EXPECT_EQ(it->second.state, c.state);
    }
    ASSERT_TRUE(pages.count("http://other.example/x.html"));
    // A link to another host leaves a page in the report, but one that does not count as mapped.
    EXPECT_FALSE(pages.at("http://other.example/x.html").mapped());
    // Nothing read from a page outside the site or one with a query.
    EXPECT_FALSE(pages.count(base() + "/site/only-from-outside.html"));
    EXPECT_FALSE(pages.count(base() + "/site/found.html"));

    EXPECT_EQ(pages.at(base() + "/site/old.html").redirectURL, base() + "/site/new.html");
    const RemotePage& missing = pages.at(base() + "/site/missing.html");
    EXPECT_TRUE(missing.broken());
    EXPECT_NE(missing.error.find("404"), std::string::npos) << missing.error;
    // One file links to the missing page, yet there are two referrers, because it was read under
    // both of its addresses.
    EXPECT_EQ(missing.referrers, (std::vector<std::string>{base() + "/site/", base() + "/site/index.html"}));
    // The referrer is new.html, whose content holds the link, and not old.html, which merely
    // redirects to it.
    EXPECT_EQ(pages.at(base() + "/site/sub/deep.html").referrers,
              (std::vector<std::string>{base() + "/site/new.html", base() + "/site/sub/page.html"}));
    // Redirected and unscanned pages are not broken; only missing.html is.
    EXPECT_EQ(report.brokenCount(), 1u);
}

TEST_F(ExternalSiteMapTest, AHostNameAloneGetsHttpInFront) {
    const std::string hostAndPath = "127.0.0.1:" + std::to_string(s_server->port()) + "/site/sub/";
    const RemoteSiteReport report = mapRemoteSite("  " + hostAndPath + " ", {});
    EXPECT_EQ(report.startURL, "http://" + hostAndPath);
    const auto pages = pagesByURL(report);
    // No index.html is written in sub, so this page can be reached only through the server's own
    // answer for the folder.
    EXPECT_EQ(pages.at(base() + "/site/sub/page.html").state, State::Scanned);
    EXPECT_EQ(pages.at(base() + "/site/sub/deep.html").state, State::Scanned);
    // Starting at /site/sub/ puts the home page outside the start path: page.html links to it, so
    // it is known but not fetched.
    EXPECT_EQ(pages.at(base() + "/site/index.html").state, State::Unscanned);

    struct Case {
        const char* typed;
        const char* read;
    };
    const Case cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"http://www.example.com/a/", "http://www.example.com/a/"},
        {"HTTPS://www.example.com", "HTTPS://www.example.com"},
        {"", "http://"},
    };
    for (const Case& c : cases) EXPECT_EQ(siteURLText(c.typed), c.read) << c.typed;
}

TEST_F(ExternalSiteMapTest, AnInvalidAddressFetchesNothing) {
    for (const std::string typed : {"bad host name", "", "http://"}) {
        SCOPED_TRACE(typed);
        bool reported = false;
        SiteMapOptions options;
        options.progress = [&](const std::string&) { reported = true; };
        const SiteMapRun run = mapExternalSite(typed, options);
        EXPECT_EQ(run.error, "The Site URL: " + siteURLText(typed) + " is not valid. \n\n Please enter a valid URL.");
        // A refused address still yields a scanner, just an empty one, and progress is never
        // called.
        ASSERT_TRUE(run.scanner);
        EXPECT_EQ(run.scanner->getDocumentCount(), 0u);
        EXPECT_FALSE(reported);
    }
}

TEST_F(ExternalSiteMapTest, TheStopFlagEndsTheScanWithWhatWasMapped) {
    std::atomic<bool> stop{false};
    std::vector<std::string> reported;
    SiteMapOptions options;
    options.stop = &stop;
    // Progress is called before the fetch, so a flag set inside it has to prevent the fetch of the
    // very address being reported.
    options.progress = [&](const std::string& url) {
        reported.push_back(url);
        // Asked to stop as the first linked page is about to be fetched.
        if (url != base() + "/site/") stop = true;
    };
    const SiteMapRun run = mapExternalSite(base() + "/site/", options);
    EXPECT_FALSE(run.completed);
    EXPECT_TRUE(run.stopped);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), base() + "/site/");
    // Nothing is reported after the flag is set. The page is therefore the last one announced and
    // yet, as checked below, still Unscanned.
    EXPECT_EQ(reported.back(), base() + "/site/sub/page.html");
    EXPECT_EQ(run.scanner->findDocument(URL(base() + "/site/"))->getState(), State::Scanned);
    EXPECT_EQ(run.scanner->findDocument(URL(base() + "/site/sub/page.html"))->getState(), State::Unscanned);
    // Only page.html links to deep.html, so its absence shows that page.html was not read.
    EXPECT_FALSE(run.scanner->containsURL(URL(base() + "/site/sub/deep.html")));
}

TEST_F(ExternalSiteMapTest, RecordsForEveryDocumentReplaceThePreviousOnes) {
    SiteMapRun run = mapExternalSite(base() + "/site/sub/", {});
    CProject::Records records;
    // A leftover entry shows whether the map is cleared first or merely added to.
    records.emplace("stale", std::make_unique<SiteFile>(URL("http://stale.example/"), nullptr));
    buildSiteMapRecords(*run.scanner, records);
    // One record for each document, failed and unscanned ones included.
    EXPECT_EQ(records.size(), run.scanner->getDocumentCount());
    EXPECT_FALSE(records.count("stale"));
    const SiteFile& deep = *records.at(base() + "/site/sub/deep.html");
    EXPECT_TRUE(deep.isWebAddress());
    EXPECT_FALSE(deep.isBroken());
    // The records share the documents: they stay whole without the scanner.
    run.scanner.reset();
    // The reference points into the records, which outlive the scanner here; the document behind
    // it has to be kept alive by the record.
    EXPECT_EQ(deep.document()->getState(), State::Scanned);
}

// The same site over HTTPS, with a certificate for 127.0.0.1 that the test
// makes and trusts.
class HttpsSiteMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        writeSite(*s_dir);
        const std::string d = s_dir->str();
        // The certificate has to exist before the server starts, since the server is given its
        // path. The address is named as an IP in subjectAltName because clients check an IP host
        // against that entry. The output of openssl is dropped, so its exit status is the one sign
        // of failure.
        s_made = std::system(("cd " + d +
                              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout site.key -out site.pem -days 30 "
                              "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1")
                                 .c_str()) == 0;
        s_server = new test::TestServer(serverCommand(*s_dir, {"--tls", d + "/site.pem", d + "/site.key"}));
        // Trusted through the variable the system's own store yields to.
        ::setenv("SSL_CERT_FILE", (d + "/site.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_dir;
    }
    static test::TempDir* s_dir;
    static test::TestServer* s_server;
    static bool s_made;
};
test::TempDir* HttpsSiteMapTest::s_dir = nullptr;
test::TestServer* HttpsSiteMapTest::s_server = nullptr;
bool HttpsSiteMapTest::s_made = false;

TEST_F(HttpsSiteMapTest, RelativeLinksOfAnHttpsPageAreFetchedOverHttps) {
    // Checked before the port, so that a failed openssl run is named as the cause and not hidden
    // behind a server that did not start.
    ASSERT_TRUE(s_made) << "openssl could not make the test certificate";
    ASSERT_GT(s_server->port(), 0);
    const std::string base = "https://127.0.0.1:" + std::to_string(s_server->port());
    const RemoteSiteReport report = mapRemoteSite(base + "/site/", {});
    EXPECT_EQ(report.startURL, base + "/site/");
    const auto pages = pagesByURL(report);
    // The pages link to each other without a scheme, and new.html is reached through a redirect
    // without one, so each must take https from the page that led to it.
    for (const char* path : {"/site/", "/site/sub/page.html", "/site/sub/deep.html", "/site/new.html"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(pages.count(base + path));
        EXPECT_EQ(pages.at(base + path).state, State::Scanned) << pages.at(base + path).error;
    }
    EXPECT_EQ(pages.at(base + "/site/old.html").redirectURL, base + "/site/new.html");
    EXPECT_EQ(pages.at(base + "/outside.html").state, State::Unscanned);
    EXPECT_EQ(report.brokenCount(), 1u);
}

}  // namespace
}  // namespace corvell
