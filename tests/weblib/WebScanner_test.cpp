#include "weblib/WebScanner.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/TempDir.h"
#include "weblib/WebScanTagVisitor.h"

using namespace corvell;
using corvell::test::TempDir;

namespace {

std::string fileURL(const std::filesystem::path& p) { return "file://" + p.string(); }

// Accepts documents under a folder (or every document), records what it saw.
struct RecordingStrategy : ScanStrategy {
    std::string prefix;
    std::vector<std::string> connects;  // URLs at phase AboutToConnect
    std::vector<int> phases;
    int stopAfterConnects = -1;
    std::function<bool(const URL&)> accept;

    bool acceptDocument(const URL& url, std::int32_t) override {
        if (accept) return accept(url);
        return url.toString().rfind(prefix, 0) == 0;
    }
    bool acceptContent(WebConnection&) override { return true; }
    bool reportProgress(WebConnection& c, ScanPhase phase, int) override {
        phases.push_back(static_cast<int>(phase));
        if (phase == ScanPhase::AboutToConnect) {
            connects.push_back(c.getURL().toString());
            if (stopAfterConnects >= 0 && static_cast<int>(connects.size()) > stopAfterConnects) return false;
        }
        return true;
    }
};

struct Site {
    TempDir dir;
    std::string url(const std::string& rel) const { return fileURL(dir.path() / rel); }
    WebScanner scanner;
    RecordingStrategy strategy;

    Site() { strategy.prefix = fileURL(dir.path()) + "/"; }
    bool scan(const std::string& home = "index.htm") {
        scanner.addDocument(WebDocument::create(URL(url(home)), 0));
        return scanner.scanWeb(strategy, false);
    }
    WebDocumentPtr doc(const std::string& rel) const { return scanner.findDocument(URL(url(rel))); }
};

}  // namespace

TEST(TagAttributes, Splitting) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"HREF=\"x.htm\"", {{"HREF", "x.htm"}}},
        {"href=x.htm title='say \"hi\"'", {{"href", "x.htm"}, {"title", "say \"hi\""}}},
        {"  href  =  x.htm  ", {{"href", "x.htm"}}},
        {"href=", {}},
        {"href=\"unterminated", {{"href", "unterminated"}}},
        // A lone word is skipped; the scan goes on.
        {"NAME=top nowrap HREF=y.htm", {{"NAME", "top"}, {"HREF", "y.htm"}}},
        {"async src=a.js", {{"src", "a.js"}}},
        {"data-url_root=\"../\" id=x src=s.js", {{"data-url_root", "../"}, {"id", "x"}, {"src", "s.js"}}},
        {"src=a.png /", {{"src", "a.png"}}},
        {"\"junk\" href=z", {{"href", "z"}}},
        {"a=1 b='' c=\"\"", {{"a", "1"}, {"b", ""}, {"c", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TagAttribute> out;
        splitTagAttributes(c.text, out);
        std::vector<std::pair<std::string, std::string>> got;
        for (const TagAttribute& a : out) got.emplace_back(a.name, a.value);
        EXPECT_EQ(got, c.want);
    }
}

TEST(TagAttributes, ManyAttributesDoNotOverflow) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "a" + std::to_string(i) + "=v ";
    std::vector<TagAttribute> out;
    splitTagAttributes(text, out);
    EXPECT_EQ(out.size(), kMaxTagAttributes);
}

