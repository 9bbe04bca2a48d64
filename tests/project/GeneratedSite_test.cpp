// A generated site whose broken targets and orphans are known in advance.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <set>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/SiteChecks.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

TEST(GeneratedSite, BrokenTargetsAndOrphansMatchTheManifest) {
    test::TempDir dir;
    const std::string site = dir.str() + "/site";
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                site + "' --pages 120 --seed 7 --broken 9 --orphans 4";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const nlohmann::json manifest = nlohmann::json::parse(test::readFile(site + ".manifest.json"));

    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(manifest["home"].get<std::string>()));
    EXPECT_TRUE(prompt.messages.empty());

    std::map<std::string, std::set<std::string>> wantBroken;
    for (const auto& [target, refs] : manifest["broken"].items())
        wantBroken[target] = refs.get<std::set<std::string>>();
    std::map<std::string, std::set<std::string>> gotBroken;
    for (const BrokenTarget& b : findBrokenTargets(project)) {
        auto& refs = gotBroken[b.key];
        refs.insert(b.referrerKeys.begin(), b.referrerKeys.end());
        EXPECT_EQ(refs.size(), b.referrerKeys.size()) << "referrer listed twice for " << b.key;
    }
    EXPECT_EQ(gotBroken, wantBroken);

    std::vector<std::string> gotOrphans;
    for (SiteFile* r : findOrphanFiles(project)) gotOrphans.push_back(r->key());
    EXPECT_EQ(gotOrphans, manifest["orphans"].get<std::vector<std::string>>());

    for (const std::string& p : manifest["pages"].get<std::vector<std::string>>()) {
        SiteFile* r = project.recordForKey(p);
        ASSERT_NE(r, nullptr) << p;
        EXPECT_FALSE(r->isOrphan()) << p;
        EXPECT_FALSE(r->isBroken()) << p;
    }
}

}  // namespace
}  // namespace corvell
