// Many missing targets: one page linking 100,000 distinct files that do not
// exist, spread over 50 folders (some missing, some there), mapped the way a
// new project is. Each missing target is tried three times and its name
// checked against the folders on disk, so this measures what a site copied
// without its images, or a page of generated links, costs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "doctor/SiteChecks.h"
#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTargets = 100000;

fs::path site() {
    const fs::path dir = fs::temp_directory_path() / "corvell-bench-missing" / "site";
    if (!fs::exists(dir / "index.html")) {
        fs::create_directories(dir);
        std::ofstream page(dir / "index.html", std::ios::binary);
        page << "<html><body>\n";
        for (int i = 0; i < kTargets; ++i) {
            const int folder = i % 50;
            if (folder % 2 == 0) fs::create_directories(dir / ("dir" + std::to_string(folder)));
            page << "<a href=\"dir" << folder << "/missing" << i << ".html\">x</a>\n";
        }
        page << "</body></html>\n";
    }
    return dir;
}

using corvell::bench::peakRssMegabytes;

double cpuNow() { return corvell::bench::processCpuSeconds(); }

void BM_MissingTargets(benchmark::State& state) {
    const fs::path root = site();
    const std::string home = corvell::fileURLForPath((root / "index.html").string());
    double cpu = 0;
    std::size_t broken = 0;
    for (auto _ : state) {
        const double start = cpuNow();
        corvell::CProject project;
        project.setHomePage(home);
        const corvell::URL url(home);
        if (!project.scanSite(url) || !project.buildFolderTree(url)) state.SkipWithError("mapping failed");
        project.markSiteFiles();
        broken = corvell::findBrokenTargets(project).size();
        cpu += cpuNow() - start;
    }
    if (broken != static_cast<std::size_t>(kTargets)) state.SkipWithError("not every target was found broken");
    const double perRun = cpu / static_cast<double>(state.iterations());
    using corvell::bench::figure;
    if (perRun > 0) figure("missing_targets_per_s", kTargets / perRun, "targets/s");
    figure("missing_s_100k", perRun, "s");
    figure("missing_peak_rss_mb", peakRssMegabytes(), "MB");
}

BENCHMARK(BM_MissingTargets)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
