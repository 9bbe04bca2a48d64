// Repairing a broken link that pages outside the site folder share: only
// the site's own pages are rewritten, the others are named and kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/OutsideSite.h"
#include "doctor/BrokenLinkFixer.h"
#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"

namespace corvell {
namespace {

using test::OutsideSite;
using test::readFile;

TEST(BrokenLinkFixerBoundary, PagesOutsideTheSiteKeepTheirLinks) {
    OutsideSite s;
    const auto outsideBefore = s.outsideFiles();
    test::ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(s.home.string()));
    SiteFile* broken = project.recordForKey((s.root / "missing.html").string());
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(broken->isBroken());

    BrokenLinkFixer fixer(project, prompt, broken, false);
    std::vector<std::string> listed;
    for (const auto& r : fixer.referrers()) listed.push_back(r.path);
    // A page outside links to it too: the one the site names through a
    // symbolic link (the map reads it as a page of the site).
    ASSERT_NE(std::find(listed.begin(), listed.end(), (s.root / "shortcut.html").string()), listed.end())
        << ::testing::PrintToString(listed);

    const BrokenLinkFixer::Result result = fixer.fix((s.root / "a.html").string());
    EXPECT_EQ(result.outcome, BrokenLinkFixer::Outcome::Partial);
    EXPECT_EQ(result.repaired, 1);
    EXPECT_NE(readFile(s.home).find("<a href=\"a.html\">gone</a>"), std::string::npos) << readFile(s.home);
    EXPECT_EQ(s.outsideFiles(), outsideBefore);
    ASSERT_FALSE(result.failures.empty());
    for (const FileFailure& f : result.failures) {
        SCOPED_TRACE(f.path);
        EXPECT_FALSE(project.isInsideSite(f.path));
        EXPECT_EQ(f.reason, rewrite_text::kOutsideSite);
    }
    // What is left listed is outside, and stays so on a second try.
    for (auto& r : fixer.referrers()) {
        EXPECT_FALSE(project.isInsideSite(r.path));
        r.selected = true;
    }
    EXPECT_EQ(fixer.fix((s.root / "a.html").string()).repaired, 0);
    EXPECT_EQ(s.outsideFiles(), outsideBefore);
    EXPECT_FALSE(prompt.unexpected);
}

}  // namespace
}  // namespace corvell
