// Searches and replacements on crafted pages, each checked byte for byte:
// only the matched part may change.
#include "find/PageFind.h"

#include <gtest/gtest.h>

#include "find/TextMatcher.h"
#include "weblib/ElementTree.h"

namespace corvell {
namespace {

// With only the first argument the replacement is empty, which suits requests that merely count.
// Running replace on such a request would ask for the matches to be deleted.
FindRequest text(std::string find, std::string with = {}, FindOptions o = {}) {
    FindRequest r;
    r.kind = FindKind::Text;
    r.find.text = std::move(find);
    r.replace.text = std::move(with);
    r.options = o;
    return r;
}

// Fills the find side only; tests that replace set the other side themselves. An empty attribute
// or value sets no condition, so tag("a") finds links whatever attributes they have.
FindRequest tag(std::string element, std::string attribute = {}, std::string value = {}) {
    FindRequest r;
    r.kind = FindKind::Tag;
    r.find.element = std::move(element);
    r.find.attribute = std::move(attribute);
    r.find.value = std::move(value);
    return r;
}

// An empty name or content sets no condition, so meta("", "") finds every meta tag.
FindRequest meta(std::string name, std::string content) {
    FindRequest r;
    r.kind = FindKind::Meta;
    r.find.metaName = std::move(name);
    r.find.metaContent = std::move(content);
    return r;
}

// Counting through this helper also checks mayMatch on the same page. The check runs one way only:
// a count of zero says nothing about mayMatch, which may let through a page that turns out to hold
// no match.
int countIn(const FindRequest& r, const std::string& page) {
    ElementTree tree;
    tree.parse(page);
    const PageFind find(r);
    const int n = find.count(tree);
    // The quick test on the bytes must never rule out a page that matches.
    if (n > 0) {
        EXPECT_TRUE(find.mayMatch(page)) << page;
    }
    return n;
}

// replace edits the parsed tree in place, and toString writes it back out. Comparing that text
// with the expected page therefore also shows that the untouched markup survives the parse.
std::string replacedIn(const FindRequest& r, const std::string& page, int* count = nullptr) {
    ElementTree tree;
    tree.parse(page);
    const int n = PageFind(r).replace(tree);
    if (count) *count = n;
    return tree.toString();
}

TEST(TextMatcher, LiteralPatternCaseAndWholeWords) {
    // from is the byte offset where the search starts, and a TextMatch holds start and length in
    // bytes. In "a cat. CAT" a search from 0 gives {2, 3}; one from 3 is past the start of the
    // first word and gives {7, 3}. In the row with "^ab" the search starts at 1, yet the anchor
    // still means the start of the whole subject, so the second "ab" does not match.
    const struct {
        const char* query;
        FindOptions options;
        const char* subject;
        std::size_t from;
        std::optional<TextMatch> expected;
    } cases[] = {
        {"Cat", {}, "a cat. CAT", 0, TextMatch{2, 3}},
        {"Cat", {}, "a cat. CAT", 3, TextMatch{7, 3}},
        {"Cat", {.matchCase = true}, "a cat. CAT", 0, std::nullopt},
        {"cat", {.wholeWords = true}, "concat cats (cat)", 0, TextMatch{13, 3}},
        {"cat", {.wholeWords = true}, "the cat.", 0, TextMatch{4, 3}},
        // Latin-1 letters are word characters, in UTF-8 text too.
        {"caf", {.wholeWords = true}, "caf\xC3\xA9 caf", 0, TextMatch{6, 3}},
        {"ab+c", {.usePattern = true}, "xxabbbc abc", 0, TextMatch{2, 5}},
        {"^ab", {.usePattern = true}, "ab ab", 1, std::nullopt},
        {"b$", {.usePattern = true}, "ab ab", 0, TextMatch{4, 1}},
        {"[0-9]+", {.usePattern = true, .wholeWords = true}, "a1 22 b", 0, TextMatch{3, 2}},
        {"x*", {.usePattern = true}, "abc", 0, std::nullopt},  // empty matches are not occurrences
        {"a.c", {}, "abc a.c", 0, TextMatch{4, 3}},            // literal: no special characters
        {"(unclosed", {.usePattern = true}, "(unclosed", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const TextMatcher m(c.query, c.options);
        EXPECT_EQ(m.find(c.subject, c.from), c.expected) << c.query << " in " << c.subject;
    }
    // A malformed pattern is reported through usable(). As the last row above shows, find on such
    // a matcher returns no match.
    EXPECT_FALSE(TextMatcher("(", FindOptions{.usePattern = true}).usable());

    // A Latin-1 subject: the query is brought into its encoding, and its
    // letters count as word characters.
    const TextMatcher latin("caf\xC3\xA9", FindOptions{.wholeWords = true}, TextMatcher::Encoding::Latin1);
    // The query is five bytes in UTF-8 but four in Latin-1, hence the length 4. The first
    // candidate, at 0, is followed by "s" and is rejected; the one at 6 is followed by "!" and
    // stands.
    EXPECT_EQ(latin.find("caf\xE9s caf\xE9!"), (TextMatch{6, 4}));
    // The euro sign has no Latin-1 byte, so the query cannot be brought into that encoding and the
    // matcher is unusable.
    EXPECT_FALSE(TextMatcher("\xE2\x82\xAC", FindOptions{}, TextMatcher::Encoding::Latin1).usable());
}

// Whole words as egrep -w has them: letters, digits and "_" are word
// characters, and the text's ends count as non-word characters.
TEST(TextMatcher, WholeWordsTreatUnderscoreAsAWordCharacter) {
    // The two columns hold the same offsets because "o[s]" can match only "os". The literal search
    // and the pattern search must agree on where words end.
    const struct {
        const char* subject;
        std::optional<std::size_t> literal;  // where "os" is first found as a whole word
        std::optional<std::size_t> pattern;  // where "o[s]" is
    } cases[] = {
        {"os_helper", std::nullopt, std::nullopt},
        {"_os", std::nullopt, std::nullopt},
        {"os2", std::nullopt, std::nullopt},
        {"xos", std::nullopt, std::nullopt},
        {"os.path", 0, 0},
        {"import os", 7, 7},
        {"os", 0, 0},
        {"(os)", 1, 1},
        {"os_a os", 5, 5},
        {"a_os, os-b", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // Reduces a match to its start, so that one expected number, or none, serves for each
        // subject.
        const auto at = [](const std::optional<TextMatch>& m) {
            return m ? std::optional<std::size_t>(m->start) : std::nullopt;
        };
        EXPECT_EQ(at(TextMatcher("os", FindOptions{.wholeWords = true}).find(c.subject)), c.literal);
        EXPECT_EQ(at(TextMatcher("o[s]", FindOptions{.usePattern = true, .wholeWords = true}).find(c.subject)),
                  c.pattern);
    }
    // The characters around the match decide, not the match's own ends.
    EXPECT_FALSE(TextMatcher(" os", FindOptions{.wholeWords = true}).find("a os"));
    EXPECT_EQ(TextMatcher(" os", FindOptions{.wholeWords = true}).find("a. os"), (TextMatch{2, 3}));
    // In "12345" the four digits from 0 are followed by a digit and those from 1 are preceded by
    // one, so both are rejected. The search has to go on to 2024 at offset 6.
    EXPECT_EQ(TextMatcher("[0-9]{4}", FindOptions{.usePattern = true, .wholeWords = true}).find("12345 2024"),
              (TextMatch{6, 4}));
}

TEST(PageFind, WholeWordsCountAndReplaceOnlyWholeWords) {
    const std::string page = "<p>os os_helper os.path _os os2 (os)</p>";
    // The three are the first "os", the one in "os.path" and the one in brackets. An underscore or
    // a digit rules out the others.
    EXPECT_EQ(countIn(text("os", {}, {.wholeWords = true}), page), 3);
    EXPECT_EQ(countIn(text("os", {}, {.usePattern = true, .wholeWords = true}), page), 3);
    EXPECT_EQ(replacedIn(text("os", "OS", {.wholeWords = true}), page), "<p>OS os_helper OS.path _os os2 (OS)</p>");
}

TEST(PageFind, TextSearchReadsDecodedTextIncludingScriptButNotMarkup) {
    const std::string page =
        "<html><head><title>AT&amp;T</title>\n<style>p.cat { }</style>\n"
        "<script>var cat = 1;</script></head>\n<!-- cat in a comment -->\n"
        "<body class=\"cat\"><p>one cat<b>two</b> cat&nbsp;nap</p></body></html>";
    EXPECT_EQ(countIn(text("cat"), page), 4);  // style, script, two in the paragraph
    // Only the title counts. The "&" that begins &nbsp; is markup, because that reference decodes
    // to a non-breaking space.
    EXPECT_EQ(countIn(text("&"), page), 1);    // the reference spells it
    // The <b> tag splits the paragraph's text, and a match may not run across the tag.
    EXPECT_EQ(countIn(text("one cattwo"), page), 0);
    EXPECT_EQ(countIn(text("cat nap"), page), 0);
    EXPECT_EQ(countIn(text("cat\xC2\xA0nap"), page), 1);  // only with the non-breaking space itself
    EXPECT_EQ(countIn(text("CAT", {}, {.matchCase = true}), page), 0);
}

TEST(PageFind, TextReplaceChangesOnlyTheMatchedBytes) {
    // Characters that the page's encoding cannot hold are written as numeric references: the euro
    // sign becomes &#8364; on the Latin-1 page, and the accented letter becomes &#233; on the page
    // of plain ASCII. In the row that turns "a" into "aa" the count stays 2, because the search
    // resumes after the inserted text.
    const struct {
        const char* name;
        FindRequest request;
        std::string page;
        std::string expected;
        int count;
    } cases[] = {
        {"references elsewhere in the node stay as written", text("old", "new"),
         "<p>caf&eacute; &#65; old &amp; x > y old\xC2\xA0</p>", "<p>caf&eacute; &#65; new &amp; x > y new\xC2\xA0</p>",
         2},
        {"a replacement is written as text", text("old", "<b>&"), "<p>old</p>", "<p>&lt;b&gt;&amp;</p>", 1},
        {"a reference inside the match goes with it", text("AT&T", "AT and T"), "<p>AT&amp;T, AT&amp;T</p>",
         "<p>AT and T, AT and T</p>", 2},
        {"CRLF pages keep their line ends", text("two", "2"), "<p>one\r\ntwo\r\nthree two</p>\r\n",
         "<p>one\r\n2\r\nthree 2</p>\r\n", 2},
        {"script text is replaced as written", text("a<b", "a>b"), "<script>if (a<b) x();</script>",
         "<script>if (a>b) x();</script>", 1},
        {"comments are left alone", text("cat", "dog"), "<!-- cat --><p>cat</p>", "<!-- cat --><p>dog</p>", 1},
        {"only inside tags: nothing changes", text("a", "b"), "<a href=\"a.htm\"></a>", "<a href=\"a.htm\"></a>", 0},
        {"no loop when the replacement matches again", text("a", "aa"), "<p>a a</p>", "<p>aa aa</p>", 2},
        {"Latin-1 page keeps its bytes", text("caf\xC3\xA9", "bar\xE2\x82\xAC"),
         "<meta charset=\"iso-8859-1\"><p>\xE9t\xE9 caf\xE9 caf&eacute;</p>",
         "<meta charset=\"iso-8859-1\"><p>\xE9t\xE9 bar&#8364; bar&#8364;</p>", 2},
        {"ASCII page stays ASCII", text("x", "\xC3\xA9"), "<p>x &amp; x</p>", "<p>&#233; &amp; &#233;</p>", 2},
        {"pattern replacement is literal", text("o+", "0", {.usePattern = true}), "<p>foo boo</p>", "<p>f0 b0</p>", 2},
    };
    for (const auto& c : cases) {
        // Starts at -1, a value that no row expects, so a count that was not written would show.
        int n = -1;
        EXPECT_EQ(replacedIn(c.request, c.page, &n), c.expected) << c.name;
        EXPECT_EQ(n, c.count) << c.name;
    }
}

TEST(PageFind, TagSearchAndReplace) {
    const std::string page =
        "<p>\n<a\n  href=\"x.htm\" name=\"x-top\">x</a> <A HREF='y.htm'>y</A>\n"
        "<font face=Arial size=2>f</font></p>";
    EXPECT_EQ(countIn(tag("a"), page), 2);
    // Occurrences are counted by attribute, not by tag: both come from the first link, and the
    // second link has no "x" in its value.
    EXPECT_EQ(countIn(tag("A", "", "x"), page), 2);  // HREF and NAME values both hold it
    EXPECT_EQ(countIn(tag("a", "href", "htm"), page), 2);
    // Part of an attribute name is enough: "nam" finds name in the first link.
    EXPECT_EQ(countIn(tag("a", "nam"), page), 1);
    EXPECT_EQ(countIn(tag("img"), page), 0);

    // No attribute was searched for, so the new one is added after those already there. The end
    // tag is renamed together with the start tag, and the unquoted attributes keep their form.
    FindRequest font = tag("FONT");
    font.replace.element = "SPAN";
    font.replace.attribute = "class";
    font.replace.value = "small";
    EXPECT_EQ(replacedIn(font, page),
              "<p>\n<a\n  href=\"x.htm\" name=\"x-top\">x</a> <A HREF='y.htm'>y</A>\n"
              "<SPAN face=Arial size=2 class=\"small\">f</SPAN></p>");

    // The replacement attribute is the one searched for, apart from case, so its value is edited
    // in place. Only "htm" gives way to "html", making x.html, while the quotes and the spelling
    // of the attribute name stay as written. The element name does change, from A to a, in both
    // tags.
    FindRequest href = tag("a", "href", "htm");
    href.replace.element = "a";
    href.replace.attribute = "HREF";
    href.replace.value = "html";
    EXPECT_EQ(replacedIn(href, page),
              "<p>\n<a\n  href=\"x.html\" name=\"x-top\">x</a> <a HREF='y.html'>y</a>\n"
              "<font face=Arial size=2>f</font></p>");

    // Here the replacement names a different attribute. The one that was found stays whole and id
    // is added beside it.
    FindRequest other = tag("a", "name", "top");
    other.replace.element = "a";
    other.replace.attribute = "id";
    other.replace.value = "top";
    EXPECT_EQ(replacedIn(other, "<a name=\"x-top\">"), "<a name=\"x-top\" id=\"top\">");

    // With no value on either side, the matched part of the attribute name is replaced: "nam"
    // becomes "id" and the remaining "e" makes "ide". The empty replacement element leaves the tag
    // name alone, and the odd spacing survives.
    FindRequest rename = tag("a", "nam");
    rename.replace.attribute = "id";
    EXPECT_EQ(replacedIn(rename, "<a  name = \"x\">"), "<a  ide = \"x\">");
}

TEST(PageFind, MetaSearchAndReplace) {
    const std::string page =
        "<head><meta name=\"keywords\" content=\"cats, dogs\">"
        "<META NAME=\"author\" lang=\"en\" CONTENT=\"Ann\"><meta charset=\"utf-8\"></head>";
    // The charset tag counts too, although it has neither a name nor a content attribute.
    EXPECT_EQ(countIn(meta("", ""), page), 3);
    EXPECT_EQ(countIn(meta("keywords", ""), page), 1);
    EXPECT_EQ(countIn(meta("", "Ann"), page), 1);
    EXPECT_EQ(countIn(meta("keywords", "dogs"), page), 1);
    EXPECT_EQ(countIn(meta("author", "Ann"), page), 0);  // another attribute stands between

    // The search gives no name, so the whole name value is replaced, whereas in content only the
    // matched "dogs" changes. The author tag does not match and keeps both values.
    FindRequest content = meta("", "dogs");
    content.replace.metaContent = "birds";
    content.replace.metaName = "subjects";
    EXPECT_EQ(replacedIn(content, page),
              "<head><meta name=\"subjects\" content=\"cats, birds\">"
              "<META NAME=\"author\" lang=\"en\" CONTENT=\"Ann\"><meta charset=\"utf-8\"></head>");

    // With nothing searched for, the whole content value is replaced. The second tag has no
    // content attribute, and none is added to it.
    FindRequest all = meta("", "");
    all.replace.metaContent = "x";
    EXPECT_EQ(replacedIn(all, "<meta name=a content=b><meta http-equiv=c>"),
              "<meta name=a content=x><meta http-equiv=c>");
}

TEST(PageFind, PreviewShowsEachOccurrenceInContext) {
    ElementTree tree;
    tree.parse("<p>first\nold line</p>\n<p>and old again</p>");
    const auto shown = PageFind(text("old", "new")).preview(tree);
    ASSERT_EQ(shown.size(), 2U);
    // The word itself is on the second line of the source; the number reported is that of the line
    // where its paragraph begins. The line break inside the text is shown as a space.
    EXPECT_EQ(shown[0].line, 1U);
    EXPECT_EQ(shown[0].before, "first old line");
    EXPECT_EQ(shown[0].after, "first new line");
    EXPECT_EQ(shown[1].line, 3U);
    EXPECT_EQ(shown[1].after, "and new again");

    // A Find lists them without changing the tree.
    ElementTree found;
    found.parse("<p>Old and old</p>");
    // Each occurrence gets its own entry even when two share a text, so both entries here show the
    // same context. With no replacement in play, after repeats before.
    const auto listed = PageFind(text("old")).occurrences(found);
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[1].before, "Old and old");
    EXPECT_EQ(listed[1].after, listed[1].before);
    EXPECT_EQ(found.toString(), "<p>Old and old</p>");

    FindRequest font = tag("font");
    font.replace.element = "span";
    ElementTree t2;
    // The preview is made for reading and is no copy of the source: the unquoted value appears in
    // quotes, and the Latin-1 byte E9 appears as UTF-8.
    t2.parse("<meta charset=iso-8859-1><font face=\xE9>x</font>");
    const auto tags = PageFind(font).preview(t2);
    ASSERT_EQ(tags.size(), 1U);
    EXPECT_EQ(tags[0].before, "<font face=\"\xC3\xA9\">");
    EXPECT_EQ(tags[0].after, "<span face=\"\xC3\xA9\">");
}

TEST(PageFind, QuickTestNeverRulesOutAPageThatMatches) {
    const PageFind find(text("a&b"));
    // The bytes "a&b" do not occur in this page or the next, so the quick test has to allow for
    // characters spelled as references.
    EXPECT_TRUE(find.mayMatch("<p>a&amp;b</p>"));
    EXPECT_TRUE(find.mayMatch("<p>a&#38;b</p>"));
    // References alone are not enough to pass: neither of these stands for a character of the
    // query.
    EXPECT_FALSE(find.mayMatch("<p>a and b &nbsp; &lt;</p>"));
    // The page spells its "a" as &#97; and the query is in capitals, so references and letter case
    // have to be allowed for together.
    EXPECT_TRUE(PageFind(text("AB")).mayMatch("<p>&#97;b</p>"));
    EXPECT_FALSE(PageFind(tag("img")).mayMatch("<p>image</p>"));
    EXPECT_TRUE(PageFind(tag("img")).mayMatch("<P><IMG src=x>"));
    // PageFind passes on that its pattern is malformed, so a caller can ask before it searches.
    EXPECT_FALSE(PageFind(text("(", {}, {.usePattern = true})).usable());
}

}  // namespace
}  // namespace corvell
