// Date parsing throughput over the "Last-modified" texts that servers send:
// mostly RFC 1123, some RFC 850, asctime and numeric-zone forms, a few
// texts that are not dates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "figure.h"
#include "support/DateParser.h"

namespace {

const std::vector<std::string>& headerDates() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        const char* rfc1123[] = {
            "Sun, 06 Nov 1994 08:49:37 GMT", "Mon, 23 Mar 2026 14:02:11 GMT", "Tue, 01 Jan 2030 00:00:00 GMT",
            "Wed, 15 Jul 2015 23:59:59 GMT", "Thu, 29 Feb 2024 12:30:45 GMT", "Fri, 13 Oct 2023 07:08:09 GMT",
            "Sat, 31 Dec 2039 18:00:00 GMT", "Sun, 19 Jan 2038 03:14:08 GMT",
        };
        for (int i = 0; i < 8; ++i)  // most servers send this form
            for (const char* t : rfc1123) v.emplace_back(t);
        v.emplace_back("Sunday, 06-Nov-94 08:49:37 GMT");
        v.emplace_back("Thursday, 10-Jun-99 21:12:48 GMT");
        v.emplace_back("Sun Nov  6 08:49:37 1994");
        v.emplace_back("Mon Mar 23 14:02:11 2026");
        v.emplace_back("Tue, 01 Jan 2030 00:00:00 +0100");
        v.emplace_back("Tue, 01 Jan 2030 00:00:00 -0800 (PST)");
        v.emplace_back("1994-11-06 08:49:37 GMT");
        v.emplace_back("Tue, 01 Jan 2030 00:00:00 EST");
        v.emplace_back("");
        v.emplace_back("-1");
        v.emplace_back("garbage; length=1024");
        return v;
    }();
    return texts;
}

double threadSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_ParseHeaderDates(benchmark::State& state) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const auto& texts = headerDates();
    const corvell::DT_Time now = 1765000000;
    std::size_t parses = 0;
    // CPU time of this thread, so that other work on the machine does not
    // lower the figure.
    const double start = threadSeconds();
    for (auto _ : state) {
        for (const std::string& t : texts) benchmark::DoNotOptimize(corvell::DT_parsedate(t, now));
        parses += texts.size();
    }
    const double seconds = threadSeconds() - start;
    state.SetItemsProcessed(static_cast<std::int64_t>(parses));
    if (seconds > 0) corvell::bench::figure("date_parses_per_s", static_cast<double>(parses) / seconds, "parses/s");
}
BENCHMARK(BM_ParseHeaderDates);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
