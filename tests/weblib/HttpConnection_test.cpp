// HTTP fetches against a real server on 127.0.0.1 that the test starts:
// the request bytes as the server receives them, replies, redirects, and
// the failures with their texts and whether a retry is worth it.
#include "weblib/HttpConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/TempDir.h"
#include "common/TestServer.h"
#include "support/DateParser.h"

namespace corvell {
namespace {

// Program first, then its arguments. The script's path is made by joining adjacent string
// literals, so CORVELL_SOURCE_DIR has to expand to a quoted string. The IPv6 and TLS servers
// further down repeat this list with their own options added.
const std::vector<std::string> kServer = {"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"};

// One server for the suite: starting Python costs most of a second.
class HttpConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new test::TestServer(kServer); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // A fatal failure in SetUp keeps gtest from running the test body, so a server that failed to
    // start gives one clear message per test instead of a string of connection errors.
    void SetUp() override { ASSERT_GT(server.port(), 0) << "the test server did not start"; }
    static test::TestServer* s_server;
    // Bound anew for each test object. gtest builds those after SetUpTestSuite has run, so the
    // pointer is already set when it is dereferenced here.
    const test::TestServer& server = *s_server;
};
test::TestServer* HttpConnectionTest::s_server = nullptr;

// The body of an /echo reply is the request as the server received it, so readAll() shows exactly
// which bytes were sent.
TEST_F(HttpConnectionTest, SendsTheRequestLinesInOrder) {
    struct Case {
        const char* name;
        std::string url;
        std::string requestLine;
        std::string host;
    };
    const std::string port = std::to_string(server.port());
    const Case cases[] = {
        {"plain path", server.base() + "/echo/dir/a.htm", "GET /echo/dir/a.htm HTTP/1.0", "127.0.0.1:" + port},
        {"query kept, fragment dropped", server.base() + "/echo/cgi?x=1&y=2#top", "GET /echo/cgi?x=1&y=2 HTTP/1.0",
         "127.0.0.1:" + port},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection{URL(c.url)};
        // Fatal, unlike the check after it: without a connection there is no body worth comparing.
        ASSERT_EQ(connection.connect("", ""), WebConnection::kConnected) << connection.getErrorText();
        // Comparing the whole text fixes the order of the lines and the blank line at the end, and
        // it also fails if any further header is sent.
        EXPECT_EQ(connection.readAll(),
                  c.requestLine + "\r\nHost: " + c.host +
                      "\r\nUser-Agent: DU Ruvidevadi\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n");
    }

    // Extra headers go first and replace ours of the same name.
    HttpConnection extra{URL(server.base() + "/echo")};
    // Written in lower case on purpose: it must still displace the built-in User-Agent line, and
    // it goes out in the caller's spelling. X-Note has no built-in counterpart and is simply
    // added.
    extra.setHeader("user-agent", "Checker/1");
    extra.setHeader("X-Note", "a b");
    ASSERT_EQ(extra.connect("", ""), WebConnection::kConnected);
    EXPECT_EQ(extra.readAll(), "GET /echo HTTP/1.0\r\nuser-agent: Checker/1\r\nX-Note: a b\r\nHost: 127.0.0.1:" + port +
                                   "\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n");
}

TEST_F(HttpConnectionTest, PortEightyIsLeftOutOfTheHostLine) {
    // Sent through the test server as a proxy, so that no server on port
    // 80 is needed: the Host line names the URL's host, not the proxy's.
    HttpConnection connection{URL("http://www.example.invalid/a/b.htm?q=1")};
    // The first argument is the proxy's URL and the second the pattern for addresses that bypass
    // it; empty strings switch either off. Through a proxy the request line carries the whole URL,
    // where a direct request carries only path and query.
    ASSERT_EQ(connection.connect(server.base() + "/", ""), WebConnection::kConnected) << connection.getErrorText();
    EXPECT_EQ(connection.readAll(),
              "GET http://www.example.invalid/a/b.htm?q=1 HTTP/1.0\r\nHost: www.example.invalid\r\n"
              "User-Agent: DU Ruvidevadi\r\nAccept: */*\r\nAccept-Language: en\r\n\r\n");
}

TEST_F(HttpConnectionTest, NoProxyPatternGoesDirect) {
    // The proxy named here does not exist; the pattern sends the request
    // straight to the server.
    HttpConnection connection{URL(server.base() + "/echo")};
    // The pattern is a regular expression, so the dots of the address are escaped. The .* at both
    // ends lets it match whether it is held against the whole URL or searched for within it.
    ASSERT_EQ(connection.connect("http://proxy.example.invalid:3128/", ".*127\\.0\\.0\\.1.*"),
              WebConnection::kConnected)
        << connection.getErrorText();
    // The first 20 characters are the 18 of the request line plus CR and LF. A path instead of a
    // full URL after GET shows that the request was written for a direct connection.
    EXPECT_EQ(connection.readAll().substr(0, 20), "GET /echo HTTP/1.0\r\n");

    HttpConnection viaBadProxy{URL(server.base() + "/ok")};
    EXPECT_EQ(viaBadProxy.connect("not a url", ""), WebConnection::kConnected) << "a bad proxy is skipped";
}

TEST_F(HttpConnectionTest, ReplyHeadersAndBody) {
    HttpConnection ok{URL(server.base() + "/ok")};
    ASSERT_EQ(ok.connect("", ""), WebConnection::kConnected);
    EXPECT_EQ(ok.status(), 200);
    EXPECT_EQ(ok.getErrorText(), "200: OK");
    EXPECT_EQ(ok.getContentLength(), 5);
    // The type comes without its parameters. The full value, charset included, is still there
    // through getHeader() below.
    EXPECT_EQ(ok.getContentType(), "text/html");
    // Both sides are times rather than texts, so the header must have been parsed to the same
    // moment as the date given here.
    EXPECT_EQ(ok.getLastModified(), DT_parsedate("Tue, 15 Nov 1994 08:12:31 GMT"));
    EXPECT_EQ(ok.getHeader("content-TYPE"), "text/html; charset=utf-8");
    // A header the reply lacks reads as an empty string, not as an error.
    EXPECT_EQ(ok.getHeader("X-None"), "");
    EXPECT_FALSE(ok.wasRedirected());
    EXPECT_EQ(ok.readAll(), "hello");

    // Header names in capitals are found all the same; the announced
    // length is all that is read.
    HttpConnection upper{URL(server.base() + "/upper")};
    ASSERT_EQ(upper.connect("", ""), WebConnection::kConnected);
    EXPECT_EQ(upper.getContentLength(), 3);
    EXPECT_EQ(upper.getContentType(), "text/plain");
    EXPECT_EQ(upper.readAll(), "abc");

    HttpConnection unsized{URL(server.base() + "/nolength")};
    ASSERT_EQ(unsized.connect("", ""), WebConnection::kConnected);
    // -1 stands for a length the server did not announce, which keeps it apart from a real length
    // of 0. The body then has to be read to the end of the stream; 70000 bytes is more than 64
    // KiB, so a single read of that size could not hold it.
    EXPECT_EQ(unsized.getContentLength(), -1);
    EXPECT_EQ(unsized.readAll(), std::string(70000, 'x'));
}

TEST_F(HttpConnectionTest, Redirects) {
    // Nine hops lead from /chain/9 down to /chain/0, the longest chain that is followed. Together
    // with /chain/10 below this pins the limit from both sides.
    HttpConnection nine{URL(server.base() + "/chain/9")};
    ASSERT_EQ(nine.connect("", ""), WebConnection::kConnected) << nine.getErrorText();
    EXPECT_TRUE(nine.wasRedirected());
    // After redirects getURL() gives the address that finally answered, not the one asked for.
    // Relative links in the page have to be resolved against this one.
    EXPECT_EQ(nine.getURL().toString(), server.base() + "/chain/0");
    EXPECT_EQ(nine.readAll(), "done");

    // The tenth redirect in a row is not followed.
    HttpConnection ten{URL(server.base() + "/chain/10")};
    EXPECT_EQ(ten.connect("", ""), WebConnection::kFailed);
    EXPECT_EQ(ten.getErrorText(), "Too many redirects");
    // The status of the last reply stays readable after the failure, so a caller can still see
    // that it was a redirect.
    EXPECT_EQ(ten.status(), 302);
    EXPECT_FALSE(ten.isRetryable());

    HttpConnection relative{URL(server.base() + "/relative")};
    ASSERT_EQ(relative.connect("", ""), WebConnection::kConnected) << relative.getErrorText();
    // A Location without scheme and host is completed from the URL that sent it, so the result is
    // absolute again.
    EXPECT_EQ(relative.getURL().toString(), server.base() + "/ok");
    EXPECT_EQ(relative.readAll(), "hello");
}

// A complete reply can still make connect() fail: an error status or an unusable redirect counts
// as a failure just as a broken stream does. The retry flag is separate from the text, and it does
// not follow from the status class: 404 is final while 400 may be tried again.
TEST_F(HttpConnectionTest, FailuresSayWhatWentWrongAndWhetherToRetry) {
    struct Case {
        const char* path;
        std::string error;
        bool retryable;
    };
    const Case cases[] = {
        {"/missing", "404: Not Found", false},
        {"/bad", "400: Bad Request", true},
        {"/nolocation", "No location line found on redirect", false},
        {"/cut", "Premature EOF", true},
        {"/garbage", "No status line found", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpConnection connection{URL(server.base() + c.path)};
        EXPECT_EQ(connection.connect("", ""), WebConnection::kFailed);
        EXPECT_EQ(connection.getErrorText(), c.error);
        EXPECT_EQ(connection.isRetryable(), c.retryable);
    }
}

TEST_F(HttpConnectionTest, ASlowReplyEndsAtTheReadTimeout) {
    HttpConnection slow{URL(server.base() + "/slow")};
    // The second value is the read timeout of one second. Running into it is reported as a
    // premature end and may be retried, whereas running into the overall deadline, tested below,
    // reads "Timed out" and may not.
    slow.setTimeouts(5, 1);
    EXPECT_EQ(slow.connect("", ""), WebConnection::kFailed);
    EXPECT_EQ(slow.getErrorText(), "Premature EOF");
    EXPECT_TRUE(slow.isRetryable());
}

// A deadline of two seconds, and the bound a fetch held to it must end
// within on a loaded machine (an unbounded one would wait a minute).
constexpr int kDeadlineSeconds = 2;
constexpr double kBoundSeconds = kDeadlineSeconds + 8.0;

// The result of connect() and the wall time that call took. Reading the body afterwards is not
// part of the time.
struct DeadlineOutcome {
    int answer;
    double seconds;
};

// Runs connect() without proxy under the common deadline. The connection belongs to the caller and
// is left as it is, so the caller can go on to ask for the error text or read the body.
DeadlineOutcome connectWithDeadline(HttpConnection& connection, const std::string& name) {
    const auto start = sockinet::Clock::now();
    // The deadline is a point in time, not a duration, so it has to be taken from the same clock
    // that connect() checks. The one starting point serves both the deadline and the measurement.
    connection.setDeadline(start + std::chrono::seconds(kDeadlineSeconds));
    const int answer = connection.connect("", "");
    const double seconds = std::chrono::duration<double>(sockinet::Clock::now() - start).count();
    // Printed for passing runs too, so that a fetch creeping towards the bound can be noticed
    // before the test fails.
    std::printf("[ timing ] %s: %.2f s (deadline %d s)\n", name.c_str(), seconds, kDeadlineSeconds);
    return {answer, seconds};
}

// A server that keeps sending a little never trips a limit on a single read, so only a limit on
// the whole exchange ends the drip. The redirect loop answers quickly and is stopped by the
// redirect count instead, hence its different text and hostUnreachable() being false. None of the
// three is worth a retry.
TEST_F(HttpConnectionTest, TheDeadlineEndsSlowAndSilentExchangesAndLoopsAreCaught) {
    struct Case {
        const char* name;
        const char* path;
        std::string error;
        bool unreachable;
    };
    const Case cases[] = {
        {"slow drip", "/drip", "Timed out", true},
        {"silent", "/silent", "Timed out", true},
        {"redirect loop", "/loop/a", "Too many redirects", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection{URL(server.base() + c.path)};
        const DeadlineOutcome got = connectWithDeadline(connection, c.name);
        EXPECT_EQ(got.answer, WebConnection::kFailed);
        EXPECT_EQ(connection.getErrorText(), c.error);
        EXPECT_FALSE(connection.isRetryable());
        EXPECT_EQ(connection.hostUnreachable(), c.unreachable);
        // The deadline is 2 seconds and the bound 10, so a slow machine has 8 seconds to spare
        // before this fails.
        EXPECT_LT(got.seconds, kBoundSeconds);
    }
    // A deadline leaves a quick answer alone, a host looked up by name too.
    HttpConnection ok{URL(server.base() + "/chain/2")};
    EXPECT_EQ(connectWithDeadline(ok, "two redirects").answer, WebConnection::kConnected) << ok.getErrorText();
    // The deadline is still set on the connection while the body is read.
    EXPECT_EQ(ok.readAll(), "done");
    HttpConnection byName{URL("http://localhost:" + std::to_string(server.port()) + "/ok")};
    EXPECT_EQ(connectWithDeadline(byName, "by name").answer, WebConnection::kConnected) << byName.getErrorText();
    EXPECT_EQ(byName.readAll(), "hello");
}

// Starts a server of its own, since the shared one is reached over IPv4. It is a local object and
// goes away at the end of the test, also when an assertion or the skip returns early.
TEST(HttpConnection, FetchesFromAnIpv6Address) {
    if (!test::hasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    test::TestServer server({"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py", "--ipv6"});
    ASSERT_GT(server.port(), 0) << "the test server did not start on ::1";
    HttpConnection echo{URL(server.base6() + "/echo")};
    ASSERT_EQ(echo.connect("", ""), WebConnection::kConnected) << echo.getErrorText();
    // An IPv6 address stands in square brackets in the Host line; without them its colons could
    // not be told from the one before the port. For port 8000 the line would read "Host:
    // [::1]:8000".
    const std::string expected = "GET /echo HTTP/1.0\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\n";
    // Only the beginning is compared, as the remaining headers are checked elsewhere. If the reply
    // is shorter, substr() returns what there is and the comparison fails normally.
    EXPECT_EQ(echo.readAll().substr(0, expected.size()), expected);

    // A relative Location stays on the same IPv6 host.
    HttpConnection relative{URL(server.base6() + "/relative")};
    ASSERT_EQ(relative.connect("", ""), WebConnection::kConnected) << relative.getErrorText();
    EXPECT_EQ(relative.getURL().toString(), server.base6() + "/ok");
    EXPECT_EQ(relative.readAll(), "hello");

    HttpConnection silent{URL(server.base6() + "/silent")};
    const DeadlineOutcome got = connectWithDeadline(silent, "silent on ::1");
    EXPECT_EQ(got.answer, WebConnection::kFailed);
    EXPECT_EQ(silent.getErrorText(), "Timed out");
    EXPECT_LT(got.seconds, kBoundSeconds);
}

TEST(HttpConnection, FailuresBeforeAnyReply) {
    // A port nobody listens on: take one and let it go again.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() lets the kernel choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Goes in as the room available and comes back as the size used, so it must be set before the
    // getsockname() call that reads back the chosen port.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // The port is stored in network byte order and has to be turned round before it can be printed
    // into a URL.
    const int closedPort = ntohs(address.sin_port);
    ::close(fd);
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/";

    struct Case {
        const char* name;
        std::string url;
        std::string proxy;
        std::string error;
        bool retryable;
    };
    // Names under .invalid are reserved and never resolve, so those cases need no network. The 111
    // in the texts is Linux's errno for a refused connection. A refusal may be retried, by server
    // or gateway alike, but not when a bad proxy was skipped first: the last case meets the same
    // closed port as "refused" and is still final.
    const Case cases[] = {
        {"invalid URL", "http//", "", "Invalid URL", false},
        {"another protocol", "ftp://127.0.0.1/x", "", "URL is not http!", false},
        {"refused", closed, "", "Could not connect: 111", true},
        {"unknown host", "http://no-such-host.invalid/", "", "Could not find HTTP host no-such-host.invalid", false},
        {"unknown gateway", "http://127.0.0.1/", "http://no-such-proxy.invalid:3128/",
         "Gateway hostname no-such-proxy.invalid does not exist", false},
        {"refusing gateway", "http://127.0.0.1/", closed,
         "Could not connect to gateway 127.0.0.1:" + std::to_string(closedPort) + ": 111", true},
        {"bad proxy skipped, then refused", closed, "not a url",
         "Proxy URL not a url is bad and could not connect directly", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection{URL(c.url)};
        EXPECT_EQ(connection.connect(c.proxy, ""), WebConnection::kFailed);
        EXPECT_EQ(connection.getErrorText(), c.error);
        EXPECT_EQ(connection.isRetryable(), c.retryable);
    }
}

// HTTPS against servers whose certificates come from a test authority the
// test makes with the openssl command: one valid for 127.0.0.1 and
// localhost, one expired, one for another host name.
class HttpsConnectionTest : public ::testing::Test {
protected:
    // The order matters: the authority comes first because it signs the others, and each server is
    // started only after its certificate and key were written.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        const std::string d = s_dir->str();
        // Returns the shell's exit status. Commands joined with && stop at the first that fails,
        // so 0 means that all of them succeeded.
        const auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); };
        // Makes a self-signed certificate, the root the others are signed with. -nodes leaves the
        // key without a passphrase, so openssl does not stop to ask for one.
        s_made = run("cd " + d +
                     " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 "
                     "-subj /CN=Corvell-Test-CA") == 0;
        // Makes a key and a signed certificate for the given names and starts a TLS server with
        // them. Once one step has failed, s_made stays false and the remaining openssl calls are
        // skipped. A server object is still returned, so the pointers are set either way and SetUp
        // reports the cause.
        const auto server = [&](const std::string& name, const std::string& names, int days) {
            // The names go in through an extension file because clients check subjectAltName; the
            // CN in the request is only a label.
            s_dir->write(name + ".ext", "subjectAltName=" + names + "\n");
            s_made = s_made && run("cd " + d + " && openssl req -newkey rsa:2048 -nodes -keyout " + name +
                                   ".key -out " + name + ".csr -subj /CN=" + name + " && openssl x509 -req -in " +
                                   name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name + ".pem -days " +
                                   std::to_string(days) + " -extfile " + name + ".ext") == 0;
            return new test::TestServer({"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py", "--tls",
                                         d + "/" + name + ".pem", d + "/" + name + ".key"});
        };
        s_valid = server("valid", "IP:127.0.0.1,IP:::1,DNS:localhost", 30);
        // Uses the same certificate, which is why ::1 is among its names. Without IPv6 the pointer
        // stays null, and the test that needs it skips.
        if (test::hasIpv6Loopback())
            s_valid6 = new test::TestServer({"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py",
                                             "--ipv6", "--tls", d + "/valid.pem", d + "/valid.key"});
        // A lifetime of -1 day puts the end date in the past. The names are right, so the date is
        // the only thing wrong with it.
        s_expired = server("expired", "IP:127.0.0.1,DNS:localhost", -1);
        s_otherHost = server("other", "DNS:other.example", 30);
        // Plain HTTP without TLS. It serves as the proxy, and also as a server that never answers
        // a TLS handshake.
        s_proxy = new test::TestServer(kServer);
        // The authority is trusted through the variable the system's own
        // store yields to; set before the first TLS connection of the process.
        ::setenv("SSL_CERT_FILE", (d + "/ca.pem").c_str(), 1);
    }
    // The servers go before the directory that holds their certificates and keys.
    static void TearDownTestSuite() {
        delete s_valid;
        delete s_valid6;
        // SetUpTestSuite assigns this pointer only when there is IPv6, and the tests read null as
        // "none", so it must not keep its old value if the suite is run again.
        s_valid6 = nullptr;
        delete s_expired;
        delete s_otherHost;
        delete s_proxy;
        delete s_dir;
    }
    void SetUp() override {
        // Checked before the ports, since a server without a certificate could not start and its
        // port would hide the real cause. The IPv6 server is missing here because it may rightly
        // be absent.
        ASSERT_TRUE(s_made) << "openssl could not make the test certificates";
        ASSERT_GT(s_valid->port(), 0);
        ASSERT_GT(s_expired->port(), 0);
        ASSERT_GT(s_otherHost->port(), 0);
        ASSERT_GT(s_proxy->port(), 0);
    }
    // The host is passed apart from the server because the certificate is checked against the name
    // used in the URL, not against the machine reached. An IPv6 address has to come with its
    // brackets.
    static std::string https(const test::TestServer* server, const std::string& host, const std::string& path) {
        return "https://" + host + ":" + std::to_string(server->port()) + path;
    }
    static test::TempDir* s_dir;
    static bool s_made;
    static test::TestServer *s_valid, *s_valid6, *s_expired, *s_otherHost, *s_proxy;
};
test::TempDir* HttpsConnectionTest::s_dir = nullptr;
bool HttpsConnectionTest::s_made = false;
test::TestServer* HttpsConnectionTest::s_valid = nullptr;
test::TestServer* HttpsConnectionTest::s_valid6 = nullptr;
test::TestServer* HttpsConnectionTest::s_expired = nullptr;
test::TestServer* HttpsConnectionTest::s_otherHost = nullptr;
test::TestServer* HttpsConnectionTest::s_proxy = nullptr;

TEST_F(HttpsConnectionTest, AVerifiedServerAnswersByAddressAndByName) {
    // The address is checked against the certificate's IP entries and the name against its DNS
    // entries, so the two take different paths through verification.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        HttpConnection connection{URL(https(s_valid, host, "/ok"))};
        ASSERT_EQ(connection.connect("", ""), WebConnection::kConnected) << connection.getErrorText();
        EXPECT_EQ(connection.readAll(), "hello");
    }
    // The Host line leaves out only https's own port.
    HttpConnection echo{URL(https(s_valid, "127.0.0.1", "/echo"))};
    ASSERT_EQ(echo.connect("", ""), WebConnection::kConnected);
    const std::string expected = "GET /echo HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(s_valid->port()) + "\r\n";
    EXPECT_EQ(echo.readAll().substr(0, expected.size()), expected);
}

TEST_F(HttpsConnectionTest, CertificateFailuresAreFinalAndSayWhy) {
    struct Case {
        const char* name;
        std::string url;
        std::string error;
    };
    // The last two cases use one certificate, issued for other.example only. Asking by name and by
    // address gives different texts, which shows that each is checked as its own kind.
    const Case cases[] = {
        {"expired", https(s_expired, "127.0.0.1", "/ok"), "certificate has expired"},
        {"another host's name", https(s_otherHost, "localhost", "/ok"), "hostname mismatch"},
        {"another host's address", https(s_otherHost, "127.0.0.1", "/ok"), "IP address mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection{URL(c.url)};
        EXPECT_EQ(connection.connect("", ""), WebConnection::kFailed);
        EXPECT_EQ(connection.getErrorText(), c.error);
        EXPECT_FALSE(connection.isRetryable());
    }
}

TEST_F(HttpsConnectionTest, AnIpv6AddressIsVerifiedAndFetched) {
    if (!s_valid6) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    ASSERT_GT(s_valid6->port(), 0) << "the test server did not start on ::1";
    // The brackets belong to the URL only. The certificate lists the bare address ::1, so they
    // must be gone before the two are compared.
    HttpConnection connection{URL(https(s_valid6, "[::1]", "/echo"))};
    ASSERT_EQ(connection.connect("", ""), WebConnection::kConnected) << connection.getErrorText();
    const std::string expected = "GET /echo HTTP/1.0\r\nHost: [::1]:" + std::to_string(s_valid6->port()) + "\r\n";
    EXPECT_EQ(connection.readAll().substr(0, expected.size()), expected);
}

// The deadline has to cover the handshake as well as the reply; the two cases stall in one phase
// each.
TEST_F(HttpsConnectionTest, TheDeadlineHoldsThroughTls) {
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        // A server that takes the connection but never says a word of TLS.
        {"silent handshake", https(s_proxy, "127.0.0.1", "/ok")},
        // TLS records of one byte each, one a second.
        {"slow drip over TLS", https(s_valid, "127.0.0.1", "/drip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection{URL(c.url)};
        const DeadlineOutcome got = connectWithDeadline(connection, c.name);
        EXPECT_EQ(got.answer, WebConnection::kFailed);
        EXPECT_EQ(connection.getErrorText(), "Timed out");
        EXPECT_FALSE(connection.isRetryable());
        EXPECT_LT(got.seconds, kBoundSeconds);
    }
}

TEST_F(HttpsConnectionTest, ThroughAProxyTunnel) {
    HttpConnection connection{URL(https(s_valid, "localhost", "/echo"))};
    // The proxy is spoken to in plain HTTP while the certificate checked is that of localhost
    // behind it. The request line then carries just the path, unlike the full URL sent to a proxy
    // for plain HTTP.
    ASSERT_EQ(connection.connect(s_proxy->base() + "/", ""), WebConnection::kConnected) << connection.getErrorText();
    // Inside the tunnel the request is the direct one.
    EXPECT_EQ(connection.readAll().substr(0, 20), "GET /echo HTTP/1.0\r\n");
}

}  // namespace
}  // namespace corvell
