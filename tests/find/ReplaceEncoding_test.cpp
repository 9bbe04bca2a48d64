// Replacement text is written in the page's own encoding wherever it lands:
// body text and attribute values read character references, script and
// style text does not. Each case is checked byte for byte, and a page that
// cannot take the text is refused as a whole, by the page replace and by a
// Replace All over several pages.
#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "weblib/ElementTree.h"

namespace corvell {
namespace {

using test::TempDir;

const std::string kAscii = "glider";
const std::string kUUmlaut = "gl\xC3\xBC";   // "glü": in Latin-1, not in ASCII
const std::string kEuro = "gl\xE2\x82\xAC";  // "gl€": outside Latin-1

// Where the query "kite" stands, with KITE marking it.
struct Place {
    const char* name;
    const char* markup;
    bool attribute;  // found by a tag query on IMG ALT, else by a text query
};

const Place kBody{"body text", "<p>a KITE</p>", false};
const Place kAttribute{"attribute", "<img alt=\"a KITE\">", true};
const Place kScript{"script", "<script>var s = \"KITE\";</script>", false};
const Place kStyle{"style", "<style>p:after { content: \"KITE\" }</style>", false};
const Place kComment{"comment", "<!-- KITE -->", false};

std::string put(const Place& place, const std::string& word) {
    std::string s = place.markup;
    s.replace(s.find("KITE"), 4, word);
    return s;
}

FindRequest requestFor(const Place& place, const std::string& with) {
    FindRequest r;
    r.replaceMode = true;
    if (place.attribute) {
        r.kind = FindKind::Tag;
        r.find.element = "img";
        r.find.attribute = "alt";
        r.find.value = "kite";
        r.replace.attribute = "alt";
        r.replace.value = with;
        return r;
    }
    r.kind = FindKind::Text;
    r.find.text = "kite";
    r.replace.text = with;
    return r;
}

// The head of a page of each encoding; every page also carries a Latin-1
// or UTF-8 letter of its own so that detection has something to go by.
const std::string kUtf8Page = "<meta charset=\"utf-8\"><p>caf\xC3\xA9</p>";
const std::string kLatin1Page = "<meta charset=\"iso-8859-1\"><p>caf\xE9</p>";
const std::string kLatin1Undeclared = "<p>caf\xE9</p>";
const std::string kWindows1252Page = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
const std::string kOtherPage = "<meta charset=\"shift_jis\"><p>cafe</p>";
const std::string kAsciiPage = "<p>cafe</p>";

constexpr const char* kRefused = nullptr;

TEST(ReplaceEncoding, TextIsWrittenInThePageEncodingWhereverItLandsOrThePageIsRefused) {
    const struct {
        const std::string& page;
        const Place& place;
        const std::string& with;
        const char* written;  // the bytes put where "kite" stood; kRefused: the page cannot take them
    } cases[] = {
        // UTF-8: UTF-8 everywhere.
        {kUtf8Page, kBody, kAscii, "glider"},
        {kUtf8Page, kBody, kUUmlaut, "gl\xC3\xBC"},
        {kUtf8Page, kBody, kEuro, "gl\xE2\x82\xAC"},
        {kUtf8Page, kAttribute, kUUmlaut, "gl\xC3\xBC"},
        {kUtf8Page, kAttribute, kEuro, "gl\xE2\x82\xAC"},
        {kUtf8Page, kScript, kUUmlaut, "gl\xC3\xBC"},
        {kUtf8Page, kScript, kEuro, "gl\xE2\x82\xAC"},
        {kUtf8Page, kStyle, kEuro, "gl\xE2\x82\xAC"},
        // Latin-1 (declared): one byte where it can, a reference where
        // references are read, a refusal where they are not.
        {kLatin1Page, kBody, kAscii, "glider"},
        {kLatin1Page, kBody, kUUmlaut, "gl\xFC"},
        {kLatin1Page, kBody, kEuro, "gl&#8364;"},
        {kLatin1Page, kAttribute, kAscii, "glider"},
        {kLatin1Page, kAttribute, kUUmlaut, "gl\xFC"},
        {kLatin1Page, kAttribute, kEuro, "gl&#8364;"},
        {kLatin1Page, kScript, kAscii, "glider"},
        {kLatin1Page, kScript, kUUmlaut, "gl\xFC"},
        {kLatin1Page, kScript, kEuro, kRefused},
        {kLatin1Page, kStyle, kAscii, "glider"},
        {kLatin1Page, kStyle, kUUmlaut, "gl\xFC"},
        {kLatin1Page, kStyle, kEuro, kRefused},
        // Latin-1 known only by its bytes, and windows-1252 by http-equiv.
        {kLatin1Undeclared, kBody, kUUmlaut, "gl\xFC"},
        {kLatin1Undeclared, kAttribute, kEuro, "gl&#8364;"},
        {kLatin1Undeclared, kScript, kUUmlaut, "gl\xFC"},
        {kLatin1Undeclared, kScript, kEuro, kRefused},
        {kLatin1Undeclared, kStyle, kUUmlaut, "gl\xFC"},
        {kWindows1252Page, kScript, kUUmlaut, "gl\xFC"},
        {kWindows1252Page, kStyle, kEuro, kRefused},
        // Another declared encoding: beyond ASCII only as references.
        {kOtherPage, kBody, kUUmlaut, "gl&#252;"},
        {kOtherPage, kAttribute, kEuro, "gl&#8364;"},
        {kOtherPage, kScript, kAscii, "glider"},
        {kOtherPage, kScript, kUUmlaut, kRefused},
        {kOtherPage, kStyle, kEuro, kRefused},
        // A page of ASCII that declares nothing stays ASCII.
        {kAsciiPage, kBody, kAscii, "glider"},
        {kAsciiPage, kBody, kUUmlaut, "gl&#252;"},
        {kAsciiPage, kAttribute, kEuro, "gl&#8364;"},
        {kAsciiPage, kScript, kAscii, "glider"},
        {kAsciiPage, kScript, kUUmlaut, kRefused},
        {kAsciiPage, kStyle, kEuro, kRefused},
    };
    for (const auto& c : cases) {
        const std::string page = c.page + put(c.place, "kite") + "\n";
        SCOPED_TRACE(c.page + " / " + c.place.name + " / " + c.with);
        ElementTree tree;
        tree.parse(page);
        std::string refusal;
        const int count = PageFind(requestFor(c.place, c.with)).replace(tree, &refusal);
        if (c.written == kRefused) {
            EXPECT_NE(refusal, "");
            const std::string character = &c.with == &kEuro ? "\xE2\x82\xAC" : "\xC3\xBC";
            EXPECT_EQ(refusal.rfind("\"" + character + "\" cannot be written", 0), 0U) << refusal;
            EXPECT_NE(refusal.find(std::string("inside <") + c.place.name + ">"), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(count, 1);
            EXPECT_EQ(tree.toString(), c.page + put(c.place, c.written) + "\n");
        }
    }
}

TEST(ReplaceEncoding, CommentsAreNeverChangedInAnyEncoding) {
    for (const std::string* head : {&kUtf8Page, &kLatin1Page, &kOtherPage}) {
        for (const std::string* with : {&kAscii, &kUUmlaut, &kEuro}) {
            const std::string page = *head + put(kComment, "kite");
            ElementTree tree;
            tree.parse(page);
            std::string refusal;
            EXPECT_EQ(PageFind(requestFor(kComment, *with)).replace(tree, &refusal), 0);
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(tree.toString(), page);
        }
    }
}

TEST(ReplaceEncoding, NamesTakeNoReferencesEither) {
    FindRequest r;
    r.kind = FindKind::Tag;
    r.replaceMode = true;
    r.find.element = "font";
    r.replace.element = "span";
    r.replace.attribute = "data-\xC3\xBC";
    r.replace.value = "x";
    ElementTree latin;
    latin.parse(kLatin1Page + "<font>x</font>");
    std::string refusal;
    EXPECT_EQ(PageFind(r).replace(latin, &refusal), 1);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(latin.toString(), kLatin1Page + "<span data-\xFC=\"x\">x</span>");

    r.replace.attribute = "data-\xE2\x82\xAC";
    ElementTree euro;
    euro.parse(kLatin1Page + "<font>x</font>");
    PageFind(r).replace(euro, &refusal);
    EXPECT_NE(refusal.find("name"), std::string::npos) << refusal;
}

// A page that cannot take the text refuses the whole Replace All, as a page
// the system will not let us write does: every page stays as it was, and
// the page is named with the reason.
TEST(ReplaceEncoding, APageThatCannotTakeTheTextLeavesEveryPageAsItWas) {
    TempDir dir;
    const std::string latin = kLatin1Page + "<script>var s = \"kite\";</script>\n";
    const std::string utf8 = kUtf8Page + "<p>kite</p>\n";
    const auto a = dir.write("site/a.html", utf8);
    const auto b = dir.write("site/b.html", latin);
    const auto c = dir.write("site/c.html", utf8);
    const std::vector<FindHit> pages = {{nullptr, a.string(), 1}, {nullptr, b.string(), 1}, {nullptr, c.string(), 1}};

    const PageFind euro(requestFor(kScript, kEuro));
    const ReplaceResult refused = replaceInPages(euro, pages);
    EXPECT_FALSE(refused.committed);
    EXPECT_TRUE(refused.changed.empty());
    ASSERT_EQ(refused.unwritable.size(), 1U);
    EXPECT_EQ(refused.unwritable[0].path, b.string());
    EXPECT_NE(refused.unwritable[0].reason.find("inside <script>"), std::string::npos);
    const std::string text = replaceFailureText(refused);
    EXPECT_EQ(text.rfind("Could not write file.\n" + b.string() + ": \"\xE2\x82\xAC\"", 0), 0U) << text;
    EXPECT_NE(text.find("Nothing was changed"), std::string::npos) << text;
    EXPECT_EQ(test::readFile(a), utf8);
    EXPECT_EQ(test::readFile(b), latin);
    EXPECT_EQ(test::readFile(c), utf8);

    std::string before;
    std::string after;
    int count = -1;
    std::string refusal;
    ASSERT_TRUE(replacedBytes(euro, b.string(), before, after, count, &refusal));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(after, before);
    EXPECT_NE(refusal, "");

    // A text the Latin-1 page can hold goes in everywhere.
    const ReplaceResult done = replaceInPages(PageFind(requestFor(kScript, kUUmlaut)), pages);
    EXPECT_TRUE(done.committed);
    EXPECT_EQ(done.changed.size(), 3U);
    EXPECT_EQ(test::readFile(b), kLatin1Page + "<script>var s = \"gl\xFC\";</script>\n");
    EXPECT_EQ(test::readFile(a), kUtf8Page + "<p>gl\xC3\xBC</p>\n");
}

}  // namespace
}  // namespace corvell
