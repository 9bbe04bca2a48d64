/*
 * Builds small sites of real files in a temporary folder, scans them through file URLs and checks
 * the resulting documents, links, states and saved maps. Site ties this together: it holds the
 * folder, the scanner and a RecordingStrategy, whose callbacks confine the scan and log its
 * progress. A test writes its files, calls scan() with a start page, then looks documents up by
 * relative path. A rescan sets a document back to Unscanned and calls scanWeb() directly, so the
 * start page is not added twice. Attribute splitting and the proxy pattern are checked without a
 * scan.
 */
#include "weblib/WebScanner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <set>
#include <sstream>
#include <vector>

#include "common/TempDir.h"
#include "support/Trace.h"
#include "weblib/HttpdConfig.h"
#include "weblib/WebScanTagVisitor.h"

using namespace corvell;
using corvell::test::TempDir;

namespace {

std::string fileURL(const std::filesystem::path& p) { return "file://" + p.string(); }

// Accepts documents under a folder (or every document), records what it saw.
struct RecordingStrategy : ScanStrategy {
    // An empty prefix accepts every document, since every string starts with the empty one.
    std::string prefix;
    std::vector<std::string> connects;  // URLs at phase AboutToConnect
    std::vector<int> phases;
    // A negative value never stops the scan. With n, the first n connects go on and the next one
    // is refused, so 0 refuses the very first.
    int stopAfterConnects = -1;
    // When set, this decides alone and the prefix is not looked at.
    std::function<bool(const URL&)> accept;

    bool acceptDocument(const URL& url, std::int32_t) override {
        if (accept) return accept(url);
        // rfind with position 0 can match only at the start, so this is a starts-with test that
        // does not search the rest of the address.
        return url.toString().rfind(prefix, 0) == 0;
    }
    bool acceptContent(WebConnection&) override { return true; }
    bool reportProgress(WebConnection& c, ScanPhase phase, int) override {
        phases.push_back(static_cast<int>(phase));
        if (phase == ScanPhase::AboutToConnect) {
            // Recorded before the stop check, so the connect that ends the scan is in the list
            // too. A retried address appears once for each try.
            connects.push_back(c.getURL().toString());
            if (stopAfterConnects >= 0 && static_cast<int>(connects.size()) > stopAfterConnects) return false;
        }
        return true;
    }
};

struct Site {
    // Declared ahead of the scanner and the strategy, so the folder exists before them and is
    // destroyed after them.
    TempDir dir;
    // An empty rel gives the folder with a closing slash, because joining a path with "" appends a
    // separator; the tests use url("") as the prefix to strip. An absolute rel would replace the
    // folder instead of extending it.
    std::string url(const std::string& rel) const { return fileURL(dir.path() / rel); }
    WebScanner scanner;
    RecordingStrategy strategy;

    // The closing slash keeps out a sibling folder whose name merely begins with this one's:
    // without it "/tmp/ab/x.htm" would pass for the site "/tmp/a".
    Site() { strategy.prefix = fileURL(dir.path()) + "/"; }
    // Adds the start page at depth 0 and returns what scanWeb() returns. The files must be written
    // and the strategy set up before the call, as the scan runs to its end inside it.
    bool scan(const std::string& home = "index.htm") {
        scanner.addDocument(WebDocument::create(URL(url(home)), 0));
        return scanner.scanWeb(strategy, false);
    }
    // The address is looked up as given, without resolving folders, so "sub" and "sub/index.html"
    // are separate questions. For an address that is not stored the tests ask the result for
    // isPresent() and expect false.
    WebDocumentPtr doc(const std::string& rel) const { return scanner.findDocument(URL(url(rel))); }
};

}  // namespace

// Names keep their letter case and values lose their quotes. A quoted empty value is kept, as in
// b='', while "href=" with nothing after it yields no attribute. An unterminated quote runs to the
// end of the text, and a word or quoted string without "=" is passed over without losing what
// follows.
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
        // Comparing whole vectors checks the order and rules out extra attributes as well as
        // missing ones.
        EXPECT_EQ(got, c.want);
    }
}

TEST(TagAttributes, ManyAttributesAreAllKept) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text.append("a").append(std::to_string(i)).append("=v ");
    text += "src=last.gif";
    std::vector<TagAttribute> out;
    splitTagAttributes(text, out);
    // The 5000 generated attributes take indexes 0 to 4999 and src follows at 5000. The ASSERT
    // keeps the indexing below from reading past the end if some were dropped.
    ASSERT_EQ(out.size(), 5001u);
    EXPECT_EQ(out[4999].name, "a4999");
    EXPECT_EQ(out.back().name, "src");
    EXPECT_EQ(out.back().value, "last.gif");
}

