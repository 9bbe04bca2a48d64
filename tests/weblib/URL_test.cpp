#include "weblib/URL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/TempDir.h"
#include "support/Trace.h"
#include "weblib/HostNameCache.h"

using corvell::HostNameCache;
using corvell::URL;
using corvell::test::TempDir;

namespace {

// Every test runs with a fresh cache in its own folder and a resolver that
// answers from a fixed table, so no test depends on the network.
class URLTest : public ::testing::Test {
protected:
    void SetUp() override {
        corvell::setHostNameCacheFolder(m_dir.path() / "log");
        HostNameCache::instance().clear();
        HostNameCache::instance().setResolver([this](const std::string& name) -> std::optional<std::string> {
            ++m_lookups;
            m_asked.push_back(name);
            const auto it = m_table.find(name);
            if (it == m_table.end()) return std::nullopt;
            return it->second;
        });
    }
    void TearDown() override {
        HostNameCache::instance().clear();
        HostNameCache::instance().setResolver({});
        corvell::setHostNameCacheFolder({});
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_table{{"intranet", "intranet.corp.example"},
                                               {"10.1.2.3", "files.corp.example"}};
    std::atomic<int> m_lookups{0};
    std::vector<std::string> m_asked;
};

struct Fields {
    const char* protocol;
    const char* host;
    int port;
    const char* path;
    const char* ref;
    const char* query;
};

void expectFields(const URL& u, const Fields& f) {
    EXPECT_EQ(u.getProtocol(), f.protocol);
    EXPECT_EQ(u.getHost(), f.host);
    EXPECT_EQ(u.getPort(), f.port);
    EXPECT_EQ(u.getPath(), f.path);
    EXPECT_EQ(u.getRef(), f.ref);
    EXPECT_EQ(u.getQuery(), f.query);
}

TEST_F(URLTest, AbsoluteHttpAndFileForms) {
    struct Case {
        const char* spec;
        Fields want;
        const char* printed;
    };
    const Case cases[] = {
        {"HTTP://Host.Example.ORG:80/A.htm",
         {"http", "host.example.org", 80, "/A.htm", "", ""},
         "http://host.example.org/A.htm"},
        {"http://host.example.org:8080/a.htm",
         {"http", "host.example.org", 8080, "/a.htm", "", ""},
         "http://host.example.org:8080/a.htm"},
        {"http://host.org", {"http", "host.org", 0, "/", "", ""}, "http://host.org/"},
        {"http://host.org:81", {"http", "host.org", 81, "/", "", ""}, "http://host.org:81/"},
        {"  http://host.org/a.htm   ", {"http", "host.org", 0, "/a.htm", "", ""}, "http://host.org/a.htm"},
        {"http://host.org/a.htm#top", {"http", "host.org", 0, "/a.htm", "top", ""}, "http://host.org/a.htm#top"},
        {"http://host.org/cgi?a=1&b=2", {"http", "host.org", 0, "/cgi", "", "a=1&b=2"}, "http://host.org/cgi?a=1&b=2"},
        // A "#" before the "?" makes the rest the ref; a "?" before the "#" stays in the path.
        {"http://host.org/a.htm#x?y", {"http", "host.org", 0, "/a.htm", "x?y", ""}, "http://host.org/a.htm#x?y"},
        {"http://host.org/a?b#c", {"http", "host.org", 0, "/a?b", "c", ""}, "http://host.org/a?b#c"},
        {"http://host.org/./a/./b.htm", {"http", "host.org", 0, "/a/b.htm", "", ""}, "http://host.org/a/b.htm"},
        {"http://host.org/a/../b.htm", {"http", "host.org", 0, "/a/../b.htm", "", ""}, "http://host.org/a/../b.htm"},
        {"http://host.org/./././x./.y/a/..//./b",
         {"http", "host.org", 0, "/x./.y/a/..//b", "", ""},
         "http://host.org/x./.y/a/..//b"},
        {"http://host.org////share/x", {"http", "host.org", 0, "/////share/x", "", ""}, "http://host.org/////share/x"},
        // https reads as http does; its own port is 443.
        {"HTTPS://Host.Example.ORG:443/A.htm",
         {"https", "host.example.org", 443, "/A.htm", "", ""},
         "https://host.example.org/A.htm"},
        {"https://host.org:80/a?q=1", {"https", "host.org", 80, "/a", "", "q=1"}, "https://host.org:80/a?q=1"},
        {"https://joe@host.org", {"https", "host.org", 0, "/", "", ""}, "https://joe@host.org/"},
        // An IPv6 address stands in brackets, kept with the host; it is
        // never looked up as a dotless name.
        {"http://[::1]:8000/a.htm", {"http", "[::1]", 8000, "/a.htm", "", ""}, "http://[::1]:8000/a.htm"},
        {"http://[::1]", {"http", "[::1]", 0, "/", "", ""}, "http://[::1]/"},
        {"http://[::1]:81", {"http", "[::1]", 81, "/", "", ""}, "http://[::1]:81/"},
        {"https://[::1]/", {"https", "[::1]", 0, "/", "", ""}, "https://[::1]/"},
        {"HTTP://[2001:DB8::A]/x?q#r", {"http", "[2001:db8::a]", 0, "/x?q", "r", ""}, "http://[2001:db8::a]/x?q#r"},
        {"http://[::ffff:192.0.2.1]/", {"http", "[::ffff:192.0.2.1]", 0, "/", "", ""}, "http://[::ffff:192.0.2.1]/"},
        {"http://joe@[::1]:8080/", {"http", "[::1]", 8080, "/", "", ""}, "http://joe@[::1]:8080/"},
        {"file:C:\\web\\index.htm", {"file", "", 0, "///C|/web/index.htm", "", ""}, "file:///C|/web/index.htm"},
        {"file:///C:/web/index.htm", {"file", "", 0, "///C|/web/index.htm", "", ""}, "file:///C|/web/index.htm"},
        {"file:d:", {"file", "", 0, "///d|", "", ""}, "file:///d|"},
        {"file://///server/share/a.htm",
         {"file", "", 0, "/////server/share/a.htm", "", ""},
         "file://///server/share/a.htm"},
        {"file:///home/ann/site/index.html",
         {"file", "", 0, "///home/ann/site/index.html", "", ""},
         "file:///home/ann/site/index.html"},
        {"file:/home/x", {"file", "", 0, "///home/x", "", ""}, "file:///home/x"},
        // localhost names this machine: the same file as with no host.
        {"file://localhost/home/x#top", {"file", "", 0, "///home/x", "top", ""}, "file:///home/x#top"},
        {"FILE://LocalHost/home/a b.htm", {"file", "", 0, "///home/a%20b.htm", "", ""}, "file:///home/a%20b.htm"},
        {"file://localhost", {"file", "", 0, "///", "", ""}, "file:///"},
        {"file://localhostx/a.htm", {"file", "", 0, "//localhostx/a.htm", "", ""}, "file://localhostx/a.htm"},
        {"FILE:/home/my page.htm#p2",
         {"file", "", 0, "///home/my%20page.htm", "p2", ""},
         "file:///home/my%20page.htm#p2"},
        {"file:///home/ann/q.cgi?x=1", {"file", "", 0, "///home/ann/q.cgi", "", "x=1"}, "file:///home/ann/q.cgi?x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const URL u(c.spec);
        EXPECT_TRUE(u.isValid()) << u.getError();
        EXPECT_FALSE(u.isUnsupported());
        EXPECT_EQ(u.getError(), "");
        EXPECT_EQ(u.getSpec(), c.spec);
        expectFields(u, c.want);
        EXPECT_EQ(u.toString(), c.printed);
    }
}

TEST_F(URLTest, UserAndPassword) {
    const URL user("http://joe@host.org/a");
    EXPECT_TRUE(user.isValid());
    EXPECT_EQ(user.getUser(), "joe");
    EXPECT_EQ(user.getPassword(), "");
    EXPECT_EQ(user.toString(), "http://joe@host.org/a");

    const URL both("http://joe:s3cret@host.org:8000/a");
    EXPECT_TRUE(both.isValid());
    EXPECT_EQ(both.getUser(), "joe");
    EXPECT_EQ(both.getPassword(), "s3cret");
    EXPECT_EQ(both.toString(), "http://joe:s3cret@host.org:8000/a");

    const URL noHost("//joe@/a.htm");
    EXPECT_TRUE(noHost.isValid()) << "no http protocol in play, so no host is needed";

    const URL relativeUser(URL("http://host.org/x/"), "//joe@");
    EXPECT_FALSE(relativeUser.isValid());
    EXPECT_EQ(relativeUser.getError(), "URL username/password was given but no host");
}

TEST_F(URLTest, FailuresAndUnsupportedProtocols) {
    struct Case {
        const char* spec;
        bool valid;
        bool unsupported;
        const char* protocol;
        const char* error;
    };
    const Case cases[] = {
        {"", false, false, "", "URL is empty"},
        {"     ", false, false, "", "URL is empty"},
        {"http: //host.org/a", false, false, "http",
         "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"http:", false, false, "http", "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"ftp://a b", false, false, "ftp", "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"news:comp lang", false, false, "news",
         "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"ftp://ftp.host.org/pub/", true, true, "ftp", "URL references unsupported protocol 'ftp'"},
        {"javascript:go()", true, true, "javascript", "URL references unsupported protocol 'javascript'"},
        {"C:\\web\\a.htm", true, true, "c", "URL references unsupported protocol 'c'"},
        {"mailto:joe@example.com", true, true, "mailto", ""},
        {"MAILTO:Joe@Example.com", true, true, "mailto", ""},
        {"mailto:nobody", false, true, "mailto", ""},
        {"http://host.org:19/a.htm", false, false, "http", ""},
        {"http://host.org:019", false, false, "http", ""},
        {"http:/a.htm", false, false, "http", "URL protocol was given but no host"},
        {"http:a.htm", false, false, "http", "URL protocol was given but no host"},
        {"https:/a.htm", false, false, "https", "URL protocol was given but no host"},
        {"https: //host.org/", false, false, "https",
         "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"http://host.org#top", false, false, "http", "URL protocol was given but no host"},
        {"page.htm", false, false, "", "URL cannot be relative when context is invalid"},
        {"#top", false, false, "", "URL has relative ref without file spec"},
        {"a#b#c", false, false, "", "URL in unrecognized format"},
        {"/abs/a.htm", true, false, "", ""},
        {"http://[::1/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[]/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[example.com]/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[127.0.0.1]/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[::1]x/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[::1]:/", false, false, "http", "URL has an invalid IPv6 address"},
        {"http://[::1]:8a/", false, false, "http", "URL has an invalid IPv6 address"},
        {"https://[::1]?q", false, false, "https", "URL has an invalid IPv6 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const URL u(c.spec);
        EXPECT_EQ(u.isValid(), c.valid);
        EXPECT_EQ(u.isUnsupported(), c.unsupported);
        EXPECT_EQ(u.getProtocol(), c.protocol);
        EXPECT_EQ(u.getError(), c.error);
        // Invalid and unsupported URLs print as the text they came from.
        if (!c.valid || c.unsupported) {
            EXPECT_EQ(u.toString(), c.spec);
            EXPECT_EQ(u.toStringNoRef(), c.spec);
        }
    }
}

TEST_F(URLTest, MailtoSplitsUserAndDomain) {
    const URL u("mailto:joe@example.com");
    EXPECT_EQ(u.getUser(), "joe");
    EXPECT_EQ(u.getPath(), "//example.com");
    EXPECT_EQ(u.getHost(), "");
}

TEST_F(URLTest, UnsupportedKeepsTheContextFields) {
    const URL context("http://host.org:8080/dir/p.htm?q=1");
    const URL u(context, "javascript:go()");
    EXPECT_TRUE(u.isValid());
    EXPECT_TRUE(u.isUnsupported());
    EXPECT_EQ(u.getProtocol(), "javascript");
    EXPECT_EQ(u.getHost(), "host.org");
    EXPECT_EQ(u.getPort(), 8080);
    EXPECT_EQ(u.getPath(), "/dir/p.htm");
    EXPECT_EQ(u.getQuery(), "q=1");
    EXPECT_EQ(u.toString(), "javascript:go()");
}

TEST_F(URLTest, RelativeToContext) {
    struct Case {
        const char* context;
        const char* text;
        const char* printed;
        const char* error;
    };
    const Case cases[] = {
        {"http://host.org/dir/index.htm", "  page.htm  ", "http://host.org/dir/page.htm", ""},
        {"http://host.org/x/y/z.htm", "../a.htm", "http://host.org/x/a.htm", ""},
        {"http://host.org/x/y/z.htm", "../../../a.htm", "http://host.org/a.htm", ""},
        {"http://host.org/x/y/z.htm", "..", "http://host.org/x/", ""},
        {"http://host.org/x/y/z.htm", "../..", "http://host.org/", ""},
        {"http://host.org/x/y/z.htm", "../../../..", "http://host.org/", ""},
        // "./" is dropped where it stands; it does not go up a level.
        {"http://host.org/x/y/z.htm", "./b/./c.htm", "http://host.org/x/y/b/c.htm", ""},
        {"http://host.org/x/y/z.htm", "./../a.htm", "http://host.org/x/a.htm", ""},
        {"http://host.org/x/y/z.htm", "b/../c.htm", "http://host.org/x/y/b/../c.htm", ""},
        {"http://host.org/x/y/z.htm", "/abs.htm", "http://host.org/abs.htm", ""},
        {"http://host.org/x/y/z.htm", "//other.org/p.htm", "http://other.org/p.htm", ""},
        {"http://[::1]:8000/x/y.htm", "z.htm", "http://[::1]:8000/x/z.htm", ""},
        {"http://[::1]:8000/x/y.htm", "/ok", "http://[::1]:8000/ok", ""},
        {"http://host.org/x/y/z.htm", "//[::1]/p.htm", "http://[::1]/p.htm", ""},
        {"http://host.org/x/y/z.htm", "http://other.org", "http://other.org/", ""},
        {"http://host.org/x/y/z.htm", "#sec", "http://host.org/x/y/z.htm#sec", ""},
        {"http://host.org/x/y/z.htm", "a.htm#sec", "http://host.org/x/y/a.htm#sec", ""},
        {"http://host.org/x/y/z.htm", "a b.htm", "http://host.org/x/y/a%20b.htm", ""},
        {"http://host.org/x/y/z.htm", "a#b#c", "a#b#c", "URL in unrecognized format"},
        {"http://host.org/x/y/z.htm", "http: //a.org/", "http: //a.org/",
         "URL has illegal spaces in it or has nothing after the protocol identifier"},
        {"http://host.org/dir/p.htm", "cgi?a=1", "http://host.org/dir/cgi?a=1", ""},
        {"http://host.org/dir/cgi?a=1", "b.htm", "http://host.org/dir/b.htm", ""},
        {"http://host.org/dir/p.htm", "/q?x=1", "http://host.org/q?x=1", ""},
        {"http://host.org/dir/p.htm", "../q?x=1", "http://host.org/q?x=1", ""},
        // An empty part before "?" resolves to the directory.
        {"http://host.org/dir/p.htm", "?a=1", "http://host.org/dir/?a=1", ""},
        {"http://host.org/a.htm", "#top", "http://host.org/a.htm#top", ""},
        // A ref alone keeps the context's query.
        {"http://host.org/cgi?a=1", "#x", "http://host.org/cgi#x?a=1", ""},
        {"http://host.org:8080/a/", "b.htm", "http://host.org:8080/a/b.htm", ""},
        {"http://joe:pw@host.org/a/", "b.htm", "http://joe:pw@host.org/a/b.htm", ""},
        {"https://host.org/x/y/z.htm", "../a.htm", "https://host.org/x/a.htm", ""},
        {"https://host.org:8443/x/", "b.htm?q=1", "https://host.org:8443/x/b.htm?q=1", ""},
        {"https://host.org/x/", "//cdn.org/a.js", "https://cdn.org/a.js", ""},
        {"https://host.org/x/", "http://host.org/x/", "http://host.org/x/", ""},
        {"http://host.org/x/", "https://host.org", "https://host.org/", ""},
        {"file:///home/ann/site/index.html", "about.html", "file:///home/ann/site/about.html", ""},
        {"file:///home/ann/site/index.html", "../up.html", "file:///home/ann/up.html", ""},
        {"file:///home/ann/site/index.html", "..", "file:///home/ann/", ""},
        // ".." past the root stays at the root of the local file system.
        {"file:///home/ann/site/index.html", "../../../../../etc/x", "file:///etc/x", ""},
        {"file:///index.html", "..", "file:///", ""},
        {"file:///index.html", "../..", "file:///", ""},
        {"file:///home/ann/site/index.html", "img/a b.png", "file:///home/ann/site/img/a%20b.png", ""},
        {"file:///home/ann/site/index.html", "sub\\page.htm", "file:///home/ann/site/sub/page.htm", ""},
        {"file:///home/ann/site/index.html", "/home/bob/x.html", "file:///home/bob/x.html", ""},
        {"file:///home/ann/site/index.html", "#top", "file:///home/ann/site/index.html#top", ""},
        {"file:///home/ann/site/index.html", "f.cgi?x=1", "file:///home/ann/site/f.cgi?x=1", ""},
        {"file:///home/ann/site/index.html", "http://www.example.org/", "http://www.example.org/", ""},
        {"file:///C|/web/index.htm", "../b.htm", "file:///C|/b.htm", ""},
        {"file:///C|/web/index.htm", "D:\\x.htm", "D:\\x.htm", "URL references unsupported protocol 'd'"},
        {"file:///C|/web/index.htm", "file:E:\\x.htm", "file:///E|/x.htm", ""},
        {"page.htm", "b.htm", "b.htm", "URL cannot be relative when context is invalid"},
        {"page.htm", "#top", "#top", "URL has relative ref without file spec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + " + " + c.text);
        const URL u(URL(c.context), c.text);
        EXPECT_EQ(u.toString(), c.printed);
        EXPECT_EQ(u.getError(), c.error);
        EXPECT_EQ(u.getSpec(), c.text);
    }
}

TEST_F(URLTest, RelativeFieldsAndQueries) {
    const URL cgi(URL("http://host.org/dir/p.htm"), "cgi?a=1");
    expectFields(cgi, {"http", "host.org", 0, "/dir/cgi", "", "a=1"});
    const URL after(URL("http://host.org/dir/cgi?a=1"), "b.htm");
    expectFields(after, {"http", "host.org", 0, "/dir/b.htm", "", ""});
    const URL ref(URL("http://host.org/a.htm"), "#top");
    expectFields(ref, {"http", "host.org", 0, "/a.htm", "top", ""});
    const URL spaced(URL("http://host.org/dir/"), "a b.htm");
    EXPECT_EQ(spaced.getPath(), "/dir/a%20b.htm");
}

// A directory without a leading "/" has nothing to go up to.
TEST_F(URLTest, GoingUpWithoutSlashesFails) {
    // A stored URL whose path does not begin with "/": protocol, user,
    // password, host, path, ref, query, spec, error; valid, supported.
    const std::vector<std::string> strings = {"", "", "", "", "a/b.htm", "", "", "a/b.htm", ""};
    size_t next = 0;
    bool firstBool = true;
    URL noSlash;
    noSlash.readFields([&](std::string& s) { s = strings[next++]; }, [](std::int32_t& n) { n = 0; },
                       [&](bool& b) {
                           b = firstBool;
                           firstBool = false;
                       });
    ASSERT_TRUE(noSlash.isValid());
    ASSERT_EQ(noSlash.getPath(), "a/b.htm");
    const URL up(noSlash, "../c.htm");
    EXPECT_FALSE(up.isValid());
    EXPECT_EQ(up.getError(), "URL parsing bug: no slashes left!");
    EXPECT_EQ(up.getPath(), "a/b.htm");
    const URL down(noSlash, "c.htm");
    EXPECT_EQ(down.getPath(), "a/c.htm");
}

TEST_F(URLTest, EqualityIgnoresRefAndQuery) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"http://host.org/a.htm#x", "http://host.org/a.htm", true},
        {"http://host.org/a.htm?q=1", "http://host.org/a.htm", true},
        {"http://host.org:80/a.htm", "http://host.org/a.htm", true},
        {"HTTP://HOST.org/a.htm", "http://host.org/a.htm", true},
        {"http://host.org/A.htm", "http://host.org/a.htm", false},
        {"http://host.org:8080/a", "http://host.org/a", false},
        {"http://joe@host.org/a", "http://host.org/a", false},
        {"file:/home/x", "file:///home/x", true},
        {"page.htm", "page.htm", true},
        {"http:", "http: ", false},
        {"http://host.org:19/", "http://host.org/", false},
        {"mailto:joe@example.com", "mailto:joe@example.com", true},
        {"mailto:joe@example.com", "mailto:ann@example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(URL(c.a) == URL(c.b), c.equal);
        EXPECT_EQ(URL(c.b) == URL(c.a), c.equal);
        EXPECT_EQ(URL(c.a) != URL(c.b), !c.equal);
    }
    // Two unsupported links of one page share every field but their text.
    const URL page("http://host.org/p.htm");
    EXPECT_NE(URL(page, "javascript:a()"), URL(page, "javascript:b()"));
    EXPECT_EQ(URL(page, "javascript:a()"), URL(page, "javascript:a()"));
}

TEST_F(URLTest, OrderingComparesTextWithoutRef) {
    std::vector<URL> urls = {URL("http://b.org/"),    URL("http://a.org/x#z"), URL("file:///home/a"),
                             URL("http://a.org/x?q"), URL("page.htm"),         URL("http://a.org/\xe9")};
    std::sort(urls.begin(), urls.end());
    std::vector<std::string> texts;
    for (const URL& u : urls) texts.push_back(u.toStringNoRef());
    const std::vector<std::string> want = {"file:///home/a",    "http://a.org/x", "http://a.org/x?q",
                                           "http://a.org/\xe9", "http://b.org/",  "page.htm"};
    EXPECT_EQ(texts, want);
    const URL refA("http://a.org/x#a");
    const URL refZ("http://a.org/x#z");
    EXPECT_FALSE(refA < refZ);
    EXPECT_FALSE(refZ < refA);
}

TEST_F(URLTest, EffectivePortAndSetRef) {
    EXPECT_EQ(URL("http://h.org/").effectivePort(), 80);
    EXPECT_EQ(URL("http://h.org:8080/").effectivePort(), 8080);
    EXPECT_EQ(URL("file:///a").effectivePort(), 0);
    EXPECT_EQ(URL("ftp://h.org/").effectivePort(), 0);
    EXPECT_EQ(URL("https://h.org/").effectivePort(), 443);
    EXPECT_EQ(URL("https://h.org:8443/").effectivePort(), 8443);
    EXPECT_EQ(URL("https://h.org/"), URL("https://h.org:443/"));
    EXPECT_NE(URL("https://h.org/"), URL("http://h.org/"));

    URL u("http://h.org/a.htm#one");
    u.setRef("two");
    EXPECT_EQ(u.getRef(), "two");
    EXPECT_EQ(u.toString(), "http://h.org/a.htm#two");
    EXPECT_EQ(u.toStringNoRef(), "http://h.org/a.htm");
    u.setRef("");
    EXPECT_EQ(u.toString(), "http://h.org/a.htm");
}

TEST_F(URLTest, CopiesAreIndependent) {
    URL a("http://h.org/a.htm");
    URL b = a;
    b.setRef("x");
    EXPECT_EQ(a.getRef(), "");
    EXPECT_EQ(b.getRef(), "x");
}

TEST(URLUnescape, Table) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {"a%20b", "a b"},
        {"%41%42c", "ABc"},
        {"%2f%2F", "//"},
        {"100%", "100"},
        {"a%4", "a"},
        {"%4", ""},
        {"%zz1", "%zz1"},
        {"%4g", "%4g"},
        {"", ""},
        {"plain", "plain"},
        {"%00x", std::string("\0x", 2)},
        {"%e9", "\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corvell::unescapeURLText(c.text), c.want);
    }
}

TEST_F(URLTest, FieldsRoundTripThroughTheStreamHooks) {
    using Item = std::variant<std::string, std::int32_t, bool>;
    for (const char* spec : {"http://joe:pw@h.org:8080/a%20b.htm#r", "http://h.org/cgi?x=1", "page.htm",
                             "mailto:joe@example.com", "javascript:go()"}) {
        SCOPED_TRACE(spec);
        const URL original(spec);
        std::vector<Item> items;
        original.writeFields([&](std::string_view s) { items.emplace_back(std::string(s)); },
                             [&](std::int32_t n) { items.emplace_back(n); }, [&](bool b) { items.emplace_back(b); });
        ASSERT_EQ(items.size(), 12u);
        EXPECT_EQ(std::get<std::string>(items[0]), original.getProtocol());
        EXPECT_EQ(std::get<std::int32_t>(items[4]), original.getPort());
        EXPECT_EQ(std::get<bool>(items[8]), original.isValid());
        EXPECT_EQ(std::get<std::string>(items[9]), spec);
        EXPECT_EQ(std::get<bool>(items[11]), original.isUnsupported());

        size_t next = 0;
        URL copy;
        copy.readFields([&](std::string& s) { s = std::get<std::string>(items[next++]); },
                        [&](std::int32_t& n) { n = std::get<std::int32_t>(items[next++]); },
                        [&](bool& b) { b = std::get<bool>(items[next++]); });
        EXPECT_EQ(next, 12u);
        EXPECT_EQ(copy.toString(), original.toString());
        EXPECT_EQ(copy.getError(), original.getError());
        EXPECT_EQ(copy.getRef(), original.getRef());
        EXPECT_EQ(copy.getQuery(), original.getQuery());
        EXPECT_EQ(copy.isValid(), original.isValid());
        EXPECT_EQ(copy.isUnsupported(), original.isUnsupported());
        EXPECT_TRUE(copy == original);
    }
}

TEST_F(URLTest, DotlessHostsAreCanonicalisedOnce) {
    const URL first("http://Intranet/a.htm");
    EXPECT_EQ(first.getHost(), "intranet.corp.example");
    EXPECT_EQ(first.toString(), "http://intranet.corp.example/a.htm");
    const URL second("http://intranet/b.htm");
    EXPECT_EQ(second.getHost(), "intranet.corp.example");
    const URL relative(first, "c.htm");
    EXPECT_EQ(relative.getHost(), "intranet.corp.example");
    EXPECT_EQ(m_lookups.load(), 1);

    const URL unknown("http://nowhere/x");
    EXPECT_EQ(unknown.getHost(), "nowhere");
    const URL again("http://nowhere/y");
    EXPECT_EQ(m_lookups.load(), 2);

    const URL dotted("http://www.example.org/");
    const URL file("file:///home/ann/a.htm");
    const URL ipv6("http://[::1]:8000/");
    EXPECT_EQ(ipv6.getHost(), "[::1]");
    EXPECT_EQ(m_lookups.load(), 2) << "only dotless names are looked up";

    const std::map<std::string, std::string> want = {{"intranet", "intranet.corp.example"},
                                                     {"intranet.corp.example", "intranet.corp.example"},
                                                     {"nowhere", "nowhere"}};
    EXPECT_EQ(HostNameCache::instance().entries(), want);
}

TEST_F(URLTest, CacheFileRoundTrip) {
    HostNameCache& cache = HostNameCache::instance();
    cache.set("intranet", "intranet.corp.example");
    cache.set("odd{name}\\", "odd");
    ASSERT_TRUE(corvell::saveHostNameCache());

    const auto file = m_dir.path() / "log" / "urlcache.log";
    EXPECT_EQ(file, corvell::hostNameCacheFile());
    EXPECT_EQ(corvell::test::readFile(file),
              "NVPStream 1 2 \n"
              "{intranet} {intranet.corp.example} \n"
              "{odd\\{name\\}\\\\} {odd} \n");

    cache.clear();
    m_table.clear();
    const URL u("http://intranet/a.htm");
    EXPECT_EQ(u.getHost(), "intranet.corp.example") << "read from the file, not resolved";
    EXPECT_EQ(m_lookups.load(), 0);
    EXPECT_EQ(cache.entries().at("odd{name}\\"), "odd");
}

TEST_F(URLTest, SavingWithoutLookupsKeepsTheFile) {
    const TempDir& dir = m_dir;
    dir.write("log/urlcache.log", "NVPStream 1 1 \n{wiki} {wiki.corp.example} \n");
    HostNameCache::instance().set("intranet", "intranet.corp.example");
    ASSERT_TRUE(corvell::saveHostNameCache());
    const std::map<std::string, std::string> want = {{"intranet", "intranet.corp.example"},
                                                     {"wiki", "wiki.corp.example"}};
    EXPECT_EQ(HostNameCache::instance().entries(), want);
    EXPECT_EQ(corvell::test::readFile(dir.path() / "log" / "urlcache.log"),
              "NVPStream 1 2 \n{intranet} {intranet.corp.example} \n{wiki} {wiki.corp.example} \n");
}

TEST_F(URLTest, DamagedCacheFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        std::map<std::string, std::string> kept;
    };
    const Case cases[] = {
        {"empty", "", false, {}},
        {"other header", "NVPStreamX 1 1 {a} {b}", false, {}},
        {"binary", std::string("\0\x01\xff{a}", 6), false, {}},
        {"no count", "NVPStream 1 ", false, {}},
        {"garbled count", "NVPStream 1 x {a} {b}", false, {}},
        {"cut inside a string", "NVPStream 1 2 \n{a} {b} \n{c} {d", false, {{"a", "b"}}},
        {"cut after a name", "NVPStream 1 2 \n{a} {b} \n{c} ", false, {{"a", "b"}}},
        {"trailing backslash", "NVPStream 1 1 \n{a} {b\\", false, {}},
        {"count too large", "NVPStream 1 2147483647 \n{a} {b} \n", false, {{"a", "b"}}},
        {"count beyond range", "NVPStream 1 99999999999999999999 {a} {b}", false, {}},
        {"negative count", "NVPStream 1 -3 {a} {b}", false, {}},
        {"loose spacing", "  NVPStream\n1\n1\r\n junk{a}\r\n\t{b}", true, {{"a", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostNameCache::instance().clear();
        const auto file = m_dir.write("damaged/urlcache.log", c.text);
        EXPECT_EQ(HostNameCache::instance().load(file), c.loads);
        EXPECT_EQ(HostNameCache::instance().entries(), c.kept);
    }
    EXPECT_FALSE(HostNameCache::instance().load(m_dir.path() / "missing" / "urlcache.log"));

    // A garbled default file leaves the cache to the resolver.
    HostNameCache::instance().clear();
    m_dir.write("log/urlcache.log", "garbage");
    EXPECT_EQ(URL("http://intranet/").getHost(), "intranet.corp.example");
    EXPECT_EQ(m_lookups.load(), 1);
}

// Long texts of every shape parse in time proportional to their length.
TEST_F(URLTest, HugeTextsParse) {
    auto repeat = [](std::string_view part, size_t times) {
        std::string s;
        s.reserve(part.size() * times);
        for (size_t i = 0; i < times; ++i) s.append(part);
        return s;
    };
    const URL context("http://host.org/a/b/c.htm");
    const std::string dots = "http://host.org" + repeat("/.", 300000) + "/x";
    EXPECT_EQ(URL(dots).getPath(), "/x");
    EXPECT_EQ(URL(context, repeat("../", 300000) + "x").getPath(), "/x");
    EXPECT_EQ(URL(context, repeat("./", 300000) + "x").getPath(), "/a/b/x");
    const URL spaces(context, repeat("a ", 300000));
    EXPECT_EQ(spaces.getPath().size(), std::string("/a/b/").size() + 300000 * 4 - 3);
    EXPECT_EQ(URL(context, repeat("#", 300000)).getError(), "URL in unrecognized format");
    const URL longHost("http://" + repeat("h", 600000) + ".org:99999999999/");
    EXPECT_TRUE(longHost.isValid());
    EXPECT_EQ(longHost.getPort(), INT32_MAX);
    EXPECT_EQ(URL(repeat(" ", 600000)).getError(), "URL is empty");
    const std::string junk = repeat(std::string("\0\xff:/?#@% ", 9), 50000);
    EXPECT_EQ(URL(context, junk).getSpec(), junk);
}

TEST_F(URLTest, ParsesFromSeveralThreadsAgree) {
    struct Case {
        const char* context;
        const char* text;
    };
    const Case cases[] = {
        {"http://host.org/x/y/z.htm", "../a.htm"},      {"http://host.org/x/y/z.htm", "#sec"},
        {"file:///home/ann/index.html", "b c.htm"},     {"http://host.org/d/p.htm", "cgi?a=1"},
        {"http://host.org/", "mailto:joe@example.com"}, {"http://host.org/", "http://intranet:8080/q"},
        {"", "HTTP://Host.Example.ORG:80/A.htm"},       {"", "file:C:\\web\\a.htm"},
    };
    std::vector<std::string> want;
    for (const Case& c : cases)
        want.push_back(URL(URL(c.context), c.text).toString() + "|" + std::string(URL(c.text).getError()));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 500; ++round) {
                for (size_t i = 0; i < std::size(cases); ++i) {
                    const URL u(URL(cases[i].context), cases[i].text);
                    if (u.toString() + "|" + std::string(URL(cases[i].text).getError()) != want[i]) ++mismatches;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(URLTest, TracesEntryExitAndHostMessages) {
    const auto traceFile = m_dir.path() / "trace.txt";
    corvell::traceConfigure("weblib/url=le", false, traceFile.string(), false);
    const URL dotted("http://www.example.org/a.htm");
    const URL dotless("http://intranet/a.htm");
    const URL again("http://intranet/b.htm");
    corvell::traceReset();
    const std::string trace = corvell::test::readFile(traceFile);
    EXPECT_NE(trace.find("URL::parseurl(context,http://www.example.org/a.htm) >>"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<<< "), std::string::npos) << trace;
    EXPECT_NE(trace.find("Using given hostname www.example.org"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Looking up hostname intranet"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Found hostname intranet in the cache as intranet.corp.example"), std::string::npos) << trace;
}

// One real lookup, of the loopback name only.
TEST(HostNameResolver, ResolvesLocalhost) {
    const auto name = corvell::systemResolveHostName("localhost");
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
}

}  // namespace
