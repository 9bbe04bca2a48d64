/*
 * Checks that links to a page moved on disk are rewritten in the pages that refer to it, and that
 * the project's map follows. Both tests keep one order: map the site, rename the file on disk,
 * then call fixLinksToMovedFile with the old and new paths, so the map still holds the old address
 * when the fix runs. Results are read from the bytes of the files, from the map and from the ask
 * flag, which goes in by reference and can come back cleared by the scripted answers.
 */
#include "project/MovedFileLinks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/ProjectPaths.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

using test::modeOf;

// Broken targets and the number of links to them, as a fresh mapping of the
// site finds them.
std::pair<std::size_t, std::size_t> brokenAfterRemap(const fs::path& home) {
    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    // A failed mapping gives the largest size_t as the number of targets, so it cannot pass for
    // the 5 expected of the generated site or for a site with no broken links.
    if (!project.createFromFile(home.string())) return {~std::size_t{0}, 0};
    std::size_t links = 0;
    const auto broken = findBrokenTargets(project);
    for (const BrokenTarget& b : broken) links += b.referrers.size();
    return {broken.size(), links};
}

// The proof has two halves: file by file, nothing but link values may differ, and a second mapping
// from disk must give the same pair of counts as the first. A target count alone would miss one
// more link to a target that was already broken.
TEST(MovedFileLinks, MovedPageOfAGeneratedSite) {
    TempDir dir;
    const fs::path root = dir.path() / "site";
    ASSERT_TRUE(test::generateSite(root, 90, 11));
    const fs::path home = root / "index.html";
    const auto brokenBefore = brokenAfterRemap(home);
    EXPECT_EQ(brokenBefore.first, 5u);  // the generator's own broken targets

    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile(home.string()));
    // Taken before the move and keyed by the old paths, so the loop below finds the moved page's
    // former bytes under target.
    std::map<fs::path, std::string> before;
    for (const fs::path& f : test::filesBelow(root)) before[f] = test::readFile(f);

    // The page with the most referrers moves into a folder of its own.
    fs::path target;
    // The strict comparison keeps the first page met among equals, and the comma puts both
    // assignments under the one if, so most and target change together. The home page is passed
    // over because the final remapping starts from it at its old path.
    std::size_t most = 0;
    for (const auto& [key, doc] : project.scanner().documents()) {
        const std::string path = localPathForURL(doc->getURL());
        if (path.empty() || path == home.string() || fs::path(path).extension() != ".html") continue;
        if (doc->getIncomingLinks().size() > most) most = doc->getIncomingLinks().size(), target = path;
    }
    ASSERT_GE(most, 3u);
    const fs::path moved = root / "moved here" / target.filename();
    fs::create_directories(moved.parent_path());
    fs::rename(target, moved);

    LinkRewriter rewriter(prompt);
    bool ask = true;
    const MovedFileLinksResult result = fixLinksToMovedFile(project, rewriter, target.string(), moved.string(), ask);
    EXPECT_TRUE(result.allSiteFilesRewritten);
    EXPECT_FALSE(result.cancelled);
    // The flag comes back true because no question was put; a YesToAll answer, as in the table
    // further down, brings it back false.
    EXPECT_TRUE(ask);
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_FALSE(project.scanner().containsURL(URL(fileURLForPath(target.string()))));
    EXPECT_TRUE(project.scanner().containsURL(URL(fileURLForPath(moved.string()))));

    int changed = 0;
    for (const auto& [file, bytes] : before) {
        const fs::path now = file == target ? moved : file;
        SCOPED_TRACE(now.string());
        const std::string after = test::readFile(now);
        if (after != bytes) ++changed;
        EXPECT_EQ(test::differenceOutsideLinkValues(bytes, after), "");
    }
    // Keeps the byte comparison from passing on files that were simply left alone: at least as
    // many files must differ as the three referrers demanded above.
    EXPECT_GE(changed, 3);
    // Mapping the site afresh finds no link broken that was not broken before.
    EXPECT_EQ(brokenAfterRemap(home), brokenBefore);
}

// index.html links to four pages r1..r4, each linking to a/x.htm; r1 to r3
// are read-only. a/x.htm moves to b/x.htm.
struct ReadOnlySite {
    // Members are initialised in the order they are declared, so dir must stay above root, whose
    // initialiser calls dir.path().
    TempDir dir;
    fs::path root = dir.path() / "site";
    fs::path r[4];
    ReadOnlySite() {
        dir.write("site/index.html",
                  "<a href=\"r1.htm\">1</a><a href=\"r2.htm\">2</a><a href=\"r3.htm\">3</a>"
                  "<a href=\"r4.htm\">4</a>");
        for (int i = 0; i < 4; ++i) {
            r[i] = dir.write("site/r" + std::to_string(i + 1) + ".htm", "<p><a href=\"a/x.htm#t\">x</a></p>\n");
            // r4 stays writable, so it is the page that gets fixed without a question unless the
            // run is cancelled first.
            if (i < 3) ::chmod(r[i].c_str(), 0444);
        }
        // Folders a and b are both one level below the root, so ../index.html reaches the same
        // page from either and the moved page's bytes need no change.
        dir.write("site/a/x.htm", "<a href=\"../index.html\">home</a>");
    }
    std::string oldPath() const { return (root / "a/x.htm").string(); }
    std::string newPath() const { return (root / "b/x.htm").string(); }
};

