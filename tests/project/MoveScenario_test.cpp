// Moves and renames on sites that use the link forms real pages write:
// folder links, queries and fragments, character references, srcset, style
// sheets, <style> blocks, meta refresh, orphan pages and drafts, symbolic
// links. Each move is checked byte for byte and by a fresh map.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ProjectPaths.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

using test::modeOf;

// The broken targets a fresh map of the site finds, with the number of
// links to each.
std::map<std::string, std::size_t> brokenTargets(const fs::path& home) {
    // A prompt and project of its own make the answer depend on what is on disk now, not on the
    // map held by the project that did the move. The prompt is declared first, so it outlives the
    // project that was given its address.
    ScriptedPrompt prompt;
    ProjectContext context;
    context.prompt = &prompt;
    CProject project(context);
    std::map<std::string, std::size_t> out;
    // A site that cannot be mapped answers with a marker entry rather than an empty map. An empty
    // map means "no broken links", so a failed map after a move cannot pass for a site in good
    // order.
    if (!project.createFromFile(home.string())) {
        out["(not mapped)"] = 0;
        return out;
    }
    // The sum matters if the same key comes up more than once: the referrer counts add up instead
    // of the last one winning.
    for (const BrokenTarget& b : findBrokenTargets(project)) out[b.key] += b.referrers.size();
    return out;
}

// A site written from a table of files, opened as a project, every file's
// bytes kept.
struct Site {
    // Member order counts here. The initializer of root uses dir, so dir comes first, and project
    // comes after prompt so that it is destroyed before the prompt its context points to.
    TempDir dir;
    fs::path root = dir.path() / "site";
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    std::map<std::string, std::string> before;  // relative path -> bytes
    // Filled by open() before anything moves. Some sites hold dead links on purpose, so the tests
    // compare with this map and do not ask for an empty one.
    std::map<std::string, std::size_t> brokenBefore;

    // Only writes the files. Mapping waits for open(), so a test can still add files, symbolic
    // links or file modes that the map has to see.
    explicit Site(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [path, bytes] : files) add(path, bytes);
    }
    void add(const std::string& path, const std::string& bytes) {
        // The file goes below "site/", while the key in before is relative to root: "sub/p.html"
        // is the file root/sub/p.html. Call this before open(), or neither the project nor
        // brokenBefore knows the file.
        dir.write("site/" + path, bytes);
        before[path] = bytes;
    }
    // Takes the broken links through a throwaway project first, then maps the site again for the
    // test's own use. ASSERT_TRUE needs a function returning void, which a constructor is not, and
    // it leaves only this function, not the calling test.
    void open() {
        brokenBefore = brokenTargets(root / "index.html");
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        ASSERT_TRUE(project->createFromFile((root / "index.html").string()));
    }
    std::string p(const std::string& rel) const { return (root / rel).string(); }
    std::string read(const std::string& rel) const { return test::readFile(root / rel); }
};

// The links that must change stand beside text that only looks like them. The alt text, the
// input's name, the fragment "#sub", the mail address and the two example.com links contain "sub"
// but name nothing in the moved folder. Link 15 names a file that never existed, so it keeps its
// text and stays broken under the same target. Links 4 and 10 both begin with "./", but only link
// 4 reaches the moved folder, so only it is written anew and loses the "./".
constexpr const char* kIndex =
    "<html><head><meta http-equiv=\"Refresh\" content=\"30; url=sub/p.html\">\n"
    "<style>\np { background: url(sub/a.png) }  /* R&amp;D */\n@import \"sub/style.css\";\n</style></head>\n"
    "<body>\n"
    "<a href=\"sub/\">1</a> <a href=\"sub\">2</a> <a href=\"sub/#top\">3</a> <a href=\"./sub/\">4</a>\n"
    "<a href=\"sub/p.html?x=1#f\">5</a> <a href=\" sub/p.html \">6</a> <a href=\"sub/p.html?t=1:2#a:b\">7</a>\n"
    "<a href=\"sub/R&amp;D.html?a=1&amp;b=2\">8</a> <a href=\"sub/R&#38;D.html\">9</a>\n"
    "<a href=\"./q.html\">10</a> <a href=\"%7Eu.html\">11</a> <a href=\"caf\xc3\xa9.html\">12</a>\n"
    "<a href=\"http://example.com/sub/p.html\">13</a> <a href=\"//example.com/sub/p.html\">14</a>\n"
    "<a href=\"sub/missing.html\">15</a> <a href=\"#sub\">16</a> <a href=\"mailto:a@sub.example\">17</a>\n"
    "<img src=\"sub/a.png\" srcset=\"sub/a.png 1x, img/b.png 2x,sub/a.png 3x\" alt=\"sub/a.png\">\n"
    "<div style=\"background: url('sub/a.png')\">d</div>\n"
    "<form action=\"sub/p.html\"><input name=\"sub/p.html\"></form> <object data=\"sub/a.png\"></object>\n"
    "<video src=\"sub/a.png\" poster=\"sub/a.png\"><source src=\"sub/a.png\" srcset=\"sub/a.png\">"
    "<track src=\"sub/a.png\"></video> <audio src=\"sub/a.png\"></audio> <iframe src=\"sub/\"></iframe>\n"
    "<applet code=\"X.class\" archive=\"sub/x.jar\"></applet>\n"
    "<a href=\"orphan.html\">o</a> <a href=\"drafts/\">d</a>\n"
    "</body></html>\n";

