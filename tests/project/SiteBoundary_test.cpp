// Where a site's links lead: a root-relative link ("/x.html", "/posts/x/",
// a <base href="/">) starts from the site's web root, never from the file
// system's root; a link that leaves the site is checked (a missing target
// is broken) but the file it reaches is never read for links; and a link
// to "#name" must find that place in its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ProjectTestUtil.h"
#include "weblib/AnchorNames.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Reduces the findings to their keys in a set, so that tests can compare the whole result without
// depending on its order; an unexpected broken target fails the comparison just as a missing one
// does.
std::set<std::string> brokenKeys(CProject& project) {
    std::set<std::string> out;
    for (const BrokenTarget& b : findBrokenTargets(project)) out.insert(b.key);
    return out;
}

// No web root is set in the context, so the home page's folder serves as the root. The links cover
// a folder address, a query with a fragment, a style sheet's url() and a network address, which
// must not be taken for a path on disk.
TEST(SiteBoundary, RootRelativeLinksStartFromTheWebRoot) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    dir.write("site/index.html",
              "<link rel=stylesheet href=\"/css/site.css\"><a href=\"/posts/x/\">x</a>"
              "<a href=\"/posts/missing/\">m</a><a href=\"/\">home</a><a href=\"/../../up.html\">up</a>"
              "<a href=\"/posts/x/?page=2#intro\">q</a><a href=\"//example.org/x\">net</a>");
    // Target of "/../../up.html": the steps upward stop at the web root, so the link lands here
    // and not above the site.
    dir.write("site/up.html", "u");
    dir.write("site/css/site.css", "body { background: url(/img/bg.png) }");
    dir.write("site/img/bg.png", "png");
    // A base on the root: relative links of a deep page start there too.
    dir.write("site/posts/x/index.html", "<base href=\"/\"><img src=\"img/pic.png\"><a href=\"index.html\">h</a>");
    // Reached only through the base of the deep page. Without it, "img/pic.png" would be looked
    // for under posts/x/img and reported as broken.
    dir.write("site/img/pic.png", "png");
    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));

    for (const char* used : {"css/site.css", "img/bg.png", "posts/x/index.html", "img/pic.png", "up.html"}) {
        SCOPED_TRACE(used);
        SiteFile* r = project.recordForKey((site / used).string());
        ASSERT_NE(r, nullptr) << "never reached";
        EXPECT_FALSE(r->isOrphan());
        EXPECT_FALSE(r->isBroken());
    }
    // The key of a missing folder address keeps its trailing slash, which is why one is added to
    // the path here.
    EXPECT_EQ(brokenKeys(project), std::set<std::string>{(site / "posts/missing").string() + "/"});
    EXPECT_TRUE(findOrphanFiles(project).empty());
    // Nothing was looked for on the file system's root.
    EXPECT_EQ(project.recordForKey("/css/site.css"), nullptr);
    EXPECT_EQ(project.recordForKey("/posts/missing/"), nullptr);
}

TEST(SiteBoundary, AWiderWebRootHoldsTheHomePagesFolder) {
    struct Case {
        const char* name;
        std::string root;  // relative to the temporary folder; "-" for none
        std::string reached;
    };
    // The same link leads to different files depending on the root. With the default root docs,
    // "/guide.html" is docs/guide.html and "/docs/guide.html" is docs/docs/guide.html; with the
    // root one folder up, "/docs/guide.html" is docs/guide.html and "/shared/logo.png" is found
    // beside docs.
    const Case cases[] = {
        {"the home page's folder by default", "-", "docs/guide.html"},
        {"a named folder above it", ".", "shared/logo.png"},
        {"a folder that does not hold the home page is not taken", "elsewhere", "docs/guide.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("docs/index.html",
                  "<a href=\"/docs/guide.html\">g</a><a href=\"/guide.html\">g</a>"
                  "<img src=\"/shared/logo.png\">");
        dir.write("docs/guide.html", "g");
        dir.write("docs/docs/guide.html", "g");
        dir.write("shared/logo.png", "png");
        dir.write("elsewhere/x.html", "x");
        ProjectContext context;
        // Without a named root the field stays at its default. For "." the normalised path ends in
        // a slash, so this case also covers a web root given in that form.
        if (c.root != "-") context.webRoot = (dir.path() / c.root).lexically_normal().string();
        CProject project(context);
        ASSERT_TRUE(project.createFromFile((dir.path() / "docs/index.html").string()));
        SiteFile* r = project.recordForKey((dir.path() / c.reached).string());
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->isBroken());
        EXPECT_FALSE(r->isOrphan());
    }
}

