#include "weblib/ExternalLinkChecker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "support/Ascii.h"
#include "support/DateParser.h"
#include "weblib/URL.h"

namespace corvell {
namespace {

using Clock = std::chrono::steady_clock;
// Longest sleep of the reporting loop and of idle fetch threads, since stop() sets its flag
// without waking anyone.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

struct HostState {
    int active = 0;
    // Counts over all of the host's addresses and is not reset by a success.
    int unreachable = 0;
    bool givenUp = false;
    std::string error;  // why it was given up
    Clock::time_point notBefore{};
};

}  // namespace

struct ExternalLinkChecker::Job {
    std::size_t index;
    int attempts = 0;
    bool retryAfterHonoured = false;
    Clock::duration spent{};  // in fetches so far
};

struct ExternalLinkChecker::Run {
    const std::vector<std::string>& urls;
    std::vector<std::string> hosts;
    std::vector<std::string> parseErrors;  // why an address cannot be fetched, empty when it can
    std::mutex mutex;
    std::condition_variable workReady;   // a job may be free to start
    std::condition_variable eventReady;  // a report waits, or the run is over
    std::deque<Job> pending;
    // Addresses without a final answer, including those being fetched. An empty queue is not the
    // end of the run, because a fetch under way may still put its job back.
    std::size_t unfinished = 0;
    std::unordered_map<std::string, HostState> hostStates;
    std::vector<std::pair<std::size_t, ScanPhase>> events;

    explicit Run(const std::vector<std::string>& u) : urls(u) {}

    // Under the lock: the address's last answer (a redirect is reported
    // before it).
    void finish(std::size_t index, ExternalCheckResult& result, ScanPhase phase) {
        if (result.redirected) events.emplace_back(index, ScanPhase::Redirected);
        result.phase = phase;
        result.finished = true;
        // Happens once per address; at zero the fetch threads leave and the reporting loop can
        // end.
        --unfinished;
        events.emplace_back(index, phase);
        eventReady.notify_one();
    }
    // Under the lock: the address goes to the back of the queue.
    void retry(const Job& job, ExternalCheckResult& result) {
        result.phase = ScanPhase::FailedWillRetry;
        pending.push_back(job);
        events.emplace_back(job.index, ScanPhase::FailedWillRetry);
        eventReady.notify_one();
    }

    // Under the lock: the first pending job that may start now, taken off
    // the queue; wake gets the earliest time a held-back job may start.
    std::optional<Job> takeJob(Clock::time_point now, std::optional<Clock::time_point>& wake, int perHost) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            HostState& host = hostStates[hosts[it->index]];
            if (!host.givenUp) {
                if (host.active >= perHost) continue;
                // A host that failed to answer once: its next address waits
                // for the verdict on those under way, so that a host about
                // to be given up is not asked again meanwhile.
                if (host.unreachable > 0 && host.active > 0) continue;
                if (host.notBefore > now) {
                    if (!wake || host.notBefore < *wake) wake = host.notBefore;
                    continue;
                }
            }
            Job job = *it;
            pending.erase(it);
            return job;
        }
        return std::nullopt;
    }
};

std::string ExternalLinkChecker::hostKey(std::string_view url) {
    std::string_view rest = url;
    const std::size_t scheme = rest.find("://");
    const bool https = ascii::startsWithNoCase(url, "https:");
    if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string key = ascii::lowerCopy(rest);
    // An IPv6 address keeps its colons inside the brackets.
    const std::size_t colon = key.rfind(':');
    // In "[::1]" the last colon comes before the bracket, so it is no port and the default is
    // added.
    const bool hasPort = colon != std::string::npos && (key.find(']') == std::string::npos || colon > key.find(']'));
    if (!hasPort) key += https ? ":443" : ":80";
    return key;
}

long long ExternalLinkChecker::retryAfterSeconds(std::string_view value, long long now) {
    value = ascii::trim(value);
    if (value.empty()) return -1;
    if (std::all_of(value.begin(), value.end(), [](char c) { return ascii::isDigit(c); })) {
        long long seconds = 0;
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            // Capping inside the loop keeps a very long digit string from overflowing.
            if (seconds > 1000000) return 1000000;
        }
        return seconds;
    }
    const DT_Time when = DT_parsedate(value);
    if (when < 0) return -1;
    // A date already past means no wait: 0, not the unusable -1.
    return std::max<long long>(0, when - now);
}

