/*
 * Checks splitting, escaping, composing, resolving and normalising of links, and the search for
 * elements that link to a given target, against literal expected results. The tests follow a link
 * from its decoded parts back to escaped text, then through the operations that combine two links.
 * The matcher tests at the end apply these rules to a parsed ElementTree, where a walk stops at an
 * element whose link names the target. Table rows run under SCOPED_TRACE with EXPECT checks, so a
 * failing row names its input and later rows still run. ASSERT guards results that the lines after
 * it depend on.
 */
#include "weblib/LinkText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "weblib/ElementTree.h"
#include "weblib/LinkTargetMatcher.h"
#include "weblib/ParsedLink.h"

using namespace corvell;

namespace {

// Quotes a present value so that an empty string prints as a pair of quotes and stays distinct
// from no value, which prints as (none). The relative link table needs both outcomes.
std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "(none)"; }

}  // namespace

TEST(ParsedLink, SplitsByTheSchemeTable) {
    struct Case {
        const char* text;
        int kind;
        bool valid;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
        const char* query;
        const char* fragment;
    };
    // The kind decides which separators count. The http rows split off both query and fragment,
    // file and ftp keep "?" in the path but split at "#", and telnet keeps "#" in the path too. A
    // lone "/" after the host gives an empty path. For mailto the text before "@" is the path and
    // the text after it the host. Path, query and fragment are expected decoded, except that %2F
    // stays as written.
    const Case cases[] = {
        {"http://h/cgi?a=1#top", kLinkHttp, true, "http", "h", "", "/cgi", "a=1", "top"},
        {"http://h:8080/x", kLinkHttp, true, "http", "h", "8080", "/x", "", ""},
        {"http://h/x:y", kLinkHttp, true, "http", "h", "", "/x:y", "", ""},
        {"HTTP://H/", kLinkHttp, true, "HTTP", "H", "", "", "", ""},
        {"http://h", kLinkHttp, true, "http", "h", "", "", "", ""},
        {"file:///home/ann/a.htm?x#f", kLinkFile, true, "file", "", "", "/home/ann/a.htm?x", "", "f"},
        {"file:///C|/web/a.htm", kLinkFile, true, "file", "", "", "C|/web/a.htm", "", ""},
        {"file:/home/ann/a.htm", kLinkFile, true, "file", "", "", "/home/ann/a.htm", "", ""},
        {"ftp://h/a?b#c", kLinkFtp, true, "ftp", "h", "", "/a?b", "", "c"},
        {"telnet://h/a#b", kLinkTelnet, true, "telnet", "h", "", "/a#b", "", ""},
        {"https://h/x?q", kLinkOtherSlashes, true, "https", "h", "", "/x", "q", ""},
        {"mailto:ann@example.org", kLinkMailto, true, "mailto", "example.org", "", "ann", "", ""},
        {"mailto:ann", kLinkMailto, false, "mailto", "", "", "", "", ""},
        {"news:comp.lang#x", kLinkNews, true, "news", "", "", "comp.lang", "", "x"},
        {"javascript:go(1)", kLinkOtherColon, true, "javascript", "", "", "go(1)", "", ""},
        {"http:x.htm", kLinkOtherColon, true, "http", "", "", "x.htm", "", ""},
        {"../a%20b.htm?q=%41#s", kLinkRelative, true, "", "", "", "../a b.htm", "q=A", "s"},
        {"a%2Fb%2fc", kLinkRelative, true, "", "", "", "a%2Fb%2fc", "", ""},
        {"#top", kLinkRelative, true, "", "", "", "", "", "top"},
        {"a%G1.htm", kLinkRelative, false, "", "", "", "", "", ""},
        {"a.htm#%4", kLinkRelative, false, "", "", "", "", "", ""},
        {"", kLinkRelative, false, "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedLink l(c.text);
        EXPECT_EQ(l.valid(), c.valid);
        EXPECT_EQ(l.kind(), c.kind);
        // An invalid link is checked for validity and kind only, so the part columns of such a
        // row, like the scheme given for mailto:ann, are never compared.
        if (!c.valid) continue;
        EXPECT_EQ(l.scheme(), c.scheme);
        EXPECT_EQ(l.host(), c.host);
        EXPECT_EQ(l.port(), c.port);
        EXPECT_EQ(l.path(), c.path);
        EXPECT_EQ(l.query(), c.query);
        EXPECT_EQ(l.fragment(), c.fragment);
    }
    // The object starts with an http link, so stale values would show: parsing no text must fail,
    // empty the path "/a" and set the kind back from kLinkHttp to kLinkRelative.
    ParsedLink reused("http://h/a?b#c");
    EXPECT_FALSE(reused.parse(std::nullopt));
    EXPECT_EQ(reused.path(), "");
    EXPECT_EQ(reused.kind(), kLinkRelative);
}

TEST(LinkText, DecodesAndEncodesParts) {
    struct Decode {
        std::string in;
        bool ok;
        std::string out;
    };
    // Decoding is a single pass: %2541 becomes %41 and is not decoded again to "A". %2F stays
    // escaped in either case, since a decoded slash would read as a folder separator. A "%"
    // without two hex digits after it makes the whole call fail.
    const Decode decodes[] = {
        {"%41%62", true, "Ab"}, {"%2F%2f", true, "%2F%2f"}, {"%2541", true, "%41"},
        {"%G1", false, ""},     {"x%4", false, ""},         {"%", false, ""},
    };
    for (const Decode& d : decodes) {
        SCOPED_TRACE(d.in);
        // The function decodes in place, so each row works on a copy. After a failure the content
        // of that copy is left unchecked.
        std::string s = d.in;
        EXPECT_EQ(unescapeLinkPart(s), d.ok);
        if (d.ok) {
            EXPECT_EQ(s, d.out);
        }
    }
    struct Encode {
        std::string in;
        LinkPart part;
        std::string out;
    };
    // The same character is treated differently by part: "?" is escaped in a path but kept in a
    // query, and ":" is kept in a path but escaped in a host or scheme. An escape already present
    // passes through, so %41 stays, while the "%" of "%4~" has only one hex digit after it and
    // becomes %25. The byte 0xE9 is written in upper-case hex as %E9.
    const Encode encodes[] = {
        {"C|/a b#c\xe9%41%4~", LinkPart::Path, "C|/a%20b%23c%E9%41%254~"},
        {"a?b:c", LinkPart::Path, "a%3Fb:c"},
        {"a|b/c:d", LinkPart::Host, "a%7Cb%2Fc%3Ad"},
        {"80/x", LinkPart::Port, "80%2Fx"},
        {"a?b/c", LinkPart::Query, "a?b/c"},
        {"x\t\x7f\"<>{}[]^`\\", LinkPart::Fragment, "x%09%7F%22%3C%3E%7B%7D%5B%5D%5E%60%5C"},
        {"ht:tp", LinkPart::Scheme, "ht%3Atp"},
    };
    for (const Encode& e : encodes) {
        SCOPED_TRACE(e.in);
        EXPECT_EQ(escapeLinkPart(e.in, e.part), e.out);
    }
    EXPECT_FALSE(escapeLinkPart(std::nullopt, LinkPart::Path));
    // The third argument names extra characters to escape, here ";", which becomes %3B.
    EXPECT_EQ(escapeLinkPart("a;b", LinkPart::Query, ";"), "a%3Bb");
}

TEST(LinkText, ComposesLinks) {
    struct Case {
        const char *scheme, *host, *port, *path, *query, *fragment, *want;
    };
    const Case cases[] = {
        {"file", "", "", "C|/site/a b.htm", "", "top", "file:///C|/site/a%20b.htm#top"},
        {"file", "", "", "/home/ann/a b.htm", "", "", "file:///home/ann/a%20b.htm"},
        {"http", "h", "8080", "/x", "", "", "http://h:8080/x"},
        {"https", "h", "", "x", "q", "", "https://h/x?q"},
        {"file", "", "", "/home/a.htm?x", "", "", "file:///home/a.htm%3Fx"},
        {"mailto", "example.org", "", "ann", "q", "f", "mailto:ann@example.org"},
        {"news", "", "", "comp.lang", "", "", "news:comp.lang"},
        {"", "h", "", "x", "", "", "//h/x"},
        {"", "", "", "../a b.htm", "q", "f", "../a%20b.htm?q#f"},
        {"", "", "", "dir\\name.htm", "", "", "dir%5Cname.htm"},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(composeLink(c.scheme, c.host, c.port, c.path, c.query, c.fragment), c.want);
    }
    // Parsing and composing again: the file row keeps "?" in the path.
    ParsedLink l("file:///home/a.htm?x");
    // The parsed path is "/home/a.htm?x" and the query is empty, so composing escapes the "?" as
    // %3F. The result differs from the input text but keeps the same path.
    EXPECT_EQ(composeLink(l.scheme(), l.host(), l.port(), l.path(), l.query(), l.fragment()), "file:///home/a.htm%3Fx");
}

TEST(LinkText, SimplifiesPaths) {
    // A ".." cancels the segment before it, even an empty one, as in "a//../b". With nothing left
    // to cancel it stays: in "a/b/../../.." the first two remove b and a, and the third remains. A
    // path that ends in "." or ".." after a remaining folder keeps the slash, so "a/b/.." gives
    // "a/". A name that merely begins with two dots, like "..z", is ordinary.
    const std::pair<std::string, std::string> cases[] = {
        {"a/./b/../c", "a/c"},  {"a/b/..", "a/"},   {"a/../../b", "../b"}, {"a/..", ""},
        {"../x", "../x"},       {"../..", "../.."}, {"./a/.", "a/"},       {"a/b/c/../../d", "a/d"},
        {"a/b/../../..", ".."}, {"", ""},           {"a//../b", "a/b"},    {"x/y/..z", "x/y/..z"},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        std::string p = in;
        simplifyLinkPath(p);
        EXPECT_EQ(p, want);
    }
}

TEST(LinkText, ResolvesRelativeLinks) {
    struct Case {
        const char *base, *link, *want;
    };
    // The last name of the base path is dropped before the link is added, so "#sec" against
    // /a/b.htm lands on the folder /a/ and not on b.htm. In the ftp row one ".." cancels "a" and
    // the other two stay in the result. The https and mailto bases resolve nothing, and neither
    // does a malformed link.
    const Case cases[] = {
        {"file:///home/s/a/p.htm", "../img/x.gif", "\"file:///home/s/img/x.gif\""},
        {"http://h/a/b.htm", "/top.htm", "\"http://h/top.htm\""},
        {"http://h/a/b.htm", "#sec", "\"http://h/a/#sec\""},
        {"http://h/a/b.htm", "?q=1", "\"http://h/a/?q=1\""},
        {"http://h:81/a/b.htm", "c%20d.htm", "\"http://h:81/a/c%20d.htm\""},
        {"ftp://h/a/b", "../../../x", "\"ftp://h/../../x\""},
        {"https://h/a.htm", "b.htm", "(none)"},
        {"mailto:a@b", "b.htm", "(none)"},
        {"http://h/a.htm", "b%G1.htm", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        EXPECT_EQ(show(resolveLink(c.base, c.link)), c.want);
    }
    EXPECT_EQ(show(resolveIfRelative("http://h/a/b.htm", "c.htm")), "\"http://h/a/c.htm\"");
    // No value comes back both for a link with a scheme of its own and, in the next check, for a
    // malformed one, so the caller can't tell the two apart from the result.
    EXPECT_EQ(show(resolveIfRelative("http://h/a/b.htm", "http://x/c.htm")), "(none)");
    EXPECT_EQ(show(resolveIfRelative("http://h/a/b.htm", "c%zz")), "(none)");
}

TEST(LinkText, MakesRelativeLinks) {
    struct Case {
        const char *base, *target, *want;
    };
    // Each ".." climbs one folder from the base's folder: from /home/s/a/ to /home/ takes two. A
    // target equal to that folder gives an empty string, which is a result and not a failure. File
    // links must share their whole first folder name, while http links on one host may meet at the
    // root, as "../q.htm" shows.
    const Case cases[] = {
        {"file:///home/s/a/p.htm", "file:///home/s/b/q.gif", "\"../b/q.gif\""},
        {"file:///home/s/a/p.htm", "file:///home/s/a/x.gif#f", "\"x.gif#f\""},
        {"file:///home/s/a/p.htm", "file:///home/s/a/", "\"\""},
        {"file:///home/s/a/p.htm", "file:///home/t%20u.htm", "\"../../t%20u.htm\""},
        // Different first folders below "/" are different drives.
        {"file:///home/a.htm", "file:///srv/b.htm", "(none)"},
        {"file:///home/a.htm", "file:///homework/b.htm", "(none)"},
        {"http://h/a/p.htm", "http://h/q.htm", "\"../q.htm\""},
        {"http://h/p.htm", "http://h/q.htm", "\"q.htm\""},
        {"http://h/a/p.htm", "http://g/a/q.htm", "(none)"},
        {"http://h/a/p.htm", "ftp://h/a/q.htm", "(none)"},
        {"https://h/a/p.htm", "https://h/a/q.htm", "(none)"},
        // Names compare exactly: S is not s.
        {"file:///home/s/a.htm", "FILE:///home/S/B.HTM", "\"../S/B.HTM\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " -> " + c.target);
        EXPECT_EQ(show(makeRelativeLink(c.base, c.target)), c.want);
    }
}

TEST(LinkText, PathsBecomeFileLinks) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/My Site/index.htm", "file:///home/ann/My%20Site/index.htm"},
        {"pics/a b.gif", "pics/a%20b.gif"},
        {"/home/a#b?c%d\\e.htm", "file:///home/a%23b%3Fc%25d%5Ce.htm"},
        {"/srv/caf\xc3\xa9.htm", "file:///srv/caf%C3%A9.htm"},
    };
    for (const auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(pathToLinkURL(in), want);
    }
    // No buffer limits: a very long path comes through whole.
    std::string longPath = "/home";
    for (int i = 0; i < 400; ++i) longPath += "/folder with spaces " + std::to_string(i);
    std::string url = pathToLinkURL(longPath + "/x.htm");
    // Folder 399 is the last one appended, so finding it at the end shows that nothing was cut
    // off. Parsing the link back must then give the unescaped path, about 9,000 characters long.
    EXPECT_TRUE(url.ends_with("/folder%20with%20spaces%20399/x.htm"));
    ParsedLink back(url);
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back.path(), longPath + "/x.htm");
    // The base sits in folder 399 and the target one folder below it, so the result needs no "..".
    std::string rel = *makeRelativeLink(url, pathToLinkURL(longPath + "/y/z.htm"));
    EXPECT_EQ(rel, "y/z.htm");
    std::string deep = "a/";
    // Each "b/../" cancels itself, so 5000 of them must shrink back to the starting "a/".
    for (int i = 0; i < 5000; ++i) deep += "b/../";
    simplifyLinkPath(deep);
    EXPECT_EQ(deep, "a/");
}

