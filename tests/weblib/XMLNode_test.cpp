/*
 * Checks a page tree that must write back the bytes it was parsed from, except where an edit
 * changed something. The usual path is to parse a string into an ElementTree, perhaps edit nodes
 * through XMLElement or XMLTextNode, and compare toString() with the wanted page byte for byte.
 * What the tree holds is checked separately from what it writes, through small XMLVisitor
 * subclasses driven by walk() and through a compact text form of the tree. Tables of named cases
 * feed loops in which SCOPED_TRACE tells which case failed. Node pointers taken from a tree belong
 * to it, so the tree has to outlive them.
 */
#include "weblib/XMLNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "weblib/ElementTree.h"

using namespace corvell;
using namespace std::string_literals;

namespace {

// With no edit between parse and toString, the result has to equal the page, malformed parts
// included.
std::string roundTrip(const std::string& page) {
    ElementTree t;
    t.parse(page);
    return t.toString();
}

// Describes the tree compactly: elements as name[attrs](children), with "/"
// after the name when the source closed it; text as 'text'; markup as <text>.
std::string shape(const XMLNode& n) {
    // Text and markup are ruled out first; whatever remains must be an element, because
    // asElement() is dereferenced without a check.
    if (const XMLTextNode* t = n.asText()) return "'" + std::string(t->text()) + "'";
    if (const XMLMarkupNode* m = n.asMarkup()) return "<" + std::string(m->text()) + ">";
    const XMLElement& e = *n.asElement();
    std::string s(e.name());
    if (e.hasEndTag()) s += "/";
    if (!e.attributes().empty()) {
        s += "[";
        for (const XMLAttribute& a : e.attributes()) {
            if (s.back() != '[') s += " ";
            s += a.name();
            // Keeps an attribute without a value apart from one with an empty value: the first
            // gives "checked", the second "checked=".
            if (a.value()) s += "=" + std::string(*a.value());
        }
        s += "]";
    }
    if (e.childCount()) {
        s += "(";
        for (std::size_t i = 0; i < e.childCount(); ++i) {
            if (i) s += ",";
            // Recurses once per tree level, so this helper suits small pages; the deep nesting
            // test uses walk() instead.
            s += shape(*e.child(i));
        }
        s += ")";
    }
    return s;
}

// The root is a container that is not part of the page, so its children are joined with commas at
// the top level. "<br>x" gives "br,'x'". An empty page gives an empty string.
std::string shapeOf(const std::string& page) {
    ElementTree t;
    t.parse(page);
    std::string s;
    for (std::size_t i = 0; i < t.root().childCount(); ++i) {
        if (i) s += ",";
        s += shape(*t.root().child(i));
    }
    return s;
}

// The first element of that name in document order.
XMLElement* find(ElementTree& t, std::string_view name, int nth = 0) {
    // The name is held as a view, which is enough because the walk ends before this function
    // returns. When nothing matches, found stays null and callers must check it.
    struct Finder : XMLVisitor {
        std::string_view name;
        int nth;
        XMLElement* found = nullptr;
        Action enterElement(XMLElement& e) override {
            // The && lets nth count down only on elements of the right name. With nth = 1 the
            // first match compares 1 and leaves 0, and the second match compares 0 and stops the
            // walk.
            if (e.is(name) && nth-- == 0) {
                found = &e;
                return Action::Stop;
            }
            return Action::Continue;
        }
    } f;
    f.name = name;
    f.nth = nth;
    t.walk(f);
    return f.found;
}

// Searches the text as the tree holds it, after references were decoded, not as it stands in the
// page. Returns the first text node in document order that contains the wanted string, or null; an
// empty string would match the first text node of all.
XMLTextNode* firstText(ElementTree& t, std::string_view containing) {
    struct Finder : XMLVisitor {
        std::string_view want;
        XMLTextNode* found = nullptr;
        Action text(XMLTextNode& n) override {
            if (n.text().find(want) != std::string_view::npos) {
                found = &n;
                return Action::Stop;
            }
            return Action::Continue;
        }
    } f;
    f.want = containing;
    t.walk(f);
    return f.found;
}

// Byte positions where a and b differ, assuming equal length.
std::vector<std::size_t> differingBytes(const std::string& a, const std::string& b) {
    std::vector<std::size_t> out;
    // The shorter length bounds the loop, so surplus bytes of the longer string are not reported.
    // Callers have to compare the sizes first.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

// Pages that a tidy parser would be tempted to repair: broken tags, mixed line ends, bytes in
// several encodings. The name of each pair only labels failures. The page with NUL bytes needs its
// s suffix, since a plain literal converted to std::string would end at the first NUL. A new kind
// of malformed input can be covered by adding a row.
const std::vector<std::pair<std::string, std::string>>& nastyPages() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::pair<std::string, std::string>> pages = {
        {"empty", ""},
        {"CRLF", "<HTML>\r\n<HEAD><TITLE>t</TITLE></HEAD>\r\n<BODY>\r\n<P>a\r\n</BODY></HTML>\r\n"},
        {"mixed line ends", "<p>a\r\nb\nc\rd\n\r<br>\r"},
        {"UTF-8", "<p>caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80 &eacute;</p>"},
        {"Latin-1 bytes", "<p>caf\xe9 na\xefve \xa0 \xff</p>"},
        {"references", "<p>&amp; &#38; &#x26; &AMP; &amp &ampx; &nbsp;&copy &#0; &#99999999; &#; & x &uml;</p>"},
        {"unquoted and single quotes", "<a href=../x/y.htm?a=1&b=2 title='it is'  class = \"c\" >x</a>"},
        {"attributes without values", "<input type=checkbox checked disabled><option selected>x"},
        {"uppercase tags", "<HTML><BODY BGCOLOR=#FFFFFF><A HREF=\"X.HTM\">X</a></Body></HTML>"},
        {"comments", "<!-- a > b --><!----><!-- ---------- --><p>x<!-- <a href=no> -->y"},
        {"doctype and pi", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<?xml version=\"1.0\"?><html>"},
        {"CDATA", "<p><![CDATA[ x < y > z ]]></p>"},
        {"stray end tags", "</p><div></b>x</div></>text</ >"},
        {"unclosed tags", "<html><body><p>one<p>two<ul><li>a<li>b<table><tr><td>c"},
        {"script with end tags in strings",
         "<script>if (a</b) { document.write('</p><a href=\"x\">'); }</script ><p>after</SCRIPT>"},
        {"style", "<style>p > a { x: '</div>' }</style>"},
        {"NUL byte", "<p>a\0b</p>\0<a\0 href=\0>\0"s},
        {"odd white space in tags", "<a\thref\n=\r\n\"x\"  \n  title=y\t/ >z</a\n>"},
        {"self-closing", "<br/><img src=a.png /><div/>x<p />"},
        {"less-than in text", "a < b <= c <3 <> <"},
        {"unterminated tag", "<a href=\"x"},
        {"unterminated attribute quote", "<a href='x>y</a>"},
        {"unterminated comment", "<!-- never ends <a href=x>"},
        {"junk in tags", "<a \"junk\" ='v' = href==x / >y</a>"},
        {"binary", "\xff\xfe<\x80\x81<<\x01\x02>>&&#\x7f"},
        {"end tag with attributes", "<a>x</a href=\"y\">"},
        {"duplicate attributes", "<a href=1 HREF=2 href='3'>"},
    };
    return pages;
}

}  // namespace