// The same page after sub/ moved into new/.
constexpr const char* kIndexAfter =
    "<html><head><meta http-equiv=\"Refresh\" content=\"30; url=new/sub/p.html\">\n"
    "<style>\np { background: url(new/sub/a.png) }  /* R&amp;D */\n@import \"new/sub/style.css\";\n</style></head>\n"
    "<body>\n"
    "<a href=\"new/sub/\">1</a> <a href=\"new/sub\">2</a> <a href=\"new/sub/#top\">3</a> <a href=\"new/sub/\">4</a>\n"
    "<a href=\"new/sub/p.html?x=1#f\">5</a> <a href=\" new/sub/p.html \">6</a> "
    "<a href=\"new/sub/p.html?t=1:2#a:b\">7</a>\n"
    "<a href=\"new/sub/R&amp;D.html?a=1&amp;b=2\">8</a> <a href=\"new/sub/R&#38;D.html\">9</a>\n"
    "<a href=\"./q.html\">10</a> <a href=\"%7Eu.html\">11</a> <a href=\"caf\xc3\xa9.html\">12</a>\n"
    "<a href=\"http://example.com/sub/p.html\">13</a> <a href=\"//example.com/sub/p.html\">14</a>\n"
    "<a href=\"sub/missing.html\">15</a> <a href=\"#sub\">16</a> <a href=\"mailto:a@sub.example\">17</a>\n"
    "<img src=\"new/sub/a.png\" srcset=\"new/sub/a.png 1x, img/b.png 2x,new/sub/a.png 3x\" alt=\"sub/a.png\">\n"
    "<div style=\"background: url('new/sub/a.png')\">d</div>\n"
    "<form action=\"new/sub/p.html\"><input name=\"sub/p.html\"></form> <object data=\"new/sub/a.png\"></object>\n"
    "<video src=\"new/sub/a.png\" poster=\"new/sub/a.png\"><source src=\"new/sub/a.png\" srcset=\"new/sub/a.png\">"
    "<track src=\"new/sub/a.png\"></video> <audio src=\"new/sub/a.png\"></audio> <iframe src=\"new/sub/\"></iframe>\n"
    "<applet code=\"X.class\" archive=\"sub/x.jar\"></applet>\n"
    "<a href=\"orphan.html\">o</a> <a href=\"drafts/\">d</a>\n"
    "</body></html>\n";

// The pages inside sub/ mix links that stay within the folder, links that leave it and links that
// are already dead. A move one level down must leave the first as they are and lengthen the
// relative ones that leave. In based.html the base lies on another host, so its "sub/p.html" is
// not the local file and must not change.
std::vector<std::pair<std::string, std::string>> formsSite() {
    return {
        {"index.html", kIndex},
        {"q.html", "<a href=\"sub/index.html\">sub</a>"},
        {"~u.html", "<a href=\"index.html\">home</a>"},
        {"caf\xc3\xa9.html", "<a href=\"index.html\">home</a>"},
        {"img/b.png", "png"},
        {"base.css", "p {}"},
        {"sub/index.html",
         "<a href=\"../\">up</a> <a href=\".\">self</a> <a href=\"p.html\">p</a> "
         "<a href=\"../q.html\">q</a> <a href=\"..\">up2</a>"},
        {"sub/p.html",
         "<a href=\"./\">folder</a><a href=\"../index.html#top\">home</a><img src=\"a.png\">"
         "<a href=\"../sub/a.png\">via parent</a><a href=\"/nowhere/x.html\">root</a>"
         "<a href=\"../gone/\">gone</a>"},
        {"sub/a.png", "png"},
        {"sub/R&D.html", "<p>r&amp;d</p>"},
        {"sub/style.css",
         "body { background: url(a.png) }\n@import \"../base.css\";\n"
         "h1 { background: url( \"../img/b.png\" ) }\n"},
        // Not linked from the site: an orphan page and a draft folder.
        {"orphan.html", "<a href=\"sub/p.html\">p</a>"},
        {"drafts/index.html", "<a href=\"../sub/\">sub</a> <a href=\"../sub/p.html#x\">p</a>"},
        // Absolute and relative bases.
        {"based.html", "<base href=\"http://example.com/\"><a href=\"sub/p.html\">p</a>"},
        {"rebased.html", "<base href=\"sub/\"><a href=\"p.html\">p</a> <a href=\"../q.html\">q</a>"},
    };
}

