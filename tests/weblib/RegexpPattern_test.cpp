#include "weblib/RegexpPattern.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "support/KestrelPaths.h"
#include "support/Trace.h"

namespace corvell {
namespace {

using Groups = std::vector<std::optional<std::string>>;  // groups 1.. ; nullopt: did not take part

// pattern is a bare pointer, so text built at run time must outlive the checkCases() call. subject
// is a std::string so that it can hold zero bytes.
struct MatchCase {
    const char* pattern;
    std::string subject;
    bool matches;
    Groups groups;
};

void checkCases(const std::vector<MatchCase>& cases, bool caseSensitive = true) {
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' subject '" + c.subject.substr(0, 60) + "'");
        RegexpPattern re(c.pattern, caseSensitive);
        ASSERT_TRUE(re.isCompiled());
        EXPECT_EQ(re.match(c.subject), c.matches);
        if (!c.matches) {
            EXPECT_FALSE(re.groupMatched(0));
            EXPECT_EQ(re.group("1"), "");
            continue;
        }
        EXPECT_EQ(re.groupView(0), c.subject);
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            SCOPED_TRACE("group " + std::to_string(n));
            // group() returns an empty string both for a group that matched nothing and for one
            // that took no part; groupMatched() tells them apart. With x(a)?y on xy group 1 must
            // be unset, with () on an empty subject it must be set.
            EXPECT_EQ(re.groupMatched(n), c.groups[i].has_value());
            EXPECT_EQ(re.group(std::to_string(n)), c.groups[i].value_or(""));
            EXPECT_EQ(std::string(re.groupView(n)), c.groups[i].value_or(""));
        }
    }
}

// Both ends are fixed for the pattern as a whole and not per alternative: a|b fails on ab,
// although a fits its start and b its end. In the middle of a pattern ^ and $ are still anchors,
// so a^b does not match ab.
TEST(RegexpPattern, MatchesWholeSubjectsOnly) {
    checkCases({
        {"[^ ]+", "abc", true, {}},
        {"[^ ]+", "a b", false, {}},
        {"[^ ]+", "", false, {}},
        {"abc", "abcd", false, {}},
        {"abc", "xabc", false, {}},
        {"", "", true, {}},
        {"", "a", false, {}},
        // Alternatives at the top level still have to cover the whole subject.
        {"a|b", "ab", false, {}},
        {"a|b", "b", true, {}},
        {"ab|cd", "cd", true, {}},
        {"ab|", "", true, {}},
        // Explicit anchors are allowed and change nothing at the ends.
        {"^abc$", "abc", true, {}},
        {"a^b", "ab", false, {}},
        {"a$b", "ab", false, {}},
    });
}

// Repeats take as much as they can and then give back: in (a*)a(a*) on aaa group 1 takes three,
// returns one and ends as aa. Alternatives are tried from the left and the first that leads to a
// full match wins, so (a|ab)(c|bcd)(d*) on abcd gives a, bcd and an empty group, not ab, c and d.
// A repeated group reports its last pass, but an inner group that sat out that pass keeps its
// earlier text: ((a)|b)+ on ab gives b and a.
TEST(RegexpPattern, GroupsAndBacktracking) {
    checkCases({
        {"([^#]*)#([^#]*)", "a#", true, {"a", ""}},
        {"([^#]*)#([^#]*)", "#", true, {"", ""}},
        {"([^#]*)#([^#]*)", "a#b#c", false, {}},
        {"(a*)(a*)", "aaa", true, {"aaa", ""}},
        {"(a*)a(a*)", "aaa", true, {"aa", ""}},
        {"(a*).b", "aaab", true, {"aa"}},
        {"([ab]*)[ab]b", "abab", true, {"ab"}},
        {"(.*)(..)", "abcd", true, {"ab", "cd"}},
        {"(.*)/(.*)", "a/b/c", true, {"a/b", "c"}},
        {"(a|ab)(c|bcd)(d*)", "abcd", true, {"a", "bcd", ""}},
        {"(a|b)*c", "ababc", true, {"b"}},
        {"((a)|b)+", "ab", true, {"b", "a"}},
        {"(a)|(b)", "b", true, {std::nullopt, "b"}},
        {"x(a)?y", "xy", true, {std::nullopt}},
        {"(ab)?c", "abc", true, {"ab"}},
        {"()", "", true, {""}},
        {"((a)(b(c)))", "abc", true, {"abc", "a", "bc", "c"}},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", true, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"(a+)+b", "aaab", true, {"aaa"}},
        {"(x+x+)+y", "xxxxy", true, {"xxxx"}},
    });
}