// The link forms of inline SVG and form buttons, each with the kind of the
// closest classic link; SVG's xlink:href counts only where there is no
// href; a data: URI names no document.
TEST(WebScanner, SvgButtonAndInlineDataLinks) {
    struct Case {
        const char* markup;
        std::vector<std::pair<std::string, std::int32_t>> want;  // target, kind
    };
    const Case cases[] = {
        {"<svg><use href=\"s.svg#i\"/></svg>", {{"s.svg#i", 6}}},
        {"<svg><use xlink:href=\"s.svg#i\"/></svg>", {{"s.svg#i", 6}}},
        {"<svg><use href=\"new.svg\" xlink:href=\"old.svg\"/></svg>", {{"new.svg", 6}}},
        {"<svg><image XLINK:HREF=p.png /></svg>", {{"p.png", 6}}},
        {"<svg><a xlink:href=\"n.htm\"><text>n</text></a></svg>", {{"n.htm", 0}}},
        {"<button formaction=\"go.htm\">Go</button>", {{"go.htm", 0}}},
        {"<input type=image src=b.png formaction=go.htm>", {{"b.png", 11}, {"go.htm", 0}}},
        {"<img src=\" data:image/png;base64,AAAA\"><p style=\"background:url(DATA:image/gif,x)\">", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // A new site for each case, so links and documents of one markup cannot show up in the
        // next.
        Site s;
        s.dir.write("index.htm", c.markup);
        EXPECT_TRUE(s.scan());
        std::vector<std::pair<std::string, std::int32_t>> got;
        for (const WebLinkPtr& link : s.doc("index.htm")->getOutgoingLinks()) {
            const std::string text = link->getURL().toString();
            const std::string prefix = s.url("");
            // toString() keeps the fragment, which is why the wanted target is "s.svg#i" and not
            // "s.svg". An address outside the site keeps its full text and so would fail the
            // comparison visibly.
            got.emplace_back(text.starts_with(prefix) ? text.substr(prefix.size()) : text, link->getKind());
        }
        EXPECT_EQ(got, c.want);
    }
}

// index.htm is depth 0, its targets a.htm, b.htm and pic.gif are depth 1, and c.htm, found in
// a.htm, is depth 2. Breadth first means pic.gif is connected before c.htm, although a.htm was
// read earlier than pic.gif.
TEST(WebScanner, BreadthFirstOrderAndLinkExtraction) {
    Site s;
    s.dir.write("index.htm",
                "<title>Home</title><a href=a.htm>a</a> <a href=\"b.htm\">b</a> <img src=pic.gif>"
                "<a href=a.htm#top>again</a><a href=index.htm>self</a>");
    s.dir.write("a.htm", "<a href=c.htm>c</a><META name=author content=Ann><meta name=author content=Bob>");
    s.dir.write("b.htm", "<base href=\"http://host.example.org/dir/\"><img src=a.gif lowsrc=low.gif usemap=#m>");
    s.dir.write("c.htm", "<a href='sub'>folder</a>");
    s.dir.write("pic.gif", "GIF89a");
    s.dir.write("sub/index.html", "<a href=../index.htm>home</a>");
    EXPECT_TRUE(s.scan());
    const std::vector<std::string> order = {s.url("index.htm"), s.url("a.htm"), s.url("b.htm"),
                                            s.url("pic.gif"),   s.url("c.htm"), s.url("sub/index.html")};
    // More connects than the six are allowed, but fewer would make begin() + 6 run past the end,
    // so this has to be an ASSERT.
    ASSERT_GE(s.strategy.connects.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(s.strategy.connects.begin(), s.strategy.connects.begin() + 6), order);

    WebDocumentPtr home = s.doc("index.htm");
    EXPECT_EQ(home->getTitle(), "Home");
    EXPECT_EQ(home->getState(), WebDocument::State::Scanned);
    // Repeats, fragments and links to the page itself all count here: a.htm, b.htm, pic.gif,
    // a.htm#top and index.htm. Incoming links are counted by source page instead, as a.htm shows
    // below.
    EXPECT_EQ(home->getOutgoingLinks().size(), 5u);
    WebDocumentPtr a = s.doc("a.htm");
    EXPECT_EQ(a->getDepth(), 1);
    EXPECT_EQ(a->getIncomingLinks().size(), 1u) << "two links from one page give one incoming link";
    // Two pairs with the same name are both kept; the second author does not replace the first.
    EXPECT_EQ(a->getMetaPairs().size(), 2u);
    EXPECT_EQ(s.doc("c.htm")->getDepth(), 2);
    EXPECT_EQ(s.doc("pic.gif")->getMimeType(), "image/gif");

    WebDocumentPtr b = s.doc("b.htm");
    // The three are src, lowsrc and usemap, in that order. All resolve against the base element,
    // so a.gif lands on the http host and not in the site folder.
    ASSERT_EQ(b->getOutgoingLinks().size(), 3u);
    EXPECT_EQ(b->getOutgoingLinks()[0]->getURL().toString(), "http://host.example.org/dir/a.gif");
    EXPECT_EQ(b->getOutgoingLinks()[0]->getKind(), 6);
    EXPECT_EQ(b->getOutgoingLinks()[2]->getURL().getRef(), "m");
    // http documents lie outside the strategy's folder and stay unscanned.
    EXPECT_EQ(s.scanner.findDocument(URL("http://host.example.org/dir/a.gif"))->getState(),
              WebDocument::State::Unscanned);

    // A folder link reaches the folder's index page, which is read.
    WebDocumentPtr sub = s.doc("sub/index.html");
    EXPECT_EQ(sub->getState(), WebDocument::State::Scanned);
    EXPECT_EQ(sub->getOutgoingLinks().size(), 1u);
    EXPECT_FALSE(s.doc("sub")->isPresent());
}

// A broken link does not make the scan fail: scan() still returns true, and the failure is kept on
// the document as state, text and retry count.
TEST(WebScanner, MissingFileIsTriedThreeTimesThenBroken) {
    Site s;
    s.dir.write("index.htm", "<a href=missing.htm>x</a> <a href=other.htm>y</a>");
    s.dir.write("other.htm", "ok");
    EXPECT_TRUE(s.scan());
    WebDocumentPtr missing = s.doc("missing.htm");
    EXPECT_EQ(missing->getState(), WebDocument::State::Failed);
    EXPECT_EQ(missing->getErrorText(), "File does not exist");
    EXPECT_EQ(missing->getRetryCount(), 3);
    EXPECT_EQ(std::count(s.strategy.connects.begin(), s.strategy.connects.end(), s.url("missing.htm")), 3);
    // The phases of the whole scan are counted, so the reports of all three documents share these
    // totals. Three tries go with two reports of phase 5 and a single one of phase 4.
    EXPECT_EQ(std::count(s.strategy.phases.begin(), s.strategy.phases.end(), 5), 2);
    EXPECT_EQ(std::count(s.strategy.phases.begin(), s.strategy.phases.end(), 4), 1);
}

// The text of notes.xyz would give a link if it were parsed as a page, so the absence of
// hidden.htm shows that the type, not the content, decides.
TEST(WebScanner, UnknownTypesAreFetchedButNotParsed) {
    Site s;
    s.dir.write("index.htm", "<a href=notes.xyz>x</a>");
    s.dir.write("notes.xyz", "<a href=hidden.htm>never followed</a>");
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("notes.xyz")->getState(), WebDocument::State::Scanned);
    EXPECT_TRUE(s.doc("notes.xyz")->getOutgoingLinks().empty());
    EXPECT_FALSE(s.doc("hidden.htm")->isPresent());
}

