/*
 * Turns a query into something that can be searched for quickly, then finds its occurrences in a
 * page's bytes. The constructor brings the query into the subject's encoding and prepares either a
 * literal or a compiled program; only when that succeeds does it set m_usable, which find checks
 * first. Then find takes raw matches from findOnce and, for whole words, passes each through
 * atWordBoundaries, which reads the neighbouring characters in the page's encoding. Positions and
 * lengths are byte offsets in either encoding.
 */
#include "find/TextMatcher.h"

#include <cstring>

#include "support/Ascii.h"
#include "weblib/Regexp.h"

namespace corvell {

namespace {

// Length of the UTF-8 sequence at i and its code point; 0 when not valid.
std::size_t utf8At(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, so the loop below cannot read
    // past it.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts as 3, and 3 << 6 | 0x29 gives 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

// The character that ends just before position end.
std::uint32_t characterBefore(std::string_view s, std::size_t end, bool utf8) {
    // Zero stands for no character; isWordCharacter takes it as a non-word character.
    if (end == 0) return 0;
    if (!utf8) return static_cast<unsigned char>(s[end - 1]);
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::uint32_t cp = 0;
    // The sequence found by stepping back must end exactly at end. Otherwise the last byte counts
    // by its own value, so broken UTF-8 still gets an answer.
    if (utf8At(s, start, cp) != end - start) return static_cast<unsigned char>(s[end - 1]);
    return cp;
}

std::uint32_t characterAt(std::string_view s, std::size_t at, bool utf8) {
    if (at >= s.size()) return 0;
    if (!utf8) return static_cast<unsigned char>(s[at]);
    std::uint32_t cp = 0;
    if (utf8At(s, at, cp) == 0) return static_cast<unsigned char>(s[at]);
    return cp;
}

}  // namespace

bool isWordCharacter(std::uint32_t c) {
    if (c < 0x80) return c == '_' || ascii::isAlnum(static_cast<char>(c));
    // 128 to 191 are no word characters, which also covers a stray UTF-8 continuation byte handed
    // over by its own value.
    if (c < 0x100) return c >= 192 && c != 215 && c != 247;
    // General punctuation to the symbol blocks, and CJK punctuation.
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    return true;
}

std::optional<std::string> utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8At(utf8, i, cp);
        if (len == 0 || cp > 0xFF) return std::nullopt;
        out.push_back(static_cast<char>(cp));
        i += len;
    }
    return out;
}

TextMatcher::TextMatcher(std::string_view utf8Query, FindOptions options, Encoding encoding)
    : m_options(options), m_encoding(encoding), m_empty(utf8Query.empty()) {
    if (m_empty) return;
    std::string query(utf8Query);
    if (encoding == Encoding::Latin1) {
        std::optional<std::string> latin = utf8ToLatin1(utf8Query);
        if (!latin) {
            m_error = "The query holds characters the page cannot.";
            return;
        }
        query = std::move(*latin);
    }
    if (!options.usePattern) {
        // Without regard to case the literal is kept in lower case, because findOnce folds only
        // the subject's bytes.
        m_literal = options.matchCase ? query : ascii::lowerCopy(query);
        m_usable = true;
        return;
    }
    RegexpProgram::Compiled compiled = RegexpProgram::compile(options.matchCase ? query : ascii::lowerCopy(query));
    if (!compiled.program) {
        m_error = compiled.error;
        return;
    }
    m_program = std::move(compiled.program);
    m_usable = true;
}

// Gives the first match without looking at word boundaries. It relies on find having checked
// m_usable: a usable literal has at least one byte, so q[0] below exists.
std::optional<TextMatch> TextMatcher::findOnce(std::string_view subject, std::size_t from) const {
    if (from >= subject.size()) return std::nullopt;
    if (m_program) {
        RegexpProgram::Spans spans{};
        if (m_program->search(subject, from, !m_options.matchCase, spans) != RegexpProgram::Result::Match)
            return std::nullopt;
        return TextMatch{static_cast<std::size_t>(spans[0]), static_cast<std::size_t>(spans[1] - spans[0])};
    }
    const std::size_t n = m_literal.size();
    if (m_options.matchCase) {
        const std::size_t at = subject.find(m_literal, from);
        if (at == std::string_view::npos) return std::nullopt;
        return TextMatch{at, n};
    }
    // Keeps the subtraction for last from wrapping around. With 10 bytes and a query of 3, last is
    // 7, the final place where the query still fits.
    if (subject.size() - from < n) return std::nullopt;
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    const auto* q = reinterpret_cast<const unsigned char*>(m_literal.data());
    const unsigned char first = q[0];
    const bool letter = first >= 'a' && first <= 'z';
    const std::size_t last = subject.size() - n;
    // Candidates are the places of the first character in either case; the
    // next place of each case is remembered until it is passed.
    const auto nextOf = [&](unsigned char c, std::size_t at) -> std::size_t {
        if (at > last) return subject.size();
        const void* hit = std::memchr(s + at, c, last - at + 1);
        return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - s) : subject.size();
    };
    std::size_t nextLower = nextOf(first, from);
    // A first character that is no letter has no second case; subject.size() lies beyond last and
    // so means no further candidate.
    std::size_t nextUpper = letter ? nextOf(static_cast<unsigned char>(first - 32), from) : subject.size();
    for (;;) {
        const std::size_t i = std::min(nextLower, nextUpper);
        if (i > last) return std::nullopt;
        std::size_t k = 1;
        while (k < n && ascii::kLowerBytes[s[i + k]] == q[k]) ++k;
        if (k == n) return TextMatch{i, n};
        // Only the case just tried moves on. The other keeps its remembered place, so a rare
        // capital is not searched for again at every small letter.
        if (i == nextLower) nextLower = nextOf(first, i + 1);
        else nextUpper = nextOf(static_cast<unsigned char>(first - 32), i + 1);
    }
}

bool TextMatcher::atWordBoundaries(std::string_view subject, TextMatch m) const {
    const bool utf8 = m_encoding == Encoding::Utf8;
    const std::size_t end = m.start + m.length;
    // As egrep -w: the match stands at the text's start or after a non-word
    // character, and at its end or before one, whatever the match itself
    // begins and ends with.
    if (m.start > 0 && isWordCharacter(characterBefore(subject, m.start, utf8))) return false;
    if (end < subject.size() && isWordCharacter(characterAt(subject, end, utf8))) return false;
    return true;
}

// Whole words for "cat" in "concat cat": the match at 3 fails because "n" stands before it, the
// search resumes at 4 and returns the match at 7.
std::optional<TextMatch> TextMatcher::find(std::string_view subject, std::size_t from) const {
    if (!m_usable) return std::nullopt;
    while (from < subject.size()) {
        std::optional<TextMatch> m = findOnce(subject, from);
        if (!m || !m_options.wholeWords || atWordBoundaries(subject, *m)) return m;
        from = m->start + 1;
    }
    return std::nullopt;
}

}  // namespace corvell