TEST(MovedFileLinks, ReadOnlyReferrersAreAskedAbout) {
    const std::string rewrittenPage = "<p><a href=\"b/x.htm#t\">x</a></p>\n";
    const std::string oldPage = "<p><a href=\"a/x.htm#t\">x</a></p>\n";
    // The rewritten flags stand for r1 to r4, and askAfter is the value of the ask flag on return.
    // In "no", three refusals still let the writable r4 be rewritten. In "no then cancel", the
    // cancel at r2 ends the run after 2 questions, so r3 is not asked about and even r4 keeps its
    // old link.
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::size_t questions;
        bool rewritten[4];
        bool askAfter;
        bool cancelled;
    };
    const Case cases[] = {
        {"yes each", {Answer::Yes, Answer::Yes, Answer::Yes}, 3, {true, true, true, true}, true, false},
        {"yes to all", {Answer::YesToAll}, 1, {true, true, true, true}, false, false},
        {"yes then yes to all", {Answer::Yes, Answer::YesToAll}, 2, {true, true, true, true}, false, false},
        {"no", {Answer::No, Answer::No, Answer::No}, 3, {false, false, false, true}, true, false},
        {"no then cancel", {Answer::No, Answer::Cancel}, 2, {false, false, false, false}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadOnlySite site;
        ScriptedPrompt prompt;
        for (Answer a : c.answers) prompt.push(a);
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        ASSERT_TRUE(project.createFromFile((site.root / "index.html").string()));
        fs::create_directories(site.root / "b");
        fs::rename(site.oldPath(), site.newPath());

        LinkRewriter rewriter(prompt);
        bool ask = true;
        const MovedFileLinksResult result = fixLinksToMovedFile(project, rewriter, site.oldPath(), site.newPath(), ask);
        EXPECT_FALSE(prompt.unexpected);
        // Fatal, because the loop below indexes the questions up to this count. Question q must
        // name r[q], so the pages are expected in the order r1 to r3.
        ASSERT_EQ(prompt.questions.size(), c.questions);
        for (std::size_t q = 0; q < c.questions; ++q) {
            EXPECT_EQ(prompt.questions[q].text, "Fix link in read-only file\n'" + site.r[q].string() + "'?");
            EXPECT_EQ(prompt.questions[q].title, "Fix Link To Moved File");
            EXPECT_TRUE(prompt.questions[q].allowed.contains(Answer::YesToAll));
        }
        bool all = true;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(test::readFile(site.r[i]), c.rewritten[i] ? rewrittenPage : oldPage);
            // A rewrite must not loosen the permissions: r1 to r3 are still 0444 whether or not
            // their content was replaced.
            EXPECT_EQ(modeOf(site.r[i]), i < 3 ? 0444u : 0644u);
            all = all && c.rewritten[i];
            // A page left as it was keeps its link to the old place in the map.
            const WebDocumentPtr doc = project.scanner().findDocument(URL(fileURLForPath(site.r[i].string())));
            ASSERT_TRUE(doc->isPresent());
            // Each page holds a single link, so exactly one of the two flags should end up true,
            // and the map must agree with the bytes read above.
            bool toOld = false, toNew = false;
            for (const WebLinkPtr& l : doc->getOutgoingLinks()) {
                toOld = toOld || localPathForURL(l->getURL()) == site.oldPath();
                toNew = toNew || localPathForURL(l->getURL()) == site.newPath();
            }
            EXPECT_EQ(toOld, !c.rewritten[i]);
            EXPECT_EQ(toNew, c.rewritten[i]);
        }
        EXPECT_EQ(result.allSiteFilesRewritten, all);
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(ask, c.askAfter);
        const WebDocumentPtr old = project.scanner().findDocument(URL(fileURLForPath(site.oldPath())));
        // One page left unfixed is enough to keep the old address in the map, in the Failed state
        // since its file is gone. The pointer is dereferenced in both cases, so absence is told by
        // isPresent() and not by null.
        EXPECT_EQ(old->isPresent(), !all);
        if (!all) {
            EXPECT_EQ(old->getState(), WebDocument::State::Failed);
        }
        // The moved page's own link follows it.
        EXPECT_EQ(test::readFile(site.newPath()), "<a href=\"../index.html\">home</a>");
    }
}

}  // namespace
}  // namespace corvell