TEST(WebScanner, RejectedDocumentsStayUnscanned) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    s.dir.write("a.htm", "<a href=b.htm>b</a>");
    const std::string home = s.url("index.htm");
    // Replaces the folder check, so a.htm is refused although it lies in the site. The lambda
    // holds home by reference, which works because home outlives the scan.
    s.strategy.accept = [&](const URL& u) { return u.toString() == home; };
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("index.htm")->getState(), WebDocument::State::Scanned);
    EXPECT_EQ(s.doc("a.htm")->getState(), WebDocument::State::Unscanned);
    // A refused document never gets as far as AboutToConnect; the one entry is index.htm.
    EXPECT_EQ(s.strategy.connects.size(), 1u);
}

TEST(WebScanner, StoppingDuringTheFirstDocument) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    // The first connect makes the list one long, and 1 > 0 makes reportProgress() return false.
    // The scan then returns false and leaves the page Unscanned, the state from which a later scan
    // can take it up.
    s.strategy.stopAfterConnects = 0;
    EXPECT_FALSE(s.scan());
    EXPECT_EQ(s.doc("index.htm")->getState(), WebDocument::State::Unscanned);
}

namespace {

// The local paths of every document the scan reached (outgoing link
// targets included), relative to the site folder.
std::set<std::string> reachedFrom(const Site& s, const std::string& page) {
    std::set<std::string> out;
    const std::string prefix = s.url("");
    for (const WebLinkPtr& link : s.doc(page)->getOutgoingLinks()) {
        std::string text = link->getURL().toStringNoRef();
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
        out.insert(text);
    }
    return out;
}

}  // namespace

