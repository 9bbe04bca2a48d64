// The parallel link check against real servers on 127.0.0.1 and ::1: the
// phases each address goes through, the limits on fetches at once,
// Retry-After, hosts given up, the deadline of each address, redirect
// loops, IPv6 addresses, and Stop.
#include "weblib/ExternalLinkChecker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/TestServer.h"

namespace corvell {
namespace {

// CORVELL_SOURCE_DIR has to be a string literal set by the build, since it is joined to the path
// at compile time. The tests need python3 on the search path.
const std::vector<std::string> kServer = {"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"};

// The server's counters (see /stats in the server).
std::map<std::string, long long> stats(const test::TestServer& server) {
    HttpConnection connection{URL(server.base() + "/stats")};
    std::map<std::string, long long> values;
    // On a failed connection the map stays empty, and the callers' at() then throws, so the test
    // fails instead of comparing against zeros.
    if (connection.connect("", "") != WebConnection::kConnected) return values;
    const std::string body = connection.readAll();
    std::size_t start = 0;
    while (start < body.size()) {
        // A last line without a newline gives npos. The length passed to substr is then cut to
        // what is left, and start moves to the end of the body, which ends the loop.
        const std::size_t end = body.find('\n', start);
        const std::string line = body.substr(start, end - start);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) values[line.substr(0, space)] = std::stoll(line.substr(space + 1));
        start = end == std::string::npos ? body.size() : end + 1;
    }
    return values;
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the system to choose a free one. The
    // getsockname call below reads back which it chose, and as listen is never called, connections
    // to it are refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The list phases[i] holds the reports for the address at index i, in the order they arrived.
struct Checked {
    bool finished = false;
    std::vector<std::vector<ScanPhase>> phases;
};

Checked runCheck(ExternalLinkChecker& checker, const std::vector<std::string>& urls) {
    Checked out;
    // One list per address must exist before the check starts, because the report indexes into
    // them directly.
    out.phases.resize(urls.size());
    out.finished = checker.check(urls, [&](std::size_t i, ScanPhase phase) {
        out.phases[i].push_back(phase);
        // Answering true lets the run go on; false would stop it, as the Stop test below does.
        return true;
    });
    return out;
}

using P = ScanPhase;

using Clock = std::chrono::steady_clock;

// The deadline the bounded cases set, and the slack allowed over it for a
// loaded machine: far below what an unbounded wait would take (a minute
// and more), far above what the check should need.
constexpr int kDeadline = 2;
constexpr double kBound = kDeadline + 8.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each address is broken with its error, and the whole check took less
// than kBound seconds. The phases reported are returned.
Checked expectBrokenWithin(const std::vector<std::string>& urls, const ExternalCheckSettings& settings,
                           const std::string& what, const std::vector<std::string>& errors) {
    ExternalLinkChecker checker(settings);
    const Clock::time_point start = Clock::now();
    const Checked checked = runCheck(checker, urls);
    const double took = secondsSince(start);
    std::printf("[ timing ] %s: %.2f s (deadline %d s)\n", what.c_str(), took, settings.deadlineSeconds);
    EXPECT_TRUE(checked.finished);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(checker.results()[i].phase, P::FailedForGood);
        EXPECT_EQ(checker.results()[i].error, errors[i]);
    }
    EXPECT_LT(took, kBound) << what;
    return checked;
}

TEST(ExternalLinkChecker, EachAddressGoesThroughItsPhasesToItsAnswer) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    ExternalCheckSettings settings;
    settings.maxRetryAfterSeconds = 1;
    ExternalLinkChecker checker(settings);
    const std::string b = server.base();
    struct Case {
        std::string url;
        std::vector<ScanPhase> phases;
        std::string error;
    };
    const std::vector<Case> cases = {
        {b + "/ok", {P::AboutToConnect, P::Connected}, ""},
        {b + "/chain/3", {P::AboutToConnect, P::Redirected, P::Connected}, ""},
        {b + "/chain/10", {P::AboutToConnect, P::Redirected, P::FailedForGood}, "Too many redirects"},
        {b + "/missing", {P::AboutToConnect, P::FailedForGood}, "404: Not Found"},
        // 400 and a reply cut short may pass: tried three times.
        {b + "/bad",
         {P::AboutToConnect, P::FailedWillRetry, P::AboutToConnect, P::FailedWillRetry, P::AboutToConnect,
          P::FailedForGood},
         "400: Bad Request"},
        // Retry-After is honoured once.
        {b + "/busy/1", {P::AboutToConnect, P::FailedWillRetry, P::AboutToConnect, P::Connected}, ""},
        {b + "/unavailable",
         {P::AboutToConnect, P::FailedWillRetry, P::AboutToConnect, P::FailedForGood},
         "503: Service Unavailable"},
    };
    std::vector<std::string> urls;
    for (const Case& c : cases) urls.push_back(c.url);
    const Checked checked = runCheck(checker, urls);
    EXPECT_TRUE(checked.finished);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(checked.phases[i], cases[i].phases);
        EXPECT_EQ(checker.results()[i].error, cases[i].error);
        EXPECT_TRUE(checker.results()[i].finished);
    }
    EXPECT_EQ(checker.results()[1].finalURL, b + "/chain/0");
}

