/*
 * Collects named figures in one map shared by the whole process and prints them after the
 * benchmarks have run, sorted by name because the map is ordered. A figure must be recorded before
 * runAndPrint reaches its final loop to appear in the output.
 */
#include "figure.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

namespace corvell::bench {
namespace {
std::map<std::string, std::pair<double, std::string>>& figures() {
    static std::map<std::string, std::pair<double, std::string>> f;
    return f;
}
}  // namespace

void figure(const std::string& name, double value, const std::string& unit) { figures()[name] = {value, unit}; }

double processCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double peakRssMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes, so 2048 becomes 2.0.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

int runAndPrint(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, v] : figures()) std::printf("figure %s %.6g %s\n", name.c_str(), v.first, v.second.c_str());
    return 0;
}
}  // namespace corvell::bench
