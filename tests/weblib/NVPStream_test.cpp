/*
 * Pins down a text format of integers, booleans and braced strings, and checks that writer and
 * reader agree on it. The writer appends to a string, a stream or a callback; the reader takes a
 * string view or a stream. For a full document readHeader() comes first, then the items are read
 * in the order they were written. Failure is sticky on both sides: after a refused write or a
 * failed read, good() is false and later calls fail too.
 */
#include "weblib/NVPStream.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace corvell {
namespace {

// An item brings its own trailing space, even before a newline, and endLine() adds just the
// newline. The string is compared without a flush() call, so text has to reach it without one.
TEST(NVPStreamWriter, ItemsAreSpaceSeparatedAndLinesHaveNoTrailingSpace) {
    std::string out;
    NVPStreamWriter w(out);
    w.writeHeader();
    w.writeInt(0);
    w.writeInt(-42);
    w.writeInt(std::numeric_limits<std::int32_t>::min());
    w.writeBool(true);
    w.writeBool(false);
    w.endLine();
    w.writeString("");
    w.writeString("plain text");
    w.endLine();
    EXPECT_EQ(out, "NVPStream 1 0 -42 -2147483648 true false \n{} {plain text} \n");
}

// Braces and backslashes gain a backslash, while line breaks and tabs go out as they are. Reading
// the output back must give the original text.
TEST(NVPStreamWriter, StringEscapes) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"a{b}c\\d", "{a\\{b\\}c\\\\d} "},
        {"{", "{\\{} "},
        {"}", "{\\}} "},
        {"\\", "{\\\\} "},
        {"\\}", "{\\\\\\}} "},
        {"line\nbreak\r\ttab", "{line\nbreak\r\ttab} "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        NVPStreamWriter w(out);
        w.writeString(c.text);
        EXPECT_EQ(out, c.written);
        NVPStreamReader r(out);
        std::string back;
        ASSERT_TRUE(r.readString(back));
        EXPECT_EQ(back, c.text);
    }
}

TEST(NVPStreamWriter, StreamGetsEverythingOnFlushAndInLargePieces) {
    std::ostringstream os;
    {
        NVPStreamWriter w(os);
        w.writeHeader();
        w.writeInt(7);
        w.endLine();
        // Small lines stay in the writer's buffer until there is enough.
        EXPECT_EQ(os.str(), "");
        for (int i = 0; i < 50000; ++i) {
            w.writeString("a string long enough to fill the buffer");
            w.endLine();
        }
        EXPECT_FALSE(os.str().empty());
        EXPECT_TRUE(w.flush());
        EXPECT_TRUE(w.good());
    }
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("NVPStream 1 7 \n", 0), 0u);
    // The header line is 15 characters. A body line is 39 of text, two braces, a space and a
    // newline, 43 in all, so one lost or repeated character changes the total.
    EXPECT_EQ(text.size(), 15u + 50000u * 43u);
}

// After the first refusal the writer must not offer its output again, hence one call to the sink
// for two flushes.
TEST(NVPStreamWriter, RefusingSinkMakesWriterBad) {
    int calls = 0;
    NVPStreamWriter w([&](std::string_view) {
        ++calls;
        return false;
    });
    w.writeHeader();
    EXPECT_FALSE(w.flush());
    EXPECT_FALSE(w.good());
    w.writeInt(1);
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(calls, 1);
}