TEST(ExternalLinkChecker, KeepsToItsLimitsAndNeverReadsABody) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    std::vector<std::string> urls;
    // The differing query makes twelve separate addresses on one host, enough to keep its fetches
    // queued.
    for (int i = 0; i < 12; ++i) urls.push_back(server.base() + "/delay?n=" + std::to_string(i));
    urls.push_back(server.base() + "/big");
    ExternalLinkChecker checker(ExternalCheckSettings{});
    const Checked checked = runCheck(checker, urls);
    EXPECT_TRUE(checked.finished);
    for (const ExternalCheckResult& r : checker.results()) EXPECT_EQ(r.phase, P::Connected) << r.error;
    const auto counts = stats(server);
    // Two at once on one host (the /stats request itself makes one).
    EXPECT_LE(counts.at("max_active"), 3);
    // The lower bound matters too: a checker that fetched one address after another would pass the
    // upper limit.
    EXPECT_GE(counts.at("max_active"), 2);
    // The 50 MB body was left unread: at most what socket buffers take.
    EXPECT_LT(counts.at("big_sent"), 16LL * 1024 * 1024);
}

TEST(ExternalLinkChecker, GivesUpAHostThatCannotBeReachedTwice) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    ExternalCheckSettings settings;
    settings.readTimeoutSeconds = 1;
    ExternalLinkChecker checker(settings);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort());
    std::vector<std::string> urls;
    for (int i = 0; i < 5; ++i) urls.push_back(server.base() + "/slow?" + std::to_string(i));
    for (int i = 0; i < 5; ++i) urls.push_back(refused + "/page" + std::to_string(i) + ".html");
    // This page answers at once when asked, as stats() shows, so it can fail only because its host
    // was given up. It stands last so that the slow pages have their time-outs first.
    urls.push_back(server.base() + "/stats");
    const Checked checked = runCheck(checker, urls);
    EXPECT_TRUE(checked.finished);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(urls[i]);
        EXPECT_EQ(checker.results()[i].phase, P::FailedForGood);
        EXPECT_FALSE(checker.results()[i].error.empty());
    }
    EXPECT_NE(checker.results()[5].error.find("Could not connect"), std::string::npos) << checker.results()[5].error;
    // The slow pages' host timed out twice and was given up; its last
    // address fails with the same error. Two fetches run on it at once, so
    // one more may have started before the second time-out came in.
    EXPECT_EQ(checker.results()[10].phase, P::FailedForGood);
    EXPECT_EQ(checker.results()[10].error, checker.results()[0].error);
    // The counter is read through a connection of its own, which the checker's verdict on the host
    // does not affect.
    EXPECT_LE(stats(server).at("slow_hits"), 3);
}

TEST(ExternalLinkChecker, SlowAndSilentServersAndLoopsEndWithinTheDeadline) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    const std::string b = server.base();
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        int readTimeout;
        std::string error;
        std::vector<ScanPhase> firstPhases;
    };
    const std::vector<Case> cases = {
        {"slow drip, one header byte a second", {"/drip"}, 60, "Timed out", {P::AboutToConnect, P::FailedForGood}},
        // Two at once on the host: both time out, the host is given up and
        // its third address fails at once, without a fetch.
        {"silent, accepts and never answers",
         {"/silent?1", "/silent?2", "/silent?3"},
         60,
         "Timed out",
         {P::AboutToConnect, P::FailedForGood}},
        // A read time-out shorter than the deadline may be retried, but
        // only within what is left of it.
        {"read time-out retried within the deadline",
         {"/slow?retried"},
         1,
         "Timed out",
         {P::AboutToConnect, P::FailedWillRetry, P::AboutToConnect, P::FailedForGood}},
        {"redirect loop", {"/loop/a"}, 60, "Too many redirects", {P::AboutToConnect, P::Redirected, P::FailedForGood}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExternalCheckSettings settings;
        settings.deadlineSeconds = kDeadline;
        settings.readTimeoutSeconds = c.readTimeout;
        std::vector<std::string> urls;
        for (const std::string& path : c.paths) urls.push_back(b + path);
        const Checked checked =
            expectBrokenWithin(urls, settings, c.name, std::vector<std::string>(urls.size(), c.error));
        EXPECT_EQ(checked.phases.front(), c.firstPhases);
    }
}

