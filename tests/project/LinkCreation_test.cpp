// Links made by dropping files on a page, on real pages in a temporary
// folder: the addresses, the bytes written, the questions asked.
#include "project/LinkCreation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteTestUtil.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// The test works on path strings alone and makes no file under /s or /t. Web and mail addresses
// come back as given, even with a raw space in them.
TEST(LinkCreation, AddressesAreRelativeWhereTheFilesShareAFolder) {
    struct Case {
        const char* page;
        const char* file;
        const char* want;
    };
    // An address climbs out of the page's folders up to the last folder both paths share, then
    // goes down to the file. From /s/a/b/c/ to /s/x.gif the shared folder is /s, so c, b and a
    // cost three steps and give ../../../x.gif. Whole folder names must be equal: /s/ab and /s/abc
    // begin with the same letters but share just /s, hence ../abc/x.gif.
    const Case cases[] = {
        {"/s/a/p.htm", "/s/b/q.gif", "../b/q.gif"},
        {"/s/a/p.htm", "/s/a/x.gif", "x.gif"},
        {"/s/a/b/c/p.htm", "/s/x.gif", "../../../x.gif"},
        {"/s/ab/p.htm", "/s/abc/x.gif", "../abc/x.gif"},
        {"/s/A/p.htm", "/s/a/x.gif", "../a/x.gif"},  // names differ in case: other folders
        {"/s/a/p.htm", "/s/a/my pic #1.gif", "my%20pic%20%231.gif"},
        {"/s/a/p.htm", "/t/x.gif", "file:///t/x.gif"},  // nothing in common below "/"
        {"/s/a/p.htm", "https://example.org/a b", "https://example.org/a b"},
        {"/s/a/p.htm", "mailto:ann@example.org", "mailto:ann@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.file);
        EXPECT_EQ(linkAddressFor(c.page, c.file), c.want);
    }
}

// gtest builds a new fixture for each test, so neither files nor queued answers nor recorded
// questions carry over from one test to the next.
class LinkCreationTest : public ::testing::Test {
protected:
    std::string path(const std::string& rel) const { return (dir.path() / rel).string(); }
    test::TempDir dir;
    test::ScriptedPrompt prompt;
};

// A link added to a Word document or a presentation reads as its address
// does in the document, never as a path of this computer, unless the file
// has a title.
TEST_F(LinkCreationTest, OfficeLinkTextsAreTitlesOrTheAddressFromTheDocument) {
    // These bytes are no Word document, so the wanted texts can rest only on the document's path
    // and on the dropped files.
    dir.write("site/docs/report.docx", "not read here");
    dir.write("site/guide.html", "<title>The Guide</title><body></body>");
    dir.write("site/untitled.html", "<body>no title</body>");
    dir.write("site/img/my pic.gif", "GIF89a");
    dir.write("site/docs/beside.gif", "GIF89a");
    struct Case {
        std::string dropped;
        std::string want;
    };
    const Case cases[] = {
        {path("site/guide.html"), "The Guide"},
        {path("site/untitled.html"), "../untitled.html"},
        {path("site/img/my pic.gif"), "../img/my pic.gif"},
        {path("site/docs/beside.gif"), "beside.gif"},
        {"https://example.org/a", "https://example.org/a"},
        {"/nowhere-shared/x.gif", "/nowhere-shared/x.gif"},
    };
    const std::string document = path("site/docs/report.docx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        EXPECT_EQ(officeLinkText(document, c.dropped), c.want);
    }
}

TEST_F(LinkCreationTest, ThePageChangesOnlyByTheInsertedLink) {
    struct Case {
        const char* what;
        std::string before;
        std::string insertedAfter;  // the text the link follows
        std::string lineEnd;
    };
    // The link follows the opening body tag, or the closing head tag when the page has no body.
    // The line end is the page's own, so a page with CRLF must not receive a bare LF.
    const Case cases[] = {
        {"a body", "<html><head><title>t</title></head>\n<body class=\"x\">\n<p>text</p>\n</body></html>\n",
         "<body class=\"x\">", "\n"},
        {"line ends of the page", "<HTML>\r\n<BODY>\r\n<P>text</P>\r\n</BODY>\r\n</HTML>\r\n", "<BODY>", "\r\n"},
        {"a head only", "<html><head><title>t</title></head></html>", "</head>", "\n"},
    };
    // The two files cover both kinds of link text: the picture has no title and is shown by its
    // full path, while the guide's title holds character references that must stay escaped in the
    // page.
    dir.write("site/img/pic one.gif", "GIF89a");
    dir.write("site/docs/guide.html", "<title>The &lt;Guide&gt;</title><body></body>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing the page again for each case takes out the links the case before it inserted.
        const fs::path page = dir.write("site/sub/page.html", c.before);
        ASSERT_EQ(insertHtmlLink(page.string(), path("site/img/pic one.gif")), HtmlLinkResult::Added);
        ASSERT_EQ(insertHtmlLink(page.string(), path("site/docs/guide.html")), HtmlLinkResult::Added);
        // The wanted page is built from the original bytes plus the two links, so a change
        // anywhere else in the page fails the comparison.
        std::string want = c.before;
        // The second link goes in first, so each is at the start of the body.
        want.insert(want.find(c.insertedAfter) + c.insertedAfter.size(),
                    c.lineEnd + c.lineEnd + "<P><A HREF=\"../docs/guide.html\">The &lt;Guide&gt;</A></P>" + c.lineEnd +
                        c.lineEnd + "<P><A HREF=\"../img/pic%20one.gif\">" + path("site/img/pic one.gif") + "</A></P>");
        EXPECT_EQ(test::readFile(page), want);
    }
    // With neither tag there is no place for the link, and the page must keep its bytes.
    const fs::path bare = dir.write("site/bare.html", "<p>no body, no head</p>");
    EXPECT_EQ(insertHtmlLink(bare.string(), path("site/img/pic one.gif")), HtmlLinkResult::NoBodyOrHead);
    EXPECT_EQ(test::readFile(bare), "<p>no body, no head</p>");
    EXPECT_EQ(insertHtmlLink(path("site/img/pic one.gif"), path("site/bare.html")), HtmlLinkResult::NotAPage);
}

TEST_F(LinkCreationTest, DroppedFilesBecomeLinksOfTheMapAfterTheQuestions) {
    dir.write("site/index.html", "<html><head><title>Home</title></head><body><a href=\"a.html\">a</a></body></html>");
    dir.write("site/a.html", "<html><body>a</body></html>");
    dir.write("site/img/pic.gif", "GIF89a");
    dir.write("site/more/b.html", "<html><head><title>Bee</title></head><body>b</body></html>");
    // The prompt is not part of the project's context; it is handed to createLinks, so the
    // messages and questions counted below come from those calls.
    CProject project{ProjectContext{}};
    ASSERT_TRUE(project.createFromFile(path("site/index.html")));
    SiteFile* home = project.recordForKey(path("site/index.html"));
    ASSERT_NE(home, nullptr);
    const std::vector<std::string> dropped = {path("site/img/pic.gif"), path("site/more/b.html")};
    const std::string before = test::readFile(path("site/index.html"));

    // A picture is no page to add links to.
    SiteFile* picture = project.addFileRecord(path("site/img/pic.gif"));
    EXPECT_EQ(createLinks(project, dropped, *picture, prompt), LinkCreationOutcome::NotAPage);
    // The refusal is a message and comes before any question: the count of one question after the
    // next call shows that none was asked here.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, link_creation_text::kNotHtml);
    EXPECT_EQ(prompt.messages[0].title, "Zevo Vezaru");

    // No to the question: nothing changes.
    prompt.push(Answer::No);
    EXPECT_EQ(createLinks(project, dropped, *home, prompt), LinkCreationOutcome::Declined);
    ASSERT_EQ(prompt.questions.size(), 1u);
    // With several files the question gives their number; with one it names the file, as the last
    // check of this test shows.
    EXPECT_EQ(prompt.questions[0].text, std::string(link_creation_text::kQuestion) +
                                            "\n\nThis will create a link from index.html to each of the 2 dropped "
                                            "files.");
    EXPECT_EQ(test::readFile(path("site/index.html")), before);

    // A read-only page: No leaves it; Yes adds the links and leaves it read-only.
    ::chmod(path("site/index.html").c_str(), 0444);
    // Answers are used in the order they are pushed: the first goes to the question about creating
    // links, the second to the one about the read-only page. Yes then No therefore still ends as
    // Declined, with the page unchanged.
    prompt.push(Answer::Yes);
    prompt.push(Answer::No);
    EXPECT_EQ(createLinks(project, dropped, *home, prompt), LinkCreationOutcome::Declined);
    EXPECT_EQ(prompt.questions.back().text, link_creation_text::readOnlyQuestion(path("site/index.html")));
    EXPECT_EQ(test::readFile(path("site/index.html")), before);
    prompt.push(Answer::Yes);
    prompt.push(Answer::Yes);
    EXPECT_EQ(createLinks(project, dropped, *home, prompt), LinkCreationOutcome::Added);
    // The page was written although its mode was 0444, and that mode must be in force again
    // afterwards.
    EXPECT_EQ(test::modeOf(path("site/index.html")), 0444u);
    EXPECT_FALSE(prompt.unexpected);
    const std::string after = test::readFile(path("site/index.html"));
    EXPECT_NE(after.find("<P><A HREF=\"more/b.html\">Bee</A></P>"), std::string::npos) << after;
    EXPECT_NE(after.find("<P><A HREF=\"img/pic.gif\">"), std::string::npos) << after;
    // Nothing else changed.
    std::string rest = after;
    // Each inserted piece is taken out with the two line ends before it. What is left must be the
    // original page, whichever of the two links stands first.
    for (const std::string& inserted : {std::string("\n\n<P><A HREF=\"more/b.html\">Bee</A></P>"),
                                        "\n\n<P><A HREF=\"img/pic.gif\">" + path("site/img/pic.gif") + "</A></P>"})
        rest.erase(rest.find(inserted), inserted.size());
    EXPECT_EQ(rest, before);

    // The next map reaches both files from the home page.
    ASSERT_TRUE(project.fullRemap());
    // Before the drop index.html linked to a.html alone, so it is the inserted links that keep
    // these two files from being orphans.
    for (const char* rel : {"site/img/pic.gif", "site/more/b.html"}) {
        SCOPED_TRACE(rel);
        const SiteFile* record = project.recordForKey(path(rel));
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->isOrphan());
        EXPECT_FALSE(record->isBroken());
    }
    EXPECT_EQ(link_creation_text::sentence("index.html", {"/x/y.gif"}),
              "This will create a link from index.html to /x/y.gif.");
}

}  // namespace
}  // namespace corvell