TEST(ElementTree, RoundTripIsByteExact) {
    for (const auto& [name, page] : nastyPages()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(roundTrip(page), page);
    }
}

TEST(ElementTree, ParsesIntoTheExpectedShape) {
    struct Case {
        const char* name;
        std::string page;
        const char* want;
    };
    // In the wanted shapes an element without "/" was never closed by the source. An open P does
    // not end when another P starts: "<BODY><P>one<P>two</BODY>" puts the second P inside the
    // first, and only BODY gets the "/". An end tag that closes nothing becomes a markup node
    // whose text includes the slash, so "</B>" shows up as a sibling of the text around it.
    const Case cases[] = {
        {"unclosed paragraphs end at the body's end tag", "<BODY><P>one<P>two</BODY>", "BODY/(P('one',P('two')))"},
        {"stray end tag is markup", "<p>x</B>y</p>", "p/('x',</B>,'y')"},
        {"empty elements have no content", "<img src=a><br>x", "img[src=a],br,'x'"},
        {"self-closed element has no content", "<div/>x", "div,'x'"},
        {"unquoted value keeps slashes and equals signs", "<a href=../a/b.htm?x=1>", "a[href=../a/b.htm?x=1]"},
        {"script text is raw", "<script>a<b</script>", "script/('a<b')"},
        {"script ends only at its own end tag", "<script>x='</p>'</script>y",
         "script/('x='</p>''),"
         "'y'"},
        {"raw text is not decoded", "<style>&amp;</style>", "style/('&amp;')"},
        {"comment with a greater-than sign", "<!-- a > b -->x", "<!-- a > b -->,'x'"},
        {"declaration", "<!DOCTYPE html>", "<!DOCTYPE html>"},
        {"empty end tag closes the current element", "<b>x</>y", "b/('x'),'y'"},
        {"end tag at the top level is markup", "</>x", "</>,'x'"},
        {"quoted junk where a name belongs", "<a 'j' b=1>", "a[b=1]"},
        {"attribute without value", "<input checked>", "input[checked]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got = shapeOf(c.page);
        EXPECT_EQ(got, c.want);
        // The shape leaves some bytes out, such as the quoted junk in "<a 'j' b=1>", which yields
        // just a[b=1]. Writing the same page back shows that they are still kept.
        EXPECT_EQ(roundTrip(c.page), c.page);
    }
}

TEST(ElementTree, DecodesReferencesTheEncodingCanHold) {
    struct Case {
        const char* name;
        std::string page;
        std::string want;
    };
    // What a reference decodes to depends on the page's encoding. &Eacute; is U+00C9: one byte c9
    // in a Latin-1 page, the two bytes c3 89 in a UTF-8 page. &#8212; is U+2014 and becomes e2 80
    // 94. 1114112 is hexadecimal 110000, one past the last Unicode code point, so that reference
    // stays as text.
    const Case cases[] = {
        {"named and numeric", "<p>&amp; &#65; &lt;&gt;&quot;", "& A <>\""},
        {"name without semicolon", "<p>&amp x", "& x"},
        {"names are case-sensitive; unknown names stay as written", "<p>&AMP; &uml; &ampx;", "&AMP; &uml; &ampx;"},
        {"zero and huge numbers stay", "<p>&#0; &#1114112;", "&#0; &#1114112;"},
        {"hexadecimal numbers stay", "<p>&#x26;", "&#x26;"},
        {"bare ampersand", "<p>a & b &#", "a & b &#"},
        {"Latin-1 page: one byte", "<p>&Eacute;\xe9", "\xc9\xe9"},
        {"UTF-8 page: UTF-8", "<meta charset=utf-8><p>&Eacute;&#8212;", "\xc3\x89\xe2\x80\x94"},
        {"ASCII page: UTF-8", "<p>&eacute;", "\xc3\xa9"},
        {"ASCII page: 128 to 159 stay", "<p>&#150;", "&#150;"},
        {"other declared encoding: beyond ASCII stays", "<meta content=\"text/html; charset=koi8-r\"><p>&eacute;&#65;",
         "&eacute;A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTree t;
        t.parse(c.page);
        // The paragraph under test is the last top-level node because some pages put a meta
        // element before it. The check has to stop the test here, since the next line dereferences
        // asElement().
        ASSERT_TRUE(t.root().lastChild()->isElement());
        EXPECT_EQ(t.root().lastChild()->asElement()->textContent(), c.want);
        EXPECT_EQ(t.toString(), c.page);
    }
}

TEST(ElementTree, DetectsTheEncoding) {
    EXPECT_EQ(detectPageEncoding("<p>plain"), PageEncoding::Ascii);
    // Without a declaration the bytes decide. c3 a9 is a complete UTF-8 sequence; in the next line
    // e9 would start a three-byte sequence that never continues, so the page counts as Latin-1.
    EXPECT_EQ(detectPageEncoding("<p>caf\xc3\xa9"), PageEncoding::Utf8);
    EXPECT_EQ(detectPageEncoding("<p>caf\xe9"), PageEncoding::Latin1);
    EXPECT_EQ(detectPageEncoding("<meta charset=\"UTF-8\"><p>x"), PageEncoding::Utf8);
    // A declaration outranks the bytes: c3 a9 is valid UTF-8, yet the page is Latin-1 because its
    // meta tag says so. The META case below is the reverse, with a lone e9 in a page declared as
    // UTF-8.
    EXPECT_EQ(detectPageEncoding("<meta http-equiv=content-type content='text/html; charset=ISO-8859-1'>\xc3\xa9"),
              PageEncoding::Latin1);
    EXPECT_EQ(detectPageEncoding("<meta charset=shift_jis>"), PageEncoding::Other);
    EXPECT_EQ(detectPageEncoding("<META\tcharset=utf-8/><p>caf\xe9"), PageEncoding::Utf8);
    // Only a meta tag declares: text about charsets, or another tag, does not.
    EXPECT_EQ(detectPageEncoding("<pre>Content-Type: text/plain; charset=utf-8</pre>caf\xe9"), PageEncoding::Latin1);
    EXPECT_EQ(detectPageEncoding("<p>charset=iso-8859-1</p>caf\xc3\xa9"), PageEncoding::Utf8);
    // The tag name has to match as a whole; "metadata" merely begins with "meta", so the lone e9
    // decides.
    EXPECT_EQ(detectPageEncoding("<metadata charset=utf-8><p>caf\xe9"), PageEncoding::Latin1);
    // A meta tag's text inside a comment or another tag's value is no meta
    // element either; a later real one is.
    EXPECT_EQ(detectPageEncoding("<!-- <meta charset=iso-8859-1> -->caf\xc3\xa9"), PageEncoding::Utf8);
    // The unquoted value ends at the first space, so title holds "<meta" and charset=ascii is just
    // another attribute of the a element. In the next check the quotes hide a whole meta tag, and
    // the real one after it wins over both the quoted utf-8 and the valid UTF-8 bytes.
    EXPECT_EQ(detectPageEncoding("<a title=<meta charset=ascii>caf\xc3\xa9"), PageEncoding::Utf8);
    EXPECT_EQ(detectPageEncoding("<a title='<meta charset=utf-8>'><meta charset=latin1>caf\xc3\xa9"),
              PageEncoding::Latin1);
}

namespace {
// Every text and attribute value of a tree, in document order.
struct HeldValues : XMLVisitor {
    std::vector<std::string> items;
    std::vector<XMLElement*> elements;
    std::vector<XMLTextNode*> texts;
    Action enterElement(XMLElement& e) override {
        elements.push_back(&e);
        // The "-" keeps a place for an attribute without a value, so losing or gaining a value
        // shows up in the comparison.
        for (const XMLAttribute& a : e.attributes()) items.push_back(a.value() ? std::string(*a.value()) : "-");
        return Action::Continue;
    }
    Action text(XMLTextNode& n) override {
        texts.push_back(&n);
        items.emplace_back(n.text());
        return Action::Continue;
    }
};
}  // namespace

// Writing every text anew, exactly as held, must read back the same: an
// edit of one text (a replace, a link fix) must not change how the rest of
// the page reads. The last page once lost that: the writer's reference for
// a control code in a text that looked like a charset declaration changed
// the page's encoding, and with it what its other references decode to.
// The one after it held "<meta charset=...>" inside another tag's value,
// which was read as a declaration until the value was written anew.
TEST(ElementTree, TextsWrittenAsHeldReadBackTheSame) {
    // Binary mode keeps the bytes from being translated on platforms that do so. The stream is
    // asserted because a file that failed to open would leave an empty page, which passes without
    // testing anything.
    std::ifstream seed(CORVELL_SOURCE_DIR "/fuzz/regressions/xmltree/rewrite-as-held.bin", std::ios::binary);
    ASSERT_TRUE(seed);
    std::stringstream fuzzed;
    fuzzed << seed.rdbuf();
    std::ifstream inValue(CORVELL_SOURCE_DIR "/fuzz/regressions/xmltree/meta-inside-a-value.bin", std::ios::binary);
    ASSERT_TRUE(inValue);
    std::stringstream metaInValue;
    metaInValue << inValue.rdbuf();
    const std::vector<std::string> pages = {
        "<meta charset=utf-8><p>A&nbsp;&eacute;&#8212;</p>",
        "<p>caf\xe9 &nbsp;&#233; &amp; \x01</p>",
        "<p>charset=\x0bus-ascii</p><p>A&nbsp;B</p>\xff",
        fuzzed.str(),
        metaInValue.str(),
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        ElementTree tree;
        tree.parse(page);
        HeldValues before;
        tree.walk(before);
        // The setter gets a copy, so its argument does not depend on the text being replaced.
        for (XMLTextNode* t : before.texts) t->setText(std::string(t->text()));
        // Attributes without a value and values containing a double quote are not set again. They
        // are still in the recorded items, so the comparison below covers them too.
        for (XMLElement* e : before.elements)
            for (std::size_t i = 0; i < e->attributes().size(); ++i)
                if (auto v = e->attributes()[i].value(); v && v->find('"') == std::string_view::npos)
                    e->setAttributeValue(i, std::string(*v));
        ElementTree again;
        // The string passed here is a temporary that is gone after this statement, while the walk
        // below still reads the tree. That works only if the tree keeps its own copy of what it
        // needs.
        again.parse(tree.toString());
        HeldValues after;
        again.walk(after);
        EXPECT_EQ(before.items, after.items);
    }
}

TEST(ElementTree, EditingOneAttributeChangesOnlyItsValue) {
    const std::string page =
        "<!DOCTYPE html>\r\n<HTML><body bgcolor=white>\r\n"
        "<IMG  SRC=old.gif\tALT='a \"b\"' lowsrc=\"x.gif\" >\r\n"
        "<a href=\"old.htm\" title=t>caf\xc3\xa9 &amp; &#38;</a>\n</body>";
    struct Case {
        const char* name;
        const char* element;
        const char* attribute;
        const char* value;
        const char* oldText;
        const char* newText;
    };
    // The quotes already in the page are kept as long as the new value allows it. A value that
    // needs quotes and contains both kinds goes in double quotes with its own double quotes as
    // references: a"b' c becomes "a&quot;b' c". Without the space the same mix can stand unquoted.
    // An empty value gets quotes, because nothing would be left to mark it.
    const Case cases[] = {
        {"double-quoted value keeps its quotes", "a", "href", "new.htm", "\"old.htm\"", "\"new.htm\""},
        {"unquoted value stays unquoted", "img", "src", "new.gif", "SRC=old.gif", "SRC=new.gif"},
        {"unquoted value that needs quotes gets them", "img", "src", "a b.gif", "SRC=old.gif", "SRC=\"a b.gif\""},
        {"value with a double quote goes in single quotes", "a", "href", "a\"b", "\"old.htm\"", "'a\"b'"},
        {"value with both quotes", "a", "href", "a\"b'c", "\"old.htm\"", "a\"b'c"},
        {"value with both quotes and a space", "a", "href", "a\"b' c", "\"old.htm\"", "\"a&quot;b' c\""},
        {"empty value", "a", "title", "", "title=t", "title=\"\""},
        {"single-quoted value keeps its quotes", "img", "alt", "z", "ALT='a \"b\"'", "ALT='z'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTree t;
        t.parse(page);
        XMLElement* e = find(t, c.element);
        ASSERT_NE(e, nullptr);
        // The lookup ignores case: "src" finds SRC, and the page's spelling of the name survives
        // the edit.
        auto i = e->attributeIndex(c.attribute);
        ASSERT_TRUE(i);
        e->setAttributeValue(*i, std::string(c.value));
        // The wanted page is the original with one stretch swapped, so a change anywhere else
        // fails the comparison. oldText must occur first at the edited place, since find takes the
        // first match.
        std::string want = page;
        std::size_t at = want.find(c.oldText);
        ASSERT_NE(at, std::string::npos);
        want.replace(at, std::strlen(c.oldText), c.newText);
        EXPECT_EQ(t.toString(), want);
    }
}

TEST(ElementTree, EditedValueOfSameLengthDiffersOnlyInItsBytes) {
    const std::string page = "<p class=x>\r\n<a  href = 'aaa.htm'\nid=q>&nbsp;\xe9</a ><!-- c --></p>";
    ElementTree t;
    t.parse(page);
    XMLElement* a = find(t, "a");
    ASSERT_NE(a, nullptr);
    // The name is given in capitals on purpose of the comparison: the page has href, so rewriting
    // the name as well would add four differing bytes, and appending a second attribute would
    // change the size.
    a->setAttribute("HREF", std::string("bbb.htm"));
    const std::string out = t.toString();
    // differingBytes ignores surplus bytes, so equal sizes are established before it is called.
    ASSERT_EQ(out.size(), page.size());
    std::vector<std::size_t> diff = differingBytes(page, out);
    const std::size_t at = page.find("aaa");
    EXPECT_EQ(diff, (std::vector<std::size_t>{at, at + 1, at + 2}));
}

TEST(ElementTree, OtherTagEdits) {
    struct Case {
        const char* name;
        std::string page;
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing.
        void (*edit)(XMLElement&);
        std::string want;
    };
    // Renaming an element also renames its end tag but keeps the space inside it. In "<FONT
    // color=red/>" the slash belongs to the unquoted value, so setting the value to blue removes
    // it and the tag ends in a bare bracket. Removing a value takes the equals sign and the spaces
    // around it along, while the space before the closing bracket stays.
    const Case cases[] = {
        {"rename keeps attributes and end-tag spacing", "<FONT color=red>x</FONT >",
         [](XMLElement& e) { e.setName("SPAN"); }, "<SPAN color=red>x</SPAN >"},
        {"appended attribute goes after the others", "<FONT color=red />",
         [](XMLElement& e) { e.appendAttribute("class", std::string("c")); }, "<FONT color=red class=\"c\" />"},
        {"an unquoted value runs to the closing bracket", "<FONT color=red/>",
         [](XMLElement& e) { e.setAttributeValue(0, std::string("blue")); }, "<FONT color=blue>"},
        {"attribute rename", "<a HREF=x>", [](XMLElement& e) { e.setAttributeName(0, "src"); }, "<a src=x>"},
        {"value added to an attribute without one", "<input checked>",
         [](XMLElement& e) { e.setAttributeValue(0, std::string("yes")); }, "<input checked=yes>"},
        {"value removed", "<input checked = 'x' >", [](XMLElement& e) { e.setAttributeValue(0, std::nullopt); },
         "<input checked >"},
        {"attribute removed", "<a href=x title=y>", [](XMLElement& e) { e.removeAttribute(0); }, "<a title=y>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTree t;
        t.parse(c.page);
        ASSERT_TRUE(t.root().firstChild()->isElement());
        c.edit(*t.root().firstChild()->asElement());
        EXPECT_EQ(t.toString(), c.want);
    }
}

TEST(ElementTree, EditedTextIsWrittenWithReferencesOnlyWhereNeeded) {
    struct Case {
        const char* name;
        std::string page;
        std::string find;
        std::string replacement;
        std::string want;
    };
    // Replacements are given in the form in which the tree holds text: one byte e9 for a Latin-1
    // page, UTF-8 for an ASCII page. There the writer turns c3 a9 into &#233;, as 233 is the code
    // point e9. An edited text is written anew as a whole, so a neighbouring &#38; comes out as
    // &amp;, whereas references that were never decoded, such as &mdash; in an ASCII page, stay as
    // they stood.
    const Case cases[] = {
        {"markup characters get references", "<p>x y</p>", "y", "<b> & \"q\"",
         "<p>x &lt;b&gt; &amp; &quot;q&quot;</p>"},
        {"UTF-8 page stays UTF-8", "<p>caf\xc3\xa9 old \xe2\x80\x94</p>", "old", "n\xc3\xa9w",
         "<p>caf\xc3\xa9 n\xc3\xa9w \xe2\x80\x94</p>"},
        {"decoded reference in UTF-8 page is written as UTF-8", "<meta charset=utf-8><p>&eacute; old</p>", "old", "new",
         "<meta charset=utf-8><p>\xc3\xa9 new</p>"},
        {"Latin-1 page stays Latin-1", "<p>caf\xe9 old</p>", "old", "n\xe9w", "<p>caf\xe9 n\xe9w</p>"},
        {"ASCII page stays ASCII", "<p>&eacute; old</p>", "old", "n\xc3\xa9w", "<p>&#233; n&#233;w</p>"},
        {"kept references are written as they stood", "<p>&mdash; &#x26; old &uml;</p>", "old", "new",
         "<p>&mdash; &#x26; new &uml;</p>"},
        {"reference canonical form after a replace", "<p>a &#38; old</p>", "old", "new", "<p>a &amp; new</p>"},
        {"line ends in the text stay as they are", "<p>\r\nold\n\r</p>", "old", "new", "<p>\r\nnew\n\r</p>"},
        {"script text is written verbatim", "<script>var old = a<b;</script>", "old", "x<y",
         "<script>var x<y = a<b;</script>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementTree t;
        t.parse(c.page);
        XMLTextNode* n = firstText(t, c.find);
        ASSERT_NE(n, nullptr);
        // Offset and length count bytes of the held text, not of the page: "&#38;" takes five
        // bytes in the page but one here.
        n->replaceText(n->text().find(c.find), c.find.size(), c.replacement);
        EXPECT_EQ(t.toString(), c.want);
    }
}

TEST(ElementTree, InsertedNodesAreWrittenFromTheirContent) {
    ElementTree t;
    t.parse("<html>\r\n<body class=x>\r\n<p>old</p></body></html>");
    XMLElement* body = find(t, "body");
    ASSERT_NE(body, nullptr);
    // withPageLineEnds has to follow parse, which is where the tree learns its line end; "\n\n"
    // becomes two CRLF pairs here.
    body->insertChild(0, std::make_unique<XMLTextNode>(t.withPageLineEnds("\n\n")));
    auto p = std::make_unique<XMLElement>("P");
    // The cast is valid because the node handed over was just created as an XMLElement.
    // appendChild takes ownership and returns the node, so the reference remains usable after the
    // unique_ptr has been moved from.
    auto& a = static_cast<XMLElement&>(p->appendChild(std::make_unique<XMLElement>("A")));
    a.appendAttribute("HREF", std::string("x y.htm"));
    a.appendChild(std::make_unique<XMLTextNode>("T&C"));
    body->insertChild(1, std::move(p));
    body->insertChild(2, std::make_unique<XMLMarkupNode>("!-- added --"));
    EXPECT_EQ(t.toString(),
              "<html>\r\n<body class=x>\r\n\r\n<P><A HREF=\"x y.htm\">T&amp;C</A></P><!-- added -->\r\n<p>old</p>"
              "</body></html>");
    body->removeChild(0);
    // Taking out the first child shifts the others down by one, and their stored or computed index
    // must follow: P moves from 1 to 0, the line end after the comment from 3 to 2.
    EXPECT_EQ(body->child(0)->indexInParent(), 0u);
    EXPECT_EQ(body->child(2)->indexInParent(), 2u);
}

TEST(ElementTree, AttributeLookupAndOrdinals) {
    ElementTree t;
    // Both class attributes are kept, and lookup returns the first. HTML, BODY and TITLE report
    // ordinal 0 and take no number: the count runs P 1, A 2, IMG 3, then B 4 although TITLE stands
    // between them.
    t.parse("<HTML><BODY><P Class=a class=b><A hRef=x>y</A><IMG SRC=z><TITLE>q</TITLE><B>w</B>");
    XMLElement* p = find(t, "p");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->attribute("CLASS"), nullptr);
    EXPECT_EQ(*p->attribute("CLASS")->value(), "a");
    EXPECT_EQ(p->attribute("id"), nullptr);
    EXPECT_EQ(find(t, "html")->ordinal(), 0);
    EXPECT_EQ(find(t, "body")->ordinal(), 0);
    EXPECT_EQ(p->ordinal(), 1);
    EXPECT_EQ(find(t, "a")->ordinal(), 2);
    EXPECT_EQ(find(t, "img")->ordinal(), 3);
    EXPECT_EQ(find(t, "title")->ordinal(), 0);
    EXPECT_EQ(find(t, "b")->ordinal(), 4);
}

TEST(ElementTree, TextOfASubtree) {
    ElementTree t;
    t.parse("<div> one\r\n\t two <b>three</b>  <!-- no -->four&nbsp;</div>");
    XMLElement* d = find(t, "div");
    // The page is plain ASCII, so &nbsp; is held as UTF-8 c2 a0. With true, each run of white
    // space shrinks to one space, even the leading one, but the no-break space is not treated as
    // white space. The comment adds nothing to the text.
    EXPECT_EQ(d->textContent(), " one\r\n\t two three  four\xc2\xa0");
    EXPECT_EQ(d->textContent(true), " one two three four\xc2\xa0");
}

namespace {

// Records the callbacks of a walk as a string; stops where asked.
struct Recorder : XMLVisitor {
    std::string log;
    // Left empty, as in the first walk below, neither string interferes with the walk.
    std::string stopAtEnter, skipChildrenOf;
    bool begin(XMLNode&, std::size_t index) override {
        log += "begin" + std::to_string(index) + " ";
        return true;
    }
    Action enterElement(XMLElement& e) override {
        log += "+" + std::string(e.name()) + " ";
        if (e.is(stopAtEnter)) return Action::Stop;
        return e.is(skipChildrenOf) ? Action::SkipChildren : Action::Continue;
    }
    Action leaveElement(XMLElement& e) override {
        log += "-" + std::string(e.name()) + " ";
        return Action::Continue;
    }
    Action text(XMLTextNode& n) override {
        log += "'" + std::string(n.text()) + "' ";
        return Action::Continue;
    }
    Action markup(XMLMarkupNode& n) override {
        log += "<" + std::string(n.text()) + "> ";
        return Action::Continue;
    }
    bool end() override {
        log += "end";
        return true;
    }
};

}  // namespace

TEST(ElementTree, WalkVisitsDepthFirstAndResumes) {
    ElementTree t;
    t.parse("<a>x<b>y</b><!--c--></a><d>z</d>");
    {
        Recorder r;
        t.walk(r);
        EXPECT_EQ(r.log, "begin0 +a 'x' +b 'y' -b <!--c--> -a +d 'z' -d end");
    }
    {
        Recorder r;
        r.skipChildrenOf = "a";
        t.walk(r);
        // Skipping the children still leaves the element: -a follows +a directly.
        EXPECT_EQ(r.log, "begin0 +a -a +d 'z' -d end");
    }
    // Stop at b, then resume with b as the start: its children, then on.
    Recorder r;
    r.stopAtEnter = "b";
    t.walk(r);
    // After a stop neither b nor its parent a is left, yet end is still called.
    EXPECT_EQ(r.log, "begin0 +a 'x' +b end");
    XMLElement* b = find(t, "b");
    Recorder again;
    // The start is given as a parent and a child index. With b and 0 the walk begins at the text
    // inside b, so b and a are left without having been entered in this walk.
    t.walk(again, b, 0);
    EXPECT_EQ(again.log, "begin0 'y' -b <!--c--> -a +d 'z' -d end");
    // Resume at a node's index among its siblings: that node is visited again.
    Recorder sibling;
    // b is child 1 of a, after the text x, and begin receives that index.
    t.walk(sibling, b->parent(), b->indexInParent());
    EXPECT_EQ(sibling.log, "begin1 +b 'y' -b <!--c--> -a +d 'z' -d end");
}

// Code that recursed per level while parsing, writing, walking, collecting text or destroying the
// tree would need about 100000 stack frames here. Any new operation on whole trees has to loop or
// keep its own stack to pass a page like this.
TEST(ElementTree, DeepNestingDoesNotExhaustTheStack) {
    constexpr int kDepth = 100000;
    std::string page;
    for (int i = 0; i < kDepth; ++i) page += "<div>";
    page += "x";
    for (int i = 0; i < kDepth / 2; ++i) page += "</div>";
    // These stray end tags arrive while 50000 elements are open. Comparing each with every open
    // element would take five billion steps, so the page also exposes slow matching.
    for (int i = 0; i < kDepth; ++i) page += "</nope>";
    for (int i = 0; i < kDepth / 2; ++i) page += "</div>";
    {
        ElementTree t;
        t.parse(page);
        EXPECT_EQ(t.toString(), page);
        Recorder r;
        t.walk(r);
        EXPECT_TRUE(r.log.ends_with("-div end"));
        XMLTextNode* x = firstText(t, "x");
        ASSERT_NE(x, nullptr);
        x->setText("y");
        std::string want = page;
        // The tags before the text contain no x, so the first x in the page is the text itself.
        want[want.find('x')] = 'y';
        EXPECT_EQ(t.toString(), want);
        EXPECT_EQ(t.root().textContent().substr(0, 1), "y");
    }  // destruction of the deep tree
    std::string unclosed;
    // Neither tag is ever closed, so the elements nest twice as deep as above, 200000 levels.
    for (int i = 0; i < kDepth; ++i) unclosed += "<p><b>";
    EXPECT_EQ(roundTrip(unclosed), unclosed);
}

TEST(ElementTree, LoadAndSave) {
    test::TempDir dir;
    const std::string page = "<p>a\r\n\xe9</p>";
    auto path = dir.write("page.htm", page);
    ElementTree t;
    ASSERT_TRUE(t.load(path));
    EXPECT_EQ(t.encoding(), PageEncoding::Latin1);
    EXPECT_EQ(t.lineEnd(), "\r\n");
    // A CRLF pair counts as one line end; a lone \n and a lone \r each become a full pair.
    EXPECT_EQ(t.withPageLineEnds("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    firstText(t, "a")->replaceText(0, 1, "b");
    ASSERT_TRUE(t.save(path));
    EXPECT_EQ(test::readFile(path), "<p>b\r\n\xe9</p>");
    std::ostringstream os;
    EXPECT_TRUE(t.write(os));
    EXPECT_EQ(os.str(), "<p>b\r\n\xe9</p>");

    ElementTree missing;
    EXPECT_FALSE(missing.load(dir.path() / "none.htm"));
    // A directory must fail as well. On Linux opening one for reading can succeed and only the
    // read fails, so testing the open alone would not be enough.
    EXPECT_FALSE(missing.load(dir.path()));
}

TEST(ElementTree, ExampleSiteRoundTripsByteForByte) {
    const std::filesystem::path site = CORVELL_SOURCE_DIR "/examples/site";
    int pages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
        SCOPED_TRACE(entry.path().string());
        ElementTree t;
        ASSERT_TRUE(t.load(entry.path()));
        EXPECT_EQ(t.toString(), test::readFile(entry.path()));
        ++pages;
    }
    // Without this a wrong path to pages or a changed extension would let the loop pass having
    // compared nothing.
    EXPECT_GT(pages, 0);
}

// Real pages from the system's documentation (Debian ships HTML manuals under
// /usr/share/doc); every one comes back byte for byte.
TEST(ElementTree, SystemDocumentationRoundTripsByteForByte) {
    const std::filesystem::path docs = "/usr/share/doc";
    // With an error code, a missing directory yields the end iterator instead of an exception; the
    // loop then does not run and the test is skipped.
    std::error_code ec;
    int pages = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             docs, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto ext = it->path().extension();
        // An error here, for example from a dangling link, merely skips the entry:
        // it.increment(ec) sets ec anew before the loop condition looks at it.
        if (!it->is_regular_file(ec) || (ext != ".html" && ext != ".htm")) continue;
        SCOPED_TRACE(it->path().string());
        ElementTree t;
        ASSERT_TRUE(t.load(it->path()));
        ASSERT_EQ(t.toString(), test::readFile(it->path()));
        ++pages;
    }
    if (pages == 0) GTEST_SKIP() << "no HTML documentation installed";
    RecordProperty("pages", pages);
}