TEST(MoveScenario, FolderOfPagesWithEveryLinkForm) {
    Site site(formsSite());
    site.open();
    // The target folder is made after open(), so the project's map was built without it.
    fs::create_directories(site.root / "new");
    // One answer for the one question expected here, whether to repair the links. None of these
    // files is read-only, which would bring further questions.
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ASSERT_TRUE(ops.move({site.p("sub")}, site.p("new")));
    EXPECT_FALSE(site.prompt.unexpected);
    ASSERT_FALSE(fs::exists(site.root / "sub"));

    // A moved file has two names: before is its key in site.before, now is where it is read after
    // the move. They are equal for files that stay.
    struct Want {
        const char* before;
        const char* now;
        std::string bytes;
    };
    // From new/sub/ the site root is two levels up, so "../q.html" becomes "../../q.html" and ".."
    // becomes "../..". The links "." and "p.html" stay, because their targets moved along. So does
    // "../sub/a.png" in p.html: it leaves the folder and comes back, and from new/sub/ it reaches
    // new/sub/a.png without a change.
    const Want wants[] = {
        {"index.html", "index.html", kIndexAfter},
        {"q.html", "q.html", "<a href=\"new/sub/index.html\">sub</a>"},
        {"sub/index.html", "new/sub/index.html",
         "<a href=\"../../\">up</a> <a href=\".\">self</a> <a href=\"p.html\">p</a> "
         "<a href=\"../../q.html\">q</a> <a href=\"../..\">up2</a>"},
        {"sub/p.html", "new/sub/p.html",
         "<a href=\"./\">folder</a><a href=\"../../index.html#top\">home</a><img src=\"a.png\">"
         "<a href=\"../sub/a.png\">via parent</a><a href=\"/nowhere/x.html\">root</a>"
         "<a href=\"../../gone/\">gone</a>"},
        {"sub/style.css", "new/sub/style.css",
         "body { background: url(a.png) }\n@import \"../../base.css\";\n"
         "h1 { background: url( \"../../img/b.png\" ) }\n"},
        {"orphan.html", "orphan.html", "<a href=\"new/sub/p.html\">p</a>"},
        {"drafts/index.html", "drafts/index.html",
         "<a href=\"../new/sub/\">sub</a> <a href=\"../new/sub/p.html#x\">p</a>"},
        {"based.html", "based.html", "<base href=\"http://example.com/\"><a href=\"sub/p.html\">p</a>"},
        {"rebased.html", "rebased.html",
         "<base href=\"new/sub/\"><a href=\"p.html\">p</a> <a href=\"../q.html\">q</a>"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.now);
        EXPECT_EQ(site.read(w.now), w.bytes);
        // Compares the old bytes with the new ones, not with the table, so an expected text that
        // itself strayed outside the link values would fail too. Style sheets have no HTML markup
        // to compare and rest on the exact bytes above.
        if (!std::string(w.now).ends_with(".css")) {
            EXPECT_EQ(test::differenceOutsideLinkValues(site.before[w.before], site.read(w.now)), "");
        }
    }
    // Files without a link to a moved file, or whose links are still right,
    // keep every byte.
    for (const char* same : {"~u.html", "caf\xc3\xa9.html", "base.css", "sub/R&D.html", "sub/a.png"}) {
        SCOPED_TRACE(same);
        // The files of sub/ are looked up at their new place, "sub/a.png" as "new/sub/a.png",
        // while site.before still knows them by the old path.
        const std::string now = std::string(same).starts_with("sub/") ? "new/" + std::string(same) : same;
        EXPECT_EQ(site.read(now), site.before[same]);
    }
    // Targets and counts must both match. A link left pointing at sub/p.html would add a new key,
    // and a dead link such as "../gone/" still has to name the same place when seen from new/sub/.
    EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
}