TEST(SiteBoundary, LinksThatLeaveTheSiteAreCheckedButNeverRead) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    dir.write("site/index.html",
              "<a href=\"../sibling/p.html\">s</a><a href=\"../../issues/new\">i</a>"
              "<a href=\"file://" +
                  dir.str() + "/other/copy.html\">c</a><a href=\"../sibling/gone.html\">g</a>");
    // Both targets are missing on purpose: if this page were read for links, they would add to the
    // broken set compared below.
    dir.write("sibling/p.html", "<a href=\"never-read.html\">n</a><img src=\"/nor-this.png\">");
    dir.write("other/copy.html", "<a href=\"also-never.html\">n</a>");
    CProject project;
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));

    // From site/index.html, "../../issues/new" climbs out of site and then out of the temporary
    // folder, so the expected key starts from that folder's parent.
    const std::set<std::string> want = {(dir.path() / "sibling/gone.html").string(),
                                        (dir.path().parent_path() / "issues/new").lexically_normal().string()};
    EXPECT_EQ(brokenKeys(project), want);
    for (const char* outside : {"sibling/p.html", "other/copy.html"}) {
        SCOPED_TRACE(outside);
        SiteFile* r = project.recordForKey((dir.path() / outside).string());
        // A target outside the site still gets a record, which is how its existence is known; what
        // it must not have is outgoing links of its own.
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->isBroken());
        EXPECT_TRUE(r->document()->getOutgoingLinks().empty()) << "read for links";
    }
    EXPECT_EQ(project.recordForKey((dir.path() / "sibling/never-read.html").string()), nullptr);
    EXPECT_EQ(project.recordForKey((dir.path() / "other/also-never.html").string()), nullptr);
}

TEST(SiteBoundary, AMoveKeepsRootRelativeLinksRootRelative) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    dir.write("site/index.html", "<link rel=stylesheet href=\"/css/site.css\"><a href=\"/posts/x/#top\">x</a>");
    dir.write("site/posts/x/index.html", "<link rel=stylesheet href=\"/css/site.css\"><a href=\"/\">home</a>");
    dir.write("site/css/site.css", "body {}");
    // The keep.txt files are there so that the folders styles and archive exist as targets for the
    // moves.
    dir.write("site/styles/keep.txt", "k");
    dir.write("site/archive/keep.txt", "k");
    test::RecordingPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));
    // More answers than the test counts on; it checks the resulting files, not the number of
    // questions.
    prompt.answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
    FileOperations ops(project, prompt);
    ASSERT_TRUE(ops.move({(site / "css/site.css").string()}, (site / "styles").string()));
    EXPECT_EQ(test::readFile(site / "index.html"),
              "<link rel=stylesheet href=\"/styles/site.css\"><a href=\"/posts/x/#top\">x</a>");
    EXPECT_EQ(test::readFile(site / "posts/x/index.html"),
              "<link rel=stylesheet href=\"/styles/site.css\"><a href=\"/\">home</a>");
    // The page moves: its root-relative links still hold as written.
    prompt.answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
    // Works on the same project after the first move, so the links must already be known under
    // /styles/ for the second repair to come out right.
    FileOperations again(project, prompt);
    ASSERT_TRUE(again.move({(site / "posts/x").string()}, (site / "archive").string()))
        << (prompt.questions.empty() ? "" : prompt.questions.back())
        << (prompt.messages.empty() ? "" : prompt.messages.back());
    // Only the folder part of the link changes: the trailing slash and "#top" stay, and no
    // index.html is written in.
    EXPECT_EQ(test::readFile(site / "index.html"),
              "<link rel=stylesheet href=\"/styles/site.css\"><a href=\"/archive/x/#top\">x</a>");
    EXPECT_EQ(test::readFile(site / "archive/x/index.html"),
              "<link rel=stylesheet href=\"/styles/site.css\"><a href=\"/\">home</a>");
}