// Leading white space is skipped, then the keyword must match exactly, including its case. A
// mismatch turns the reader off and leaves version() at 0. The end of the input closes the version
// number as well as a space does.
TEST(NVPStreamReader, HeaderDecidesWhetherTheReaderIsOn) {
    struct Case {
        const char* text;
        bool on;
        std::int32_t version;
    };
    const Case cases[] = {
        {"NVPStream 1 ", true, 1},
        {"  \r\n NVPStream\t7 ", true, 7},
        {"NVPStream 1", true, 1},
        {"NVPStreamX 1 ", false, 0},
        {"NVPStrea 1 ", false, 0},
        {"nvpstream 1 ", false, 0},
        {"", false, 0},
        {"   \n", false, 0},
        {"\x01\x02\xff", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NVPStreamReader r{std::string_view(c.text)};
        EXPECT_EQ(r.readHeader(), c.on);
        EXPECT_EQ(r.isOn(), c.on);
        EXPECT_EQ(r.version(), c.version);
        if (!c.on) {
            // Switched off: nothing more is read.
            std::int32_t n = 5;
            EXPECT_FALSE(r.readInt(n));
            EXPECT_EQ(n, 5);
        }
    }
}

// isOn() and good() differ here: the keyword was found, so the reader is on, but the missing
// number is a read error.
TEST(NVPStreamReader, HeaderWithoutVersionFails) {
    NVPStreamReader r{std::string_view("NVPStream {x}")};
    EXPECT_FALSE(r.readHeader());
    EXPECT_TRUE(r.isOn());
    EXPECT_FALSE(r.good());
}

// A number ends at the first character that is not a digit, so 12{x} gives 12. Values one step
// outside the 32-bit range fail rather than wrap around.
TEST(NVPStreamReader, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0 ", true, 0},
        {"  -17 ", true, -17},
        {"\r\n42\r\n", true, 42},
        {"2147483647 ", true, 2147483647},
        {"-2147483648 ", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648 ", false, 0},
        {"-2147483649 ", false, 0},
        {"99999999999999999999999 ", false, 0},
        {"12{x}", true, 12},
        {"- 3", false, 0},
        {"-", false, 0},
        {"x1", false, 0},
        {"", false, 0},
        {"9", true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NVPStreamReader r{std::string_view(c.text)};
        std::int32_t n = 0;
        EXPECT_EQ(r.readInt(n), c.ok);
        EXPECT_EQ(r.good(), c.ok);
        if (c.ok) {
            EXPECT_EQ(n, c.value);
        }
    }
}

TEST(NVPStreamReader, CountsAreNeverNegative) {
    NVPStreamReader r{std::string_view("-1 ")};
    std::int32_t n = 3;
    EXPECT_FALSE(r.readCount(n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(r.good());
}

TEST(NVPStreamReader, Booleans) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {
        {"true ", true, true},   {"\nfalse\n", true, false}, {"true", true, true},    {"tru", false, false},
        {"TRUE ", false, false}, {"1 ", false, false},       {"fals ", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NVPStreamReader r{std::string_view(c.text)};
        // Start from the opposite value, so a read that reports success without storing anything
        // is caught.
        bool b = !c.value;
        EXPECT_EQ(r.readBool(b), c.ok);
        if (c.ok) {
            EXPECT_EQ(b, c.value);
        }
    }
}

// A string ends at the first closing brace without a backslash before it that quotes it. If the
// input runs out earlier, the read fails.
TEST(NVPStreamReader, Strings) {
    struct Case {
        const char* text;
        bool ok;
        const char* value;
    };
    const Case cases[] = {
        {"{abc} ", true, "abc"},
        {"{} ", true, ""},
        // Anything before the brace is skipped, not just white space.
        {"junk 12 true\r\n{x}", true, "x"},
        {"{a\\{b\\}c\\\\d}", true, "a{b}c\\d"},
        // A backslash takes any character literally.
        {"{\\n\\x}", true, "nx"},
        {"{multi\nline}", true, "multi\nline"},
        {"{unterminated", false, ""},
        {"{ends in backslash\\", false, ""},
        {"{escaped end\\}", false, ""},
        {"no brace at all", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NVPStreamReader r{std::string_view(c.text)};
        std::string s;
        EXPECT_EQ(r.readString(s), c.ok);
        if (c.ok) {
            EXPECT_EQ(s, c.value);
        }
    }
}

// The string and the boolean further on are well formed, but the failure at x blocks them and s
// keeps its old value.
TEST(NVPStreamReader, AFailedReadStopsEveryLaterRead) {
    NVPStreamReader r{std::string_view("x 12 {s} true ")};
    std::int32_t n = 0;
    EXPECT_FALSE(r.readInt(n));
    std::string s = "kept";
    bool b = false;
    EXPECT_FALSE(r.readString(s));
    EXPECT_FALSE(r.readBool(b));
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(r.isOn());
    EXPECT_FALSE(r.good());
}

TEST(NVPStreamReader, WrittenItemsReadBackAcrossChunkBoundaries) {
    // Long strings and many items cross the reader's chunks of an istream;
    // the result must not depend on where a chunk ends.
    std::string text;
    {
        NVPStreamWriter w(text);
        w.writeHeader();
        for (int i = 0; i < 40000; ++i) {
            w.writeInt(i - 20000);
            w.writeBool(i % 3 == 0);
            // Odd i repeats a closing brace, which takes two characters when written: i = 3 gives
            // 5 characters, stored as 10 between the outer braces. The changing lengths move the
            // items to ever different offsets within a chunk.
            w.writeString(std::string(static_cast<std::size_t>(i % 97), i % 2 ? '}' : 'q') + "\\{");
            if (i % 5 == 0) w.endLine();
        }
    }
    std::istringstream in(text);
    NVPStreamReader r(in);
    ASSERT_TRUE(r.readHeader());
    for (int i = 0; i < 40000; ++i) {
        std::int32_t n = 0;
        bool b = false;
        std::string s;
        ASSERT_TRUE(r.readInt(n) && r.readBool(b) && r.readString(s)) << i;
        ASSERT_EQ(n, i - 20000);
        ASSERT_EQ(b, i % 3 == 0);
        ASSERT_EQ(s, std::string(static_cast<std::size_t>(i % 97), i % 2 ? '}' : 'q') + "\\{");
    }
    // The last item was written with a space after it, which must not count as unread input.
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.good());
}

// The stream throws when it reaches its end, but the reader must turn that into an ordinary failed
// read, as the last readInt() shows.
TEST(NVPStreamReader, StreamSetToThrowIsReadToItsEnd) {
    std::istringstream in("NVPStream 1 5 ");
    in.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
    NVPStreamReader r(in);
    EXPECT_TRUE(r.readHeader());
    std::int32_t n = 0;
    EXPECT_TRUE(r.readInt(n));
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(r.readInt(n));
}

}  // namespace
}  // namespace corvell
