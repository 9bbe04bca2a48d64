#pragma once
// The generated 20,000-page site that several benchmarks read (made once in
// the temporary folder and kept there), and the project mapped from it in
// memory, as corvell-cli maps a home page: nothing is written beside the
// site, which the benchmarks share.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "weblib/URL.h"

namespace corvell::bench {

inline constexpr int kSharedPages = 20000;

inline std::filesystem::path sharedSite() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvell-bench-map-" + std::to_string(kSharedPages));
    if (!fs::exists(dir / "site" / "index.html")) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string cmd = "/usr/bin/python3 " CORVELL_SOURCE_DIR "/scripts/gen-site.py " +
                                (dir / "site").string() + " --pages " + std::to_string(kSharedPages) +
                                " --links 45 --seed 11 --broken 20 --orphans 10 > /dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return dir / "site";
}

inline CProject& sharedProject() {
    static const std::unique_ptr<CProject> mapped = [] {
        auto p = std::make_unique<CProject>(ProjectContext{});
        const std::string home = fileURLForPath((sharedSite() / "index.html").string());
        p->setHomePage(home);
        const URL url(home);
        if (!p->scanSite(url) || !p->buildFolderTree(url)) std::abort();
        p->markSiteFiles();
        return p;
    }();
    return *mapped;
}

}  // namespace corvell::bench
