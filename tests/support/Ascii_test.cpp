#include "support/Ascii.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvell;

TEST(Ascii, CaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"INDEX.HTM", "index.htm", true},
        {"Mailto", "mAILTO", true},
        {"", "", true},
        {"a", "ab", false},
        {"@", "`", false},                // 0x40 and 0x60: no letters, one bit apart
        {"[", "{", false},                // 0x5B and 0x7B
        {"\xC3\xA9", "\xC3\x89", false},  // é and É in UTF-8: bytes, not letters
        {"\xE9", "\xC9", false},          // é and É in Latin-1
        {"\xE9", "\xE9", true},
        {"I", "\xC4\xB1", false},  // dotless i is no lower-case I
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(ascii::equalNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(ascii::lowerCopy(c.a) == ascii::lowerCopy(c.b), c.equal);
    }
}

TEST(Ascii, PrefixAndSuffix) {
    struct Case {
        const char* text;
        const char* part;
        bool starts, ends;
    };
    const Case cases[] = {
        {"HTTP://host/", "http:", true, false},
        {"page.SHTML", ".shtml", false, true},
        {"style.Css", ".css", false, true},
        {"ab", "abc", false, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"url(", "URL(", true, true},
        {"x.htm", ".html", false, false},
        {"\xC3\x89.htm", "\xC3\xA9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(ascii::startsWithNoCase(c.text, c.part), c.starts);
        EXPECT_EQ(ascii::endsWithNoCase(c.text, c.part), c.ends);
    }
}

TEST(Ascii, ByteTableFoldsAsToLower) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(ascii::kLowerBytes[c], upper ? c + ('a' - 'A') : c);
        EXPECT_EQ(ascii::kLowerBytes[c], static_cast<unsigned char>(ascii::toLower(static_cast<char>(c))));
    }
}
