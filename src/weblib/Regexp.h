#pragma once
// The pattern engine behind RegexpPattern: a compiler from pattern text to a
// compact instruction program, and an anchored backtracking matcher for it.
//
// A program always matches the whole subject. Alternatives are tried left to
// right, repeats are greedy and give back one character at a time, and the
// first match found wins. Simple repeats ("x*", "[...]+", ".*") run as loops
// without a backtrack entry per character, so long subjects cost no stack.
// An interval "{n,m}" of a character, "." or class is one counting loop too;
// of a group it is written out copy by copy, and a pattern whose copies
// would make the program too long does not compile ("regexp too big").
// Patterns that would backtrack without end are held to a step budget: the
// matcher then answers GaveUp instead of running on.
//
// Programs are immutable after compiling and may be shared between threads;
// each thread matches with its own scratch space.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class RegexpProgram {
public:
    static constexpr int kMaxGroups = 10;  // group 0 (the whole match) and 1 to 9
    // Start and end of each group.
    static constexpr std::size_t kSpanCount = std::size_t{2} * kMaxGroups;
    using Spans = std::array<long, kSpanCount>;
    static constexpr long kMaxProgramSize = 32767;

    struct Compiled {
        std::shared_ptr<const RegexpProgram> program;  // null when it did not compile
        std::string error;                             // the reason otherwise
    };
    // Compiles the pattern as given (callers lower-case it first for
    // case-insensitive matching).
    static Compiled compile(std::string_view pattern);

    enum class Result { Match, NoMatch, GaveUp };
    // spans receives start and end offsets of groups 0 to 9 (-1 for a group
    // that did not take part). With foldCase the subject's letters are
    // compared as lower case.
    Result match(std::string_view subject, bool foldCase, Spans& spans) const;
    // The first non-empty match that starts at or after from, leftmost
    // first; spans[0] and spans[1] give its start and end in subject. "^"
    // and "$" match at the subject's ends only.
    Result search(std::string_view subject, std::size_t from, bool foldCase, Spans& spans) const;

    int groupCount() const { return m_groups; }
    // The pattern text the program was compiled from.
    const std::string& source() const { return m_source; }
    // Size of the program in the classic engine's byte measure.
    long classicSize() const { return m_classicSize; }

    // True the first time it is called for this program: lets callers report
    // a give-up once instead of on every match.
    bool firstGiveUp() const { return !m_reportedGiveUp.exchange(true, std::memory_order_relaxed); }

    enum Op : std::uint8_t { Char, Str, Any, Class, Bol, Eol, Save, Split, Jmp, Repeat, Match };
    struct Inst {
        Op op;
        std::uint8_t kind = 0;  // Repeat: the atom's Op (Char, Any, Class)
        std::int32_t min = 0;   // Repeat: the least count
        std::int32_t x = 0;     // Char/Repeat: byte or class index; Str: offset; Save: slot; Split/Jmp: target
        std::int32_t y = 0;     // Str: length; Split: second target; Repeat: byte that must follow (-1 any, -2 the
                                // subject's end, -3 the program's end)
        std::int32_t max = -1;  // Repeat: the greatest count, -1 for none
    };
    struct ByteSet {
        std::uint64_t bits[4] = {0, 0, 0, 0};
        void set(unsigned char c) { bits[c >> 6] |= std::uint64_t(1) << (c & 63); }
        bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
        void add(const ByteSet& o) {
            for (int i = 0; i < 4; ++i) bits[i] |= o.bits[i];
        }
    };

    // Public only for the compiler and the matcher in Regexp.cpp.
    std::vector<Inst> m_code;
    std::vector<ByteSet> m_classes;
    std::string m_strings;
    int m_groups = 1;
    long m_classicSize = 0;
    long m_minLength = 0;
    bool m_nullable = false;  // can match the empty subject
    ByteSet m_first, m_last;  // bytes that can start / end a non-empty match
    std::string m_prefix;     // literal text every match starts with
    std::string m_source;

    RegexpProgram() = default;
    RegexpProgram(const RegexpProgram&) = delete;
    RegexpProgram& operator=(const RegexpProgram&) = delete;

private:
    mutable std::atomic<bool> m_reportedGiveUp{false};
};

}  // namespace corvell
