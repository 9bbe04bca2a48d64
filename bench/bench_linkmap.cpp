// Link-map save and load speed on a generated site of 50,000 documents and
// 1,000,000 links: mostly file URLs of a deep folder tree, a few hundred
// http pages, every page linking to the home page and its section page.
// Measured in memory (the stream alone) and through files (AtomicFile on
// save, a buffered ifstream on load).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "figure.h"
#include "weblib/NVPStream.h"
#include "weblib/PathEscape.h"
#include "weblib/RAMCacheWebDocumentCollection.h"

namespace {

using namespace corvell;

// The http pages are part of this number: 49,500 file pages come first in the list, then 500 http
// pages.
constexpr int kDocuments = 50000;
constexpr int kHttpDocuments = 500;
constexpr int kLinks = 1000000;

struct GeneratedMap {
    RAMCacheWebDocumentCollection collection;
    std::string text;
    std::size_t links = 0;
};

// The path follows from the number alone: 1234 gives section 1234 % 40 = 34 and chapter (1234 /
// 40) % 25 = 5, so section34/chapter05/page01234.html. Number 120 gives chapter 3 and so a folder
// with spaces, "photo gallery 03".
std::string filePath(int i) {
    char name[160];
    const int section = i % 40;
    const int chapter = (i / 40) % 25;
    // One folder in a hundred has a space in its name, as real sites do.
    std::snprintf(name, sizeof name, "/home/ann/sites/harbour-walks/section%02d/%s%02d/page%05d.html", section,
                  chapter % 10 == 3 ? "photo gallery " : "chapter", chapter, i);
    return name;
}

// Creates all documents first, because the links pick their targets by index and need the full
// list; the collection and its saved text come last. The seed is fixed, so each run measures the
// same map; adding, dropping or moving a random() call changes the links that follow.
void generate(GeneratedMap* m) {
    std::mt19937 random(4242);
    std::vector<WebDocumentPtr> docs;
    docs.reserve(kDocuments);
    for (int i = 0; i < kDocuments - kHttpDocuments; ++i) {
        auto d = WebDocument::create(URL(fileURLText(escapePath(filePath(i)))), i % 12);
        d->setState(WebDocument::State::Scanned);
        d->setMimeType("text/html");
        d->setTitle("Harbour walk " + std::to_string(i));
        if (i % 10 == 0) {
            d->addMetaPair(kMetaAuthor, "Ann Example");
            d->addMetaPair("keywords", "harbour, walks, {maps}");
        }
        docs.push_back(d);
    }
    for (int i = 0; i < kHttpDocuments; ++i) {
        auto d = WebDocument::create(URL("http://www.example.org/travel/guide" + std::to_string(i) + ".html"), 1);
        d->setState(i % 7 ? WebDocument::State::Scanned : WebDocument::State::Failed);
        if (i % 7 == 0) d->setErrorText("Host not found");
        docs.push_back(d);
    }
    // The file pages hold every link, spread as evenly as the count allows.
    const int fileDocs = kDocuments - kHttpDocuments;
    for (int i = 0; i < fileDocs; ++i) {
        const WebDocumentPtr& from = docs[static_cast<std::size_t>(i)];
        // 1,000,000 links over 49,500 pages give 20 each with 10,000 left over, so the first
        // 10,000 pages hold 21: 210,000 + 790,000 = 1,000,000.
        const int count = kLinks / fileDocs + (i < kLinks % fileDocs ? 1 : 0);
        for (int k = 0; k < count; ++k) {
            int target;
            // Page 0 is the home page and pages 0 to 39 each open one section, so i % 40 is the
            // page's own section page: 1234 links to page 34. About one in fifty of the other
            // links goes to an http page.
            if (k == 0) target = 0;
            else if (k == 1) target = i % 40;
            else if (random() % 50 == 0) target = fileDocs + static_cast<int>(random() % kHttpDocuments);
            else target = static_cast<int>(random() % fileDocs);
            const WebDocumentPtr& to = docs[static_cast<std::size_t>(target)];
            // A copy, so that setting the ref leaves the target document's own URL as it is.
            URL url = to->getURL();
            if (random() % 20 == 0) url.setRef("top");
            from->addOutgoingLink(std::move(url), random() % 4 == 0 ? 6 : 0);
            // Each link is recorded at both ends, so one million links make two million entries.
            to->addIncomingLink(from);
            ++m->links;
        }
    }
    for (const WebDocumentPtr& d : docs) m->collection.addDocument(d);
    NVPStreamWriter out(m->text);
    m->collection.saveDocuments(out);
}

// The first call runs generate through the initialiser of built; later calls return the same map,
// which the benchmarks share.
GeneratedMap& generatedMap() {
    static GeneratedMap map;
    static const bool built = (generate(&map), true);
    (void)built;
    return map;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Times each iteration in CPU time of this thread (the work is all on it)
// and keeps the best, which is what the figures show. CPU time keeps the
// figures comparable on a machine shared with other jobs; the wall-clock
// times are in Google Benchmark's own table.
class BestTime {
public:
    void start() { m_start = now(); }
    void stop() {
        const double s = now() - m_start;
        // 0 stands for no time yet, so the first one is taken as it is; 2.0, 1.5 and 1.8 s leave
        // 1.5.
        if (m_best == 0 || s < m_best) m_best = s;
    }
    double seconds() const { return m_best; }

private:
    // Waiting for the disk uses no CPU time, so the file figures leave it out.
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double m_start = 0;
    double m_best = 0;
};

// The counters cover all iterations, the printed figures the best one: 0.5 s gives 50,000 / 0.5 =
// 100,000 docs/s. At least one start and stop must come first, since seconds is a divisor; bytes
// is the size of one map.
void report(benchmark::State& state, const std::string& what, double seconds, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["docs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kDocuments), benchmark::Counter::kIsRate);
    bench::figure(std::string("linkmap_") + what + "_mb_per_s", megabytes(bytes) / seconds, "MB/s");
    bench::figure(std::string("linkmap_") + what + "_docs_per_s", kDocuments / seconds, "docs/s");
}

void BM_SaveToMemory(benchmark::State& state) {
    GeneratedMap& map = generatedMap();
    std::string out;
    // Room is taken before the clock starts, so that growing the string is not timed.
    out.reserve(map.text.size());
    BestTime best;
    for (auto _ : state) {
        out.clear();
        best.start();
        NVPStreamWriter w(out);
        if (!map.collection.saveDocuments(w)) state.SkipWithError("save failed");
        best.stop();
        benchmark::DoNotOptimize(out.data());
    }
    report(state, "save_memory", best.seconds(), out.size());
}

void BM_LoadFromMemory(benchmark::State& state) {
    const GeneratedMap& map = generatedMap();
    BestTime best;
    for (auto _ : state) {
        // Held by pointer so that it can be freed while the timing is paused; a plain local would
        // be freed at the end of the loop body, after ResumeTiming.
        auto loaded = std::make_unique<RAMCacheWebDocumentCollection>();
        best.start();
        NVPStreamReader r(map.text);
        if (!loaded->loadDocuments(r) || loaded->getDocumentCount() != kDocuments) state.SkipWithError("load failed");
        best.stop();
        state.PauseTiming();  // freeing two million links is not loading
        loaded.reset();
        state.ResumeTiming();
    }
    report(state, "load_memory", best.seconds(), map.text.size());
}

// mkdtemp writes the new name over the X's in pattern, which must therefore be writable. The
// static keeps one folder for the whole run, so saving, loading and the removal in main agree on
// it.
std::filesystem::path benchFile() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvell-bench-linkmap-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir / "harbour-walks.wsm";
}

void BM_SaveFile(benchmark::State& state) {
    GeneratedMap& map = generatedMap();
    BestTime best;
    for (auto _ : state) {
        best.start();
        if (!map.collection.saveLinkMap(benchFile())) state.SkipWithError("save failed");
        best.stop();
    }
    report(state, "save", best.seconds(), map.text.size());
}

void BM_LoadFile(benchmark::State& state) {
    GeneratedMap& map = generatedMap();
    // A filter may leave BM_SaveFile out; the file is then written here, before the timing.
    if (!std::filesystem::exists(benchFile())) (void)map.collection.saveLinkMap(benchFile());
    BestTime best;
    for (auto _ : state) {
        auto loaded = std::make_unique<RAMCacheWebDocumentCollection>();
        best.start();
        if (!loaded->loadLinkMap(benchFile()) || loaded->getDocumentCount() != kDocuments)
            state.SkipWithError("load failed");
        best.stop();
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    report(state, "load", best.seconds(), map.text.size());
}

}  // namespace

BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Built before the benchmarks start, so that none of them pays for it in its first iteration.
    const GeneratedMap& map = generatedMap();
    std::printf("link map: %d documents, %zu links, %.1f MB\n", kDocuments, map.links, megabytes(map.text.size()));
    const int rc = corvell::bench::runAndPrint(argc, argv);
    // With an error_code a failed removal does not throw, and the benchmarks' result is still
    // returned.
    std::error_code ec;
    std::filesystem::remove_all(benchFile().parent_path(), ec);
    return rc;
}
