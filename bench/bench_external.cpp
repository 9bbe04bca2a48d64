// The external link check on a site of 20 pages holding 1,000 links to 20
// servers on 127.0.0.1, each answering after a tenth of a second: the check
// as the program runs it (16 at once, 2 per server) against the same check
// one fetch at a time. When Debian's linkchecker is installed, it checks
// the same pages against the same servers, for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/common/TestServer.h"
#include "doctor/ExternalLinks.h"
#include "figure.h"
#include "project/CProject.h"

namespace {

using namespace corvell;
using Clock = std::chrono::steady_clock;

constexpr int kServers = 20;
constexpr int kLinks = 1000;
constexpr int kPages = 20;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Maps the site and checks its external links; the seconds the check took
// (-1 when a link was not answered Ok).
double timedCheck(const std::string& home, int fetches) {
    CProject project;
    if (!project.createFromFile(home)) return -1;
    const std::vector<ExternalLink> links = collectExternalLinks(project);
    if (links.size() != static_cast<std::size_t>(kLinks)) {
        std::fprintf(stderr, "expected %d external links, found %zu\n", kLinks, links.size());
        return -1;
    }
    ExternalCheckSettings settings;
    settings.maxFetches = fetches;
    ExternalLinkChecker checker(settings);
    const auto start = Clock::now();
    validateExternalLinks(links, checker, {});
    const double seconds = secondsSince(start);
    for (const ExternalCheckResult& r : checker.results())
        if (r.phase != ScanPhase::Connected) {
            std::fprintf(stderr, "a link failed: %s\n", r.error.c_str());
            return -1;
        }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    using corvell::bench::figure;
    std::vector<std::unique_ptr<test::TestServer>> servers;
    for (int i = 0; i < kServers; ++i) {
        servers.push_back(std::make_unique<test::TestServer>(
            std::vector<std::string>{"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"}));
        if (servers.back()->port() <= 0) {
            std::fprintf(stderr, "a test server did not start\n");
            return 1;
        }
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvell-bench-external";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        std::ofstream home(dir / "index.html");
        for (int p = 0; p < kPages; ++p) {
            home << "<a href=\"page" << p << ".html\">page</a>\n";
            std::ofstream page(dir / ("page" + std::to_string(p) + ".html"));
            for (int l = p; l < kLinks; l += kPages)
                page << "<a href=\"" << servers[l % kServers]->base() << "/delay/" << l << "\">link</a>\n";
        }
    }
    const std::string home = (dir / "index.html").string();

    const double parallel = timedCheck(home, 16);
    const double serial = timedCheck(home, 1);
    if (parallel <= 0 || serial <= 0) return 1;
    figure("external_s_1000", parallel, "s");
    figure("external_links_per_s", kLinks / parallel, "links/s");
    figure("external_serial_s_1000", serial, "s");
    figure("external_ratio_to_serial", serial / parallel, "x");

    // LinkChecker, on the same pages and servers, checking external links
    // with its own defaults (ten threads, its politeness to each host).
    if (std::system("command -v linkchecker >/dev/null 2>&1") == 0) {
        const std::string command =
            "linkchecker --no-status --check-extern -o none file://" + home + " >/dev/null 2>&1";
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = secondsSince(start);
        figure("linkchecker_s_1000", seconds, "s");
        figure("linkchecker_links_per_s", kLinks / seconds, "links/s");
        if (status != 0) std::fprintf(stderr, "linkchecker exited with %d\n", status);
    } else {
        std::fprintf(stderr, "linkchecker is not installed: no comparison\n");
    }
    std::filesystem::remove_all(dir);
    return corvell::bench::runAndPrint(argc, argv);
}