TEST(WebScanner, BreadthFirstOrderAndLinkExtraction) {
    Site s;
    s.dir.write("index.htm", "<title>Home</title><a href=a.htm>a</a> <a href=\"b.htm\">b</a> <img src=pic.gif>"
                             "<a href=a.htm#top>again</a><a href=index.htm>self</a>");
    s.dir.write("a.htm", "<a href=c.htm>c</a><META name=author content=Ann><meta name=author content=Bob>");
    s.dir.write("b.htm", "<base href=\"http://host.example.org/dir/\"><img src=a.gif lowsrc=low.gif usemap=#m>");
    s.dir.write("c.htm", "<a href='sub'>folder</a>");
    s.dir.write("pic.gif", "GIF89a");
    s.dir.write("sub/index.html", "<a href=../index.htm>home</a>");
    EXPECT_TRUE(s.scan());
    const std::vector<std::string> order = {s.url("index.htm"), s.url("a.htm"), s.url("b.htm"), s.url("pic.gif"),
                                            s.url("c.htm"),     s.url("sub")};
    ASSERT_GE(s.strategy.connects.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(s.strategy.connects.begin(), s.strategy.connects.begin() + 6), order);

    WebDocumentPtr home = s.doc("index.htm");
    EXPECT_EQ(home->getTitle(), "Home");
    EXPECT_EQ(home->getState(), WebDocument::kScanned);
    EXPECT_EQ(home->getOutgoingLinks().size(), 5u);
    WebDocumentPtr a = s.doc("a.htm");
    EXPECT_EQ(a->getDepth(), 1);
    EXPECT_EQ(a->getIncomingLinks().size(), 1u) << "two links from one page give one incoming link";
    EXPECT_EQ(a->getMetaPairs().size(), 2u);
    EXPECT_EQ(s.doc("c.htm")->getDepth(), 2);
    EXPECT_EQ(s.doc("pic.gif")->getMimeType(), "image/gif");

    WebDocumentPtr b = s.doc("b.htm");
    ASSERT_EQ(b->getOutgoingLinks().size(), 3u);
    EXPECT_EQ(b->getOutgoingLinks()[0]->getURL().toString(), "http://host.example.org/dir/a.gif");
    EXPECT_EQ(b->getOutgoingLinks()[0]->getKind(), 6);
    EXPECT_EQ(b->getOutgoingLinks()[2]->getURL().getRef(), "m");
    // http documents lie outside the strategy's folder and stay unscanned.
    EXPECT_EQ(s.scanner.findDocument(URL("http://host.example.org/dir/a.gif"))->getState(), WebDocument::kUnscanned);

    // A folder link is redirected to the folder's index page.
    WebDocumentPtr sub = s.scanner.findDocument(URL(s.url("sub") + "/"));
    EXPECT_TRUE(sub->isPresent());
    EXPECT_EQ(sub->getState(), WebDocument::kScanned);
}

TEST(WebScanner, MissingFileIsTriedThreeTimesThenBroken) {
    Site s;
    s.dir.write("index.htm", "<a href=missing.htm>x</a> <a href=other.htm>y</a>");
    s.dir.write("other.htm", "ok");
    EXPECT_TRUE(s.scan());
    WebDocumentPtr missing = s.doc("missing.htm");
    EXPECT_EQ(missing->getState(), WebDocument::kFailed);
    EXPECT_EQ(missing->getErrorText(), "File does not exist");
    EXPECT_EQ(missing->getRetryCount(), 3);
    EXPECT_EQ(std::count(s.strategy.connects.begin(), s.strategy.connects.end(), s.url("missing.htm")), 3);
    EXPECT_EQ(std::count(s.strategy.phases.begin(), s.strategy.phases.end(), 5), 2);
    EXPECT_EQ(std::count(s.strategy.phases.begin(), s.strategy.phases.end(), 4), 1);
}

TEST(WebScanner, UnknownTypesAreFetchedButNotParsed) {
    Site s;
    s.dir.write("index.htm", "<a href=notes.xyz>x</a>");
    s.dir.write("notes.xyz", "<a href=hidden.htm>never followed</a>");
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("notes.xyz")->getState(), WebDocument::kScanned);
    EXPECT_TRUE(s.doc("notes.xyz")->getOutgoingLinks().empty());
    EXPECT_FALSE(s.doc("hidden.htm")->isPresent());
}