TEST(MoveScenario, FolderLinksFollowTheIndexFileTheyReached) {
    // A folder link keeps its folder form where the moved file serves its
    // new folder, and names the file where it does not.
    struct Case {
        // Shown as the trace when a case fails.
        const char* name;
        const char* index;  // the index file of sub
        const char* other;  // a file already in t
        bool rename;        // renamed to start.html, else moved into t
        const char* want;
    };
    // In the first case t holds only keep.txt, so the moved index.html becomes the page t serves,
    // and "sub#x" can turn into "t#x". In the second, t already has an index.html, so "t/" would
    // open that page and the link must say "t/index.htm". In the third, start.html is no index
    // file, so "sub/" would no longer reach it.
    const Case cases[] = {
        {"moved, serves t", "index.html", "keep.txt", false, "<a href=\"t/\">s</a> <a href=\"t#x\">s</a>"},
        {"moved, t has its own", "index.htm", "index.html", false,
         "<a href=\"t/index.htm\">s</a> <a href=\"t/index.htm#x\">s</a>"},
        {"renamed", "index.html", "keep.txt", true,
         "<a href=\"sub/start.html\">s</a> <a href=\"sub/start.html#x\">s</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site({
            {"index.html", "<a href=\"sub/\">s</a> <a href=\"sub#x\">s</a>"},
            {std::string("sub/") + c.index, "<p>sub</p>"},
            {std::string("t/") + c.other, "t"},
        });
        site.open();
        site.prompt.push(Answer::Yes);
        FileOperations ops(*site.project, site.prompt);
        const std::string file = site.p(std::string("sub/") + c.index);
        // The two calls take different targets: rename wants a bare file name, move wants the path
        // of a folder that receives the file.
        ASSERT_TRUE(c.rename ? ops.rename(file, "start.html") : ops.move({file}, site.p("t")));
        EXPECT_EQ(site.read("index.html"), c.want);
    }
}

TEST(MoveScenario, AbsoluteLinksStayAbsolute) {
    // Starts empty because the links contain the site's absolute path, which is known only once
    // the temporary folder exists.
    Site site({});
    const std::string root = site.root.string();
    site.add("index.html", "<a href=\"file://" + root + "/sub/p.html#f\">1</a> <a href=\"" + root +
                               "/sub/p.html\">2</a> <a href=\"file://localhost" + root + "/sub/\">3</a>");
    // The page that moves. Its links do not depend on the folder it lies in, so its bytes must be
    // the same afterwards.
    site.add("sub/p.html", "<a href=\"file://" + root + "/index.html\">home</a> <a href=\"" + root + "/sub/\">s</a>");
    site.add("new/keep.txt", "k");
    site.open();
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    ASSERT_TRUE(ops.move({site.p("sub/p.html")}, site.p("new")));
    // The folder sub keeps no index file, so its link stays as it was. A
    // path without "file:" is root-relative: it names a place below the
    // site's root, not the moved file, and stays as written.
    EXPECT_EQ(site.read("index.html"), "<a href=\"file://" + root + "/new/p.html#f\">1</a> <a href=\"" + root +
                                           "/sub/p.html\">2</a> <a href=\"file://localhost" + root + "/sub/\">3</a>");
    EXPECT_EQ(site.read("new/p.html"), site.before["sub/p.html"]);
}

