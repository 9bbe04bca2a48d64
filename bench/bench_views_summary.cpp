// Project summary speed: every row of the generated 20,000-page project
// (45 links a page, images included), computed as the Summary command does
// on its worker thread, from a link map already in memory. The figure is the
// best of the runs; the rows are sorted once by each numeric column too, as
// header clicks would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSummary.h"
#include "shared_site.h"

namespace {

using Clock = std::chrono::steady_clock;

corvell::CProject& project() { return corvell::bench::sharedProject(); }

void BM_SummaryRows(benchmark::State& state) {
    corvell::CProject& p = project();
    const std::atomic<bool> abort{false};
    std::size_t visits = 0;
    double best = 1e9;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // A progress callback as the dialog's: it sees every document.
        const corvell::SummaryResult result =
            corvell::computeProjectSummary(p, &abort, [&](std::size_t, std::size_t, std::string_view) { ++visits; });
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows = result.rows.size();
        benchmark::DoNotOptimize(result.rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["documents"] = static_cast<double>(p.scanner().getDocumentCount());
    corvell::bench::figure("summary_ms_20k", best, "ms");
}
BENCHMARK(BM_SummaryRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummarySortNumeric(benchmark::State& state) {
    const corvell::SummaryResult base = corvell::computeProjectSummary(project());
    double best = 1e9;
    for (auto _ : state) {
        std::vector<corvell::SummaryRow> rows = base.rows;
        const auto start = Clock::now();
        corvell::SummarySortOrder order;
        for (const auto column :
             {corvell::SummaryColumn::Size, corvell::SummaryColumn::LinksTo, corvell::SummaryColumn::Path}) {
            order.click(column);
            order.apply(rows);
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(rows.data());
    }
    corvell::bench::figure("summary_sort_ms_20k", best / 3, "ms");
}
BENCHMARK(BM_SummarySortNumeric)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
