/*
 * Checks how a find request is worded for display, written to one line of text and read back, and
 * copied for use as a pocket command. The tests work on request values alone and open no page.
 * Each fills just the parts its kind uses, and the parts left empty matter as much, since both the
 * display and the text form must cope with them. The round trips compare whole requests, so a
 * field lost on the way through toText() and fromText() makes them fail.
 */
#include "find/FindRequest.h"

#include <gtest/gtest.h>

namespace corvell {
namespace {

FindRequest textRequest(std::string find, std::string replace) {
    FindRequest r;
    r.kind = FindKind::Text;
    r.find.text = std::move(find);
    r.replace.text = std::move(replace);
    return r;
}

TEST(FindRequest, DisplayStringsFollowTheKindAndTheGivenParts) {
    FindRequest tag;
    tag.kind = FindKind::Tag;
    tag.find.element = "A";
    EXPECT_EQ(tag.findDisplay(), "<A>");
    EXPECT_EQ(tag.labelledFindDisplay(), "TAG=<A>");
    tag.find.attribute = "HREF";
    tag.find.value = "x.htm";
    EXPECT_EQ(tag.findDisplay(), "<A HREF='x.htm'>");
    tag.find.attribute.clear();
    // A value without an attribute is still shown, with nothing before the equals sign.
    EXPECT_EQ(tag.findDisplay(), "<A ='x.htm'>");

    FindRequest meta;
    meta.kind = FindKind::Meta;
    const struct {
        const char *name, *content, *shown;
    } metas[] = {{"", "", "<META>"},
                 {"author", "", "<META NAME='author'>"},
                 {"", "Ann", "<META CONTENT='Ann'>"},
                 {"author", "Ann", "<META NAME='author' CONTENT='Ann'>"}};
    for (const auto& c : metas) {
        meta.replace.metaName = c.name;
        meta.replace.metaContent = c.content;
        EXPECT_EQ(meta.replaceDisplay(), c.shown);
        // A META display gets no label in front, unlike the TAG= and TEXT= forms.
        EXPECT_EQ(meta.labelledReplaceDisplay(), c.shown);
    }
    EXPECT_EQ(textRequest("old", "new").labelledReplaceDisplay(), "TEXT=new");
    FindRequest none;
    none.kind = FindKind::None;
    EXPECT_EQ(none.findDisplay(), "Invalid Request");
}

TEST(FindRequest, TextFormWritesFlagsKindAndQuotedStrings) {
    FindRequest r = textRequest("old", "");
    r.options.matchCase = true;
    r.rerunInEditor = true;
    r.replaceMode = true;
    // The three flags set here are the last three digits; the first two stand for pattern and
    // whole words, as the cases below show. Each string ends with a double quote, and an empty one
    // is written as null.
    EXPECT_EQ(r.toText(), "0 0 1 1 1 FIND_TEXT old\"null\"");

    FindRequest tag;
    tag.kind = FindKind::Tag;
    tag.options.usePattern = true;
    tag.find.element = "FONT";
    tag.find.attribute = "face";
    tag.find.value = "Arial";
    tag.replace.element = "SPAN";
    // A tag request writes six strings: element, attribute and value to find, then the same three
    // for the replacement. Reading must turn the two nulls back into empty strings, or the
    // comparison below would fail.
    EXPECT_EQ(tag.toText(), "1 0 0 0 0 FIND_TAG FONT\"face\"Arial\"SPAN\"null\"null\"");
    const auto back = FindRequest::fromText(tag.toText());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, tag);

    FindRequest meta;
    meta.kind = FindKind::Meta;
    meta.find.metaName = "keywords";
    meta.replace.metaContent = "a, b";
    const auto metaBack = FindRequest::fromText(meta.toText());
    ASSERT_TRUE(metaBack);
    EXPECT_EQ(*metaBack, meta);
}

TEST(FindRequest, ReadingRefusesUnknownKindsAndCutsLongStrings) {
    // FIND_NONE is refused like an unknown word, although the kind exists in memory. A flag that
    // is not a digit and an empty line fail too.
    EXPECT_FALSE(FindRequest::fromText("0 0 0 0 0 FIND_NONE "));
    EXPECT_FALSE(FindRequest::fromText("0 0 0 0 0 FIND_WHAT x\"y\""));
    EXPECT_FALSE(FindRequest::fromText("0 0 x 0 0 FIND_TEXT a\"b\""));
    EXPECT_FALSE(FindRequest::fromText(""));

    // Extra blanks between the fields are skipped, but the one inside the search text is kept.
    const auto loose = FindRequest::fromText("  1   1 0 0 0   FIND_TEXT   two words\"null\"");
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->find.text, "two words");
    EXPECT_TRUE(loose->options.usePattern);
    EXPECT_TRUE(loose->options.wholeWords);

    const auto cut = FindRequest::fromText("0 0 0 0 0 FIND_TEXT " + std::string(300, 'x') + "\"y\"");
    ASSERT_TRUE(cut);
    // An overlong string is shortened, not refused: of 300 characters, 259 remain.
    EXPECT_EQ(cut->find.text.size(), 259U);

    // The format cannot hold a double quote: the text is cut there.
    const auto quoted = FindRequest::fromText(textRequest("say \"hi\"", "").toText());
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->find.text, "say ");
}

TEST(FindRequest, PocketCopyAndScopeCodes) {
    FindRequest r = textRequest("a", "b");
    r.fileName = "/site/x.htm";
    r.replaceMode = true;
    const FindRequest copy = r.pocketCommandCopy();
    // The copy turns this flag on and drops the file name, while the search parts and the replace
    // mode carry over.
    EXPECT_TRUE(copy.rerunInEditor);
    EXPECT_TRUE(copy.fileName.empty());
    EXPECT_EQ(copy.find, r.find);
    EXPECT_TRUE(copy.replaceMode);
    EXPECT_EQ(scopeForListIndex(0), FindScope::Selected);
    EXPECT_EQ(scopeForListIndex(1), FindScope::Site);
    EXPECT_EQ(scopeForListIndex(2), FindScope::Project);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(listIndexForScope(scopeForListIndex(i)), i);
}

}  // namespace
}  // namespace corvell
