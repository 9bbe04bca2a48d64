// The broken-link and orphan searches on a generated site whose broken
// targets and orphans are known in advance, run on their worker thread.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "doctor/SiteSearch.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

// The searches are run against sites whose answer is known, and everything they announce is
// recorded for comparison. A generated site comes with a manifest of its broken targets and
// orphans; the tests start a search, wait for it, then compare its found records and the recorded
// report with that manifest. The callbacks can come from the search's worker thread, so they share
// one lock, while the tests read the fields without it and therefore have to call wait() first.
// Found records are then put in a pocket, which an empty result must leave untouched.
class RecordingReport : public SearchReport {
public:
    void currentFile(const std::string& text) override {
        std::lock_guard lock(m_lock);
        currentFiles.push_back(text);
    }
    void foundFile(SiteFile*, const std::string& path) override {
        std::lock_guard lock(m_lock);
        foundPaths.push_back(path);
    }
    void visited(int count) override {
        std::lock_guard lock(m_lock);
        lastVisited = count;
    }
    void finished(const std::string& h, const std::string& d, bool any) override {
        std::lock_guard lock(m_lock);
        heading = h, detail = d, anyFound = any;
        // Counted rather than flagged, so that a second call for the same search would show.
        ++finishedCalls;
    }
    std::vector<std::string> currentFiles, foundPaths;
    std::string heading, detail;
    bool anyFound = false;
    int lastVisited = 0, finishedCalls = 0;

private:
    std::mutex m_lock;
};

// Order and duplicates are kept, since the tests check both.
std::vector<std::string> keys(const std::vector<SiteFile*>& records) {
    std::vector<std::string> out;
    for (const SiteFile* r : records) out.push_back(r->key());
    return out;
}

class GeneratedSiteSearch : public ::testing::Test {
protected:
    void SetUp() override {
        site = dir.str() + "/site";
        ASSERT_TRUE(test::generateSite(site, 60, 11));  // 5 broken targets, 3 orphans by default
        // The manifest lies beside the site folder, not in it, so it is not one of the site's own
        // files. It exists only once generateSite has run.
        manifest = nlohmann::json::parse(test::readFile(site + ".manifest.json"));
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile(manifest["home"].get<std::string>()));
    }
    test::TempDir dir;
    std::string site;
    nlohmann::json manifest;
    test::RecordingPrompt prompt;
    std::unique_ptr<CProject> project;
};

TEST_F(GeneratedSiteSearch, BrokenLinksMatchTheManifestAndFillThePocket) {
    RecordingReport report;
    BrokenLinksSearch search(*project, report);
    EXPECT_EQ(search.searchingText(), "Searching for broken links...");
    search.start();
    search.wait();
    ASSERT_TRUE(search.finished());
    EXPECT_EQ(report.finishedCalls, 1);

    std::set<std::string> want;
    // The manifest's "broken" is an object keyed by target; the pages that refer to each target
    // are not compared here.
    for (const auto& [target, refs] : manifest["broken"].items()) want.insert(target);
    const std::vector<std::string> got = keys(search.found());
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
    // The sets above hide duplicates and order, so the size check is what catches a target found
    // twice.
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(report.foundPaths, got);
    EXPECT_EQ(report.heading, "Found " + std::to_string(want.size()) + " broken links.");
    EXPECT_EQ(report.detail, "Double-click the individual broken links to fix them.");
    EXPECT_TRUE(report.anyFound);
    EXPECT_GT(report.lastVisited, 0);
    // This search may visit fewer files than its total, whereas the orphan search has to reach it
    // exactly.
    EXPECT_LE(report.lastVisited, search.total());
    // Each visited file is announced once, so the number of texts equals the last count.
    EXPECT_EQ(report.currentFiles.size(), std::size_t(report.lastVisited));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(report.currentFiles.front().rfind("Current file: /", 0), 0u) << report.currentFiles.front();

    putInPocket(*project, kBrokenLinksPocket, search.found());
    putInPocket(*project, kBrokenLinksPocket, search.found());  // replaces, never adds a second
    ASSERT_EQ(project->pockets().size(), 1u);
    const Pocket& pocket = *project->pockets().front();
    EXPECT_EQ(pocket.name(), "Broken links");
    std::vector<SiteFile*> inPocket;
    for (const PocketEntry& e : pocket.entries()) {
        EXPECT_FALSE(e.command);
        inPocket.push_back(e.file);
    }
    // The same record pointers in the same order as found, not merely equal names.
    EXPECT_EQ(inPocket, search.found());
}

