// Cost of a trace call with every output off (the state the program runs
// in), of a filtered-out call with an output on, and LogMsg throughput
// against a plain open/append/close of the same line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "figure.h"
#include "support/KestrelPaths.h"
#include "support/Trace.h"

namespace {

std::string g_home;
double g_logNs = 0;
double g_plainNs = 0;

// Nanoseconds per iteration of the loop that ran last.
template <class F>
double timeLoop(benchmark::State& state, F&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const auto end = std::chrono::steady_clock::now();
    const double n = static_cast<double>(state.iterations());
    return n > 0 ? std::chrono::duration<double, std::nano>(end - start).count() / n : 0;
}

void ratio() {
    if (g_logNs > 0 && g_plainNs > 0) corvell::bench::figure("logmsg_vs_plain_append", g_logNs / g_plainNs, "ratio");
}

void BM_TraceDisabled(benchmark::State& state) {
    corvell::traceReset();
    const double ns = timeLoop(state, [] { benchmark::DoNotOptimize(corvell::traceEnabled("weblib", "url", 'e')); });
    corvell::bench::figure("trace_disabled_ns", ns, "ns");
}
BENCHMARK(BM_TraceDisabled);

void BM_TraceFilteredOut(benchmark::State& state) {
    corvell::traceConfigure("fu=e", false, "/dev/null", false);
    const double ns = timeLoop(state, [] { benchmark::DoNotOptimize(corvell::traceEnabled("weblib", "url", 'e')); });
    corvell::traceReset();
    corvell::bench::figure("trace_filtered_out_ns", ns, "ns");
}
BENCHMARK(BM_TraceFilteredOut);

void BM_LogMsg(benchmark::State& state) {
    corvell::traceReset();
    g_logNs = timeLoop(
        state, [] { corvell::LogMsg("Tag in excess of 128 k found - stopping parsing of $", "http://host/page.htm"); });
    state.SetItemsProcessed(state.iterations());
    if (g_logNs > 0) corvell::bench::figure("logmsg_lines_per_s", 1e9 / g_logNs, "lines/s");
    ratio();
}
BENCHMARK(BM_LogMsg);

void BM_PlainAppend(benchmark::State& state) {
    const std::string name = g_home + "/plain.log";
    g_plainNs = timeLoop(state, [&name] {
        std::FILE* f = std::fopen(name.c_str(), "a");
        if (!f) return;
        std::fputs("10:11:12 corvell: Tag in excess of 128 k found - stopping parsing of http://host/page.htm\n", f);
        std::fclose(f);
    });
    state.SetItemsProcessed(state.iterations());
    ratio();
}
BENCHMARK(BM_PlainAppend);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/corvell-bench-trace-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    g_home = pattern;
    corvell::SupportStartOptions options;
    options.home = g_home;
    options.programName = "corvell";
    options.searchPathFile = false;
    corvell::supportStart(options);
    const int rc = corvell::bench::runAndPrint(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
    return rc;
}
