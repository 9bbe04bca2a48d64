#pragma once
// The one matcher behind every string comparison of Find and Replace: a
// literal query or a regular expression (the classic egrep syntax), with or
// without regard to letter case (ASCII letters), optionally for whole words
// only. Immutable once made, so one matcher serves every worker thread.
//
// Subjects are the bytes of a page's text: UTF-8, or one byte per character
// for Latin-1 pages. The query is given as UTF-8 and brought into the
// subject's encoding; a query that Latin-1 cannot hold matches nothing there.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "find/FindRequest.h"

namespace corvell {

class RegexpProgram;

struct TextMatch {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const TextMatch&) const = default;
};

// Word characters: ASCII letters, digits and "_" (as egrep -w has them), and
// the Latin-1 letters (192 to 255 without the multiplication and division
// signs). In UTF-8 text the
// letters beyond Latin-1 count too, except the punctuation and symbol blocks.
bool isWordCharacter(std::uint32_t codePoint);

class TextMatcher {
public:
    enum class Encoding { Utf8, Latin1 };

    // Matches nothing.
    TextMatcher() = default;
    TextMatcher(std::string_view utf8Query, FindOptions options, Encoding encoding = Encoding::Utf8);

    // No query was given (the tag and meta searches then skip the test).
    bool empty() const { return m_empty; }
    // False for a pattern that does not compile, or a query the encoding
    // cannot hold: such a matcher never matches.
    bool usable() const { return m_usable; }
    const std::string& error() const { return m_error; }

    // The first non-empty match at or after from. With whole words, a match
    // counts only where neither the character before it nor the one after it
    // is a word character; one that fails is passed over and the search goes
    // on from its next character (egrep would also try shorter matches at
    // the same start).
    std::optional<TextMatch> find(std::string_view subject, std::size_t from = 0) const;
    bool matches(std::string_view subject) const { return find(subject).has_value(); }

    // For a literal query: the query in the subject's encoding (lower case
    // without regard to case); empty for a pattern.
    const std::string& literal() const { return m_literal; }
    bool isLiteral() const { return !m_options.usePattern; }
    const FindOptions& options() const { return m_options; }

private:
    std::optional<TextMatch> findOnce(std::string_view subject, std::size_t from) const;
    bool atWordBoundaries(std::string_view subject, TextMatch m) const;

    FindOptions m_options;
    Encoding m_encoding = Encoding::Utf8;
    bool m_empty = true;
    bool m_usable = false;
    std::string m_literal;
    std::string m_error;
    std::shared_ptr<const RegexpProgram> m_program;
};

// Brings UTF-8 text into Latin-1; none when a character is beyond 255 or the
// text is not UTF-8.
std::optional<std::string> utf8ToLatin1(std::string_view utf8);

}  // namespace corvell
