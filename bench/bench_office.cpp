// Office hyperlinks through LibreOffice: the time the helper takes to start
// LibreOffice, and with it running, the time one .doc, .ppt or .xls
// document's links take to read and to write (one link changed), averaged
// over the three formats and a few rounds. The documents are made by
// LibreOffice from the test sources (tests/office/make_office_documents.py).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "figure.h"
#include "office/LibreOfficeBackend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_OfficeLinks(benchmark::State& state) {
    corvell::LibreOfficeBackend backend;
    if (!backend.available()) {
        state.SkipWithError("LibreOffice or python3-uno is not installed");
        return;
    }
    const fs::path root = fs::temp_directory_path() / "corvell-bench-office";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string make =
        "/usr/bin/python3 " CORVELL_SOURCE_DIR "/tests/office/make_office_documents.py " + root.string();
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("LibreOffice did not make the documents");
        return;
    }
    const std::vector<fs::path> documents = {root / "links.doc", root / "links.ppt", root / "links.xls"};
    double readMs = 0, writeMs = 0;
    int reads = 0, writes = 0;
    bool ok = true;
    for (auto _ : state) {
        std::vector<corvell::OfficeHyperlink> links;
        std::string error;
        // The first call starts the helper and LibreOffice.
        ok = ok && backend.readLinks(documents[0].string(), links, &error);
        for (int round = 0; round < kRounds && ok; ++round) {
            for (const fs::path& doc : documents) {
                auto start = Clock::now();
                ok = ok && backend.readLinks(doc.string(), links, &error) && !links.empty();
                readMs += millisecondsSince(start);
                ++reads;
                std::vector<std::optional<std::string>> addresses(links.size());
                addresses[0] = "round" + std::to_string(round) + ".html";
                start = Clock::now();
                ok = ok && backend.writeAddresses(doc.string(), addresses, &error);
                writeMs += millisecondsSince(start);
                ++writes;
            }
        }
        if (!ok) state.SkipWithError(error.c_str());
    }
    using corvell::bench::figure;
    if (ok) {
        figure("office_helper_start_s", backend.lastStartSeconds(), "s");
        figure("office_link_read_ms", readMs / reads, "ms");
        figure("office_link_write_ms", writeMs / writes, "ms");
    }
    fs::remove_all(root);
}
BENCHMARK(BM_OfficeLinks)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