TEST(ExternalLinkChecker, ChecksIpv6Addresses) {
    if (!test::hasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
    test::TestServer server({"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py", "--ipv6"});
    ASSERT_GT(server.port(), 0) << "the test server did not start on ::1";
    const std::string b = server.base6();
    ExternalCheckSettings settings;
    settings.deadlineSeconds = kDeadline;
    ExternalLinkChecker checker(settings);
    struct Case {
        std::string url;
        ScanPhase phase;
        std::string error;
        std::string finalURL;
    };
    const std::vector<Case> cases = {
        {b + "/ok", P::Connected, "", b + "/ok"},
        {b + "/relative", P::Connected, "", b + "/ok"},
        {b + "/missing", P::FailedForGood, "404: Not Found", b + "/missing"},
        {b + "/silent", P::FailedForGood, "Timed out", b + "/silent"},
        {b + "/loop/a", P::FailedForGood, "Too many redirects", b + "/loop/b"},
        // Not an address: broken with the reason, without a fetch.
        {"http://[::1/", P::FailedForGood, "Invalid URL: URL has an invalid IPv6 address", ""},
        {"http://[::g]:80/", P::FailedForGood, "Invalid URL: URL has an invalid IPv6 address", ""},
    };
    std::vector<std::string> urls;
    for (const Case& c : cases) urls.push_back(c.url);
    const Clock::time_point start = Clock::now();
    const Checked checked = runCheck(checker, urls);
    const double took = secondsSince(start);
    std::printf("[ timing ] IPv6 addresses: %.2f s (deadline %d s)\n", took, kDeadline);
    EXPECT_TRUE(checked.finished);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_TRUE(checker.results()[i].finished);
        EXPECT_EQ(checker.results()[i].phase, cases[i].phase);
        EXPECT_EQ(checker.results()[i].error, cases[i].error);
        EXPECT_EQ(checker.results()[i].finalURL, cases[i].finalURL);
    }
    EXPECT_EQ(checked.phases[5], std::vector<ScanPhase>{P::FailedForGood}) << "no fetch for what does not parse";
    EXPECT_LT(took, kBound);
}

TEST(ExternalLinkChecker, StopEndsTheRunWithoutWaitingForSlowServers) {
    test::TestServer server(kServer);
    ASSERT_GT(server.port(), 0);
    std::vector<std::string> urls;
    for (int i = 0; i < 40; ++i) urls.push_back(server.base() + "/slow?" + std::to_string(i));
    ExternalCheckSettings settings;
    // Raised so that sixteen fetches can start on the one host; the stopping thread waits for
    // sixteen reports before it acts.
    settings.maxFetchesPerHost = 16;
    // Stopped by the report's answer, and by another thread (as a dialog's
    // Stop button does) while every fetch waits for its slow reply.
    for (const bool fromAnotherThread : {false, true}) {
        SCOPED_TRACE(fromAnotherThread);
        // Each round has its own checker, so a stop in the first cannot carry over to the second.
        ExternalLinkChecker checker(settings);
        std::atomic<int> reports = 0;
        // The thread is started in both rounds, so that join is right in both; in the first it
        // returns at once.
        std::thread stopper([&] {
            if (!fromAnotherThread) return;
            while (reports < 16) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            checker.stop();
        });
        const bool finished = checker.check(urls, [&](std::size_t, ScanPhase) {
            ++reports;
            // In the first round reports 1 and 2 answer true and report 3 answers false. The count
            // must then stay at exactly 3: nothing is reported after a refusal.
            return fromAnotherThread || reports < 3;
        });
        stopper.join();
        EXPECT_FALSE(finished);
        if (!fromAnotherThread) {
            EXPECT_EQ(reports, 3);
        }
        // Addresses cut off by a stop are left unfinished, not marked as failed.
        for (const ExternalCheckResult& r : checker.results()) EXPECT_FALSE(r.finished);
    }
}

TEST(ExternalLinkChecker, ReadsHostsAndRetryAfterValues) {
    // The key is the host in lower case with its port, filled in from the scheme if absent: 80 for
    // http, 443 for https. User name, path and query are dropped, even a query straight after the
    // port, and an IPv6 address keeps its brackets.
    EXPECT_EQ(ExternalLinkChecker::hostKey("http://Example.COM/a"), "example.com:80");
    EXPECT_EQ(ExternalLinkChecker::hostKey("https://user@example.com:8443?q"), "example.com:8443");
    EXPECT_EQ(ExternalLinkChecker::hostKey("https://[::1]/x"), "[::1]:443");
    const long long now = 784887151;  // Tue, 15 Nov 1994 08:12:31 GMT
    // Seconds are taken as they are, with spaces around them ignored. A date is turned into its
    // distance from now: one minute later gives 60, and a date already past gives 0, never a
    // negative number.
    EXPECT_EQ(ExternalLinkChecker::retryAfterSeconds(" 120 ", now), 120);
    EXPECT_EQ(ExternalLinkChecker::retryAfterSeconds("Tue, 15 Nov 1994 08:13:31 GMT", now), 60);
    EXPECT_EQ(ExternalLinkChecker::retryAfterSeconds("Mon, 14 Nov 1994 08:13:31 GMT", now), 0);
    // The value -1 means no usable answer, which differs from 0, a wait that is already over.
    EXPECT_EQ(ExternalLinkChecker::retryAfterSeconds("soon", now), -1);
    EXPECT_EQ(ExternalLinkChecker::retryAfterSeconds("", now), -1);
}

}  // namespace
}  // namespace corvell