TEST(RegexpPattern, LinkGrammarPatterns) {
    const std::string alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string host = "//([" + alnum + ".-]+)";
    const std::string hostPortPath = host + ":([0123456789]+)(/.*)";
    const std::string scheme = "([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]+):(.*)";
    checkCases({
        {" *([^ ].*)", "  page.htm  ", true, {"page.htm  "}},
        {" *([^ ].*)", "   ", false, {}},
        {scheme.c_str(), "HTTP://Host/x", true, {"HTTP", "//Host/x"}},
        {scheme.c_str(), "//host/x", false, {}},
        {hostPortPath.c_str(), "//host.example.org:8080/a/b.htm", true, {"host.example.org", "8080", "/a/b.htm"}},
        {hostPortPath.c_str(), "//host.example.org:80", false, {}},
        {host.c_str(), "//host-1.org", true, {"host-1.org"}},
        {"(/[^#]*)#([^#]*)", "/a?b#top", true, {"/a?b", "top"}},
        {"(/[^#?]*)", "/a?b", false, {}},
        {"#([^#]+)", "#", false, {}},
        {"/*([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]):(/.*)",
         "///C:/web/a.htm",
         true,
         {"C", "/web/a.htm"}},
        {"/////*(.*)", "/////server/share", true, {"server/share"}},
        {"/////*(.*)", "////server", true, {"server"}},
        {"/////*(.*)", "///server", false, {}},
    });
}

// A closing bracket right after [ or [^ is a member of the class, and so is a hyphen at either
// end. In [a-c-e] the second hyphen forms the range c to e, so d matches and the hyphen does not.
// Zero bytes and bytes above 127 must behave like other characters.
TEST(RegexpPattern, ClassesAndEscapes) {
    checkCases({
        {"[]a]+", "]a]", true, {}},
        {"[^]a]", "b", true, {}},
        {"[^]a]", "]", false, {}},
        {"[-a]+", "-a-", true, {}},
        {"[a-]+", "a-a", true, {}},
        {"[^-]", "-", false, {}},
        {"[a-c]+", "abc", true, {}},
        {"[a-c]+", "abd", false, {}},
        {"[a-a]", "a", true, {}},
        // A range starts at whatever character stands before the "-".
        {"[a-c-e]", "d", true, {}},
        {"[a-c-e]", "-", false, {}},
        {"[.*]+", ".*", true, {}},
        {"[.*]", "x", false, {}},
        {"a\\.b", "a.b", true, {}},
        {"a\\.b", "axb", false, {}},
        {"\\(x\\)", "(x)", true, {}},
        {"a\\*", "a*", true, {}},
        {"a\\*", "aa", false, {}},
        {"\\\\", "\\", true, {}},
        {"\\^\\$\\|", "^$|", true, {}},
        {"a.c", "a c", true, {}},
        {"a.c", std::string("a\0c", 3), true, {}},
        {"[^a]", "\xE9", true, {}},
        {"\xE9+", "\xE9\xE9", true, {}},
    });
}

// Case is ignored inside classes too, so [^X] refuses x. Captured text keeps the case of the
// subject, as bBbB shows.
TEST(RegexpPattern, CaseInsensitiveKeepsSubjectCase) {
    checkCases(
        {
            {"abc", "ABC", true, {}},
            {"(b+)", "bBbB", true, {"bBbB"}},
            {"([A-Z]+):(.*)", "HtTp://Host/Path", true, {"HtTp", "//Host/Path"}},
            {"[^X]+", "axb", false, {}},
            {"ab|CD", "cD", true, {}},
        },
        false);
    RegexpPattern sensitive("abc");
    EXPECT_FALSE(sensitive.match("ABC"));
    RegexpPattern insensitive("a(b)c", false);
    ASSERT_TRUE(insensitive.match("ABC"));
    EXPECT_EQ(insensitive.group("1"), "B");
}

