// The pattern engine against the C library's POSIX extended expressions:
// every pattern of the table on every subject of the table, compared as
// PosixRegexOracle.h describes (its header lists the deliberate rules).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "weblib/PosixRegexOracle.h"
#include "weblib/Regexp.h"

namespace corvell {
namespace {

using posix_oracle::compare;
using posix_oracle::Verdict;

// Patterns of the shared syntax: both sides compile each of them.
const char* const kPatterns[] = {
    // characters, any, anchors, escapes
    "",
    "a",
    "ab",
    "b",
    ".",
    "a.b",
    "^a",
    "b$",
    "^ab$",
    "a^b",
    "a$b",
    "\\.",
    "a\\*",
    "\\{",
    "\\(a\\)",
    "x",
    // classes
    "[ab]",
    "[^a]",
    "[a-c]",
    "[]a]",
    "[^]a]",
    "[a-]",
    "[-a]",
    "[0-9]",
    "[^0-9]+",
    "[{}]",
    "[.]",
    "[\\]",
    // classic repeats
    "a*",
    "a+",
    "a?",
    "ab*",
    "(ab)*",
    "(ab)+",
    "(a|b)*",
    "a*b",
    ".*b",
    "a?ab?",
    "(a*)b",
    "(a+|b)+",
    // alternation and groups
    "a|b",
    "a|ab",
    "ab|a",
    "(a|ab)(c|bcd)",
    "(a|b)(a|b)",
    "()",
    "(|a)",
    "a||b",
    "((a))",
    "(a)(b)?",
    "^(a|b)$",
    // intervals
    "a{2}",
    "a{1,}",
    "a{0}",
    "a{0,1}",
    "a{,2}",
    "a{,}",
    "a{2,3}",
    "a{1,2}b",
    "9{3}",
    "[0-9]{4}",
    ".{3}",
    "[^a]{2,}",
    "(ab){2}",
    "(a|b){2,3}",
    "(a{1,3}){2}",
    "a{2}{2}",
    "a*{2}",
    "a{2}*",
    "a{2}+",
    "a{1}?",
    "(ab|a){1,2}b",
    "x{0}a",
    "(a){0}b",
    "(){2}",
    "(a?){3}",
    "(a*){2}",
    "a{01}",
    "(a|ab){2}",
    "b{1,2}a{0,2}",
    "a{32767}",
    "(a{1,100}){1,100}",
};

const char* const kSubjects[] = {
    "",     "a",    "b",    "aa",    "ab",    "ba",  "aaa", "aab",   "abab", "ababab",
    "abcd", "abbb", "1999", "x2024", "12345", "a.b", "a*",  "{1}",   "a{2}", "]a",
    "-",    "\\",   "bcd",  "aaaab", "xa",    "abc", "bab", "aabab", "a b",  "aaaaaaaaab",
};

TEST(RegexpPosix, SharedSyntaxAgreesWithTheCLibrary) {
    int compared = 0;
    for (const char* pattern : kPatterns) {
        for (const char* subject : kSubjects) {
            SCOPED_TRACE(std::string("pattern '") + pattern + "' subject '" + subject + "'");
            const posix_oracle::Comparison c = compare(pattern, subject);
            EXPECT_EQ(c.verdict, Verdict::Agree) << c.detail;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<int>(std::size(kPatterns) * std::size(kSubjects)));
    std::printf("compared %d pattern and subject pairs with regexec\n", compared);
}

// Where the two differ in what they accept, on purpose.
TEST(RegexpPosix, DeliberateDifferencesInWhatCompiles) {
    const struct {
        const char* pattern;
        Verdict verdict;
        const char* engineError;  // for EngineRefuses
    } cases[] = {
        {"(a*)*", Verdict::EngineRefuses, "*+ operand could be empty"},
        {"(a|)+", Verdict::EngineRefuses, "*+ operand could be empty"},
        {"(a?){2,}", Verdict::EngineRefuses, "*+ operand could be empty"},
        {"a**", Verdict::EngineRefuses, "nested *?+"},
        {"a+?", Verdict::EngineRefuses, "nested *?+"},
        {"a)", Verdict::EngineRefuses, "unmatched ()"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", Verdict::EngineRefuses, "too many ()"},
        {"((ab){200}){200}", Verdict::EngineRefuses, "regexp too big"},
        {"a{", Verdict::PosixRefuses, ""},
        {"a{x}", Verdict::PosixRefuses, ""},
        {"a{1", Verdict::PosixRefuses, ""},
        {"a{}", Verdict::PosixRefuses, ""},
        {"{1}", Verdict::PosixRefuses, ""},
        {"a|{2}", Verdict::PosixRefuses, ""},
        {"({1})", Verdict::PosixRefuses, ""},
        {"^{2}", Verdict::PosixRefuses, ""},
        {"^?a", Verdict::PosixRefuses, ""},
        {"a$?", Verdict::PosixRefuses, ""},
        {"a{2,1}", Verdict::BothRefuse, "invalid {} range"},
        {"a{32768}", Verdict::BothRefuse, "{} count too big"},
        {"a{1,99999999999}", Verdict::BothRefuse, "{} count too big"},
        {"(a", Verdict::BothRefuse, "unmatched ()"},
        {"[a", Verdict::BothRefuse, "unmatched []"},
        {"*a", Verdict::BothRefuse, "?+* follows nothing"},
        {"a|*b", Verdict::BothRefuse, "?+* follows nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const posix_oracle::Comparison got = compare(c.pattern, "a");
        EXPECT_EQ(got.verdict, c.verdict);
        if (c.verdict != Verdict::PosixRefuses) {
            EXPECT_EQ(got.detail, c.engineError);
        } else {
            EXPECT_TRUE(posix_oracle::posixRefusalIsDeliberate(c.pattern));
        }
        if (c.verdict == Verdict::EngineRefuses) {
            EXPECT_TRUE(posix_oracle::engineRefusalIsDeliberate(got.detail));
        }
    }
}

// A "{" that starts no interval is an ordinary character: the engine then
// matches as POSIX does with that "{" escaped.
TEST(RegexpPosix, BraceThatStartsNoIntervalIsLiteral) {
    const struct {
        const char* pattern;
        const char* posixSpelling;
    } cases[] = {
        {"a{", "a\\{"},       {"a{x}", "a\\{x}"},   {"a{1", "a\\{1"},     {"a{}", "a\\{}"},
        {"{1}", "\\{1}"},     {"a|{2}", "a|\\{2}"}, {"({1})", "(\\{1})"}, {"a{1,2", "a\\{1,2"},
        {"a{ 1}", "a\\{ 1}"}, {"{", "\\{"},         {"a{1}{", "a{1}\\{"}, {"x{,2x", "x\\{,2x"},
    };
    const char* const subjects[] = {"a{", "a{x}", "a{1", "a{}", "{1}", "a", "aa", "a{2}", "{2}", "x{,2x", "{"};
    for (const auto& c : cases) {
        for (const char* subject : subjects) {
            SCOPED_TRACE(std::string("pattern '") + c.pattern + "' subject '" + subject + "'");
            const posix_oracle::Comparison got = compare(c.pattern, subject, std::string(c.posixSpelling));
            EXPECT_EQ(got.verdict, Verdict::Agree) << got.detail;
        }
    }
}

// Leftmost-first against leftmost-longest: the same start, an end that may
// fall short of POSIX's, never beyond.
TEST(RegexpPosix, FirstMatchMayEndBeforeTheLongest) {
    RegexpProgram::Spans spans{};
    const auto alternation = RegexpProgram::compile("a|ab");
    ASSERT_TRUE(alternation.program);
    ASSERT_EQ(alternation.program->search("xab", 0, false, spans), RegexpProgram::Result::Match);
    EXPECT_EQ(spans[0], 1);
    EXPECT_EQ(spans[1], 2);  // POSIX: 1..3
    EXPECT_EQ(compare("a|ab", "xab").verdict, Verdict::Agree);
    const auto greedy = RegexpProgram::compile("a?(ab)?");
    ASSERT_TRUE(greedy.program);
    ASSERT_EQ(greedy.program->search("ab", 0, false, spans), RegexpProgram::Result::Match);
    EXPECT_EQ(spans[1], 1);  // POSIX: 0..2
}

// Without regard to case, as Find compiles it (the pattern lower-cased,
// the subject's letters folded), against REG_ICASE.
TEST(RegexpPosix, CaseInsensitiveAgreesWithTheCLibrary) {
    const char* const patterns[] = {"ab", "A{2}", "[A-C]{2,}", "(Ab){2}", "[^a]B", "a|B", "[0-9A]{3}"};
    const char* const subjects[] = {"ab", "AB", "aA", "abAB", "ABAB", "cB", "b", "A1a", "BCA", "xb"};
    int compared = 0;
    for (const char* pattern : patterns) {
        std::string lowered(pattern);
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto ours = RegexpProgram::compile(lowered);
        ASSERT_TRUE(ours.program) << pattern;
        const posix_oracle::PosixRegex theirs(std::string("^(") + pattern + ")$", REG_EXTENDED | REG_ICASE);
        ASSERT_TRUE(theirs.ok()) << pattern;
        for (const char* subject : subjects) {
            SCOPED_TRACE(std::string("pattern '") + pattern + "' subject '" + subject + "'");
            RegexpProgram::Spans spans{};
            EXPECT_EQ(ours.program->match(subject, true, spans) == RegexpProgram::Result::Match,
                      theirs.exec(subject, false).has_value());
            ++compared;
        }
    }
    EXPECT_EQ(compared, 70);
}

// "^" inside a repeated group still means the subject's start, on every
// pass (the C library lets it match again later, so it is not asked).
TEST(RegexpPosix, AnchorInsideARepeatedGroupStaysAnAnchor) {
    const struct {
        const char* pattern;
        const char* subject;
        bool matches;
    } cases[] = {
        {"^(^a|b)+$", "bba", false}, {"^(^a|b)+$", "abba", false}, {"^(^a|b)+$", "abb", true},
        {"(b|a$)+", "ba", true},     {"(b|a$)+", "ab", false},     {"(^a|b)*$", "abba", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        EXPECT_TRUE(posix_oracle::anchorInRepeatedGroup(c.pattern));
        const auto compiled = RegexpProgram::compile(c.pattern);
        ASSERT_TRUE(compiled.program);
        RegexpProgram::Spans spans{};
        EXPECT_EQ(compiled.program->match(c.subject, false, spans) == RegexpProgram::Result::Match, c.matches);
    }
    EXPECT_FALSE(posix_oracle::anchorInRepeatedGroup("^(ab)+$"));
    EXPECT_FALSE(posix_oracle::anchorInRepeatedGroup("([$^])+"));
}

}  // namespace
}  // namespace corvell
