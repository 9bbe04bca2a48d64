#include "figure.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

int runAndPrint(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, v] : figures()) std::printf("figure %s %.6g %s\n", name.c_str(), v.first, v.second.c_str());
    return 0;
}
}  // namespace corvell::bench
