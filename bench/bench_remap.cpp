// Remap after an edit: one page of the generated 20,000-page project changes
// (its text, a link added, a link swapped for another, a link taken away
// whose target nothing else reaches) and the incremental
// remap reads it again and marks the site files anew, against a full remap
// of the same project in the same run. The save of the project and link map
// that follows either remap in the window is timed on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "figure.h"
#include "project/CProject.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 20000;

fs::path site() {
    const fs::path dir = fs::temp_directory_path() / ("corvell-bench-remap-" + std::to_string(kPages));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + (dir / "site").string() +
                            " --pages " + std::to_string(kPages) + " --links 45 --seed 11 --broken 20 --orphans 10" +
                            " > /dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return dir / "site";
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The edits timed: the page's text alone, a link added (to another page of
// the site each time), and a link taken away and another put in its place.
// The last one links to a missing page and takes the link away again: the
// missing page is then reached no more, and the whole site is marked anew.
enum class Edit { Text, AddLink, SwapLink, LoseTarget };

// up leads from the page's folder to the site's root ("../../").
std::string edited(const std::string& original, Edit kind, int round, const std::string& up) {
    switch (kind) {
        case Edit::Text: return original + "<p>edit " + std::to_string(round) + "</p>\n";
        case Edit::AddLink: {
            std::string links;
            for (int i = 1; i <= round; ++i)
                links += "<a href=\"" + up + "page" + std::to_string(100 + i) + ".html\">x</a>\n";
            return original + links;
        }
        case Edit::LoseTarget: return round % 2 ? original + "<a href=\"" + up + "gone.html\">x</a>\n" : original;
        case Edit::SwapLink:
            return original + "<a href=\"" + up + (round % 2 ? "index.html" : "page1.html") + "\">x</a>\n";
    }
    return original;
}

void BM_RemapOnePage(benchmark::State& state) {
    static const fs::path root = site();
    corvell::CProject project(corvell::ProjectContext{});
    if (!project.createFromFile((root / "index.html").string())) {
        state.SkipWithError("the site did not map");
        return;
    }
    fs::path page;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == "page15000.html") page = e.path();
    if (page.empty()) {
        state.SkipWithError("no page15000.html");
        return;
    }
    std::string original;
    {
        std::ifstream in(page, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string up;
    for (fs::path p = fs::relative(page.parent_path(), root); !p.empty() && p != "."; p = p.parent_path()) up += "../";
    const auto timeRounds = [&](Edit kind, int first, int last) {
        std::vector<double> ms;
        for (int round = first; round <= last; ++round) {
            {
                std::ofstream out(page, std::ios::binary | std::ios::trunc);
                out << edited(original, kind, round, up);
            }
            if (!project.editorSaved(page.string())) std::abort();
            const auto start = Clock::now();
            project.remap();
            ms.push_back(msSince(start));
        }
        return median(ms);
    };
    const auto timeEdits = [&](Edit kind, int rounds) { return timeRounds(kind, 1, rounds); };
    const auto timeEditsFrom = [&](Edit kind, int round) { return timeRounds(kind, round, round); };
    double text = 0, added = 0, swapped = 0, lost = 0;
    std::vector<double> saves;
    for (auto _ : state) {
        text = timeEdits(Edit::Text, 7);
        added = timeEdits(Edit::AddLink, 7);
        swapped = timeEdits(Edit::SwapLink, 7);
        // Only the rounds that take the link away.
        std::vector<double> losing;
        for (int pair = 0; pair < 4; ++pair) {
            (void)timeEdits(Edit::LoseTarget, 1);
            losing.push_back(timeEditsFrom(Edit::LoseTarget, 2));
        }
        lost = median(losing);
        const auto saveStart = Clock::now();
        (void)project.save();
        saves.push_back(msSince(saveStart));
    }
    std::vector<double> full;
    for (int i = 0; i < 3; ++i) {
        project.setFullRemapFlag();
        const auto start = Clock::now();
        project.remap();
        full.push_back(msSince(start));
    }
    using corvell::bench::figure;
    figure("remap_one_page_ms_20k", text, "ms");
    figure("remap_one_page_link_added_ms_20k", added, "ms");
    figure("remap_one_page_link_removed_ms_20k", swapped, "ms");
    figure("remap_one_page_target_lost_ms_20k", lost, "ms");
    figure("remap_save_ms_20k", median(saves), "ms");
    figure("remap_full_ms_20k", median(full), "ms");
    figure("remap_full_to_one_page_ratio", median(full) / text, "x");
    figure("remap_documents_20k", static_cast<double>(project.scanner().getDocumentCount()), "documents");
}
BENCHMARK(BM_RemapOnePage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