struct ErrorCase {
    std::string pattern;
    const char* error;
};

TEST(RegexpPattern, CompileErrors) {
    const std::vector<ErrorCase> cases = {
        {"(a", "unmatched ()"},
        {"a)", "unmatched ()"},
        {"(a|b", "unmatched ()"},
        {"[a", "unmatched []"},
        {"[]", "unmatched []"},
        {"[^", "unmatched []"},
        {"[z-a]", "invalid [] range"},
        {"[b-a]", "invalid [] range"},
        {"*a", "?+* follows nothing"},
        {"?", "?+* follows nothing"},
        {"a|+b", "?+* follows nothing"},
        {"(*a)", "?+* follows nothing"},
        {"a**", "nested *?+"},
        {"a*?", "nested *?+"},
        {"(a)+*", "nested *?+"},
        {"(a*)*", "*+ operand could be empty"},
        {"(a*)*b", "*+ operand could be empty"},
        {"(a|)+", "*+ operand could be empty"},
        {"()*", "*+ operand could be empty"},
        {"^*", "*+ operand could be empty"},
        {"a\\", "trailing \\"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
        {"((((((((((a))))))))))", "too many ()"},
        {std::string(40000, 'a'), "regexp too big"},
        {[] {
             std::string p;
             // These 6000 characters are too big although 30000 plain letters compile, so the
             // length of the pattern alone does not decide.
             for (int i = 0; i < 1200; ++i) p += "[a-z]";
             return p;
         }(),
         "regexp too big"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE("pattern '" + c.pattern.substr(0, 40) + "'");
        // Errors are printed from the constructor, so capturing has to start before it.
        testing::internal::CaptureStderr();
        RegexpPattern re(c.pattern);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("regerror: ") + c.error + "\n");
        EXPECT_FALSE(re.isCompiled());
        // The object can still be called after the error: it matches nothing, not even an empty
        // subject, and has no groups to visit.
        EXPECT_FALSE(re.match("a"));
        EXPECT_FALSE(re.match(""));
        EXPECT_FALSE(re.groupMatched(0));
        EXPECT_EQ(re.group("1"), "");
        int visits = 0;
        re.forEachGroup([&](const std::string&, const std::string&) { ++visits; });
        EXPECT_EQ(visits, 0);
    }
}

// Counted repeats as egrep has them; the last pass of a repeated group is
// the one its number reports.
TEST(RegexpPattern, IntervalsCountRepeats) {
    checkCases({
        {"9{3}", "999", true, {}},
        {"9{3}", "99", false, {}},
        {"9{3}", "9999", false, {}},
        {"[0-9]{4}", "1999", true, {}},
        {"[0-9]{4}", "199", false, {}},
        {"o{2}", "oo", true, {}},
        {"e{1,}", "eee", true, {}},
        {"e{1,}", "", false, {}},
        {"a{2,3}", "aaa", true, {}},
        {"a{2,3}", "aaaa", false, {}},
        {"a{,2}", "", true, {}},
        {"a{0}b", "b", true, {}},
        {".{3}", "a-c", true, {}},
        {"(ab){2}", "abab", true, {"ab"}},
        {"(ab){2}", "ab", false, {}},
        {"(a|b){2,3}", "bab", true, {"b"}},
        {"(a){0}b", "b", true, {std::nullopt}},
        {"(a{1,3}){2}", "aaaa", true, {"a"}},
        {"([a-z]+)_{1}([0-9]{2,})", "os_2024", true, {"os", "2024"}},
        {"a{2}*", "aaaa", true, {}},
        {"a{2}*", "aaa", false, {}},
        {"a{32767}", std::string(32767, 'a'), true, {}},
        // A "{" that starts no interval is an ordinary character.
        {"a{", "a{", true, {}},
        {"{1}", "{1}", true, {}},
        {"a{x}", "a{x}", true, {}},
        {"a{1", "a{1", true, {}},
        {"f(x) {", "f(x) {", false, {}},
        {"f\\(x\\) {", "f(x) {", true, {}},
    });
}

TEST(RegexpPattern, IntervalLimits) {
    const std::vector<ErrorCase> cases = {
        {"a{2,1}", "invalid {} range"},
        {"a{32768}", "{} count too big"},
        {"a{1,99999999999}", "{} count too big"},
        {"(a?){1,}", "*+ operand could be empty"},
        {"a{2}**", "nested *?+"},
        // Written out, the copies would pass the program's length limit.
        {"((ab){1000}){1000}", "regexp too big"},
        {"(a|b){32767}", "regexp too big"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE("pattern '" + c.pattern + "'");
        testing::internal::CaptureStderr();
        RegexpPattern re(c.pattern);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("regerror: ") + c.error + "\n");
        EXPECT_FALSE(re.isCompiled());
    }
    // Nested intervals compile to a bounded program and match without
    // running away.
    const std::string many(5000, 'a');
    RegexpPattern nested("(a{1,100}){1,100}");
    ASSERT_TRUE(nested.isCompiled());
    EXPECT_TRUE(nested.match(many));
    EXPECT_FALSE(nested.match(many + "b"));
    EXPECT_FALSE(nested.match(std::string(10001, 'a')));
    RegexpPattern pairs("((a|aa){1,50}){1,50}c");
    ASSERT_TRUE(pairs.isCompiled());
    EXPECT_FALSE(pairs.match(std::string(2000, 'a')));
}

// These stay just inside the rules that the error cases break: ? accepts an operand that may be
// empty while * and + do not, nine groups fit while ten fail, and 30000 letters compile while
// 40000 do not.
TEST(RegexpPattern, CompilesAtTheLimits) {
    const std::vector<std::string> good = {
        "(a?)?", "(^)?x", "(a)(b)(c)(d)(e)(f)(g)(h)(i)", std::string(30000, 'a'), "[]-]", "a|", "|a", "(|a)",
    };
    for (const std::string& p : good) {
        SCOPED_TRACE("pattern '" + p.substr(0, 40) + "'");
        testing::internal::CaptureStderr();
        RegexpPattern re(p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(re.isCompiled());
    }
}

TEST(RegexpPattern, GroupAccessors) {
    RegexpPattern re("(a)(x)?(b)");
    ASSERT_TRUE(re.match("ab"));
    std::vector<std::pair<std::string, std::string>> seen;
    re.forEachGroup([&](const std::string& n, const std::string& t) { seen.emplace_back(n, t); });
    // Group 2 took no part and the walk ends there: group 3 holds b but is not visited.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"1", "a"}}));
    EXPECT_EQ(re.group("3"), "b");
    // The text form of a group number is a single digit from 1 to 9. "0" gives nothing here,
    // although groupView(0) returns the whole match.
    for (const char* bad : {"0", "10", "", "x", "-1", "1x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(re.group(bad), "");
    }
    EXPECT_EQ(re.groupView(0), "ab");
    EXPECT_FALSE(re.groupMatched(-1));
    EXPECT_FALSE(re.groupMatched(10));

    RegexpPattern all("(a)(b)(c)(d)(e)(f)(g)(h)(i)");
    ASSERT_TRUE(all.match("abcdefghi"));
    seen.clear();
    all.forEachGroup([&](const std::string& n, const std::string& t) { seen.emplace_back(n, t); });
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[8], (std::pair<std::string, std::string>{"9", "i"}));

    // A failed match forgets the groups of the one before.
    ASSERT_TRUE(re.match("axb"));
    EXPECT_EQ(re.group("2"), "x");
    EXPECT_FALSE(re.match("zz"));
    EXPECT_EQ(re.group("1"), "");
    seen.clear();
    re.forEachGroup([&](const std::string& n, const std::string& t) { seen.emplace_back(n, t); });
    EXPECT_TRUE(seen.empty());
}

// A copy carries the latest match along, so b knows group 2 before it has matched anything itself.
// After that the two are separate. Assignment replaces the pattern of c, since x could not match
// z=1.
TEST(RegexpPattern, CopiesMatchIndependently) {
    RegexpPattern a("([a-z]+)=([0-9]+)");
    ASSERT_TRUE(a.match("key=42"));
    RegexpPattern b(a);
    EXPECT_EQ(b.group("2"), "42");
    ASSERT_TRUE(b.match("other=7"));
    EXPECT_EQ(a.group("1"), "key");
    EXPECT_EQ(b.group("1"), "other");
    RegexpPattern c("x");
    c = b;
    EXPECT_TRUE(c.isCompiled());
    EXPECT_TRUE(c.match("z=1"));
    EXPECT_EQ(b.group("1"), "other");
}

// The subjects are about 1048576 characters long, where an engine that recursed once per character
// would need a million stack frames. The hash at index 524288 leaves 524288 characters before it
// and 524287 after.
TEST(RegexpPattern, LongSubjects) {
    const std::size_t mb = 1 << 20;
    const std::string plain(mb, 'a');
    std::string withHash = plain;
    withHash[mb / 2] = '#';
    std::string alternating;
    for (std::size_t i = 0; i < mb / 2; ++i) alternating += "ab";

    RegexpPattern all("(.*)");
    ASSERT_TRUE(all.match(plain));
    EXPECT_EQ(all.groupView(1).size(), mb);

    RegexpPattern noHash("[^#]*");
    EXPECT_TRUE(noHash.match(plain));
    EXPECT_FALSE(noHash.match(withHash));

    RegexpPattern split("([^#]*)#([^#]*)");
    ASSERT_TRUE(split.match(withHash));
    EXPECT_EQ(split.groupView(1).size(), mb / 2);
    EXPECT_EQ(split.groupView(2).size(), mb / 2 - 1);
    EXPECT_FALSE(split.match(plain));

    RegexpPattern lastSlash("(.*)/(.*)");
    std::string path = plain;
    path[10] = '/';
    // The greedy first group has to back up over more than a million characters to the only slash,
    // at index 10.
    ASSERT_TRUE(lastSlash.match(path));
    EXPECT_EQ(lastSlash.groupView(1).size(), 10u);

    RegexpPattern groupRepeat("(ab)*");
    EXPECT_TRUE(groupRepeat.match(alternating));
    EXPECT_EQ(groupRepeat.group("1"), "ab");
    RegexpPattern altRepeat("(a|b)+c");
    EXPECT_FALSE(altRepeat.match(alternating));
    EXPECT_TRUE(altRepeat.match(alternating + "c"));

    RegexpPattern folded("A*(B?)", false);
    EXPECT_TRUE(folded.match(plain));
}

// Patterns that backtrack exponentially in a plain backtracking engine must
// still finish, with the right answer where one can be found.
TEST(RegexpPattern, HeavyBacktrackingFinishes) {
    // 40 letters split into pieces of one and two in 165580141 ways, too many for a matcher that
    // tries them one by one for (a|aa)*c.
    const std::string as(40, 'a');
    const std::string many(5000, 'a');
    struct Case {
        const char* pattern;
        std::string subject;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"(a|aa)*c", as, false},
        {"(a|aa)*c", many, false},
        {"(a|aa)*c", as + "c", true},
        {"(a|aa)*b", many + "b", true},
        {"(a+)+b", as, false},
        {"(a+)+b", many + "c", false},
        {"((a+)+)+b", many, false},
        {"(x+x+)+y", std::string(5000, 'x'), false},
        {"(.*)(.*)(.*)(.*)(.*)x", std::string(100000, 'y'), false},
        {"(.*)(.*)(.*)(.*)(.*)x", std::string(100000, 'y') + "x", true},
        {"(.*)a(.*)a(.*)a(.*)b", many + "c", false},
        {"(a|b|ab)*c", std::string(200000, 'a') + "xc", false},
        {"(a|b|ab)*c", std::string(200000, 'a') + "bc", true},
        // Quadratic even when each state is tried once: gives up cleanly.
        {"(a[^x]*)*bc", std::string(200000, 'a') + "xc", false},
    };
    // In the last case false means that the engine stopped early, which happens to be the right
    // answer too; the return value does not show the difference.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + std::to_string(c.subject.size()) + " characters");
        RegexpPattern re(c.pattern);
        ASSERT_TRUE(re.isCompiled());
        EXPECT_EQ(re.match(c.subject), c.matches);
    }
}

