#pragma once
// Compares the pattern engine with the C library's POSIX extended regular
// expressions (regcomp with REG_EXTENDED, regexec) on one pattern and one
// subject. Shared by the table test and the differential fuzz target.
//
// What is compared, and the rules where the two deliberately differ:
//
//  1. Whole-subject match: the engine's match() against "^(" pattern ")$".
//     Both must agree exactly: which subjects a pattern matches does not
//     depend on how a matcher picks among matches.
//  2. Search: the start of the leftmost non-empty match. The engine never
//     reports an empty match (Find counts none), so POSIX is asked, start
//     by start, for its longest match there and a start counts when that is
//     not empty. Both must agree exactly on the start.
//  3. Search end: POSIX takes the longest match at that start; the engine
//     takes the first in its priority order (alternatives left to right,
//     greedy repeats giving back one character at a time), so its end may
//     fall short of POSIX's ("a|ab" on "ab" ends after "a"), never beyond,
//     and the text it spans is itself a match of the pattern.
//  4. Patterns one side refuses:
//     - The engine refuses a repeat "*" or "+" (or an unbounded interval)
//       of what can match the empty text ("(a*)*", "(a|)+", "^*"), a "*",
//       "+" or "?" right after another ("a**", "a+?"), a ")" that closes
//       no group ("a)", which POSIX takes as an ordinary character), more
//       than nine groups, and programs past its length limit ("regexp too
//       big").
//     - POSIX refuses a "{" that does not start a valid interval ("a{",
//       "a{x}", "{1}" at the start, "a|{2}"); the engine takes such a "{"
//       as an ordinary character, as egrep does. POSIX also refuses a repeat right after an anchor
//       ("^?", "$?", "^{2}"); the engine repeats an anchor like any atom
//       that matches the empty text.
//  5. An anchor inside a repeated group ("(^a|b)+"): the C library lets
//     "^" match again on later passes ("^(^a|b)+$" matches "bba"), where
//     the engine keeps "^" at the subject's start; not compared.
//  6. Not shared, so never compared: "\" before a letter or digit (POSIX
//     word and back-reference escapes; the engine takes the letter
//     literally), "[:", "[." and "[=" inside brackets (POSIX classes; the
//     engine lists the characters), and a range after a range in a bracket
//     ("[a-c-e]": the engine starts the second range at "c").
#include <regex.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "weblib/Regexp.h"

namespace corvell::posix_oracle {

class PosixRegex {
public:
    PosixRegex(const std::string& pattern, int flags) { m_ok = regcomp(&m_re, pattern.c_str(), flags) == 0; }
    ~PosixRegex() {
        if (m_ok) regfree(&m_re);
    }
    PosixRegex(const PosixRegex&) = delete;
    PosixRegex& operator=(const PosixRegex&) = delete;
    bool ok() const { return m_ok; }
    // The leftmost-longest match in text, from its start when notBol is
    // false; none when there is none.
    std::optional<regmatch_t> exec(const char* text, bool notBol) const {
        regmatch_t m[1];
        if (regexec(&m_re, text, 1, m, notBol ? REG_NOTBOL : 0) != 0) return std::nullopt;
        return m[0];
    }

private:
    regex_t m_re{};
    bool m_ok = false;
};

struct Span {
    long start = -1;
    long end = -1;
};

// POSIX's leftmost non-empty match: the first start whose longest match
// there is not empty, with that longest end.
inline std::optional<Span> posixLeftmostNonEmpty(const PosixRegex& re, const std::string& text) {
    for (std::size_t s = 0; s < text.size(); ++s) {
        const std::optional<regmatch_t> m = re.exec(text.c_str() + s, s > 0);
        if (!m) return std::nullopt;  // no match at any later start either
        if (m->rm_so == 0 && m->rm_eo > 0) return Span{static_cast<long>(s), static_cast<long>(s + m->rm_eo)};
    }
    return std::nullopt;
}

enum class Verdict {
    Agree,          // compared, no difference
    BothRefuse,     // neither compiles the pattern
    EngineRefuses,  // only the engine refuses: rule 4, first list
    PosixRefuses,   // only POSIX refuses: rule 4, second list
    GaveUp,         // the engine hit its step budget
    Differ,         // a difference no rule allows
};

inline std::ostream& operator<<(std::ostream& out, Verdict v) {
    const char* const names[] = {"Agree", "BothRefuse", "EngineRefuses", "PosixRefuses", "GaveUp", "Differ"};
    return out << names[static_cast<int>(v)];
}

struct Comparison {
    Verdict verdict = Verdict::Agree;
    std::string detail;  // for Differ and the refusals: what happened
};

inline bool engineRefusalIsDeliberate(const std::string& error) {
    return error == "*+ operand could be empty" || error == "nested *?+" || error == "unmatched ()" ||
           error == "too many ()" || error == "regexp too big";
}

// Whether POSIX alone refusing the pattern is one of the rules above: it
// holds a "{", or a repeat right after an anchor.
inline bool posixRefusalIsDeliberate(const std::string& pattern) {
    if (pattern.find('{') != std::string::npos) return true;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if ((pattern[i] == '^' || pattern[i] == '$') &&
            std::string_view("*+?").find(pattern[i + 1]) != std::string_view::npos)
            return true;
    return false;
}

// Whether "^" or "$" stands inside a group of a pattern that repeats
// something (rule 5; a rough test that also skips some comparable ones).
inline bool anchorInRepeatedGroup(const std::string& pattern) {
    int depth = 0;
    bool anchored = false;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (inClass) {
            inClass = c != ']' || pattern[i - 1] == '[' || (pattern[i - 1] == '^' && pattern[i - 2] == '[');
            continue;
        }
        if (c == '\\') ++i;
        else if (c == '[') inClass = true;
        else if (c == '(') ++depth;
        else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
        else if ((c == '^' || c == '$') && depth > 0) anchored = true;
    }
    return anchored && pattern.find_first_of("*+?{") != std::string::npos;
}

