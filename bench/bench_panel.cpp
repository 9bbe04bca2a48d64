// Project panel fill time: a generated site of 20,000 pages is mapped, then
// the panel builds its folder tree with icons and site-file marks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/CCorvellDoc.h"
#include "app/panels/CTreeProjectView.h"
#include "figure.h"
#include "project/CProject.h"
#include "project/ProjectPaths.h"

namespace {

namespace fs = std::filesystem;

corvell::CProject& mappedProject() {
    static std::unique_ptr<corvell::CProject> project = [] {
        const fs::path dir = fs::temp_directory_path() / "corvell-bench-panel";
        if (!fs::exists(dir / "site" / "index.html")) {
            fs::remove_all(dir);
            fs::create_directories(dir);
            const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " +
                                    (dir / "site").string() + " --pages 20000 --seed 4 --broken 20 --orphans 10";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        auto p = std::make_unique<corvell::CProject>();
        const std::string home = corvell::fileURLForPath((dir / "site" / "index.html").string());
        p->setHomePage(home);
        const corvell::URL url(home);
        if (!p->scanSite(url) || !p->buildFolderTree(url)) std::abort();
        p->markSiteFiles();
        return p;
    }();
    return *project;
}

void BM_PanelFill(benchmark::State& state) {
    corvell::CProject& project = mappedProject();
    double totalMs = 0;
    for (auto _ : state) {
        corvell::CCorvellDoc doc;
        corvell::CTreeProjectView panel(&doc);
        const auto start = std::chrono::steady_clock::now();
        panel.setProject(&project);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    corvell::bench::figure("panel_fill_ms_20k", totalMs / static_cast<double>(state.iterations()), "ms");
}
BENCHMARK(BM_PanelFill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return corvell::bench::runAndPrint(argc, argv);
}
