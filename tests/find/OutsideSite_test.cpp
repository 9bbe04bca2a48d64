// Find and Replace All on a site whose links lead out of its folder: only
// the site's own text pages are searched and rewritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/OutsideSite.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "project/CProject.h"

namespace corvell {
namespace {

using test::OutsideSite;
using test::readFile;

TEST(SiteFindBoundary, OnlyTextPagesInsideTheSiteAreSearchedAndReplaced) {
    OutsideSite s;
    const auto outsideBefore = s.outsideFiles();
    CProject project;
    ASSERT_TRUE(project.createFromFile(s.home.string()));
    // The map reaches the pages outside; the search leaves them.
    ASSERT_NE(project.recordForKey(s.path("sibling/p.html")), nullptr);
    ASSERT_NE(project.recordForKey(s.path("copy/index.html")), nullptr);

    FindRequest request;
    request.kind = FindKind::Text;
    request.find.text = "kite";
    request.replace.text = "sail";
    request.replaceMode = true;
    const PageFind find(request);
    for (FindScope scope : {FindScope::Project, FindScope::Site}) {
        SCOPED_TRACE(static_cast<int>(scope));
        for (const FindCandidate& c : findCandidates(project, scope)) {
            SCOPED_TRACE(c.path);
            EXPECT_TRUE(project.isInsideSite(c.path));
        }
    }
    const FindResult found = searchPages(find, findCandidates(project, FindScope::Project));
    EXPECT_TRUE(found.unreadable.empty());
    EXPECT_EQ(found.notText, std::vector<std::string>{s.gzipPage.string()});
    std::vector<std::string> hits;
    for (const FindHit& h : found.hits) hits.push_back(std::filesystem::relative(h.path, s.root).string());
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    // The page reached through the folder linked within the site is searched.
    EXPECT_EQ(hits, (std::vector<std::string>{"a.html", "index.html", "real/r.html"}));

    std::string before, after;
    int count = -1;
    ASSERT_TRUE(replacedBytes(find, s.gzipPage.string(), before, after, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(after, before);

    const ReplaceResult done = replaceInPages(find, found.hits);
    EXPECT_TRUE(done.unreadable.empty());
    EXPECT_TRUE(done.unwritable.empty());
    EXPECT_EQ(readFile(s.root / "real/r.html").find("kite"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(s.root / "alias"));
    EXPECT_EQ(readFile(s.home).find("kite"), std::string::npos);
    EXPECT_EQ(s.outsideFiles(), outsideBefore);
    EXPECT_EQ(readFile(s.gzipPage), OutsideSite::gzipBytes());
}

}  // namespace
}  // namespace corvell
