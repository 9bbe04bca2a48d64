#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace corvell;

namespace {

std::string hexOf(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

}  // namespace

TEST(Utf8, EncodesScalarValuesAndReplacesTheRest) {
    struct Case {
        char32_t cp;
        std::string want;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {0x0, std::string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, replacement},
        {0xDBFF, replacement},
        {0xDC00, replacement},
        {0xDFFF, replacement},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFD, replacement},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, replacement},
        {0x1FFFFF, replacement},
        {0x7FFFFFFF, replacement},
        {0xFFFFFFFF, replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hexOf(c.cp));
        std::string out;
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(isScalarValue(c.cp), c.cp == 0xFFFD || out != replacement);
    }
}

TEST(Utf8, AppendsAfterWhatIsThere) {
    std::string out = "caf";
    appendUtf8(out, 0xE9);
    appendUtf8(out, 0xD800);
    appendUtf8(out, '!');
    EXPECT_EQ(out, "caf\xC3\xA9\xEF\xBF\xBD!");
}
