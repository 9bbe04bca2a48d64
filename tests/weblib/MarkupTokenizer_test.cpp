/*
 * Runs the tokenizer over HTML held in memory and compares the reported tags and the captured
 * title with literal expectations. The helper tokenize() connects a string stream, a byte limit
 * and a recording visitor, calls readMarkup() once and then returns what was collected. Because a
 * tag is recorded as one string, a single vector comparison covers names, attributes, table
 * indexes and order. The later tests stress the reading itself: the byte limit, block edges and a
 * very long tag.
 */
#include "weblib/MarkupTokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace corvell;

namespace {

// Copies the views into strings, so the record does not depend on how long the tokenizer's own
// text lives. Names keep the letter case of the page.
struct Recorder : MarkupTagVisitor {
    std::vector<std::string> tags;  // "name|attributes|index"
    void parseTag(std::string_view name, std::string_view attributes, int index) override {
        tags.push_back(std::string(name) + "|" + std::string(attributes) + "|" + std::to_string(index));
    }
};

struct Result {
    std::vector<std::string> tags;
    std::optional<std::string> title;
};

// A negative limit stands for the full size of the text. The recorder is held by a shared pointer,
// so its tags can still be read here after the scan.
Result tokenize(const std::string& html, std::int64_t limit = -1) {
    std::istringstream in(html);
    auto rec = std::make_shared<Recorder>();
    MarkupTokenizer t(in, limit < 0 ? static_cast<std::int64_t>(html.size()) : limit, "file:///site/a.htm", rec);
    t.readMarkup();
    return {rec->tags, t.title()};
}

using Tags = std::vector<std::string>;

}  // namespace

TEST(MarkupTokenizer, ReportsOnlyTableTags) {
    struct Case {
        const char* name;
        std::string html;
        Tags want;
    };
    // The index is the tag's position in the tokenizer's table, not in the page. The long row
    // leaves out script, whose missing end tag would hide the tags after it. The binary row passes
    // its length of 10, because a plain literal would end at the leading zero byte.
    const Case cases[] = {
        {"name, attributes and index; no end tag", "<A HREF=x.htm>text</A>", {"A|HREF=x.htm|0"}},
        {"br and h1 are not in the table, hr is", "<br><h1>x</h1><hr>", {"hr||7"}},
        {"line break before attributes", "<img\nsrc=\"a.png\" alt=x>", {"img|src=\"a.png\" alt=x|10"}},
        {"comment hides its links", "<!-- <a href=no.htm> -->\n<a href=yes.htm>", {"a|href=yes.htm|0"}},
        {"doctype does not stop the scan", "<!DOCTYPE html><link rel=x href=s.css>", {"link|rel=x href=s.css|14"}},
        {"script body skipped, any case",
         "<script src=s.js>if (a<b) document.write('<a href=no>')</SCRIPT><ul>",
         {"script|src=s.js|17", "ul||24"}},
        {"script without end hides the rest", "<script>x<a href=no.htm>", {"script||17"}},
        {"comment without end swallows the rest", "<!-- <a href=no.htm>", {}},
        {"unterminated tag still reported", "<a href=end.htm", {"a|href=end.htm|0"}},
        {"less-than inside text", "a < b and <a href=c>", {"a|href=c|0"}},
        {"every table entry",
         "<a><area><base><bgsound><body><embed><frame><hr><iframe><ilayer><img><input>"
         "<layer><li><link><meta><object><snd><table><td><th><tr><ul>",
         {"a||0",       "area||1",   "base||2",   "bgsound||3", "body||4",   "embed||5", "frame||6", "hr||7",
          "iframe||8",  "ilayer||9", "img||10",   "input||11",  "layer||12", "li||13",   "link||14", "meta||15",
          "object||16", "snd||18",   "table||19", "td||20",     "th||21",    "tr||22",   "ul||24"}},
        {"binary bytes", std::string("\0<\xff<a\0b>\x80<", 10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenize(c.html).tags, c.want);
    }
}

TEST(MarkupTokenizer, CapturesTheTitle) {
    // Both spaces inside the title are kept. An empty optional never equals a string, so these
    // checks also prove that a title was found.
    EXPECT_EQ(tokenize("<title>My  Page</title>").title, "My  Page");
    EXPECT_EQ(tokenize("<title>One</title><TITLE>Two</Title>").title, "Two");
    EXPECT_EQ(tokenize("<title>a<b>c</title>").title, "a<b>c");
    // The characters the lookahead consumed before the mismatch are lost.
    EXPECT_EQ(tokenize("<title>x</tx</title>").title, "x<x");
    EXPECT_FALSE(tokenize("<title>never closed").title.has_value());
}

TEST(MarkupTokenizer, StopsAtTheByteLimit) {
    const std::string html = "<a href=one.htm><a href=two.htm>";
    EXPECT_EQ(tokenize(html, 16).tags, Tags{"a|href=one.htm|0"});
    // The first tag is 16 bytes long, so a limit of 25 leaves 9 bytes of the second, "<a href=t".
    // That piece is still reported, with its value cut short.
    EXPECT_EQ(tokenize(html, 25).tags, (Tags{"a|href=one.htm|0", "a|href=t|0"}));
    EXPECT_EQ(tokenize(html, 0).tags, Tags{});
}

// The padding slides the markup across the edge one byte at a time. At 2030 the edge falls right
// after "<a href=", at 2038 between comment and link, and at 2047 right after the "<" of the
// comment.
TEST(MarkupTokenizer, TagsAndLookaheadAcrossBlockBoundaries) {
    // Put every interesting boundary on the 2048-byte block edge.
    for (size_t pad = 2030; pad < 2060; ++pad) {
        SCOPED_TRACE(pad);
        const std::string html =
            std::string(pad, 'x') + "<!-- c --><a href=\"p.htm\"><script>a</script ><li>" + "<title>T</title>";
        Result r = tokenize(html);
        EXPECT_EQ(r.tags, (Tags{"a|href=\"p.htm\"|0", "script||17"}));
        // "</script >" does not close the script: everything after it is hidden.
        EXPECT_FALSE(r.title.has_value());
    }
}

TEST(MarkupTokenizer, ReadsATagOfAnyLengthWhole) {
    // An inline picture of 10 MB, then the page's later links.
    const std::string picture = "data:image/png;base64," + std::string(10 * 1024 * 1024, 'Q');
    const std::string html =
        "<a href=first.htm><img src=\"" + picture + "\" alt=big><a href=after.htm><title>End</title>";
    Result r = tokenize(html);
    // Stops the test here on a wrong count, since the lines below index the vector directly.
    ASSERT_EQ(r.tags.size(), 4u);
    EXPECT_EQ(r.tags[0], "a|href=first.htm|0");
    EXPECT_EQ(r.tags[1], "img|src=\"" + picture + "\" alt=big|10");
    EXPECT_EQ(r.tags[2], "a|href=after.htm|0");
    EXPECT_EQ(r.title, "End");
}
