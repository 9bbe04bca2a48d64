// Mapping speed: a generated site of 10,000 pages (nested folders, realistic
// markup, broken links and orphans) mapped from its home page the way a new
// project is, then checked for broken links and orphans.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/SiteChecks.h"

namespace {

constexpr int kPages = 10000;

const std::filesystem::path& site() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "corvell-bench-map";
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + (d / "site").string() +
                                " --pages " + std::to_string(kPages) + " --seed 11 --broken 20 --orphans 10";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return d / "site";
    }();
    return dir;
}

void BM_MapSite(benchmark::State& state) {
    const std::string home = corvell::fileURLForPath((site() / "index.html").string());
    size_t documents = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        corvell::CProject project;
        project.setHomePage(home);
        const corvell::URL url(home);
        if (!project.scanSite(url) || !project.buildFolderTree(url)) state.SkipWithError("mapping failed");
        project.markSiteFiles();
        benchmark::DoNotOptimize(corvell::findBrokenTargets(project).size());
        benchmark::DoNotOptimize(corvell::findOrphanFiles(project).size());
        documents = project.scanner().getDocumentCount();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["documents"] = static_cast<double>(documents);
    state.SetItemsProcessed(state.iterations() * kPages);
    // Process CPU time: the machine may be busy with other work.
    if (cpuSeconds > 0)
        corvell::bench::figure("map_pages_per_s", static_cast<double>(state.iterations()) * kPages / cpuSeconds,
                               "pages/s");
}
BENCHMARK(BM_MapSite)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