TEST(LinkText, NormalForms) {
    struct Case {
        const char* link;
        bool drop;
        const char* want;
    };
    const Case cases[] = {
        {"file:///C|/web/a.htm", false, "\"file:///C|/web/a.htm\""},
        {"file:C|/web/a.htm", false, "\"file:///C|/web/a.htm\""},
        {"file:/home/web/./x/../a.htm", false, "\"file:///home/web/a.htm\""},
        {"http://h/a/../b.htm?q#f", false, "\"http://h/b.htm?q#f\""},
        {"http://h/a/../b.htm?q#f", true, "\"http://h/b.htm\""},
        {"ftp://h/a/../b", false, "\"ftp://h/a/../b\""},
        {"a/./b.htm#x", true, "\"a/b.htm\""},
        {"https://h/x", false, "\"https://h/x\""},
        {"a%G1", false, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(show(normaliseLink(std::string_view(c.link), c.drop)), c.want);
    }
    EXPECT_FALSE(normaliseLink(std::nullopt, true));
    EXPECT_TRUE(sameLinkTarget("FILE:///home/a.htm", "file:///home/a.htm"));
    // Scheme and host compare without regard to case, but the path does not, as the next check
    // shows.
    EXPECT_TRUE(sameLinkTarget("http://H/a", "http://h/a"));
    EXPECT_FALSE(sameLinkTarget("file:///home/A.htm", "file:///home/a.htm"));
}

TEST(LinkText, LinkAttributeTable) {
    auto names = [](std::string_view element) {
        std::string s;
        // A space follows each name, so the expected strings end in one and an element without
        // link attributes gives an empty string. The order matters, because the matcher reports
        // its attributes in this order.
        for (std::string_view n : linkAttributesFor(element)) s += std::string(n) + " ";
        return s;
    };
    EXPECT_EQ(names("img"), "SRC USEMAP X-ALTSRC LOWSRC DYNSRC ");
    EXPECT_EQ(names("Form"), "ACTION ");
    EXPECT_EQ(names("APPLET"), "CODEBASE ");
    EXPECT_EQ(names("object"), "CODEBASE USEMAP ");
    EXPECT_EQ(names("td"), "");
    EXPECT_EQ(names("meta"), "");
}

TEST(LinkTargetMatcher, FindsAndRepairsLinksToATarget) {
    ElementTree t;
    t.parse(
        "<html><body background=bg.gif>\n"
        "<td background=\"../s/a/x.gif\">\n"
        "<IMG lowsrc=\"x.gif\" SRC='../a/x.gif#i' alt=x>\n"
        "<a href=other.htm>o</a><a href=\"x.GIF\">case</a>\n"
        "<form ACTION=\"./b/../x.gif\"></form><form action=\"x.gif?q=1\"></form>\n"
        "<a href=\"/home/s/a/x.gif\">rooted</a></body></html>");
    // With true, a fragment does not count in the comparison, so "../a/x.gif#i" still matches the
    // target.
    LinkTargetMatcher m(true);
    // The "./" in the target checks that it is normalised before comparing. The base gives
    // relative values in the page their folder, /home/s/a/.
    ASSERT_TRUE(m.setTarget(std::string_view("file:///home/s/a/./x.gif"), std::string_view("file:///home/s/a/p.htm")));

    std::vector<std::string> stops;
    XMLNode* start = nullptr;
    // The first walk has no start element; later ones begin at the last stop, so the loop moves
    // forward through the document and ends when no further element matches.
    while (t.walk(m, start, 0)) {
        XMLElement* e = m.matchedElement();
        std::string s(e->name());
        for (std::string_view n : m.matchingAttributes()) {
            s.append(" ").append(n);
            // Rewrite as the repair does: new target, old query and fragment.
            auto i = e->attributeIndex(n);
            ParsedLink old(*e->attribute(n)->value());
            // Scheme, host and port are left empty, so even the rooted link /home/s/a/x.gif
            // becomes plain y.gif, while "../a/x.gif#i" keeps its fragment and becomes y.gif#i.
            e->setAttributeValue(*i, composeLink({}, {}, {}, "y.gif", old.query(), old.fragment()));
        }
        stops.push_back(s);
        start = e;
    }
    // A file link keeps "?" in its path, so x.gif?q=1 names another file.
    EXPECT_EQ(stops, (std::vector<std::string>{"IMG SRC LOWSRC", "form ACTION", "a HREF"}));
    // Only the matched values may change: quote style, letter case of names, line breaks and
    // unquoted attributes must come out as they went in.
    EXPECT_EQ(t.toString(),
              "<html><body background=bg.gif>\n"
              "<td background=\"../s/a/x.gif\">\n"
              "<IMG lowsrc=\"y.gif\" SRC='y.gif#i' alt=x>\n"
              "<a href=other.htm>o</a><a href=\"x.GIF\">case</a>\n"
              "<form ACTION=\"y.gif\"></form><form action=\"x.gif?q=1\"></form>\n"
              "<a href=\"y.gif\">rooted</a></body></html>");
    // The loop ended on a walk that found nothing, which must also clear the element of the
    // previous stop.
    EXPECT_EQ(m.matchedElement(), nullptr);
}

TEST(LinkTargetMatcher, TargetAndBase) {
    LinkTargetMatcher m(false);
    ElementTree t;
    t.parse("<a href=x.htm#f>");
    EXPECT_FALSE(t.walk(m));  // no target: the walk does not run
    // The target is fine here, but a malformed base alone makes the call fail, and no base is
    // kept.
    EXPECT_FALSE(m.setTarget(std::string_view("x.htm"), std::string_view("a%G1")));
    EXPECT_FALSE(m.base());
    EXPECT_FALSE(m.setTarget(std::string_view("x%G1"), std::nullopt));
    // Passing no target is accepted as a valid call, unlike passing a malformed one.
    EXPECT_TRUE(m.setTarget(std::nullopt, std::nullopt));
    // Without a base, values are compared as written; the fragment counts.
    ASSERT_TRUE(m.setTarget(std::string_view("x.htm#f"), std::nullopt));
    EXPECT_TRUE(t.walk(m));
    ASSERT_TRUE(m.setTarget(std::string_view("x.htm"), std::nullopt));
    // The page links to x.htm#f and the target is now x.htm. The matcher was built with false, so
    // the differing fragment prevents a match.
    EXPECT_FALSE(t.walk(m));
}
