/*
 * Runs the link rewriter on real files in temporary folders and compares the bytes it leaves. Two
 * operations are covered: pointing a page's links from an old target to a new one, and adjusting a
 * page's own links after the page has moved. Most page checks compare the whole text, so a change
 * outside the link values shows up as well. A scripted prompt gives the queued answers and records
 * the questions, which lets the tests on read-only, locked and missing files check both the
 * wording and the number of questions. The last test does a rename across a whole generated site
 * and counts links before and after it.
 */
#include "project/LinkRewriter.h"
#include "project/OfficeLinkWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "common/TempDir.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"
#include "weblib/LinkTargetMatcher.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

// The absolute link address of a path; the tests use it for links written into pages and for the
// targets given to the matcher.
std::string fileLink(const fs::path& p) { return pathToLinkURL(p.string()); }

using test::modeOf;

// Permission bits do not keep root from writing, so a test that needs a failed open has to be
// skipped for root.
bool runningAsRoot() { return ::geteuid() == 0; }

// Holds an exclusive lock on a file, as an editor keeping it open would.
class HeldFile {
public:
    // A flock lock belongs to the open file, not to the process, so it also conflicts with a
    // second open of the same file in this test process. The lock is advisory: it stops code that
    // asks for a lock, not plain reads and writes.
    explicit HeldFile(const fs::path& p) : m_fd(::open(p.c_str(), O_RDWR | O_CLOEXEC)) {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~HeldFile() { release(); }
    // Closing the descriptor drops the lock. Setting it to -1 lets the destructor run after an
    // early release without closing a number that may by then belong to another file.
    void release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

TEST(LinkRewriter, RewritesLinksToARenamedPageInEveryReferrer) {
    TempDir dir;
    const fs::path root = dir.path() / "site";
    const std::string abs = fileLink(root / "a" / "x.htm");
    struct Page {
        const char* path;
        std::string before;
        std::string after;
        bool rewritten;
    };
    // Links are matched by the file they resolve to, not by their text: "./a/b/../x.htm" leads to
    // a/x.htm and is rewritten, while a/X.htm differs in case and a/xx.htm is another file. Values
    // of title and alt, and anything inside a comment, are no links. In a/sib.htm "#x.htm" is a
    // fragment of the page itself and stays. The text file is no page, so the call returns false
    // and leaves it alone.
    const std::vector<Page> pages = {
        {"index.html",
         "<html><body>\n<a href=\"a/x.htm\">1</a> <a href='a/x.htm#sec'>2</a>\n"
         "<A HREF=a/x.htm?q=1&amp;r=2#f>3</A> <a href=\"./a/b/../x.htm\">4</a>\n"
         "<a href=\"a/X.htm\">case</a> <a href=\"a/xx.htm\">other</a> <a title=\"a/x.htm\">not a link</a>\n"
         "<a href=\"" +
             abs +
             "\">absolute</a> <img src=\"a/x.htm\" lowsrc=\"a/x.htm#l\" alt=\"a/x.htm\">\n"
             "<!-- <a href=\"a/x.htm\"> --></body></html>\n",
         "<html><body>\n<a href=\"a/y.htm\">1</a> <a href='a/y.htm#sec'>2</a>\n"
         // An unquoted value that needs quotes gets them.
         "<A HREF=\"a/y.htm?q=1&amp;r=2#f\">3</A> <a href=\"a/y.htm\">4</a>\n"
         "<a href=\"a/X.htm\">case</a> <a href=\"a/xx.htm\">other</a> <a title=\"a/x.htm\">not a link</a>\n"
         // An absolute link stays absolute.
         "<a href=\"" +
             fileLink(root / "a" / "y.htm") +
             "\">absolute</a> <img src=\"a/y.htm\" lowsrc=\"a/y.htm#l\" alt=\"a/x.htm\">\n"
             "<!-- <a href=\"a/x.htm\"> --></body></html>\n",
         true},
        {"a/sib.htm", "<a href=x.htm>x</a><a href=\"#x.htm\">self</a>",
         "<a href=y.htm>x</a><a href=\"#x.htm\">self</a>", true},
        {"b/deep/p.html", "<p><a href=\"../../a/x.htm\">up</a></p>", "<p><a href=\"../../a/y.htm\">up</a></p>", true},
        {"c.shtml", "<form action=\"a/x.htm\"></form>", "<form action=\"a/y.htm\"></form>", true},
        {"notes.txt", "see a/x.htm", "see a/x.htm", false},
    };
    // All pages exist before the first rewrite. The target is still at its old name and a/y.htm is
    // never made, so the rewriting cannot depend on the new file being on disk.
    for (const Page& p : pages) dir.write(std::string("site/") + p.path, p.before);
    dir.write("site/a/x.htm", "<p>target</p>");

    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    for (const Page& p : pages) {
        SCOPED_TRACE(p.path);
        const fs::path file = root / p.path;
        EXPECT_EQ(rewriter.rewriteLinksToTarget(file.string(), (root / "a/x.htm").string(), (root / "a/y.htm").string(),
                                                true),
                  p.rewritten);
        EXPECT_EQ(test::readFile(file), p.after);
        // This second check holds the rewriter to link values even if the wanted text above were
        // written wrongly.
        EXPECT_EQ(test::differenceOutsideLinkValues(p.before, test::readFile(file)), "");
    }
    // Nothing is asked when the pages can be written and no one holds a lock on them.
    EXPECT_TRUE(prompt.questions.empty());
    // No temporary files are left beside the pages.
    EXPECT_EQ(test::filesBelow(root).size(), pages.size() + 1);
}

TEST(LinkRewriter, TargetsAsLinksAndOnAnotherDrive) {
    TempDir dir;
    // The old target is passed as a file link and the new one as a plain path; either form is
    // accepted.
    const fs::path page = dir.write("site/a/p.htm", "<img src=\"../b/pic.gif#top\"><img src=\"../b/pic.gif?v=2\">");
    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    // The new target shares no folder below "/" with the page: the link
    // becomes absolute, still with its own fragment and query.
    ASSERT_TRUE(rewriter.rewriteLinksToTarget(page.string(), fileLink(dir.path() / "site/b/pic.gif"),
                                              "/elsewhere/new pic.gif", false));
    // The space of the new name becomes %20 in the address, while the fragment and the query are
    // carried over as they were.
    EXPECT_EQ(test::readFile(page),
              "<img src=\"file:///elsewhere/new%20pic.gif#top\">"
              "<img src=\"file:///elsewhere/new%20pic.gif?v=2\">");

    // A web address as the target: the link keeps its own query and fragment.
    const fs::path web =
        dir.write("site/w.htm",
                  "<a href=\"http://Example.com/old.htm?x=1#f\">a</a><a href=\"http://example.com/old.htm2\">b</a>");
    // The first link matches although its host is written Example.com, because host names do not
    // depend on letter case, and its query and fragment play no part in the match. The second
    // merely begins with the old address and must stay.
    ASSERT_TRUE(rewriter.rewriteLinksToTarget(web.string(), "http://example.com/old.htm",
                                              "http://example.com/new/page.htm", false));
    EXPECT_EQ(test::readFile(web),
              "<a href=\"http://example.com/new/page.htm?x=1#f\">a</a><a href=\"http://example.com/old.htm2\">b</a>");
}

TEST(LinkRewriter, KeepsLineEndsAndUtf8Bytes) {
    TempDir dir;
    // The page mixes raw UTF-8, named and numeric character references and CRLF line ends, none of
    // which may be normalised. Its two links name the same file, once in raw bytes and once
    // percent-escaped. The literal is split before "e " because a hex escape takes in every hex
    // digit that follows, and the e would become part of \x9f.
    const std::string before =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Gr\xc3\xb6\xc3\x9f"
        "e \xe2\x98\x82</title></head>\r\n"
        "<body>\r\n<p>Caf\xc3\xa9 &eacute; &#x2602; \xe2\x80\x93 <a href=\"\xc3\xbc x.htm\">\xc3\xbc</a>\r\n"
        "<a href=\"%C3%BC%20x.htm#b\">esc</a></p>\r\n</body></html>\r\n";
    const fs::path page = dir.write("site/p.htm", before);
    dir.write("site/\xc3\xbc x.htm", "target");
    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    ASSERT_TRUE(rewriter.rewriteLinksToTarget(page.string(), (dir.path() / "site/\xc3\xbc x.htm").string(),
                                              (dir.path() / "site/sub/\xc3\xb6.htm").string(), true));
    const std::string after = test::readFile(page);
    // Just the two link values are replaced in the wanted text. Both new values are
    // percent-escaped, even the one whose old value was raw; the search for the raw one includes
    // its quotes.
    std::string want = before;
    const std::string raw = "\"\xc3\xbc x.htm\"";
    want.replace(want.find(raw), raw.size(), "\"sub/%C3%B6.htm\"");
    const std::string escaped = "%C3%BC%20x.htm#b";
    want.replace(want.find(escaped), escaped.size(), "sub/%C3%B6.htm#b");
    EXPECT_EQ(after, want);
}

TEST(LinkRewriter, RebasesTheLinksOfAMovedPage) {
    TempDir dir;
    const fs::path root = dir.path() / "site";
    const std::string absPic = fileLink(root / "b/pic.gif");
    // These links are written for a page in a/. They include values that a move must not touch: a
    // bare fragment, a bare query, an empty value, web and mail addresses, and one with a bad
    // escape.
    const std::string before =
        "<html><body background=\"../bg.gif\">\n"
        "<img src=\"../b/pic.gif\"> <img src='../b/pic.gif#top'>\n"
        "<a href=\"q.htm?x=1#y\">sibling</a> <a href=\"#top\">fragment</a> <a href=\"?only\">query</a>\n"
        "<a href=\"p.htm#s\">self</a> <a href=\"http://example.com/a.htm\">web</a> <a "
        "href=\"mailto:ann@example.com\">m</a>\n"
        "<a href=\"" +
        absPic +
        "\">absolute</a> <a href=\"\">empty</a> <a name=\"n\">anchor</a>\n"
        "<img src=\"bad%zz\" lowsrc=\"../b/pic.gif\">\n"
        "<script src=\"../js/site.js\"></script><table><tr><td background=\"../bg.gif\"></td></tr></table>\n"
        "</body></html>\n";
    // The page is now one folder deeper, so links to other files gain one step: "../b/pic.gif"
    // meant b/pic.gif from a/ and needs "../../b/pic.gif" from a/c/, and "q.htm" becomes
    // "../q.htm". The link "p.htm#s" stays, since it points at the page itself, which moved along
    // with it.
    const std::string want =
        "<html><body background=\"../../bg.gif\">\n"
        "<img src=\"../../b/pic.gif\"> <img src='../../b/pic.gif#top'>\n"
        "<a href=\"../q.htm?x=1#y\">sibling</a> <a href=\"#top\">fragment</a> <a href=\"?only\">query</a>\n"
        "<a href=\"p.htm#s\">self</a> <a href=\"http://example.com/a.htm\">web</a> <a "
        "href=\"mailto:ann@example.com\">m</a>\n"
        // An absolute link still reaches its file; a bad value beside a
        // link does not keep the link from following the page.
        "<a href=\"" +
        absPic +
        "\">absolute</a> <a href=\"\">empty</a> <a name=\"n\">anchor</a>\n"
        "<img src=\"bad%zz\" lowsrc=\"../../b/pic.gif\">\n"
        "<script src=\"../../js/site.js\"></script><table><tr><td background=\"../../bg.gif\"></td></tr></table>\n"
        "</body></html>\n";
    // The page has already moved from a/ to a/c/ on disk.
    const fs::path moved = dir.write("site/a/c/p.htm", before);
    ::chmod(moved.c_str(), 0640);
    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    // The file's present path comes first and its former path second. The former path is what
    // gives the relative links their meaning, so swapping the two would resolve them from the
    // wrong folder.
    ASSERT_TRUE(rewriter.rewriteMovedFileLinks(moved.string(), (root / "a/p.htm").string()));
    EXPECT_EQ(test::readFile(moved), want);
    // The rewrite must keep the file's mode, here one that differs from the usual default.
    EXPECT_EQ(modeOf(moved), 0640u);
    EXPECT_EQ(test::differenceOutsideLinkValues(before, want), "");

    // Moving it back gives every link its first form again.
    const fs::path back = root / "a/p.htm";
    // The file is renamed first, because the rewriter opens it at its new place.
    fs::rename(moved, back);
    ASSERT_TRUE(rewriter.rewriteMovedFileLinks(back.string(), moved.string()));
    EXPECT_EQ(test::readFile(back), before);

    // Files that are not pages are left alone and reported as not rewritten.
    const fs::path doc = dir.write("site/a/c/report.doc", "binary");
    // This rewriter was given no office writer, so the .doc is left alone and the call returns
    // false.
    EXPECT_FALSE(rewriter.rewriteMovedFileLinks(doc.string(), (root / "a/report.doc").string()));
    EXPECT_EQ(test::readFile(doc), "binary");
    EXPECT_TRUE(prompt.questions.empty());
}

TEST(LinkRewriter, PageBehindASymbolicLinkIsWrittenWhereItPoints) {
    TempDir dir;
    // The file is in store/ but is reached through site/p.htm. The new link is "y.htm", counted
    // from the folder of the symbolic link; counted from store/ it would be "../site/y.htm".
    const fs::path real = dir.write("store/p.htm", "<a href=\"../site/x.htm\">x</a>");
    const fs::path link = dir.path() / "site/p.htm";
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    ASSERT_TRUE(rewriter.rewriteLinksToTarget(link.string(), (dir.path() / "site/x.htm").string(),
                                              (dir.path() / "site/y.htm").string(), true));
    // The symbolic link itself must survive. Putting a new file in its place would leave the real
    // page with its old link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readFile(real), "<a href=\"y.htm\">x</a>");
}

TEST(LinkRewriter, OfficeDocumentsGoToTheOfficeWriter) {
    // The two methods return different values, so the checks below can tell that the rewriter
    // passes on the writer's own result.
    struct Recorder : OfficeLinkWriter {
        std::vector<std::string> calls;
        bool retarget(const std::string& f, const std::string& o, const std::string& n) override {
            calls.push_back("retarget " + f + " " + o + " " + n);
            return true;
        }
        bool rebase(const std::string& n, const std::string& o) override {
            calls.push_back("rebase " + n + " " + o);
            return false;
        }
    } office;
    TempDir dir;
    const fs::path doc = dir.write("d.doc", "x");
    // The upper-case extension does not reach the writer: the call for this file returns false,
    // and two calls are recorded for the three made.
    const fs::path upper = dir.write("d.DOC", "x");
    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt, &office);
    EXPECT_TRUE(rewriter.rewriteLinksToTarget(doc.string(), "/t/a b.htm", "/t/c.htm", true));
    EXPECT_FALSE(rewriter.rewriteLinksToTarget(upper.string(), "/t/a b.htm", "/t/c.htm", true));
    EXPECT_FALSE(rewriter.rewriteMovedFileLinks(doc.string(), "/t/old.doc"));
    ASSERT_EQ(office.calls.size(), 2u);
    // For a new target the writer receives escaped file links made from the plain paths; for a
    // moved document it receives the paths as they are.
    EXPECT_EQ(office.calls[0], "retarget " + doc.string() + " file:///t/a%20b.htm file:///t/c.htm");
    EXPECT_EQ(office.calls[1], "rebase " + doc.string() + " /t/old.doc");
}

TEST(LinkRewriter, AsksAboutReadOnlyFiles) {
    TempDir dir;
    const std::string text = "<a href=\"x.htm\">x</a>";
    struct Case {
        const char* name;
        Answer answer;
        bool rewritten;
    };
    // Both answers start from the same page with mode 0444; Yes must rewrite it and No must leave
    // its bytes.
    const Case cases[] = {{"yes", Answer::Yes, true}, {"no", Answer::No, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path page = dir.write(std::string(c.name) + "/p.htm", text);
        ::chmod(page.c_str(), 0444);
        ScriptedPrompt prompt{c.answer};
        LinkRewriter rewriter(prompt);
        EXPECT_EQ(rewriter.rewriteLinksToTarget(page.string(), (page.parent_path() / "x.htm").string(),
                                                (page.parent_path() / "y.htm").string(), true),
                  c.rewritten);
        ASSERT_EQ(prompt.questions.size(), 1u);
        // This test is not skipped for root, who could open the file anyway, so the question has
        // to come from the file's mode and not from a failed open.
        EXPECT_EQ(prompt.questions[0].text,
                  "The file " + page.string() + " is read-only. \n Repair broken link anyway?\n");
        EXPECT_EQ(prompt.questions[0].title, "Confirm read-only file");
        EXPECT_TRUE(prompt.questions[0].allowed.contains(Answer::Yes));
        EXPECT_TRUE(prompt.questions[0].allowed.contains(Answer::No));
        EXPECT_FALSE(prompt.unexpected);
        EXPECT_EQ(test::readFile(page), c.rewritten ? "<a href=\"y.htm\">x</a>" : text);
        // Either way the file is read-only afterwards.
        EXPECT_EQ(modeOf(page), 0444u);
    }
}

TEST(LinkRewriter, ReadOnlyFileWithoutTheQuestionCannotBeOpened) {
    if (runningAsRoot()) GTEST_SKIP() << "read-only files stay writable for root";
    TempDir dir;
    const fs::path page = dir.write("p.htm", "<a href=\"x.htm\">x</a>");
    ::chmod(page.c_str(), 0444);
    ScriptedPrompt prompt{Answer::Cancel};
    LinkRewriter rewriter(prompt);
    // The last argument turns the read-only question on. With false the rewriter goes straight to
    // opening the file, which fails, and the access problem is reported instead. Cancel then ends
    // the call with false and the page unchanged.
    EXPECT_FALSE(rewriter.rewriteLinksToTarget(page.string(), (dir.path() / "x.htm").string(),
                                               (dir.path() / "y.htm").string(), false));
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].title, "File Access Problem");
    EXPECT_EQ(test::readFile(page), "<a href=\"x.htm\">x</a>");
}

