// Find speed: a text search and a tag search over every page of the
// generated 20,000-page site, each page read and parsed into its element
// tree as Find does (on as many threads as the search uses, and on one). In
// the same run
// "grep -rcF" counts the same literal text in the same pages: the ratio says
// how far a search that understands the pages is from one that does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "figure.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "shared_site.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by textRequest and the grep command, so both look for the same text. It stands unquoted
// in a shell command and must stay one plain word.
const char* const kWord = "harbour";

fs::path site() { return corvell::bench::sharedSite(); }

struct Pages {
    std::vector<corvell::FindCandidate> list;
    double megabytes = 0;
};

// Builds the list on first use and shares it from then on. When BM_FindText is the first to ask,
// this falls inside its first timed iteration; keeping the best time of three leaves it out of the
// figure.
const Pages& pages() {
    static const Pages all = [] {
        Pages p;
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(site())) {
            // The same choice as grep's --include='*.html', so both read the same pages.
            if (!e.is_regular_file() || e.path().extension() != ".html") continue;
            p.list.push_back({nullptr, e.path().string()});
            bytes += e.file_size();
        }
        // A directory walk has no promised order; sorting gives each run the same one.
        std::sort(p.list.begin(), p.list.end(),
                  [](const corvell::FindCandidate& a, const corvell::FindCandidate& b) { return a.path < b.path; });
        p.megabytes = static_cast<double>(bytes) / 1e6;
        return p;
    }();
    return all;
}

// Best times handed on to BM_Grep; 0 means that the benchmark has not run, for instance because a
// filter left it out.
double g_textSeconds = 0;
double g_grepSeconds = 0;
double g_oneThreadSeconds = 0;

corvell::FindRequest textRequest() {
    corvell::FindRequest r;
    r.kind = corvell::FindKind::Text;
    r.find.text = kWord;
    // grep without -i minds the case, so this search must too.
    r.options.matchCase = true;
    return r;
}

void BM_FindText(benchmark::State& state) {
    const corvell::PageFind find(textRequest());
    double best = 1e9;
    int occurrences = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const corvell::FindResult result = corvell::searchPages(find, pages().list);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        occurrences = result.occurrences();
    }
    g_textSeconds = best;
    state.counters["occurrences"] = occurrences;
    corvell::bench::figure("find_ms_20k", best * 1e3, "ms");
    corvell::bench::figure("find_mb_per_s", pages().megabytes / best, "MB/s");
}

// The same search on one thread, for a fair comparison with grep, which
// uses one.
void BM_FindTextOneThread(benchmark::State& state) {
    const corvell::PageFind find(textRequest());
    double best = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        const corvell::FindResult result = corvell::searchPages(find, pages().list, nullptr, 1);
        benchmark::DoNotOptimize(result.hits.size());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    g_oneThreadSeconds = best;
    corvell::bench::figure("find_ms_20k_one_thread", best * 1e3, "ms");
}

void BM_FindTag(benchmark::State& state) {
    corvell::FindRequest r;
    r.kind = corvell::FindKind::Tag;
    r.find.element = "a";
    r.find.attribute = "href";
    r.find.value = "missing-";
    const corvell::PageFind find(r);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        const corvell::FindResult result = corvell::searchPages(find, pages().list);
        benchmark::DoNotOptimize(result.hits.size());
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    corvell::bench::figure("find_tag_ms_20k", best * 1e3, "ms");
}

void BM_Grep(benchmark::State& state) {
    const std::string cmd =
        std::string("grep -rcF --include='*.html' ") + kWord + " '" + site().string() + "' > /dev/null";
    double best = 1e9;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (std::system(cmd.c_str()) < 0) state.SkipWithError("grep did not run");
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    g_grepSeconds = best;
    corvell::bench::figure("grep_ms_20k", best * 1e3, "ms");
    // Taking 0.6 s against 0.2 s for grep gives 3; above 1 means Find is slower.
    if (g_textSeconds > 0) corvell::bench::figure("find_ratio_to_grep", g_textSeconds / best, "x");
    if (g_oneThreadSeconds > 0) corvell::bench::figure("find_ratio_to_grep_one_thread", g_oneThreadSeconds / best, "x");
}

}  // namespace

// BM_Grep must stay last, since it reads the times the first two leave behind. Real time is used
// because grep runs in a child process, whose work does not show in this thread's CPU time.
BENCHMARK(BM_FindText)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindTextOneThread)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindTag)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
