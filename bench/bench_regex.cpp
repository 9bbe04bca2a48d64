// Pattern matching speed on the link grammar: every link the scanner finds
// is tried against these patterns, so this is the hot path of a scan.
// Figures: regex_matches_per_s (our engine), std_regex_matches_per_s and
// regex_speedup_vs_std (the standard library's engine on the same work),
// regex_long_subject_mb_per_s (one "([^#]*)#([^#]*)" match over 1 MB).
#include <benchmark/benchmark.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "figure.h"
#include "weblib/RegexpPattern.h"

namespace {

// Rates are taken on the thread's CPU time, as the benchmark library's own
// counters are, so a busy machine does not halve them.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
};

// Google Benchmark calls each function several times, growing the iteration
// count; the last call is the measured one, and the last figure wins.
double perSecond(double items, double start) {
    const double seconds = Clock::now() - start;
    return seconds > 0 ? items / seconds : 0;
}

double g_ours = 0;
double g_std = 0;

const std::string kAlpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kAlnum = kAlpha + "0123456789";

std::vector<std::string> linkPatterns() {
    const std::string host = "//([" + kAlnum + ".-]+)";
    return {
        " *([^ ].*)",
        "[^ ]+",
        "([" + kAlpha + "]+):(.*)",
        "([" + kAlnum + "]+)@(.*)",
        "//([" + kAlnum + "]+)@(.*)",
        "//([" + kAlnum + "]+):([^/:@]+)@(.*)",
        host,
        host + ":([0123456789]+)",
        host + "(/.*)",
        host + ":([0123456789]+)(/.*)",
        "(/[^#?]*)",
        "(/[^#]*)#([^#]*)",
        "([^#]*)",
        "([^#]*)#([^#]*)",
        "#([^#]+)",
        "/*([" + kAlpha + "]):(/.*)",
        "/*([" + kAlpha + "]):",
        "/([^/].*)",
        "/////*(.*)",
    };
}

// Link texts as they come out of real pages, and the forms the parser
// hands on after taking the scheme off.
const std::vector<std::string> kLinks = {
    "http://www.example.org/products/index.html",
    "//www.example.org/products/index.html",
    "http://shop.example.com:8080/cart/view.cgi?id=42&lang=en",
    "//shop.example.com:8080/cart/view.cgi?id=42&lang=en",
    "../images/logo.gif",
    "page2.htm",
    "#top",
    "chapter3.html#section-2",
    "mailto:webmaster@example.org",
    "webmaster@example.org",
    "/about/team.html",
    "/search?q=link+checker",
    "file:///C:/web/site/index.htm",
    "///C:/web/site/index.htm",
    "  styles/main.css  ",
    "javascript:openWindow('help.htm')",
    "http://user:secret@intranet.example.net/private/",
    "//user:secret@intranet.example.net/private/",
    "img/photos/2024/summer/beach-panorama-large.jpg",
    "ftp://ftp.example.org/pub/tools/archive.tar.gz",
};

void BM_LinkPatterns(benchmark::State& state) {
    std::vector<corvell::RegexpPattern> patterns;
    for (const std::string& p : linkPatterns()) patterns.emplace_back(p);
    std::size_t matched = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const std::string& link : kLinks)
            for (corvell::RegexpPattern& re : patterns) matched += re.match(link);
    }
    benchmark::DoNotOptimize(matched);
    const double perIteration = static_cast<double>(kLinks.size() * patterns.size());
    g_ours = perSecond(perIteration * static_cast<double>(state.iterations()), start);
    corvell::bench::figure("regex_matches_per_s", g_ours, "matches/s");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
    state.counters["matches_per_s"] = benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LinkPatterns);

void BM_LinkPatternsStdRegex(benchmark::State& state) {
    std::vector<std::regex> patterns;
    for (const std::string& p : linkPatterns()) patterns.emplace_back(p, std::regex::extended);
    std::size_t matched = 0;
    std::smatch m;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const std::string& link : kLinks)
            for (const std::regex& re : patterns) matched += std::regex_match(link, m, re);
    }
    benchmark::DoNotOptimize(matched);
    const double perIteration = static_cast<double>(kLinks.size() * patterns.size());
    g_std = perSecond(perIteration * static_cast<double>(state.iterations()), start);
    corvell::bench::figure("std_regex_matches_per_s", g_std, "matches/s");
    if (g_ours > 0 && g_std > 0) corvell::bench::figure("regex_speedup_vs_std", g_ours / g_std, "x");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
    state.counters["matches_per_s"] = benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LinkPatternsStdRegex);

void BM_LongSubject(benchmark::State& state) {
    std::string subject(1 << 20, 'a');
    subject[subject.size() / 2] = '#';
    corvell::RegexpPattern re("([^#]*)#([^#]*)");
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(re.match(subject));
    corvell::bench::figure("regex_long_subject_mb_per_s", perSecond(static_cast<double>(state.iterations()), start),
                           "MB/s");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * subject.size()));
}
BENCHMARK(BM_LongSubject);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
