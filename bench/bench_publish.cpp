// Publishing speed: 2,000 files of the generated site sent to an FTP server
// on 127.0.0.1 (pyftpdlib) as the program does (each under a temporary name,
// renamed into place, its record noted), with one transfer and with four,
// and in the same run "lftp -e 'mirror -R'" sending the same files to a
// fresh folder of the same server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TestServer.h"
#include "figure.h"
#include "publish/PublishEngine.h"
#include "publish/PublishRecords.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 2000;

class Quiet : public corvell::PublishListener {
public:
    explicit Quiet(corvell::DestinationSite& site) : m_site(site) {}
    void started(std::size_t, const std::string&) override {}
    void status(const std::string&) override {}
    void published(const corvell::PublishItem& item, std::int64_t when,
                   const corvell::PublishedContent& sent) override {
        corvell::notePublished(m_site, item.localPath, when, sent);
    }
    bool createMissingFolder(std::string_view) override { return true; }

private:
    corvell::DestinationSite& m_site;
};

void BM_Publish(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / "corvell-bench-publish";
    fs::remove_all(root);
    fs::create_directories(root / "server");
    const std::string gen = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " + (root / "site").string() +
                            " --pages " + std::to_string(kFiles) + " --seed 3 > /dev/null";
    if (std::system(gen.c_str()) != 0) {
        state.SkipWithError("the site was not generated");
        return;
    }
    std::vector<corvell::PublishItem> files;
    for (const auto& e : fs::recursive_directory_iterator(root / "site"))
        if (e.is_regular_file() && files.size() < kFiles)
            files.push_back({e.path().string(), fs::relative(e.path(), root / "site").string()});
    // The FTP server of the tests, on a port of its own choice.
    corvell::test::TestServer server({"/usr/bin/python3", CORVELL_SOURCE_DIR "/tests/publish/ftp_server.py",
                                      (root / "server").string(), "ann", "pw"});
    if (server.port() == 0) {
        state.SkipWithError("no FTP server");
        return;
    }
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const auto send = [&](int transfers, const std::string& folder) {
        corvell::DestinationSite site{"Bench", host, "ann", "pw", folder, {}};
        Quiet quiet(site);
        corvell::PublishOptions options;
        options.transfers = transfers;
        corvell::PublishEngine engine(site, options, quiet);
        const auto start = Clock::now();
        const corvell::PublishOutcome out = engine.run(files, {});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return out.failures.empty() ? static_cast<double>(out.published.size()) / seconds : 0.0;
    };
    double one = 0, four = 0, lftp = 0;
    for (auto _ : state) {
        one = send(1, "one");
        four = send(4, "four");
        const std::string command = "lftp -u ann,pw -p " + std::to_string(server.port()) +
                                    " -e 'set ftp:passive-mode on; mirror -R --no-perms " + (root / "site").string() +
                                    " /lftp; quit' 127.0.0.1 > /dev/null 2>&1";
        const auto start = Clock::now();
        const int rc = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::size_t sent = 0;
        for (const auto& e : fs::recursive_directory_iterator(root / "server/lftp", fs::directory_options::none))
            sent += e.is_regular_file() ? 1 : 0;
        lftp = rc == 0 ? static_cast<double>(sent) / seconds : 0.0;
    }
    using corvell::bench::figure;
    figure("publish_files_per_s", one, "files/s");
    figure("publish_files_per_s_4_transfers", four, "files/s");
    figure("lftp_mirror_files_per_s", lftp, "files/s");
    if (lftp > 0) figure("publish_ratio_to_lftp", one / lftp, "x");
    fs::remove_all(root);
}
BENCHMARK(BM_Publish)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return corvell::bench::runAndPrint(argc, argv); }
