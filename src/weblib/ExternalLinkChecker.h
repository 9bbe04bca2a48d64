#pragma once
// Checks web addresses ("http" and "https") for a link check: each address
// is fetched once, only up to the end of its reply's headers, by a pool of
// fetches running at once (at most a few on any one host). Every change of
// an address's phase is reported on the thread that runs the check, in the
// order the answers arrive.
//
// Every address is held to a deadline: its fetches (resolving, connecting,
// TLS, the status line and headers, through every redirect), retries
// included, take at most deadlineSeconds in all; one cut short by it fails
// for good with "Timed out". A wait for "Retry-After" is not counted in it
// and has its own bound. An address that does not parse fails for good
// with the reason, without a fetch.
//
// Being kind to servers: a reply of 429 or 503 with "Retry-After" is
// waited for (up to a bound) and tried once more, with the host's other
// addresses held back meanwhile; a host that cannot be reached twice (no
// such host, refused, or silent past the time-out) is not contacted again
// in that run, and its remaining addresses fail with the same error; after
// its first such answer, its next address waits until the fetches under
// way on it have answered too.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "weblib/HttpConnection.h"
#include "weblib/ScanStrategy.h"

namespace corvell {

struct ExternalCheckSettings {
    static constexpr int kDefaultDeadlineSeconds = 30;
    int maxFetches = 16;            // fetches at once
    int maxFetchesPerHost = 2;      // fetches at once on one host (host and port)
    int maxAttempts = 3;            // tries of an address whose failure may pass
    int hostFailureLimit = 2;       // unreachable answers before a host is given up
    int maxRetryAfterSeconds = 30;  // the longest "Retry-After" wait honoured
    int connectTimeoutSeconds = HttpConnection::kConnectTimeoutSeconds;
    int readTimeoutSeconds = HttpConnection::kReadTimeoutSeconds;
    int deadlineSeconds = kDefaultDeadlineSeconds;  // all the fetching of one address
    std::string proxyURL;
    std::string noProxyPattern;
};

struct ExternalCheckResult {
    // The last phase: AboutToConnect until the first answer, then
    // Redirected, FailedWillRetry, and at the end Connected (the address
    // answers) or FailedForGood (it is broken).
    ScanPhase phase = ScanPhase::AboutToConnect;
    bool finished = false;
    bool redirected = false;
    int status = 0;        // the last reply's status code, 0 when none came
    std::string error;     // why it failed
    std::string finalURL;  // where the address led, after redirects
};

class ExternalLinkChecker {
public:
    // index into the checked addresses and its new phase; false stops the run.
    using Report = std::function<bool(std::size_t index, ScanPhase phase)>;

    explicit ExternalLinkChecker(ExternalCheckSettings settings) : m_settings(std::move(settings)) {}

    // Checks every address; false when the run was stopped. Reports come
    // from this thread.
    bool check(const std::vector<std::string>& urls, const Report& report);
    // results()[i] belongs to the i-th address of the last check.
    const std::vector<ExternalCheckResult>& results() const { return m_results; }
    // From any thread: ends the run soon; fetches under way are abandoned
    // at their next wait.
    void stop() { m_stop = true; }
    bool stopped() const { return m_stop; }

    // The host part a fetch limit counts by: "host:port", in lower case.
    static std::string hostKey(std::string_view url);
    // Seconds a "Retry-After" value asks for (seconds or an HTTP date,
    // measured from now); -1 when it says nothing usable.
    static long long retryAfterSeconds(std::string_view value, long long now);

private:
    struct Run;
    struct Job;
    void fetchLoop(Run& run);
    // Under the run's lock: the next job that may start (false when the
    // run is over); failure is set when the address fails without a fetch.
    bool takeNext(Run& run, std::unique_lock<std::mutex>& lock, Job& job, std::string& failure);
    // One attempt at the address, within what is left of its deadline.
    int fetch(Job& job, HttpConnection& connection) const;
    // Under the run's lock: what a fetch's answer means for the address
    // and its host (done, tried again later, the host given up).
    void settle(Run& run, Job job, const HttpConnection& connection, int answer);

    ExternalCheckSettings m_settings;
    std::vector<ExternalCheckResult> m_results;
    std::atomic<bool> m_stop = false;
};

}  // namespace corvell