// Whether a whole subject matches does not depend on which of several ways
// the engine picks, so on the syntax both share, the standard library's
// engine must agree with ours on every pattern that compiles.
TEST(RegexpPattern, AgreesWithStandardEngineOnWholeMatches) {
    // The fixed seed and plain remainders give the same patterns on each run. The standard defines
    // the output of mt19937, but not that of the library's distributions.
    std::mt19937 rng(20261213);
    const char* atoms[] = {"a", "b", ".", "[ab]", "[^a]", "(a)", "(ab|b)", "(a|b)", "(b+)", "(a*b)", "()", "(a|)"};
    const char* repeats[] = {"", "", "", "*", "+", "?"};
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        const int pieces = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < pieces; ++i) {
            pattern += atoms[rng() % std::size(atoms)];
            pattern += repeats[rng() % std::size(repeats)];
            if (rng() % 8 == 0) pattern += "|";
        }
        // Random pieces such as ()* do not compile and would print errors. The captured text is
        // fetched only to end the capture.
        testing::internal::CaptureStderr();
        RegexpPattern ours(pattern);
        testing::internal::GetCapturedStderr();
        if (!ours.isCompiled()) continue;
        ++compiled;
        const std::regex theirs("(?:" + pattern + ")");
        for (int k = 0; k < 6; ++k) {
            std::string subject;
            const int length = static_cast<int>(rng() % 7);
            for (int i = 0; i < length; ++i) subject += "ab"[rng() % 2];
            SCOPED_TRACE("pattern '" + pattern + "' subject '" + subject + "'");
            EXPECT_EQ(ours.match(subject), std::regex_match(subject, theirs));
        }
    }
    // Without this the test would also pass if nearly all patterns had been skipped and little was
    // compared.
    EXPECT_GT(compiled, 1000);
}

