// A site imported into a project, checked afresh by corvell-cli: the
// imported pages are reached and no broken link is new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cli/CliRunner.h"
#include "common/TempDir.h"
#include "external/ImportSite.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "weblib/WebScanner.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// A generated site is imported into the kites folder of a small project, then both are checked
// through the command line and their JSON reports compared. brokenBelow makes the reports
// comparable: it keeps the broken targets that start with a folder and cuts that prefix off, so
// one missing page gives the same string on both sides. The folder has to end in a slash, or the
// remainders would start with one.
std::set<std::string> brokenBelow(const nlohmann::json& report, const std::string& folder) {
    std::set<std::string> out;
    for (const auto& b : report["broken"]) {
        const std::string target = b["target"];
        if (target.starts_with(folder)) out.insert(target.substr(folder.size()));
    }
    return out;
}

TEST(ImportCheck, ImportedPagesAreReachedWithNoNewBrokenLink) {
    test::TempDir dir;
    const std::string elsewhere = (dir.path() / "elsewhere").string();
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                elsewhere + "' --pages 30 --seed 9 --link-forms > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    dir.write("project/index.html", "<html><body><a href=\"kites/index.html\">kites</a></body></html>");
    fs::create_directories(dir.path() / "project/kites");

    const auto map = mapImportSite(elsewhere + "/index.html", "", "");
    ASSERT_TRUE(map);
    CProject::Records records;
    buildImportRecords(*map, map->deepestLevel, records);
    // These are bare pointers into records, which has to stay alive until importFiles returns.
    std::vector<const SiteFile*> all;
    for (const auto& [key, record] : records) all.push_back(record.get());
    SilentPrompt prompt;
    ASSERT_TRUE(importFiles(all, map->folder, (dir.path() / "project/kites").string(), false, prompt).ok);

    const test::CliResult source = test::cli(dir, {"check", "--json", elsewhere + "/index.html"});
    const test::CliResult project = test::cli(dir, {"check", "--json", (dir.path() / "project/index.html").string()});
    // Status 1 is accepted, since broken links of the source may come along with its pages. Status
    // 2 is ruled out before the output is parsed as JSON.
    ASSERT_NE(project.status, 2) << project.err;
    const nlohmann::json before = nlohmann::json::parse(source.out);
    const nlohmann::json after = nlohmann::json::parse(project.out);
    EXPECT_EQ(brokenBelow(after, (dir.path() / "project/kites/").string()), brokenBelow(before, elsewhere + "/"));
    // Every imported page is reached: none of them is an orphan.
    for (const auto& orphan : after["orphans"]) {
        const std::string path = orphan;
        EXPECT_FALSE(path.starts_with((dir.path() / "project/kites/").string())) << path;
    }
    // The generator was asked for 30 pages and the project adds its own home page. Without this
    // count the orphan loop would also pass on an import that brought nothing in.
    EXPECT_GT(after["documents"].get<int>(), 30);
}

}  // namespace
}  // namespace corvell