TEST(LinkRewriter, FileHeldByAnEditorIsRetriedOrSkipped) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* editor;
    };
    // The editor named in the question depends on the file's extension: .html and .shtml get one
    // name, while .css gets the general wording.
    const Case cases[] = {
        {"p.html", "the Tessaline editor."}, {"p.shtml", "the Tessaline editor."}, {"p.css", "another editor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir.write(c.file, "<a href=\"x.htm\">x</a>");
        HeldFile held(file);
        // The lock is held through the whole case, so Retry meets it again and asks a second time;
        // Cancel then gives up. That makes two questions.
        ScriptedPrompt prompt{Answer::Retry, Answer::Cancel};
        LinkRewriter rewriter(prompt);
        EXPECT_FALSE(rewriter.checkWritable(file.string(), true));
        ASSERT_EQ(prompt.questions.size(), 2u);
        EXPECT_EQ(prompt.questions[0].text,
                  "Cannot access file " + file.string() + ". \n\nThis document is probably open in " + c.editor +
                      " To fix its\nlinks, first close it in the editor and press Retry. To skip this\n"
                      "file without fixing its links, press Cancel.\n");
        EXPECT_EQ(prompt.questions[0].title, "File Access Problem");
        EXPECT_TRUE(prompt.questions[0].allowed.contains(Answer::Retry));
        EXPECT_TRUE(prompt.questions[0].allowed.contains(Answer::Cancel));
        EXPECT_FALSE(prompt.unexpected);
    }

    // Closed in the editor, then Retry: the rewrite goes ahead.
    const fs::path page = dir.write("q.htm", "<a href=\"x.htm\">x</a>");
    HeldFile held(page);
    ScriptedPrompt prompt{Answer::Retry};
    // The lock is released while the question is being asked, before the Retry answer takes
    // effect, so the next attempt finds the file free and no second question follows.
    prompt.onAsk = [&](std::size_t) { held.release(); };
    LinkRewriter rewriter(prompt);
    EXPECT_TRUE(rewriter.rewriteLinksToTarget(page.string(), (dir.path() / "x.htm").string(),
                                              (dir.path() / "z.htm").string(), true));
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(test::readFile(page), "<a href=\"z.htm\">x</a>");

    // A file that is not there cannot be written either; no editor holds
    // it, so there is nothing to retry: the system's reason is kept instead.
    ScriptedPrompt gone;
    LinkRewriter gr(gone);
    EXPECT_FALSE(gr.rewriteLinksToTarget((dir.path() / "none.htm").string(), "/x", "/y", true));
    EXPECT_TRUE(gone.questions.empty());
    // The kept reason names the call that failed and the system's text for its error.
    EXPECT_EQ(gr.lastError(), "open: No such file or directory");
}