TEST_F(GeneratedSiteSearch, OrphansMatchTheManifestInTreeOrder) {
    RecordingReport report;
    OrphanFilesSearch search(*project, report);
    EXPECT_EQ(search.searchingText(), "Searching your project for orphan files.");
    search.start();
    search.wait();
    // Compared as lists, so the order counts here, unlike for the broken targets.
    EXPECT_EQ(keys(search.found()), manifest["orphans"].get<std::vector<std::string>>());
    EXPECT_EQ(report.heading, "Found 3 orphan files.");
    EXPECT_EQ(report.detail, "They will be placed in the pocket named \"Orphan Files\"");
    EXPECT_EQ(report.lastVisited, search.total());

    putInPocket(*project, kOrphanFilesPocket, search.found());
    ASSERT_EQ(project->pockets().size(), 1u);
    EXPECT_EQ(project->pockets().front()->name(), "Orphan Files");
    EXPECT_EQ(project->pockets().front()->count(), 3u);
}

TEST(SiteSearch, NothingFoundLeavesTheOldPocketsAlone) {
    test::TempDir dir;
    dir.write("site/index.html", test::page({"a.html"}));
    dir.write("site/a.html", test::page({"index.html"}));
    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(dir.str() + "/site/index.html"));
    SiteFile* home = project.recordForKey(dir.str() + "/site/index.html");
    ASSERT_NE(home, nullptr);
    // Each pocket starts with one file, so a later count of 1 shows that it was neither emptied
    // nor replaced.
    project.createPocket(kBrokenLinksPocket, std::vector<SiteFile*>{home});
    project.createPocket(kOrphanFilesPocket, std::vector<SiteFile*>{home});

    RecordingReport brokenReport, orphanReport;
    BrokenLinksSearch broken(project, brokenReport);
    OrphanFilesSearch orphans(project, orphanReport);
    // The broken-link search runs on its worker while the orphan search runs on this thread, both
    // over the same project. Each has its own report, and the broken one is read only after
    // wait().
    broken.start();
    orphans.runHere();
    broken.wait();
    EXPECT_TRUE(broken.found().empty());
    EXPECT_TRUE(orphans.found().empty());
    EXPECT_EQ(brokenReport.heading, "There were no broken links found.");
    EXPECT_EQ(orphanReport.heading, "There were no orphan files found.");
    EXPECT_EQ(brokenReport.detail, "");
    EXPECT_EQ(orphanReport.detail, "");
    EXPECT_FALSE(brokenReport.anyFound || orphanReport.anyFound);

    putInPocket(project, kBrokenLinksPocket, broken.found());
    putInPocket(project, kOrphanFilesPocket, orphans.found());
    ASSERT_EQ(project.pockets().size(), 2u);
    EXPECT_EQ(project.pockets()[0]->count(), 1u);
    EXPECT_EQ(project.pockets()[1]->count(), 1u);
}

TEST(SiteSearch, OrphanExtensionRule) {
    struct Case {
        const char* path;
        bool listed;
    };
    // Only the last extension counts, and its case matters: "a.wsp.bak" and "site.WSP" are listed,
    // while "site.wsp" is not. A name without an extension is listed too.
    const Case cases[] = {
        {"/s/site.wsp", false}, {"/s/site.wsm", false}, {"/s/site.WSP", true},
        {"/s/page.html", true}, {"/s/README", true},    {"/s/a.wsp.bak", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isListedOrphan(c.path), c.listed);
    }
}

}  // namespace
}  // namespace corvell
