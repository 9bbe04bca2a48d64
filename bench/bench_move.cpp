// Moving a style sheet that 3,000 pages use: every page is rewritten. The
// move writes each new page beside the old one, makes them durable with one
// sync of the file system and only then puts them in place; the old pages
// are freed in the background afterwards (timed apart). Beside it, the same
// bytes written the plain careful way, one fsync per page (each replaced
// page freed on the spot), show what the batching saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "figure.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/OperationJournal.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3000;

// Says Yes to the repair question.
class YesPrompt : public corvell::UserPrompt {
public:
    void message(std::string_view, std::string_view) override {}
    corvell::Answer ask(corvell::Question, std::string_view, std::string_view, corvell::AnswerSet allowed) override {
        return allowed.contains(corvell::Answer::Yes) ? corvell::Answer::Yes : corvell::Answer::Cancel;
    }
};

fs::path makeSite() {
    // Beside the build, not in /tmp: a tmpfs would make every sync free.
    const fs::path root = fs::current_path() / "corvell-bench-move";
    fs::remove_all(root);
    fs::create_directories(root / "site/pages");
    fs::create_directories(root / "site/styles");
    std::ofstream index(root / "site/index.html", std::ios::binary);
    index << "<html><head><link rel=\"stylesheet\" href=\"site.css\"></head><body>\n";
    for (int n = 0; n < kPages; ++n) {
        index << "<a href=\"pages/p" << n << ".html\">page " << n << "</a>\n";
        std::ofstream page(root / "site/pages" / ("p" + std::to_string(n) + ".html"), std::ios::binary);
        page << "<html><head><title>Page " << n << "</title><link rel=\"stylesheet\" href=\"../site.css\"></head>"
             << "<body><h1>Page " << n << "</h1><p>" << std::string(1500, 'x') << "</p>"
             << "<a href=\"../index.html\">home</a></body></html>\n";
    }
    index << "</body></html>\n";
    std::ofstream(root / "site/site.css", std::ios::binary) << "body { margin: 0 }\n";
    return root / "site";
}

void BM_MoveStyleSheet(benchmark::State& state) {
    double moveMs = 0, fsyncMs = 0, freeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path site = makeSite();
        YesPrompt prompt;
        corvell::ProjectContext context;
        context.prompt = &prompt;
        corvell::CProject project(context);
        if (!project.createFromFile((site / "index.html").string())) state.SkipWithError("mapping failed");
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        corvell::FileOperations ops(project, prompt);
        const bool moved = ops.move({(site / "site.css").string()}, (site / "styles").string());
        moveMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!moved || !ops.lastReport().failures.empty()) state.SkipWithError("the move failed");
        // The old copies of the pages are freed in the background once the
        // move is complete; timed apart, since no one waits for it.
        const auto freeing = std::chrono::steady_clock::now();
        corvell::background_cleanup::wait();
        freeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freeing).count();

        // The same pages written again, each made durable on its own.
        state.PauseTiming();
        std::map<fs::path, std::string> pages;
        for (const auto& entry : fs::recursive_directory_iterator(site))
            if (entry.path().extension() == ".html") {
                std::string bytes;
                if (corvell::readWholeFile(entry.path(), bytes)) pages[entry.path()] = std::move(bytes);
            }
        state.ResumeTiming();
        const auto plain = std::chrono::steady_clock::now();
        for (const auto& [path, bytes] : pages)
            if (!corvell::writeFileAtomically(path, bytes)) state.SkipWithError("write failed");
        fsyncMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plain).count();
        state.PauseTiming();
        project.clear();
        fs::remove_all(site.parent_path());
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    using corvell::bench::figure;
    figure("move_rewrite_ms_3000", moveMs / n, "ms");
    figure("move_rewrite_fsync_per_page_ms_3000", fsyncMs / n, "ms");
    figure("move_free_old_pages_ms_3000", freeMs / n, "ms");
}

BENCHMARK(BM_MoveStyleSheet)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