bool ExternalLinkChecker::check(const std::vector<std::string>& urls, const Report& report) {
    m_stop = false;
    m_results.assign(urls.size(), ExternalCheckResult{});
    if (urls.empty()) return true;
    Run run(urls);
    run.hosts.reserve(urls.size());
    run.parseErrors.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        run.hosts.push_back(hostKey(urls[i]));
        const URL url(urls[i]);
        run.parseErrors.push_back(url.isValid() ? std::string() : "Invalid URL: " + std::string(url.getError()));
        run.pending.push_back(Job{i});
    }
    run.unfinished = urls.size();

    const std::size_t workers = std::min<std::size_t>(std::max(1, m_settings.maxFetches), urls.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([this, &run] { fetchLoop(run); });

    // Reports go out from here, in the order the fetches made them.
    std::vector<std::pair<std::size_t, ScanPhase>> batch;
    for (;;) {
        {
            std::unique_lock lock(run.mutex);
            // stop() may come from another thread without a notification:
            // the flag is looked at every tenth of a second.
            while (!run.eventReady.wait_for(lock, kStopPoll,
                                            [&] { return !run.events.empty() || run.unfinished == 0 || m_stop; })) {}
            batch.swap(run.events);
            if (batch.empty()) break;
        }
        for (const auto& [index, phase] : batch) {
            if (m_stop) break;
            if (!report(index, phase)) stop();
        }
        batch.clear();
        if (m_stop) break;
    }
    {
        std::lock_guard lock(run.mutex);
        run.workReady.notify_all();
    }
    for (std::thread& t : threads) t.join();
    return !m_stop;
}

bool ExternalLinkChecker::takeNext(Run& run, std::unique_lock<std::mutex>& lock, Job& job, std::string& failure) {
    const int perHost = std::max(1, m_settings.maxFetchesPerHost);
    std::optional<Job> taken;
    for (;;) {
        if (m_stop || run.unfinished == 0) return false;
        std::optional<Clock::time_point> wake;
        taken = run.takeJob(Clock::now(), wake, perHost);
        if (taken) break;
        const auto poll = Clock::now() + kStopPoll;
        run.workReady.wait_until(lock, wake ? std::min(*wake, poll) : poll);
    }
    job = *taken;
    failure = run.parseErrors[job.index];
    if (!failure.empty()) return true;
    HostState& host = run.hostStates[run.hosts[job.index]];
    if (host.givenUp) {
        failure = host.error;
        return true;
    }
    ++host.active;
    run.events.emplace_back(job.index, ScanPhase::AboutToConnect);
    return true;
}

int ExternalLinkChecker::fetch(Job& job, HttpConnection& connection) const {
    const auto budget = std::chrono::seconds(std::max(1, m_settings.deadlineSeconds));
    const Clock::time_point start = Clock::now();
    connection.setTimeouts(m_settings.connectTimeoutSeconds, m_settings.readTimeoutSeconds);
    connection.setCancelFlag(&m_stop);
    connection.setDeadline(start + (budget - job.spent));
    const int answer = connection.connect(m_settings.proxyURL, m_settings.noProxyPattern);
    job.spent += Clock::now() - start;
    ++job.attempts;
    return answer;
}

void ExternalLinkChecker::fetchLoop(Run& run) {
    for (;;) {
        Job job{};
        std::string failure;
        {
            std::unique_lock lock(run.mutex);
            if (!takeNext(run, lock, job, failure)) return;
        }
        run.eventReady.notify_one();

        ExternalCheckResult& result = m_results[job.index];
        if (!failure.empty()) {
            // An address that does not parse, or whose host was given up,
            // fails with that reason without a fetch.
            std::lock_guard lock(run.mutex);
            result.error = failure;
            run.finish(job.index, result, ScanPhase::FailedForGood);
            run.workReady.notify_all();
            continue;
        }

        HttpConnection connection{URL(run.urls[job.index])};
        const int answer = fetch(job, connection);

        std::lock_guard lock(run.mutex);
        --run.hostStates[run.hosts[job.index]].active;
        run.workReady.notify_all();
        if (m_stop) return;
        settle(run, job, connection, answer);
    }
}

void ExternalLinkChecker::settle(Run& run, Job job, const HttpConnection& connection, int answer) {
    ExternalCheckResult& result = m_results[job.index];
    HostState& host = run.hostStates[run.hosts[job.index]];
    result.status = connection.status();
    result.redirected = connection.wasRedirected();
    result.finalURL = connection.getURL().toString();
    if (answer == WebConnection::kConnected) {
        result.error.clear();
        run.finish(job.index, result, ScanPhase::Connected);
        return;
    }
    result.error = connection.getErrorText();
    // What is left of the address's deadline: none, and it is not tried again.
    const bool timeLeft = job.spent < std::chrono::seconds(std::max(1, m_settings.deadlineSeconds));
    if ((result.status == 429 || result.status == 503) && !job.retryAfterHonoured && timeLeft) {
        const long long asked =
            retryAfterSeconds(connection.getHeader("Retry-After"), static_cast<long long>(std::time(nullptr)));
        if (asked >= 0) {
            // Honoured once, and never for longer than the bound; the
            // host's other addresses wait too.
            job.retryAfterHonoured = true;
            const auto until =
                Clock::now() + std::chrono::seconds(std::min<long long>(asked, m_settings.maxRetryAfterSeconds));
            host.notBefore = std::max(host.notBefore, until);
            run.retry(job, result);
            return;
        }
    }
    if (connection.hostUnreachable() && ++host.unreachable >= m_settings.hostFailureLimit) {
        host.givenUp = true;
        host.error = result.error;
    }
    if (connection.isRetryable() && !host.givenUp && timeLeft && job.attempts < m_settings.maxAttempts)
        run.retry(job, result);
    else run.finish(job.index, result, ScanPhase::FailedForGood);
}

}  // namespace corvell