// The library's log goes to a fresh folder with a fixed clock, so the lines
// a pattern writes can be read back.
class RegexpPatternLog : public ::testing::Test {
protected:
    void SetUp() override {
        SupportStartOptions options;
        options.home = dir.str();
        options.programName = "corvell";
        options.searchPathFile = false;
        supportStart(options);
        setTraceClock([] {
            std::tm tm{};
            // tm counts years from 1900 and months from 0, so 4 is May. The result is the file
            // name log-20260506 and the line prefix 07:08:09. With tm_isdst at -1 mktime works out
            // summer time itself, so the local hour stays 7.
            tm.tm_year = 2026 - 1900;
            tm.tm_mon = 4;
            tm.tm_mday = 6;
            tm.tm_hour = 7;
            tm.tm_min = 8;
            tm.tm_sec = 9;
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        });
    }
    void TearDown() override {
        traceReset();
        setTraceClock({});
    }
    std::string log() const {
        const auto file = dir.path() / "errlog" / "log-20260506";
        return std::filesystem::exists(file) ? test::readFile(file) : std::string();
    }
    test::TempDir dir;
};

TEST_F(RegexpPatternLog, UncompilablePatternWritesOneLineEach) {
    testing::internal::CaptureStderr();
    RegexpPattern re("(a");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "regerror: unmatched ()\n");
    EXPECT_EQ(log(), "07:08:09 corvell: RegexpPattern: Regular expression '(a' does not compile.\n");
    EXPECT_FALSE(re.match("a"));
    EXPECT_FALSE(re.match("(a"));

    // The log names the pattern as written, before any lower-casing.
    testing::internal::CaptureStderr();
    RegexpPattern folded("[Z-A]", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "regerror: invalid [] range\n");
    // Search instead of comparing the whole log, because it still holds the line from the first
    // pattern.
    EXPECT_NE(log().find("Regular expression '[Z-A]' does not compile."), std::string::npos);
}

TEST_F(RegexpPatternLog, GivingUpIsLoggedOncePerPattern) {
    RegexpPattern re("(a[^x]*)*bc");
    const std::string subject = std::string(200000, 'a') + "xc";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(re.match(subject));
    // The copy is made after re has given up. It fails on the same subject, yet the log below
    // holds a single line, so a copy must not report again.
    RegexpPattern copy(re);
    EXPECT_FALSE(copy.match(subject));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log(),
              "07:08:09 corvell: RegexpPattern: Regular expression '(a[^x]*)*bc' gave up on a subject of "
              "200002 characters.\n");
    // The pattern still works on subjects it can handle.
    EXPECT_TRUE(re.match("aaabc"));
}

}  // namespace
}  // namespace corvell