TEST(Fragments, PlacesOfAPage) {
    const std::string page =
        "<h1 id=\"intro\">I</h1><a name=\"old\">o</a><p id='a b'>s</p><p id=\"&Uuml;ber\">u</p>"
        "<div ID=upper></div><!-- <p id=\"commented\"> --><script>var s = '<p id=\"scripted\">';</script>"
        "<span name=\"not-an-anchor\"></span><p data-id=\"data\"></p>";
    // An id counts on any element, a name only on an anchor. Attribute names match in any case,
    // values may be unquoted, and entities are decoded, while comments, script text and data-id
    // give no names.
    const auto names = anchorNamesOf(page);
    struct Case {
        const char* fragment;
        bool found;
    };
    // A fragment is matched as written or percent-decoded: "%C3%9Cber" is the UTF-8 form of the id
    // written with an entity. Names are case-sensitive, so "INTRO" fails, yet "top" holds in any
    // case. The empty fragment, "top" and a text directive (":~:text=") need no matching name in
    // the page.
    const Case cases[] = {
        {"intro", true},  {"old", true},   {"a%20b", true},      {"a b", true},       {"%C3%9Cber", true},
        {"upper", true},  {"", true},      {"top", true},        {"TOP", true},       {":~:text=x", true},
        {"INTRO", false}, {"nope", false}, {"commented", false}, {"scripted", false}, {"not-an-anchor", false},
        {"data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(fragmentFound(c.fragment, names), c.found);
    }
}

TEST(Fragments, LinksToPlacesThatPagesDoNotHold) {
    test::TempDir dir;
    const fs::path site = dir.path() / "site";
    // Links 6 to 8 must give no finding: the first leaves the site, so its page is not read for
    // places, the second leads to a picture, and the third to a missing file, which is a broken
    // target and not a broken fragment.
    dir.write("site/index.html",
              "<h2 id=\"here\">h</h2><a href=\"#here\">1</a><a href=\"#gone\">2</a><a href=\"#\">3</a>"
              "<a href=\"guide/#setup\">4</a><a href=\"guide/index.html#missing\">5</a>"
              "<a href=\"../outside.html#anything\">6</a><a href=\"pic.png#x\">7</a><a href=\"nofile.html#y\">8</a>");
    // "../#gone" leads to the site's index.html, the same missing place as that page's own
    // "#gone".
    dir.write("site/guide/index.html", "<h2 id=\"setup\">s</h2><a href=\"../#gone\">back</a>");
    dir.write("site/pic.png", "png");
    dir.write("outside.html", "o");
    CProject project;
    ASSERT_TRUE(project.createFromFile((site / "index.html").string()));
    std::vector<std::string> got;
    for (const BrokenFragment& f : findBrokenFragments(project)) {
        std::string line = fs::path(f.page).lexically_relative(site).string() + "#" + f.fragment + " <-";
        for (const std::string& r : f.referrers) line.append(" ").append(fs::path(r).lexically_relative(site).string());
        got.push_back(line);
    }
    // Two links to one missing place make a single finding with both referrers, the page itself
    // among them. The vectors are compared in order, so the order of the findings and of the
    // referrers within each is checked too.
    const std::vector<std::string> want = {"guide/index.html#missing <- index.html",
                                           "index.html#gone <- guide/index.html index.html"};
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace corvell
