/*
 * Checks the finders that locate link addresses in style sheets, srcset values and refresh
 * contents, and the two decoders that turn character references into UTF-8. The finders return
 * offset and length instead of copied text, so a span means something only together with the
 * string it was found in. The tests cut the spans out of that same string and compare the pieces.
 * Nearly all of them are tables of input and expected result, with the input as the trace so that
 * a failure names its row.
 */
#include "weblib/LinkForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvell {
namespace {

// Copies the piece under each span, in the order found, so order and number are compared too. A
// span starting past the end makes substr() throw, which fails the test.
std::vector<std::string> texts(std::string_view source, const std::vector<TextSpan>& spans) {
    std::vector<std::string> out;
    for (const TextSpan& s : spans) out.emplace_back(source.substr(s.offset, s.length));
    return out;
}

TEST(LinkForms, DecodesCharacterReferences) {
    struct Case {
        const char* in;
        const char* want;
    };
    // 38 decimal and 26 hexadecimal are both "&", and the x may be in either case. 8364 is U+20AC,
    // three bytes in UTF-8. The last number is beyond Unicode and too big for 32 bits; it must
    // become the replacement character U+FFFD and not wrap round to some other one. References
    // without digits stay as written.
    const Case cases[] = {
        {"R&amp;D.html", "R&D.html"},         {"p.html?a=1&amp;b=2", "p.html?a=1&b=2"},
        {"p.html?a=1&b=2", "p.html?a=1&b=2"},                                            // not a reference
        {"&#38;&#x26;&#X26;", "&&&"},         {"caf&eacute;.html", "caf\xC3\xA9.html"},  // Latin-1 names give UTF-8
        {"&#8364;", "\xE2\x82\xAC"},          {"&amp", "&amp"},                          // a name needs its ";"
        {"&nosuchname;", "&nosuchname;"},     {"&#;&#x;", "&#;&#x;"},
        {"&#99999999999;", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decodeCharacterReferences(c.in), c.want);
    }
}

TEST(LinkForms, ReadableTextDecodesReferencesAndCollapsesSpaces) {
    struct Case {
        const char* in;
        const char* want;
    };
    // References are decoded before spaces are collapsed: in "A&#10;&#32;B&#9;" the line feed and
    // space become one space and the final tab is trimmed. Some expected strings are split because
    // a hex escape takes in every hex digit that follows, so "\xAC" directly before "5" would be
    // read as one escape.
    const Case cases[] = {
        {"About these documents &#8212; Python", "About these documents \xE2\x80\x94 Python"},  // decimal
        {"A &#x2014; B &#X2014; C", "A \xE2\x80\x94 B \xE2\x80\x94 C"},                         // hex
        {"A &mdash; B &ndash; C&hellip;", "A \xE2\x80\x94 B \xE2\x80\x93 C\xE2\x80\xA6"},       // wide names
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lsquo;Quoted&rsquo; &ldquo;twice&rdquo; &euro;5 &trade;",
         "\xE2\x80\x98Quoted\xE2\x80\x99 \xE2\x80\x9Ctwice\xE2\x80\x9D \xE2\x82\xAC"
         "5 \xE2\x84\xA2"},
        {"It&apos;s caf&eacute;", "It's caf\xC3\xA9"},
        {"  Welcome\r\n\t to   the\n site  ", "Welcome to the site"},  // runs made one space, ends trimmed
        {"A&#10;&#32;B&#9;", "A B"},                                   // spaces spelt as references too
        {"A&nbsp;&nbsp;B",
         "A\xC2\xA0\xC2\xA0"
         "B"},                                           // a non-breaking space stays
        {"&amp;amp; once", "&amp; once"},                // decoded once, not twice
        {"R&D &nosuch; &mdash", "R&D &nosuch; &mdash"},  // not references: as written
        {"", ""},
        {" \t\n ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(readableText(c.in), c.want);
    }
}

TEST(LinkForms, AttributeDecodingKeepsWideNamesAsWritten) {
    // Link values decode only what the element tree decodes, so that a
    // rewritten link keeps matching the bytes of its page.
    EXPECT_EQ(decodeCharacterReferences("a&mdash;b.html"), "a&mdash;b.html");
}

TEST(LinkForms, FindsStyleSheetLinks) {
    struct Case {
        const char* css;
        std::vector<std::string> want;
    };
    // Quotes and padding are outside the span, and url is matched in any case. Comments and quoted
    // strings are passed over, a longer name ending in url does not count, and an empty address
    // gives no span. A missing ")" lets the address run to the end of the text.
    const Case cases[] = {
        {"body{background:url(img/a.png)}", {"img/a.png"}},
        {"a{b:url( 'x y.png' )} c{d:URL(\"q.gif\")}", {"x y.png", "q.gif"}},
        {"@import \"base.css\"; @import url(more.css) screen;", {"base.css", "more.css"}},
        {"/* url(no.png) */ p{x:url(yes.png)}", {"yes.png"}},
        {"p{content:'url(no.png)'} q{x:my-url(no.png)}", {}},
        {"p{x:url()} q{x:url(  )}", {}},
        {"p{x:url(unclosed.png", {"unclosed.png"}},
        {"p{mask:url(a.svg#m), url(b.svg)}", {"a.svg#m", "b.svg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(texts(c.css, findCssLinks(c.css)), c.want);
    }
}

TEST(LinkForms, FindsSrcsetCandidates) {
    struct Case {
        const char* srcset;
        std::vector<std::string> want;
    };
    // A comma ends a candidate only when a space or the end follows, so "a.png,  b.png" gives two
    // addresses and "a.png,b.png" gives one. Widths and densities are left out of the spans.
    const Case cases[] = {
        {"a.png 1x, b.png 2x", {"a.png", "b.png"}},
        {"  a.png,  b.png  ", {"a.png", "b.png"}},
        {"a.png,b.png", {"a.png,b.png"}},  // a comma inside a candidate belongs to its address
        {"a.png 100w, img/b%20c.png 200w", {"a.png", "img/b%20c.png"}},
        {"a,b.png 1x", {"a,b.png"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srcset);
        EXPECT_EQ(texts(c.srcset, findSrcsetLinks(c.srcset)), c.want);
    }
}

TEST(LinkForms, FindsRefreshAddress) {
    struct Case {
        const char* content;
        const char* want;
    };
    // Null means that no address is expected. Either ";" or "," may follow the delay, and "url="
    // may be absent, as in "3, other.html".
    const Case cases[] = {
        {"5; url=next.html", "next.html"},
        {"0;URL='../up.html'", "../up.html"},
        {"3, other.html", "other.html"},
        {"0; url = \"q.html?a=1\" ", "q.html?a=1"},
        {"30", nullptr},
        {"5; url=", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string_view content(c.content);
        const auto span = findRefreshLink(content);
        if (!c.want) {
            EXPECT_FALSE(span.has_value());
        } else {
            // Fatal, because the next line dereferences the optional.
            ASSERT_TRUE(span.has_value());
            EXPECT_EQ(content.substr(span->offset, span->length), c.want);
        }
    }
}

}  // namespace
}  // namespace corvell
