// Office packages read and written directly: per document, the time to read
// its links and the time a checked write takes (the retarget of one link,
// with the read-back that checks it), averaged over .docx .pptx .xlsx .odt
// .odp .ods documents that LibreOffice makes first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "figure.h"
#include "office/OfficeDocuments.h"
#include "office/OfficeLinks.h"
#include "office/PackageBackend.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 20;

void BM_OfficePackages(benchmark::State& state) {
    corvell::test::TempDir dir;
    if (!corvell::test::makeOfficePackages(dir.path())) {
        state.SkipWithError("LibreOffice is not here to make the documents");
        return;
    }
    corvell::OfficeLinks office;
    std::vector<std::string> documents;
    for (const char* ext : {"docx", "pptx", "xlsx", "odt", "odp", "ods"}) {
        const std::string doc = (dir.path() / "site/docs" / (std::string("links.") + ext)).string();
        fs::create_directories(fs::path(doc).parent_path());
        fs::copy_file(dir.path() / (std::string("links.") + ext), doc);
        std::string error;
        (void)corvell::PackageBackend().writeAddresses(doc, {"../a.html?x=1", "../b.html", std::nullopt}, &error);
        documents.push_back(doc);
    }
    const std::string site = (dir.path() / "site").string();
    double readMs = 0, writeMs = 0;
    int reads = 0, writes = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const std::string& doc : documents) {
                std::vector<corvell::OfficeHyperlink> links;
                auto start = Clock::now();
                benchmark::DoNotOptimize(office.readLinks(doc, links));
                readMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                ++reads;
                // Back and forth, so every round changes one link.
                const std::string from = site + (round % 2 ? "/c.html" : "/a.html");
                const std::string to = site + (round % 2 ? "/a.html" : "/c.html");
                start = Clock::now();
                if (office.retargetLinks(doc, from, to) != 1) state.SkipWithError(office.lastError().c_str());
                writeMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                ++writes;
            }
        }
    }
    corvell::bench::figure("office_package_read_ms", readMs / reads, "ms");
    corvell::bench::figure("office_package_write_ms", writeMs / writes, "ms");
}
BENCHMARK(BM_OfficePackages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