// Counts the links of a page that resolve to target.
int linksTo(const fs::path& page, const fs::path& target) {
    ElementTree tree;
    // A file that cannot be loaded as a tree counts as having no links, so callers may pass any
    // file of the site.
    if (!tree.load(page)) return 0;
    LinkTargetMatcher m(true);
    m.setTarget(fileLink(target), fileLink(page));
    int n = 0;
    XMLNode* start = nullptr;
    // A null start begins at the top of the tree. Afterwards the walk goes on from the element
    // matched last; if start were not moved on, the same match would be found again and the loop
    // would not end.
    while (tree.walk(m, start, 0)) {
        // Attributes are counted, not elements, since one element can hold several links to the
        // target, such as src and lowsrc of an image.
        n += static_cast<int>(m.matchingAttributes().size());
        start = m.matchedElement();
    }
    return n;
}

TEST(LinkRewriter, RenamedPageOfAGeneratedSite) {
    TempDir dir;
    const fs::path root = dir.path() / "site";
    ASSERT_TRUE(test::generateSite(root, 120, 7));
    // The list is taken before the rename, so it holds the target's old path and not the new one.
    // The loops below skip that old path once the file is gone from it.
    const std::vector<fs::path> files = test::filesBelow(root);
    std::map<fs::path, std::string> before;
    for (const fs::path& f : files) before[f] = test::readFile(f);

    // The page with the most referrers gets a new name in another folder.
    fs::path target;
    int most = 0;
    for (const fs::path& candidate : files) {
        // Index pages are passed over as candidates, because a link can reach them through their
        // folder without naming the file.
        if (candidate.extension() != ".html" || candidate.filename() == "index.html") continue;
        int referrers = 0;
        for (const fs::path& f : files)
            if (f.extension() == ".html" && linksTo(f, candidate) > 0) ++referrers;
        if (referrers > most) most = referrers, target = candidate;
    }
    // With fewer referrers the test would prove little, so it stops here if the generated site has
    // no page that is linked widely enough.
    ASSERT_GE(most, 3);
    // The new name has a space and is in a folder of its own choosing, so the rewritten links need
    // both escaping and a new relative path.
    const fs::path renamed = root / "s1" / "renamed page.html";
    fs::create_directories(renamed.parent_path());
    std::map<fs::path, int> counts;
    // The counts are taken while the links still carry the old address; they are the measure for
    // the checks after the rewrite.
    for (const fs::path& f : files) counts[f] = linksTo(f, target);
    fs::rename(target, renamed);

    ScriptedPrompt prompt;
    LinkRewriter rewriter(prompt);
    int changed = 0;
    for (const fs::path& f : files) {
        if (f == target || counts[f] == 0) continue;
        EXPECT_TRUE(rewriter.rewriteLinksToTarget(f.string(), target.string(), renamed.string(), true));
        ++changed;
    }
    // The search counted .html pages, the candidate itself included, while this loop leaves the
    // target out and takes files of any kind. The two numbers agree when the target has no link to
    // itself and no other kind of file links to it.
    EXPECT_EQ(changed, most);
    for (const fs::path& f : files) {
        if (f == target) continue;
        SCOPED_TRACE(f.string());
        const std::string after = test::readFile(f);
        EXPECT_EQ(linksTo(f, target), 0);
        // Every link that led to the old page must lead to the new one, so the number per file
        // stays the same: none lost, none added.
        EXPECT_EQ(linksTo(f, renamed), counts[f]);
        // Files without a link to the target were never passed to the rewriter and must be the
        // same byte for byte.
        if (counts[f] == 0) {
            EXPECT_EQ(after, before[f]);
        }
        EXPECT_EQ(test::differenceOutsideLinkValues(before[f], after), "");
    }
    EXPECT_TRUE(prompt.questions.empty());
}

}  // namespace
}  // namespace corvell
