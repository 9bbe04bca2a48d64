// A generated site whose broken targets and orphans are known in advance.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <set>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

// A generated site whose broken targets and orphans are known in advance;
// with --link-forms it also holds every other link form real pages write:
// folder links in all their forms, queries with fragments, character
// references, dot segments, srcset, style sheets, style attributes and
// blocks, media, frames, objects, a form action, a meta refresh, a symlinked
// folder and a link whose letter case differs. After mapping, the broken
// targets and orphans are exactly the manifest's, and every page and file
// the links reach is a site file.
void checkGeneratedSite(const std::string& generatorArgs) {
    test::TempDir dir;
    const std::string site = dir.str() + "/site";
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                site + "' " + generatorArgs;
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
        EXPECT_EQ(gotBroken.count(b.key), 0u) << "target listed twice: " << b.key;
        auto& refs = gotBroken[b.key];
        const std::vector<std::string> keys = b.referrerKeys();
        refs.insert(keys.begin(), keys.end());
        EXPECT_EQ(refs.size(), keys.size()) << "referrer listed twice for " << b.key;
    }
    for (const auto& [target, refs] : wantBroken) {
        if (gotBroken.count(target) == 0) {
            ADD_FAILURE() << "missed broken target " << target;
            continue;
        }
        EXPECT_EQ(gotBroken[target], refs) << "referrers of " << target;
    }
    for (const auto& [target, refs] : gotBroken)
        EXPECT_EQ(wantBroken.count(target), 1u) << "false broken target " << target;

    std::vector<std::string> gotOrphans;
    for (SiteFile* r : findOrphanFiles(project)) gotOrphans.push_back(r->key());
    EXPECT_EQ(gotOrphans, manifest["orphans"].get<std::vector<std::string>>());

    for (const char* list : {"pages", "assets"}) {
        for (const std::string& p : manifest[list].get<std::vector<std::string>>()) {
            SCOPED_TRACE(p);
            SiteFile* r = project.recordForKey(p);
            if (!r) {
                ADD_FAILURE() << "never reached";
                continue;
            }
            EXPECT_FALSE(r->isOrphan()) << "false orphan";
            EXPECT_FALSE(r->isBroken());
        }
    }

    // A link whose letter case differs from the file is broken, and its
    // record says why.
    if (!manifest.contains("case_differs")) return;
    for (const auto& [target, onDisk] : manifest["case_differs"].items()) {
        SCOPED_TRACE(target);
        SiteFile* r = project.recordForKey(target);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->isBroken());
        ASSERT_NE(r->document(), nullptr);
        EXPECT_TRUE(r->document()->isCaseMismatch());
        EXPECT_TRUE(r->document()->isInexactName());
        EXPECT_EQ(fileDifferingInCase(target), onDisk.get<std::string>());
    }
}

TEST(GeneratedSite, BrokenTargetsAndOrphansMatchTheManifest) {
    // The plain site, the same with every link form, and a larger one whose
    // folders nest three deep with an index page in each.
    for (const char* args :
         {"--pages 120 --seed 7 --broken 9 --orphans 4", "--pages 120 --seed 7 --broken 9 --orphans 4 --link-forms",
          "--pages 1500 --seed 3 --broken 7 --orphans 5 --links 2 --link-forms"}) {
        SCOPED_TRACE(args);
        checkGeneratedSite(args);
    }
}

}  // namespace
}  // namespace corvell