// A folder link is stored as the address of its index page, whether written with a slash, without
// one, with a fragment or as dots. index.html wins over index.htm where both exist, and
// Default.htm serves a folder that has neither.
TEST(WebScanner, FolderLinksReachAndReadTheIndexPage) {
    struct Case {
        const char* page;
        const char* link;
        const char* reaches;
    };
    const Case cases[] = {
        {"index.htm", "sub", "sub/index.html"},
        {"index.htm", "sub/", "sub/index.html"},
        {"index.htm", "sub/#top", "sub/index.html"},
        {"index.htm", "only-htm", "only-htm/index.htm"},
        {"index.htm", "default/", "default/Default.htm"},
        {"sub/page.htm", ".", "sub/index.html"},
        {"sub/page.htm", "./", "sub/index.html"},
        {"sub/page.htm", "..", "index.htm"},  // the home page is the site folder's index.htm
        {"sub/deeper/p.htm", "../", "sub/index.html"},
        {"sub/deeper/p.htm", "../../sub", "sub/index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.link);
        Site s;
        s.dir.write("index.htm", "<a href=sub/page.htm>p</a><a href=sub/deeper/p.htm>d</a>");
        s.dir.write("sub/index.html", "<a href=from-index.htm>x</a>");
        s.dir.write("sub/index.htm", "never the index while index.html is there");
        s.dir.write("sub/from-index.htm", "");
        s.dir.write("sub/page.htm", "");
        s.dir.write("sub/deeper/p.htm", "");
        s.dir.write("only-htm/index.htm", "");
        s.dir.write("default/Default.htm", "");
        // Written after the defaults so that the page under test ends up with the link of its
        // case. When that page is index.htm, the two links to the sub pages are added again, as
        // the start page is what makes them reachable.
        s.dir.write(
            c.page,
            std::string("<a href=\"") + c.link + "\">x</a>" +
                (std::string(c.page) == "index.htm" ? "<a href=sub/page.htm>p</a><a href=sub/deeper/p.htm>d</a>" : ""));
        ASSERT_TRUE(s.scan());
        EXPECT_EQ(reachedFrom(s, c.page).count(c.reaches), 1u);
        WebDocumentPtr target = s.doc(c.reaches);
        EXPECT_EQ(target->getState(), WebDocument::State::Scanned);
        EXPECT_FALSE(target->getMimeType().empty());
        if (std::string(c.reaches) == "sub/index.html") {
            // Read as the page it is: its own link was followed.
            EXPECT_EQ(s.doc("sub/from-index.htm")->getState(), WebDocument::State::Scanned);
        }
        // No document stands for the folder itself.
        for (const auto& [key, doc] : s.scanner.documents()) EXPECT_NE(key.back(), '/') << key;
    }
}

// Such a folder keeps its own address with the slash and counts as Scanned, not Failed. Its files
// are not taken for links: bare/note.htm exists on disk but never becomes a document.
TEST(WebScanner, FolderWithoutIndexIsNeitherBrokenNorRead) {
    Site s;
    s.dir.write("index.htm", "<a href=bare/>b</a>");
    s.dir.write("bare/note.htm", "<a href=x.htm>x</a>");
    ASSERT_TRUE(s.scan());
    WebDocumentPtr bare = s.doc("bare/");
    ASSERT_TRUE(bare->isPresent());
    EXPECT_EQ(bare->getState(), WebDocument::State::Scanned);
    EXPECT_FALSE(s.doc("bare/note.htm")->isPresent());
}

TEST(WebScanner, AFolderDocumentIsStoredOnceUnderItsIndexPage) {
    // A document that names a folder (a start page given as a folder, or a
    // map from before folder links were resolved) becomes its index page:
    // the folder address stays as a redirect, the page is stored once.
    Site s;
    s.dir.write("sub/index.html", "<a href=a.htm>a</a>");
    s.dir.write("sub/a.htm", "");
    // The start document itself names a folder here, so there is no link to resolve beforehand;
    // the address is turned into the index page during the scan.
    ASSERT_TRUE(s.scan("sub"));
    WebDocumentPtr folder = s.doc("sub");
    EXPECT_EQ(folder->getState(), WebDocument::State::Redirected);
    EXPECT_EQ(folder->getRedirectURL().toString(), s.url("sub/index.html"));
    WebDocumentPtr page = s.doc("sub/index.html");
    EXPECT_EQ(page->getState(), WebDocument::State::Scanned);
    EXPECT_EQ(page->getURL().toString(), s.url("sub/index.html"));
    EXPECT_EQ(s.doc("sub/a.htm")->getState(), WebDocument::State::Scanned);
    EXPECT_NE(folder.get(), page.get());
    std::set<const WebDocument*> distinct;
    for (const auto& [key, doc] : s.scanner.documents()) distinct.insert(doc.get());
    // The set holds pointers, so a document stored under two keys would be counted once in it and
    // the two sizes would differ.
    EXPECT_EQ(distinct.size(), s.scanner.documents().size()) << "one document under two keys";
}

// Queries and fragments are dropped for files, character references are decoded, and dot segments
// are worked out on the text: "nodir/../b.htm" reaches b.htm although nodir does not exist. For
// example &#233; becomes the two UTF-8 bytes C3 A9, and in "q.htm#a?b" the question mark belongs
// to the fragment. A bare "#" or "?page=2" names the page itself.
TEST(WebScanner, LinksResolveAsABrowserOpensFiles) {
    struct Case {
        const char* link;
        const char* reaches;
    };  // reaches: null for outside the site
    const Case cases[] = {
        {"p.htm?a=1#f", "p.htm"},
        {"p.htm?x=a:b", "p.htm"},
        {"sub/../p.htm", "p.htm"},
        {"nodir/../b.htm", "b.htm"},
        {"./sub/./q.htm", "sub/q.htm"},
        {"R&amp;D.htm", "R&D.htm"},
        {"p.htm?a=1&amp;b=2", "p.htm"},
        {"caf&#233;.htm", "caf\xC3\xA9.htm"},
        {"  b.htm  ", "b.htm"},
        {"sub/./", "sub/index.html"},
        {"sub/x/..", "sub/index.html"},
        {"./sub/x/../q.htm#a?b", "sub/q.htm"},
        {"?page=2", "index.htm"},
        {"#", "index.htm"},
        {" # ", "index.htm"},
        {"../../../../../../../../../../../p.htm", nullptr},  // stops at the root, names no site file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Site s;
        s.dir.write("index.htm", std::string("<a href=\"") + c.link + "\">x</a><a href=last.htm>l</a>");
        for (const char* f :
             {"p.htm", "b.htm", "sub/q.htm", "sub/index.html", "R&D.htm", "caf\xC3\xA9.htm", "last.htm"})
            s.dir.write(f, "");
        ASSERT_TRUE(s.scan());
        // For the null case there is no site file to look for; what remains to check is that the
        // link after it is still followed.
        if (c.reaches) {
            EXPECT_EQ(reachedFrom(s, "index.htm").count(c.reaches), 1u);
            EXPECT_EQ(s.doc(c.reaches)->getState(), WebDocument::State::Scanned);
        }
        // Nothing after the link is lost.
        EXPECT_EQ(s.doc("last.htm")->getState(), WebDocument::State::Scanned);
    }
}

// p.htm is read as a page in spite of its query, so deep.htm is found through it, and the links
// after it in index.htm go on to b.htm at depth 2.
TEST(WebScanner, AQueryLinkDoesNotEndTheScan) {
    Site s;
    s.dir.write("index.htm", "<a href=\"p.htm?a=1#f\">q</a><a href=a.htm>a</a>");
    s.dir.write("p.htm", "<a href=deep.htm>d</a>");
    s.dir.write("a.htm", "<a href=b.htm>b</a>");
    s.dir.write("b.htm", "");
    s.dir.write("deep.htm", "");
    ASSERT_TRUE(s.scan());
    for (const char* page : {"p.htm", "a.htm", "b.htm", "deep.htm"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(s.doc(page)->getState(), WebDocument::State::Scanned);
    }
}

TEST(WebScanner, AQueuedAddressMissingFromTheCollectionIsSkipped) {
    Site s;
    s.dir.write("a.htm", "");
    s.scanner.addDocument(WebDocument::create(URL(s.url("a.htm")), 1));
    // Queued first and at the lower depth, so the scanner meets this key before a.htm. It must
    // pass over it rather than hand out an absent document or report the queue as finished.
    s.scanner.queueDocument("file:///no/such/key", 0);
    s.scanner.queueDocument(s.url("a.htm"), 1);
    WebDocumentPtr next = s.scanner.getNextDocument();
    ASSERT_TRUE(next->isPresent());
    EXPECT_EQ(next->getURL().toString(), s.url("a.htm"));
}

TEST(WebScanner, BackslashIsAnOrdinaryFileNameCharacter) {
    Site s;
    s.dir.write("my\\site/index.htm", "<a href=a.htm>a</a>");
    s.dir.write("my\\site/a.htm", "");
    // The document is added by hand because the backslash of the folder name has to be written as
    // %5C in the URL, while Site::url() would put it in raw. The relative link a.htm must then
    // resolve inside that same folder, not treat the backslash as a separator.
    s.scanner.addDocument(WebDocument::create(URL(fileURL(s.dir.path()) + "/my%5Csite/index.htm"), 0));
    ASSERT_TRUE(s.scanner.scanWeb(s.strategy, false));
    WebDocumentPtr a = s.scanner.findDocument(URL(fileURL(s.dir.path()) + "/my%5Csite/a.htm"));
    EXPECT_EQ(a->getState(), WebDocument::State::Scanned);
}

// Needs a file system that tells letter cases apart; on one that does not, PAGE.htm would simply
// open and the document would not be Failed.
TEST(WebScanner, LetterCaseFlagsReachAFailedDocument) {
    Site s;
    s.dir.write("index.htm", "<a href=PAGE.htm>p</a>");
    s.dir.write("page.htm", "");
    ASSERT_TRUE(s.scan());
    WebDocumentPtr doc = s.doc("PAGE.htm");
    EXPECT_EQ(doc->getState(), WebDocument::State::Failed);
    EXPECT_TRUE(doc->isCaseMismatch());
    EXPECT_TRUE(doc->isInexactName());
}

// Opening a FIFO for reading blocks until a writer comes, and here none does. The file type
// therefore has to be known before a blocking open, both for a direct link and for the index page
// of a folder. A mistake shows as a test that hangs, not as a failed check.
TEST(WebScanner, OnlyRegularFilesAreOpened) {
    Site s;
    s.dir.write("index.htm", "<a href=pipe>p</a><a href=after.htm>a</a><a href=fifo-folder/>f</a>");
    s.dir.write("after.htm", "");
    ASSERT_EQ(::mkfifo((s.dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(s.dir.path() / "fifo-folder");
    ASSERT_EQ(::mkfifo((s.dir.path() / "fifo-folder/index.html").c_str(), 0600), 0);
    s.scan();  // must not block
    WebDocumentPtr pipe = s.doc("pipe");
    EXPECT_EQ(pipe->getState(), WebDocument::State::Failed);
    EXPECT_EQ(pipe->getErrorText(), "Not a regular file");
    EXPECT_EQ(s.doc("after.htm")->getState(), WebDocument::State::Scanned);
    EXPECT_NE(s.doc("fifo-folder/")->getState(), WebDocument::State::Failed);
}

TEST(WebScanner, ANulByteDoesNotCutALink) {
    Site s;
    s.dir.write("index.htm",
                std::string("<a href=\"e\0nd.htm\">x</a><a href=\"d\0ir/\">y</a><a href=after.htm>z</a>", 68));
    // This file and d/index.html are what the links would reach if their names were cut at the
    // NUL. They exist so that a cut would show as a present document.
    s.dir.write("e", "");
    s.dir.write("d/index.html", "");
    s.dir.write("after.htm", "");
    ASSERT_TRUE(s.scan());
    std::set<std::string> names;
    for (const WebLinkPtr& link : s.doc("index.htm")->getOutgoingLinks()) {
        const std::string path(link->getURL().getPath());
        // Takes the part after the last slash. For the folder link this is the empty string, so
        // just the page link is checked by name.
        names.insert(path.substr(path.rfind('/') + 1));
    }
    EXPECT_EQ(names.count(std::string("e\0nd.htm", 8)), 1u);
    EXPECT_FALSE(s.doc("e")->isPresent());
    EXPECT_FALSE(s.doc("d/index.html")->isPresent());
    for (const WebLinkPtr& link : s.doc("index.htm")->getOutgoingLinks()) {
        WebDocumentPtr target = s.scanner.findDocument(link->getURL());
        if (link->getURL().getPath().find('\0') != std::string::npos) {
            EXPECT_EQ(target->getState(), WebDocument::State::Failed);
            EXPECT_EQ(target->getErrorText(), "File does not exist");
        }
    }
    EXPECT_EQ(s.doc("after.htm")->getState(), WebDocument::State::Scanned);
}

// "loop" leads to the site folder itself and "sub/up" back out of sub, so paths through them could
// grow without end. Such a path is reduced to the file's plain place: loop/loop/sub/ becomes
// sub/index.html, and up/sub/up/loop/gone.htm becomes gone.htm. "alias" leads to a sibling folder,
// so alias/b.htm stays and real/b.htm gets no key.
TEST(WebScanner, ASymbolicLinkLoopIsFollowedOnce) {
    Site s;
    s.dir.write("index.htm", "<a href=loop/a.htm>a</a><a href=loop/loop/sub/>s</a><a href=alias/b.htm>b</a>");
    s.dir.write("a.htm", "<a href=loop/index.htm>home</a><a href=loop/gone.htm>gone</a>");
    s.dir.write("sub/index.html", "<a href=up/a.htm>a</a><a href=up/sub/up/loop/gone.htm>g</a>");
    s.dir.write("real/b.htm", "");
    std::filesystem::create_directory_symlink(".", s.dir.path() / "loop");
    std::filesystem::create_directory_symlink("..", s.dir.path() / "sub" / "up");
    std::filesystem::create_directory_symlink("real", s.dir.path() / "alias");  // no loop: kept as written
    ASSERT_TRUE(s.scan());
    std::set<std::string> keys;
    const std::string prefix = s.url("");
    // Relies on every key lying in the site folder; the prefix is cut off by length without being
    // compared.
    for (const auto& [key, doc] : s.scanner.documents()) keys.insert(key.substr(prefix.size()));
    EXPECT_EQ(keys, (std::set<std::string>{"index.htm", "a.htm", "sub/index.html", "gone.htm", "alias/b.htm"}));
    // One from index.htm and one from sub/index.html. Links that came through different symbolic
    // paths must meet at one document for this to be 2; the same holds for gone.htm, linked from
    // a.htm and sub/index.html.
    EXPECT_EQ(s.doc("a.htm")->getIncomingLinks().size(), 2u);
    EXPECT_EQ(s.doc("gone.htm")->getIncomingLinks().size(), 2u);
    EXPECT_EQ(s.doc("gone.htm")->getState(), WebDocument::State::Failed);
}

TEST(WebScanner, ABaseHoldsForOneParseOnly) {
    Site s;
    s.dir.write("index.htm", "<base href=\"http://elsewhere.example.org/\"><a href=a.htm>a</a>");
    s.dir.write("a.htm", "");
    ASSERT_TRUE(s.scan());
    EXPECT_FALSE(s.doc("a.htm")->isPresent());
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    // Makes the next scanWeb() read the page again. The same scanner is kept on purpose: a base
    // left over from the first parse would send a.htm to the other host once more.
    s.doc("index.htm")->setState(WebDocument::State::Unscanned);
    ASSERT_TRUE(s.scanner.scanWeb(s.strategy, false));
    EXPECT_EQ(s.doc("a.htm")->getState(), WebDocument::State::Scanned);
}

TEST(WebScanner, LinkFormsOfLaterHtmlAreMapped) {
    Site s;
    s.dir.write("index.htm",
                "<img src=i.png srcset=\"i-2x.png 2x, img/i-3x.png 3x\">"
                "<picture><source srcset=\"s.webp\" type=image/webp><source src=s2.webp></picture>"
                "<video src=v.mp4 poster=poster.jpg><track src=t.vtt></video><audio src=a.mp3></audio>"
                "<iframe src=frame.htm></iframe><object data=o.svg></object>"
                "<form action=\"send.htm?x=1&amp;y=2\"></form>"
                "<meta http-equiv=refresh content=\"30; url=refresh.htm\">"
                "<div style=\"background: url('div.png')\">x</div><P STYLE=\"background:url(&quot;p.png&quot;)\">"
                "<style>@import \"imp.css\"; body { background: url(block.png) }</style>"
                "<link rel=stylesheet href=site.css>"
                "<script>var s = '<a href=never.htm>';</script>");
    s.dir.write("site.css",
                "/* url(not-a-link.png) */ h1 { background: url(\"img/css-only.png\") } @import url(more.css);");
    // Addresses in a stylesheet resolve against the stylesheet, so "../" climbs out of the site
    // and gives an address beside the site folder. The strategy refuses that one, but the link is
    // still recorded.
    s.dir.write("more.css", "p { background: url(../more-only.png) }");
    ASSERT_TRUE(s.scan());
    const std::set<std::string> want = {"i.png",   "i-2x.png",   "img/i-3x.png", "s.webp",  "s2.webp",
                                        "v.mp4",   "poster.jpg", "t.vtt",        "a.mp3",   "frame.htm",
                                        "o.svg",   "send.htm",   "refresh.htm",  "div.png", "p.png",
                                        "imp.css", "block.png",  "site.css"};
    const std::set<std::string> got = reachedFrom(s, "index.htm");
    // Checks that the wanted links are there, without ruling out others; that the script text
    // gives none is checked on its own below.
    for (const std::string& w : want) EXPECT_EQ(got.count(w), 1u) << w;
    EXPECT_EQ(got.count("never.htm"), 0u);
    // An exact comparison, so the url() inside the CSS comment must not appear. The image resolves
    // to img/css-only.png relative to site.css.
    EXPECT_EQ(reachedFrom(s, "site.css"), (std::set<std::string>{"img/css-only.png", "more.css"}));
    EXPECT_EQ(s.doc("more.css")->getState(), WebDocument::State::Scanned);
    const auto& moreLinks = s.doc("more.css")->getOutgoingLinks();
    ASSERT_EQ(moreLinks.size(), 1u);
    EXPECT_EQ(moreLinks[0]->getURL().toString(), fileURL(s.dir.path().parent_path()) + "/more-only.png");
}

TEST(WebScanner, RescanKeepsOrDropsIncomingLinks) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a>");
    s.dir.write("a.htm", "<a href=index.htm>home</a>");
    ASSERT_TRUE(s.scan());
    // This pointer is held across the second scan, so the checks after it also need the stored
    // document to be updated in place, not replaced.
    WebDocumentPtr home = s.doc("index.htm");
    ASSERT_EQ(home->getIncomingLinks().size(), 1u);
    // The page no longer links back; a remap of it alone drops the link.
    s.dir.write("a.htm", "no links");
    s.doc("a.htm")->setState(WebDocument::State::Unscanned);
    ASSERT_TRUE(s.scanner.scanWeb(s.strategy, true));
    EXPECT_TRUE(home->getIncomingLinks().empty());
    // index.htm is not read again, so its link to a.htm has to survive. A rescan that cleared the
    // incoming links of every document would give 0 here.
    EXPECT_EQ(s.doc("a.htm")->getIncomingLinks().size(), 1u);
}

// Semicolons part the entries and become "|". "*" and ":" turn into ".*", and an entry is open at
// both ends, so host:8080 gives .*host.*8080.*. Dots stay as they are. Blank entries vanish, so "
// ;; " gives an empty pattern and not one that matches everything.
TEST(WebScanner, MakeNoProxyPattern) {
    EXPECT_EQ(WebScanner::makeNoProxyPattern("<local>;*.example.com"), ".*local.*|.*.example.com.*");
    EXPECT_EQ(WebScanner::makeNoProxyPattern("host:8080"), ".*host.*8080.*");
    EXPECT_EQ(WebScanner::makeNoProxyPattern(""), "");
    EXPECT_EQ(WebScanner::makeNoProxyPattern(" ;; "), "");
}

TEST(WebScanner, HugeAndMalformedPagesMapWithoutTrouble) {
    Site s;
    std::string big;
    // 50u << 20 is 52,428,800 bytes. With 77 bytes a line this makes about 680,000 links to the
    // same target, far above the 100,000 asked for below, yet they must give a single incoming
    // link.
    big.reserve(50u << 20);
    while (big.size() < (50u << 20))
        big += "<p>Some text with <b>markup</b> and a <a href=\"big-target.htm\">link</a>.</p>\n";
    s.dir.write("big.htm", big);
    // The open comment swallows the rest of the page, so hidden.htm must not appear while
    // before.htm, ahead of it, must.
    s.dir.write("comment.htm",
                "<a href=before.htm>b</a><!-- never closed <a href=hidden.htm>" + std::string(1 << 20, 'x'));
    std::string attrs = "<img";
    for (int i = 0; i < 100000; ++i) attrs += " a" + std::to_string(i) + "=v";
    attrs += " src=last.gif><a href=after-img.htm>x</a>";
    s.dir.write("attrs.htm", attrs);
    s.dir.write("index.htm", "<a href=big.htm>big</a><a href=comment.htm>c</a><a href=attrs.htm>a</a>");
    for (const char* f : {"big-target.htm", "before.htm", "after-img.htm", "last.gif"}) s.dir.write(f, "x");
    EXPECT_TRUE(s.scan());
    EXPECT_EQ(s.doc("big.htm")->getState(), WebDocument::State::Scanned);
    EXPECT_GT(s.doc("big.htm")->getOutgoingLinks().size(), 100000u);
    EXPECT_EQ(s.doc("big-target.htm")->getIncomingLinks().size(), 1u);
    EXPECT_TRUE(s.doc("before.htm")->isPresent());
    EXPECT_FALSE(s.doc("hidden.htm")->isPresent());
    // A tag of 100,000 attributes (over a megabyte) is read whole: its last
    // attribute and the links after it are mapped.
    EXPECT_EQ(s.doc("attrs.htm")->getState(), WebDocument::State::Scanned);
    EXPECT_TRUE(s.doc("after-img.htm")->isPresent());
    EXPECT_TRUE(s.doc("last.gif")->isPresent());
}

namespace {

std::size_t countOf(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    // Steps on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// With entry tracing on for the whole library, a scan and a link-map save
// and load write entry and exit lines from every file of it, each entry
// closed by its exit.
TEST(WebScanner, TitlesAreKeptAsAPersonReadsThem) {
    Site s;
    s.dir.write("index.htm",
                "<title>\n  About these documents &#8212;\n  Python &amp; C &mdash; 3.12\n</title><a href=a.htm>a</a>");
    s.dir.write("a.htm", "<title>   </title>");
    EXPECT_TRUE(s.scan());
    const std::string want = "About these documents \xE2\x80\x94 Python & C \xE2\x80\x94 3.12";
    EXPECT_EQ(s.doc("index.htm")->getTitle(), want);
    EXPECT_EQ(s.doc("a.htm")->getTitle(), "");

    // The link map stores the title as it is kept, and reads it back unchanged.
    std::ostringstream saved;
    ASSERT_TRUE(s.scanner.saveDocuments(saved));
    EXPECT_NE(saved.str().find(want), std::string::npos);
    // A fresh collection, so the title can come from nowhere but the saved text.
    RAMCacheWebDocumentCollection loaded;
    std::istringstream in(saved.str());
    ASSERT_TRUE(loaded.loadDocuments(in));
    EXPECT_EQ(loaded.findDocument(URL(s.url("index.htm")))->getTitle(), want);
}

TEST(WebScanner, EntryTracingCoversEveryFileOfTheLibrary) {
    Site s;
    s.dir.write("index.htm", "<a href=a.htm>a</a><link rel=stylesheet href=s.css>");
    s.dir.write("a.htm", "<a href=index.htm>home</a>");
    s.dir.write("s.css", "body { background: url(bg.png) }");
    const auto traceFile = s.dir.path() / "trace.txt";
    // Must come before the scan to catch its entries. Up to traceReset() the checks are EXPECTs: a
    // failing ASSERT would leave the test at once and skip the reset, with tracing still on for
    // the tests after it.
    corvell::traceConfigure("weblib=e", false, traceFile.string(), false);
    EXPECT_TRUE(s.scan());
    std::ostringstream saved;
    EXPECT_TRUE(s.scanner.saveDocuments(saved));
    RAMCacheWebDocumentCollection loaded;
    std::istringstream in(saved.str());
    EXPECT_TRUE(loaded.loadDocuments(in));
    // The test writes no none.ini; the object is made so that HttpdConfig::read shows up in the
    // trace.
    HttpdConfig config(s.dir.path() / "none.ini");
    corvell::traceReset();

    const std::string trace = corvell::test::readFile(traceFile);
    for (const char* operation :
         {"URL::parseurl(", "WebScanner::scanWeb(", "WebScanner::getNextDocument(", "WebScanParser::parse(",
          "CssScanParser::parse(", "WebScanTagVisitor::parseTag(", "FileConnection::connect(",
          "FileConnection::readAll(", "mimeTypeForURLText(", "WebDocument::addIncomingLink(",
          "WebDocument::addOutgoingLink(", "WebDocument::writeTo(", "WebDocument::readFrom(", "WebLink::writeTo(",
          "WebLink::readFrom(", "RAMCacheWebDocumentCollection::saveDocuments(", "HttpdConfig::read("})
        EXPECT_NE(trace.find(operation), std::string::npos) << operation;
    EXPECT_EQ(countOf(trace, ") >>\n"), countOf(trace, "<<< "));
}

// Link texts repeated across pages are answered from what they reached the
// first time, except while a trace is written; both ways give the same map.
// The site repeats texts from sibling folders at several depths, from a
// page with a base, with a query, as a folder, above the folder tree's top
// and with another protocol.
TEST(WebScanner, RepeatedLinkTextsMapAsWhenEachIsResolvedAfresh) {
    const auto makeSite = [](Site& s) {
        const std::string links =
            "<a href=\"../../index.htm\">home</a><a href=\"../../c/\">c</a><a href=\"../../c\">c</a>"
            "<a href=\"../sib.htm?x=1#t\">q</a><a href=\"../../../../../../../../../../../../x.htm\">up</a>"
            "<a href=\"https://example.org/\">out</a><a href=\"mailto:a@b.c\">m</a><a href=\"#top\">top</a>"
            "<img src=\"../../img/a.png\"><a href=\"../../img/a.png\">same text, other kind</a>"
            "<a href=\"p.htm\">self</a><a href=\"../../a/x/p.htm\">x</a><a href=\"../../a/y/p.htm\">y</a>"
            // long texts that differ only past their first forty bytes
            "<a href=\"../../a/x/p.htm?page=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1\">1</a>"
            "<a href=\"../../a/x/p.htm?page=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa2\">2</a>";
        s.dir.write("index.htm", "<a href=a/x/p.htm>x</a><a href=a/y/p.htm>y</a><a href=b/z/p.htm>z</a>");
        for (const char* page : {"a/x/p.htm", "a/y/p.htm", "b/z/p.htm"}) s.dir.write(page, links);
        s.dir.write("a/sib.htm", "<a href=\"x/p.htm\">x</a>");
        // A link before the base element resolves against the page itself.
        s.dir.write("b/sib.htm", "<a href=\"sib.htm\">itself</a><a href=\"z/p.htm\">z</a><base href=\"" + s.url("a/") +
                                     "\"><a href=\"x/p.htm\">x</a>" + links);
        s.dir.write("c/index.htm", "<a href=\"../a/sib.htm\">a</a><a href=\"../b/sib.htm\">b</a>");
        s.dir.write("img/a.png", "png");
    };
    const auto mapOf = [](Site& s) {
        EXPECT_TRUE(s.scan());
        std::ostringstream saved;
        EXPECT_TRUE(s.scanner.saveDocuments(saved));
        std::string text = saved.str();
        // The two sites lie in different folders.
        const std::string folder = s.dir.path().string();
        // Searching on from the same place is enough, as the text put in does not contain the
        // folder path, so the loop ends.
        for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "SITE");
        return text;
    };
    Site quick;
    makeSite(quick);
    const std::string quickMap = mapOf(quick);

    // With a trace to write, every text is resolved afresh and every
    // incoming link is added as it is found, not in one pass at the end.
    Site afresh;
    makeSite(afresh);
    // Turned on after the quick site has been mapped, since that one must run without a trace, and
    // turned off again before the comparison.
    corvell::traceConfigure("weblib=e", false, (afresh.dir.path() / "trace.txt").string(), false);
    const std::string afreshMap = mapOf(afresh);
    corvell::traceReset();

    EXPECT_EQ(quickMap, afreshMap);
    EXPECT_NE(quickMap.find("SITE/c/index.htm"), std::string::npos);
    EXPECT_TRUE(quick.doc("b/sib.htm")->isPresent());
    // Checks the pointer itself, because the next check goes through it.
    ASSERT_TRUE(quick.doc("a/x/p.htm"));
    // home, a/sib, b/sib (through its base), itself, a/y/p and b/z/p
    EXPECT_EQ(quick.doc("a/x/p.htm")->getIncomingLinks().size(), 6u);
}

// A page whose read ends before the length the connection announced (a
// read error, a file cut meanwhile) is named, never taken silently for the
// whole page.
TEST(WebScanner, APageReadShortIsNamed) {
    struct ShortRead : FileConnection {
        using FileConnection::FileConnection;
        // Reads the whole file and then cuts it to 40 bytes, so the content is shorter than the
        // length the connection announced. Shorter files pass through unchanged.
        void readAll(std::string& content) override {
            FileConnection::readAll(content);
            if (content.size() > 40) content.resize(40);
        }
    };
    Site site;
    // 21 + 100 + 21 bytes make 142, so a cut at 40 keeps the link to a.htm and loses the one to
    // b.htm.
    site.dir.write("index.htm", "<a href=\"a.htm\">a</a>" + std::string(100, ' ') + "<a href=\"b.htm\">b</a>");
    site.dir.write("small.htm", "<a href=\"index.htm\">i</a>");
    site.dir.write("a.htm", "<a href=\"small.htm\">s</a>");
    site.scanner.setConnectionFactory(
        [](const URL& url) -> std::shared_ptr<WebConnection> { return std::make_shared<ShortRead>(url); });
    ASSERT_TRUE(site.scan());
    // The two other pages have 25 bytes each and arrive whole, so they must not be listed. The
    // links found before the cut are still followed, which is how a.htm and then small.htm are
    // reached.
    EXPECT_EQ(site.scanner.documentsCutShort(), std::vector<std::string>{site.url("index.htm")});
    EXPECT_FALSE(site.doc("b.htm") && site.doc("b.htm")->isPresent()) << "read past the cut";
    EXPECT_TRUE(site.doc("small.htm") && site.doc("small.htm")->isPresent());
}
