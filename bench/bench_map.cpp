// Mapping speed: generated sites of 2,000 and 20,000 pages (nested folders,
// realistic markup, about 50 links a page, broken links and orphans) mapped
// from the home page the way a new project is (scan, folder tree, site
// marking, broken-link and orphan checks). In the same run a plain pass reads
// every file of the site and counts its "<" bytes: the ratio of the two is
// our distance from what the disk and memory allow. A scaling table maps
// sites of 1,000, 10,000 and 100,000 pages, each in a process of its own so
// that each peak memory is its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "doctor/SiteChecks.h"
#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"

namespace {

namespace fs = std::filesystem;

fs::path site(int pages) {
    const fs::path dir = fs::temp_directory_path() /
                         ("corvell-bench-" + std::string(pages > 20000 ? "scale-" : "map-") + std::to_string(pages));
    if (!fs::exists(dir / "site" / "index.html")) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " +
                                (dir / "site").string() + " --pages " + std::to_string(pages) +
                                " --links 45 --seed 11 --broken 20 --orphans 10";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return dir / "site";
}

double htmlMegabytes(const fs::path& root) {
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".html") bytes += e.file_size();
    return static_cast<double>(bytes) / 1e6;
}

double g_plainPass20k = 0;  // seconds of one plain pass over the 20,000-page site

using corvell::bench::peakRssMegabytes;

double cpuNow() { return corvell::bench::processCpuSeconds(); }

void BM_PlainPass(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const fs::path root = site(pages);
    double cpu = 0;
    std::string buffer;
    for (auto _ : state) {
        const double start = cpuNow();
        std::size_t lt = 0;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            for (char c : buffer) lt += c == '<';
        }
        benchmark::DoNotOptimize(lt);
        cpu += cpuNow() - start;
    }
    if (pages == 20000) {
        g_plainPass20k = cpu / static_cast<double>(state.iterations());
        corvell::bench::figure("plain_pass_s_20k", g_plainPass20k, "s");
    }
}

// Maps the site as a new project is mapped; the number of links, or -1
// when mapping failed.
long long mapOnce(const std::string& home) {
    corvell::CProject project;
    project.setHomePage(home);
    const corvell::URL url(home);
    if (!project.scanSite(url) || !project.buildFolderTree(url)) return -1;
    project.markSiteFiles();
    benchmark::DoNotOptimize(corvell::findBrokenTargets(project).size());
    benchmark::DoNotOptimize(corvell::findOrphanFiles(project).size());
    long long links = 0;
    for (const auto& [key, doc] : project.scanner().documents())
        links += static_cast<long long>(doc->getOutgoingLinks().size());
    return links;
}

void BM_MapSite(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const fs::path root = site(pages);
    const std::string home = corvell::fileURLForPath((root / "index.html").string());
    std::size_t links = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuNow();
        const long long found = mapOnce(home);
        if (found < 0) state.SkipWithError("mapping failed");
        links = found < 0 ? 0 : static_cast<std::size_t>(found);
        cpu += cpuNow() - start;
    }
    const double perRun = cpu / static_cast<double>(state.iterations());
    state.counters["links"] = static_cast<double>(links);
    state.SetItemsProcessed(state.iterations() * pages);
    if (pages == 20000 && perRun > 0) {
        using corvell::bench::figure;
        figure("map_pages_per_s", pages / perRun, "pages/s");
        figure("map_mb_per_s", htmlMegabytes(root) / perRun, "MB/s");
        figure("map_links_per_s", static_cast<double>(links) / perRun, "links/s");
        figure("map_peak_rss_mb", peakRssMegabytes(), "MB");
        figure("map_s_20k", perRun, "s");
        if (links > 0) figure("map_bytes_per_link", peakRssMegabytes() * 1024 * 1024 / static_cast<double>(links), "B");
        if (g_plainPass20k > 0) figure("map_ratio_to_plain_pass", perRun / g_plainPass20k, "x");
    }
}

// The peak resident memory of this process since the last reset, in MB.
double residentPeakMegabytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024.0;
}

// One map of a site in a child process: time and the child's own peak.
void BM_MapScale(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string home = corvell::fileURLForPath((site(pages) / "index.html").string());
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // Start the peak afresh: the parent's memory is not the map's.
            if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", f);
                std::fclose(f);
            }
            const double start = cpuNow();
            const long long links = mapOnce(home);
            double result[3] = {cpuNow() - start, residentPeakMegabytes(), static_cast<double>(links)};
            const ssize_t written = ::write(pipeFds[1], result, sizeof result);
            ::_exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
        }
        ::close(pipeFds[1]);
        double result[3] = {0, 0, -1};
        const ssize_t got = child > 0 ? ::read(pipeFds[0], result, sizeof result) : 0;
        ::close(pipeFds[0]);
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof result) || result[2] < 0) {
            state.SkipWithError("mapping failed");
            return;
        }
        const std::string size = std::to_string(pages / 1000) + "k";
        using corvell::bench::figure;
        figure("scale_map_s_" + size, result[0], "s");
        figure("scale_map_ms_per_page_" + size, result[0] * 1000 / pages, "ms");
        figure("scale_map_peak_rss_mb_" + size, result[1], "MB");
        figure("scale_map_bytes_per_link_" + size, result[1] * 1024 * 1024 / result[2], "B");
    }
}

// The scaling table comes first: a child starts with its parent's memory
// counted as its own, and the parent is still small then. The plain pass
// runs next, so the page cache is warm for it and the map.
BENCHMARK(BM_MapScale)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainPass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_MapSite)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    const int status = corvell::bench::runAndPrint(argc, argv);
    return status;
}