TEST(MoveScenario, MovedPagesWithABase) {
    // Here the page with the base element is the one that moves, from sub/ to sub/deeper/.
    struct Case {
        const char* name;
        std::string page;
        std::string want;
    };
    // The base "../" meant the site root, which is "../../" from sub/deeper/. Once the base is
    // corrected, the links resolved against it are right as they stand. With the base on
    // example.com nothing local is named, so nothing changes. The base "#top" resolves to the page
    // itself, so "o.html" behaves as if there were no base and becomes "../o.html".
    const Case cases[] = {
        {"relative base", "<base href=\"../\"><a href=\"q.html\">q</a> <a href=\"sub/o.html\">o</a>",
         "<base href=\"../../\"><a href=\"q.html\">q</a> <a href=\"sub/o.html\">o</a>"},
        {"absolute base", "<base href=\"http://example.com/\"><a href=\"q.html\">q</a> <a href=\"../q.html\">q</a>",
         "<base href=\"http://example.com/\"><a href=\"q.html\">q</a> <a href=\"../q.html\">q</a>"},
        {"fragment base", "<base href=\"#top\"><a href=\"o.html\">o</a>",
         "<base href=\"#top\"><a href=\"../o.html\">o</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keep.txt is there so that the folder sub/deeper exists as a target.
        Site site({{"index.html", "<a href=\"sub/p.html\">p</a>"},
                   {"q.html", "q"},
                   {"sub/o.html", "o"},
                   {"sub/p.html", c.page},
                   {"sub/deeper/keep.txt", "k"}});
        site.open();
        site.prompt.push(Answer::Yes);
        FileOperations ops(*site.project, site.prompt);
        ASSERT_TRUE(ops.move({site.p("sub/p.html")}, site.p("sub/deeper")));
        EXPECT_EQ(site.read("sub/deeper/p.html"), c.want);
        EXPECT_EQ(site.read("index.html"), "<a href=\"sub/deeper/p.html\">p</a>");
    }
}

TEST(MoveScenario, RenamesWithOddNames) {
    // newName is the name as it stands on disk, link is how the referring page has to spell it.
    struct Case {
        const char* newName;
        const char* link;
    };
    // Written raw, "#" would start a fragment and "?" a query, cutting the file name short. They
    // become %23 and %3F, the space %20 and the backslash %5C. The accented letter is two bytes in
    // UTF-8, hence the two escapes %C3%A9.
    const Case cases[] = {
        {"x\\y.htm", "x%5Cy.htm"},
        {"a b#1?.htm", "a%20b%231%3F.htm"},
        {"R&D.htm", "R&amp;D.htm"},  // the page writes "&" as "&amp;"
        {"caf\xc3\xa9.htm", "caf%C3%A9.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName);
        Site site(
            {{"index.html", "<a href=\"p.htm?a=1&amp;b=2\">p</a>"}, {"p.htm", "<a href=\"index.html\">home</a>"}});
        site.open();
        site.prompt.push(Answer::Yes);
        FileOperations ops(*site.project, site.prompt);
        ASSERT_TRUE(ops.rename(site.p("p.htm"), c.newName));
        // Only the path part is replaced. The old query, with its "&amp;" as the page wrote it,
        // follows the new name.
        EXPECT_EQ(site.read("index.html"), std::string("<a href=\"") + c.link + "?a=1&amp;b=2\">p</a>");
        EXPECT_EQ(site.read(c.newName), "<a href=\"index.html\">home</a>");
        // Closes the circle: a fresh map must decode the escaped link back to the renamed file, or
        // it would turn up here as a broken target.
        EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
    }
}

TEST(MoveScenario, PagesMovingTogetherKeepTheirLinksToEachOther) {
    Site site({
        {"index.html", "<a href=\"a.html\">a</a> <a href=\"b.html\">b</a> <a href=\"c.html\">c</a>"},
        {"a.html", "<a href=\"b.html#x\">b</a> <a href=\"c.html\">c</a> <a href=\"index.html\">home</a>"},
        {"b.html", "<a href=\"a.html?q\">a</a> <a href=\"./c.html\">c</a>"},
        {"c.html", "<a href=\"a.html\">a</a> <a href=\"b.html\">b</a>"},
        {"draft.html", "<a href=\"a.html\">a</a> <a href=\"c.html\">c</a>"},
    });
    site.open();
    fs::create_directories(site.root / "t");
    site.prompt.push(Answer::Yes);
    FileOperations ops(*site.project, site.prompt);
    // Both pages go in one call, so links between them are judged by where both end up. That is
    // why "b.html#x" in a.html keeps its text, while "./c.html" in b.html becomes "../c.html",
    // since c.html stays behind. No page links to draft.html, yet its link to a.html has to
    // follow.
    ASSERT_TRUE(ops.move({site.p("a.html"), site.p("b.html")}, site.p("t")));
    const std::pair<const char*, const char*> wants[] = {
        {"index.html", "<a href=\"t/a.html\">a</a> <a href=\"t/b.html\">b</a> <a href=\"c.html\">c</a>"},
        {"t/a.html", "<a href=\"b.html#x\">b</a> <a href=\"../c.html\">c</a> <a href=\"../index.html\">home</a>"},
        {"t/b.html", "<a href=\"a.html?q\">a</a> <a href=\"../c.html\">c</a>"},
        {"c.html", "<a href=\"t/a.html\">a</a> <a href=\"t/b.html\">b</a>"},
        {"draft.html", "<a href=\"t/a.html\">a</a> <a href=\"c.html\">c</a>"},
    };
    for (const auto& [path, bytes] : wants) {
        SCOPED_TRACE(path);
        EXPECT_EQ(site.read(path), bytes);
    }
    EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
}

TEST(MoveScenario, SymlinkedAliasOfAFolder) {
    Site site({
        {"index.html", "<a href=\"real/a.htm\">a</a> <a href=\"alias/a.htm\">via alias</a>"},
        {"real/a.htm", "<a href=\"../index.html\">home</a>"},
        {"real/sub/b.htm", "b"},
        {"other/keep.txt", "k"},
    });
    // The links are made before open(), since "alias/a.htm" would otherwise count as broken from
    // the start. A relative target is read from the folder holding the link: loop lies in
    // real/sub, so its ".." is real itself, and inner is real/sub under another name.
    fs::create_directory_symlink("real", site.root / "alias");
    fs::create_directory_symlink("..", site.root / "real/sub/loop");
    fs::create_directory_symlink("real/sub", site.root / "inner");
    site.open();
    FileOperations ops(*site.project, site.prompt);

    // A file moved into its own folder through the alias is the same file.
    const std::pair<std::string, std::string> sameFile[] = {
        {site.p("real/a.htm"), site.p("alias")},
        {site.p("alias/a.htm"), site.p("real")},
    };
    for (const auto& [file, target] : sameFile) {
        SCOPED_TRACE(file + " into " + target);
        // Messages pile up over the attempts, so they are cleared to let the count below speak for
        // this attempt alone.
        site.prompt.messages.clear();
        site.prompt.push(Answer::Yes);
        ops.move({file}, target);
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text,
                  "Cannot move " + file + ". The source and destination filenames are the same.");
        // The refusal must come before anything is touched: replacing a file with itself under
        // another name could destroy its only copy.
        EXPECT_EQ(site.read("real/a.htm"), site.before["real/a.htm"]);
    }

    // A folder moved into its own alias, or into an alias of a folder below it.
    struct Refusal {
        // target is the destination as the caller spells it, text the full message expected.
        std::string target, text;
    };
    // A comparison of path strings would miss all three. Resolved, alias and real/sub/loop are
    // both real, and inner is real/sub, which lies below it. The messages still name the source
    // folder as it was passed in.
    const Refusal refusals[] = {
        {site.p("alias"),
         "Cannot move " + site.p("real") + ": The destination folder is the same as the source folder."},
        {site.p("real/sub/loop"),
         "Cannot move " + site.p("real") + ": The destination folder is the same as the source folder."},
        {site.p("inner"),
         "Cannot move " + site.p("real") + ": The destination folder is a sub folder of the source folder."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.target);
        site.prompt.messages.clear();
        site.prompt.push(Answer::Yes);
        ops.move({site.p("real")}, r.target);
        ASSERT_EQ(site.prompt.messages.size(), 1u);
        EXPECT_EQ(site.prompt.messages[0].text, r.text);
        EXPECT_EQ(site.read("real/a.htm"), site.before["real/a.htm"]);
        EXPECT_EQ(site.read("real/sub/b.htm"), "b");
        // This is where the folder would turn up if it had been moved into itself.
        EXPECT_FALSE(fs::exists(site.p("real/real")));
    }

    // Copying a folder into an alias of itself is refused the same way.
    site.prompt.messages.clear();
    // An empty result means that nothing was copied. The copy has its own wording for the refusal,
    // which differs from that of the move.
    EXPECT_TRUE(ops.copy({site.p("real")}, site.p("inner")).empty());
    ASSERT_EQ(site.prompt.messages.size(), 1u);
    EXPECT_EQ(site.prompt.messages[0].text, "Cannot copy: The destination folder is a subfolder of the source.");
    // The destination inner leads to real/sub, so a copy that went ahead would show here.
    EXPECT_FALSE(fs::exists(site.p("real/sub/real")));

    // A real move: links through the alias follow the file too.
    site.prompt.messages.clear();
    site.prompt.push(Answer::Yes);
    // Both spellings in index.html, "real/a.htm" and "alias/a.htm", reach this one file, so both
    // must end as "other/a.htm".
    ASSERT_TRUE(ops.move({site.p("real/a.htm")}, site.p("other")));
    EXPECT_TRUE(site.prompt.messages.empty());
    EXPECT_EQ(site.read("index.html"), "<a href=\"other/a.htm\">a</a> <a href=\"other/a.htm\">via alias</a>");
    // The folders real and other are equally deep, so "../index.html" is still right and the moved
    // page keeps its bytes.
    EXPECT_EQ(site.read("other/a.htm"), site.before["real/a.htm"]);
    EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
}

// A page reached through a symbolic link is repaired where the link
// points: the link stays a link to the one page, which gets the new link.
TEST(MoveScenario, APageBehindASymbolicLinkStaysALinkThroughAMove) {
    Site site({
        {"index.html", "<a href=\"d2/real.htm\">r</a> <a href=\"d2/alias.htm\">a</a> <a href=\"d/b.htm\">b</a>"},
        {"d2/real.htm", "<a href=\"../d/b.htm\">b</a>"},
        {"d/b.htm", "b"},
    });
    // The target is relative, so alias.htm and real.htm are two names in d2 for the same page. The
    // map meets that page under both.
    fs::create_symlink("real.htm", site.root / "d2/alias.htm");
    site.open();
    FileOperations ops(*site.project, site.prompt);
    site.prompt.push(Answer::Yes);
    ASSERT_TRUE(ops.move({site.p("d/b.htm")}, site.root.string()));
    EXPECT_FALSE(site.prompt.unexpected);
    // Saving a page by putting a new file in place of its path would leave a plain file here, and
    // the two names would drift apart.
    ASSERT_TRUE(fs::is_symlink(site.root / "d2/alias.htm"));
    EXPECT_EQ(fs::read_symlink(site.root / "d2/alias.htm"), "real.htm");
    // The page is reached by two names but must be corrected just once, from "../d/b.htm" to
    // "../b.htm".
    EXPECT_EQ(site.read("d2/real.htm"), "<a href=\"../b.htm\">b</a>");
    EXPECT_EQ(site.read("index.html"),
              "<a href=\"d2/real.htm\">r</a> <a href=\"d2/alias.htm\">a</a> <a href=\"b.htm\">b</a>");
    EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
}

TEST(MoveScenario, ReadOnlyPagesAreReadOnlyAfterTheirLinksChange) {
    // The two pages get different modes, 0444 and 0440, so a mode taken from the wrong file or
    // from a default shows up at the end.
    Site site({
        {"index.html", "<a href=\"a.htm\">a</a> <a href=\"d/b.htm\">b</a>"},
        {"a.htm", "<a href=\"d/b.htm\">b</a>"},
        {"d/b.htm", "<a href=\"../a.htm\">a</a>"},
    });
    ::chmod(site.p("a.htm").c_str(), 0444);
    ::chmod(site.p("d/b.htm").c_str(), 0440);
    site.open();
    FileOperations ops(*site.project, site.prompt);
    // Repair: Yes; move the read-only b.htm: Yes; rewrite the read-only
    // referrer a.htm: Yes; the moved read-only b.htm's own links: Yes.
    for (int i = 0; i < 4; ++i) site.prompt.push(Answer::Yes);
    ASSERT_TRUE(ops.move({site.p("d/b.htm")}, site.root.string()));
    EXPECT_FALSE(site.prompt.unexpected);
    // Stops the test on a wrong count, because the next checks index into the list. The last
    // question names b.htm at its new path, so it is asked about the file after it has moved.
    ASSERT_EQ(site.prompt.questions.size(), 4u);
    EXPECT_EQ(site.prompt.questions[2].text, "Fix link in read-only file\n'" + site.p("a.htm") + "'?");
    EXPECT_EQ(site.prompt.questions[3].text,
              "The file " + site.p("b.htm") + " is read-only. \n Repair broken link anyway?\n");
    EXPECT_EQ(site.read("a.htm"), "<a href=\"b.htm\">b</a>");
    EXPECT_EQ(site.read("b.htm"), "<a href=\"a.htm\">a</a>");
    EXPECT_EQ(site.read("index.html"), "<a href=\"a.htm\">a</a> <a href=\"b.htm\">b</a>");
    // Rewriting a read-only page means making it writable or replacing it, and either way its old
    // permission bits have to be put back.
    EXPECT_EQ(modeOf(site.root / "a.htm"), 0444u);
    EXPECT_EQ(modeOf(site.root / "b.htm"), 0440u);
    EXPECT_EQ(brokenTargets(site.root / "index.html"), site.brokenBefore);
}

// A copy of a real documentation tree that nobody here wrote, opened as a
// project, every page and style sheet's bytes kept.
struct RealTree {
    // The declaration order has the same reasons as in Site: home builds on root, root on dir, and
    // the project must be destroyed before its prompt.
    TempDir dir;
    fs::path root = dir.path() / "html";
    fs::path home = root / "index.html";
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    // Keyed by the full path in the copy before the moves, unlike Site, which uses relative paths.
    std::map<fs::path, std::string> before;
    std::map<std::string, std::size_t> brokenBefore;

    // False when the tree is not installed.
    bool copy(const fs::path& source) {
        if (!fs::exists(source / "index.html")) return false;
        // Works on a copy, so the installed tree is not changed. With copy_symlinks a link is
        // copied as a link instead of as the file it points to.
        fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const fs::path& f : test::filesBelow(root))
            if (f.extension() == ".html" || f.extension() == ".css") before[f] = test::readFile(f);
        // A real tree may have dead links of its own, so its state is recorded before the moves,
        // as in Site.
        brokenBefore = brokenTargets(home);
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        return project->createFromFile(home.string());
    }
    // A fresh map finds the same broken targets, and every page differs from
    // its old bytes only in link values; answers how many changed.
    int check(const std::function<fs::path(const fs::path&)>& now) {
        // The argument now turns a path from before the moves into the path after them. It has to
        // cover all the moves the test made, or the read below looks in the wrong place.
        EXPECT_FALSE(prompt.unexpected);
        EXPECT_TRUE(prompt.messages.empty());
        int changed = 0;
        for (const auto& [file, bytes] : before) {
            SCOPED_TRACE(file.string());
            const std::string after = test::readFile(now(file));
            if (after == bytes) continue;
            ++changed;
            // Style sheets count as changed, but the comparison of link values is for HTML only.
            if (file.extension() == ".html") {
                EXPECT_EQ(test::differenceOutsideLinkValues(bytes, after), "");
            }
        }
        // Maps from the same home path as before, so a test using this check must leave index.html
        // where it is.
        EXPECT_EQ(brokenTargets(home), brokenBefore);
        return changed;
    }
};