TEST(WebScanner, RejectedDocumentsStayUnscanned) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    s.dir.write("a.htm", "<a href=b.htm>b</a>");
    const std::string home = s.url("index.htm");
    s.strategy.accept = [&](const URL& u) { return u.toString() == home; };
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("index.htm")->getState(), WebDocument::kScanned);
    EXPECT_EQ(s.doc("a.htm")->getState(), WebDocument::kUnscanned);
    EXPECT_EQ(s.strategy.connects.size(), 1u);
}

TEST(WebScanner, StoppingDuringTheFirstDocument) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    s.strategy.stopAfterConnects = 0;
    EXPECT_FALSE(s.scan());
    EXPECT_EQ(s.doc("index.htm")->getState(), WebDocument::kUnscanned);
}

TEST(WebScanner, RedirectToAKnownDocument) {
    Site s;
    s.dir.write("index.htm", "<a href=\"sub/\">slash</a> <a href=sub>bare</a>");
    s.dir.write("sub/index.html", "x");
    EXPECT_TRUE(s.scan());
    WebDocumentPtr bare = s.doc("sub");
    EXPECT_EQ(bare->getState(), WebDocument::kRedirected);
    EXPECT_EQ(bare->getRedirectURL().toString(), s.url("sub") + "/");
}

TEST(WebScanner, RescanKeepsOrDropsIncomingLinks) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    s.dir.write("a.htm", "<a href=index.htm>home</a>");
    ASSERT_TRUE(s.scan());
    WebDocumentPtr home = s.doc("index.htm");
    ASSERT_EQ(home->getIncomingLinks().size(), 1u);
    // The page no longer links back; a remap of it alone drops the link.
    s.dir.write("a.htm", "no links");
    s.doc("a.htm")->setState(WebDocument::kUnscanned);
    ASSERT_TRUE(s.scanner.scanWeb(s.strategy, true));
    EXPECT_TRUE(home->getIncomingLinks().empty());
    EXPECT_EQ(s.doc("a.htm")->getIncomingLinks().size(), 1u);
}

TEST(WebScanner, MakeNoProxyPattern) {
    EXPECT_EQ(WebScanner::makeNoProxyPattern("<local>;*.example.com"), ".*local.*|.*.example.com.*");
    EXPECT_EQ(WebScanner::makeNoProxyPattern("host:8080"), ".*host.*8080.*");
    EXPECT_EQ(WebScanner::makeNoProxyPattern(""), "");
    EXPECT_EQ(WebScanner::makeNoProxyPattern(" ;; "), "");
}

TEST(WebScanner, HugeAndMalformedPagesMapWithoutTrouble) {
    Site s;
    std::string big;
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += "<p>Some text with <b>markup</b> and a <a href=\"big-target.htm\">link</a>.</p>\n";
    s.dir.write("big.htm", big);
    s.dir.write("comment.htm", "<a href=before.htm>b</a><!-- never closed <a href=hidden.htm>" + std::string(1 << 20, 'x'));
    std::string attrs = "<img";
    for (int i = 0; i < 100000; ++i) attrs += " a" + std::to_string(i) + "=v";
    attrs += " src=last.gif><a href=after-img.htm>x</a>";
    s.dir.write("attrs.htm", attrs);
    s.dir.write("index.htm", "<a href=big.htm>big</a><a href=comment.htm>c</a><a href=attrs.htm>a</a>");
    for (const char* f : {"big-target.htm", "before.htm", "after-img.htm", "last.gif"}) s.dir.write(f, "x");
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("big.htm")->getState(), WebDocument::kScanned);
    EXPECT_GT(s.doc("big.htm")->getOutgoingLinks().size(), 100000u);
    EXPECT_EQ(s.doc("big-target.htm")->getIncomingLinks().size(), 1u);
    EXPECT_TRUE(s.doc("before.htm")->isPresent());
    EXPECT_FALSE(s.doc("hidden.htm")->isPresent());
    // A tag of 100,000 attributes passes the 128 k tag limit: the page is
    // scanned up to it and the rest is not.
    EXPECT_EQ(s.doc("attrs.htm")->getState(), WebDocument::kScanned);
    EXPECT_FALSE(s.doc("after-img.htm")->isPresent());
}