// posixPattern, when given, is what POSIX is asked instead: the same
// expression in its spelling (a "{" the engine takes literally as "\{").
inline Comparison compare(const std::string& pattern, const std::string& text,
                          const std::optional<std::string>& posixPattern = std::nullopt) {
    const RegexpProgram::Compiled ours = RegexpProgram::compile(pattern);
    const std::string& theirPattern = posixPattern ? *posixPattern : pattern;
    const PosixRegex plain(theirPattern, REG_EXTENDED);
    if (!ours.program && !plain.ok()) return {Verdict::BothRefuse, ours.error};
    if (!ours.program) return {Verdict::EngineRefuses, ours.error};
    if (!plain.ok()) return {Verdict::PosixRefuses, {}};
    // Only now: wrapped, a pattern the engine refuses for a ")" that closes
    // no group would mean something else.
    const PosixRegex whole("^(" + theirPattern + ")$", REG_EXTENDED);
    if (!whole.ok()) return {Verdict::PosixRefuses, {}};

    RegexpProgram::Spans spans{};
    const RegexpProgram::Result matched = ours.program->match(text, false, spans);
    if (matched == RegexpProgram::Result::GaveUp) return {Verdict::GaveUp, "match"};
    const bool posixWhole = whole.exec(text.c_str(), false).has_value();
    if ((matched == RegexpProgram::Result::Match) != posixWhole)
        return {Verdict::Differ, std::string("whole match: engine ") + (posixWhole ? "no" : "yes") + ", POSIX " +
                                     (posixWhole ? "yes" : "no")};

    const RegexpProgram::Result found = ours.program->search(text, 0, false, spans);
    if (found == RegexpProgram::Result::GaveUp) return {Verdict::GaveUp, "search"};
    const std::optional<Span> theirs = posixLeftmostNonEmpty(plain, text);
    const bool haveOurs = found == RegexpProgram::Result::Match;
    if (haveOurs != theirs.has_value())
        return {Verdict::Differ, std::string("search: engine ") + (haveOurs ? "finds" : "finds nothing") + ", POSIX " +
                                     (theirs ? "finds" : "finds nothing")};
    if (!haveOurs) return {};
    const std::string where = "engine " + std::to_string(spans[0]) + ".." + std::to_string(spans[1]) + ", POSIX " +
                              std::to_string(theirs->start) + ".." + std::to_string(theirs->end);
    if (spans[0] != theirs->start || spans[1] > theirs->end) return {Verdict::Differ, "search: " + where};
    // The engine's span is a match in its own right; anchors refer to the
    // whole subject, so only patterns without them are checked alone.
    if (spans[1] != theirs->end && theirPattern.find_first_of("^$") == std::string::npos) {
        const std::string piece =
            text.substr(static_cast<std::size_t>(spans[0]), static_cast<std::size_t>(spans[1] - spans[0]));
        if (!whole.exec(piece.c_str(), false)) return {Verdict::Differ, "search span is no match: " + where};
    }
    return {};
}

}  // namespace corvell::posix_oracle