fs::path movedUnder(const fs::path& p, const fs::path& from, const fs::path& to) {
    const std::string s = p.string(), f = from.string();
    // The added "/" keeps a sibling with the same beginning out: with from as "assets", a file in
    // "assets2" is not moved. For root/tutorial/x.html the rest is "/x.html", which is put after
    // to. When p is the folder itself the rest is empty and the answer is to.
    if (s == f || s.starts_with(f + "/")) return fs::path(to.string() + s.substr(f.size()));
    return p;
}

TEST(MoveScenario, PythonDocumentation) {
    RealTree tree;
    if (!tree.copy("/usr/share/doc/python3.11/html")) GTEST_SKIP() << "python3.11-doc is not installed";
    const fs::path& root = tree.root;
    FileOperations ops(*tree.project, tree.prompt);
    fs::create_directories(root / "learn");
    tree.prompt.push(Answer::Yes);
    // The rename that follows uses the same project, so it relies on the map still being right
    // after this move.
    ASSERT_TRUE(ops.move({(root / "tutorial").string()}, (root / "learn").string()));
    tree.prompt.push(Answer::Yes);
    // The space and the "#" in the new name need escaping in the links, tried here on pages with
    // many ways of writing them.
    ASSERT_TRUE(ops.rename((root / "library/functions.html").string(), "built in #1.html"));
    const int changed = tree.check([&](const fs::path& p) {
        if (p == root / "library/functions.html") return root / "library/built in #1.html";
        return movedUnder(p, root / "tutorial", root / "learn/tutorial");
    });
    // A lower bound is enough: it shows that the moves really led to rewritten pages, so that the
    // checks on changed pages had something to look at.
    EXPECT_GT(changed, 100);
}

TEST(MoveScenario, NodeDocumentation) {
    RealTree tree;
    if (!tree.copy("/usr/share/doc/nodejs/api")) GTEST_SKIP() << "nodejs-doc is not installed";
    const fs::path& root = tree.root;
    FileOperations ops(*tree.project, tree.prompt);
    fs::create_directories(root / "core");
    tree.prompt.push(Answer::Yes);
    // A page and a folder move in one call and land side by side in core/, so a relative link from
    // fs.html into assets/ can keep its text, while pages that stay behind need "core/" in theirs.
    ASSERT_TRUE(ops.move({(root / "fs.html").string(), (root / "assets").string()}, (root / "core").string()));
    // The single page is mapped by hand and the rest by folder: root/assets/x becomes
    // root/core/assets/x, and other paths come back as they were.
    const int changed = tree.check([&](const fs::path& p) {
        if (p == root / "fs.html") return root / "core/fs.html";
        return movedUnder(p, root / "assets", root / "core/assets");
    });
    EXPECT_GT(changed, 50);
}

}  // namespace
}  // namespace corvell
