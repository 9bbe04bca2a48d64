#pragma once
// Headline figures: each benchmark program ends with lines
// "figure <name> <value> <unit>" that bench/run.sh collects.
#include <string>

namespace corvell::bench {
// Records a figure; the last value recorded under a name wins.
void figure(const std::string& name, double value, const std::string& unit);
// Runs the registered benchmarks, then prints every figure.
int runAndPrint(int argc, char** argv);
// CPU seconds the process has used so far.
double processCpuSeconds();
// The process's peak resident memory so far, in megabytes.
double peakRssMegabytes();
}  // namespace corvell::bench
