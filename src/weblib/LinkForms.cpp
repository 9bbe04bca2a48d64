/*
 * Finds the addresses that pages hold in style sheets, srcset values and meta refreshes, and
 * decodes character references. The three finders go through the text from left to right and
 * answer spans into the undecoded text, so a caller cuts the address out with the span and decodes
 * it separately if needed. Both decoding functions share decodeAll, which tries decodeOne at each
 * "&" and copies the byte when the answer is 0; they differ in the names they accept and in their
 * treatment of white space. No state is kept between calls.
 */
#include "weblib/LinkForms.h"

#include <cstdint>

#include "support/Ascii.h"
#include "support/Utf8.h"
#include "weblib/ElementTreeNames.h"

namespace corvell {
namespace {

using ascii::isAlnum;
using ascii::isDigit;
using ascii::isHexDigit;

// A character reference to zero, a surrogate or a value above 0x10FFFF
// stands for U+FFFD.
void appendReference(std::string& out, std::uint32_t code) {
    appendUtf8(out, code == 0 ? kReplacementCharacter : code);
}

// Decodes the reference starting at text[at] == '&'; answers the number of
// bytes it took, 0 when it is not a reference. With wideNames, the names of
// characters above 255 count too.
std::size_t decodeOne(std::string_view text, std::size_t at, std::string& out, bool wideNames) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const std::size_t start = i;
        std::uint32_t code = 0;
        while (i < text.size() && (hex ? isHexDigit(text[i]) : isDigit(text[i]))) {
            const char c = text[i];
            const std::uint32_t digit = isDigit(c) ? static_cast<std::uint32_t>(c - '0')
                                                   : static_cast<std::uint32_t>(ascii::toLower(c) - 'a' + 10);
            // Digits past the limit are still read but no longer added, so a long number cannot
            // wrap round to a valid code. The largest value reached is 0x10FFFF * 16 + 15 =
            // 0x10FFFFFF, which fits in 32 bits and stays above the limit.
            if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + digit;
            ++i;
        }
        // "&#" or "&#x" without a digit after it is plain text.
        if (i == start) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        appendReference(out, code);
        return i - at;
    }
    const std::size_t start = i;
    while (i < text.size() && isAlnum(text[i]) && i - start < 32) ++i;
    // A name longer than 32 characters fails here as well: the scan has stopped on a letter or
    // digit, not on ";".
    if (i == start || i >= text.size() || text[i] != ';') return 0;
    const std::string_view name = text.substr(start, i - start);
    std::optional<int> code = elementnames::referenceCode(name);
    if (!code && wideNames) code = elementnames::wideReferenceCode(name);
    if (!code) return 0;
    appendReference(out, static_cast<std::uint32_t>(*code));
    return i + 1 - at;
}

std::string decodeAll(std::string_view text, bool wideNames) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            // The decoded character goes straight to the output and is not scanned again, so
            // "&amp;lt;" gives "&lt;" and not "<".
            if (const std::size_t used = decodeOne(text, i, out, wideNames)) {
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::size_t skipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size() && ascii::isHtmlSpace(text[i])) ++i;
    return i;
}

// A quoted CSS string starting at text[at]; the span of its content and the
// position after it.
std::pair<TextSpan, std::size_t> quotedString(std::string_view text, std::size_t at) {
    const char quote = text[at];
    std::size_t i = at + 1;
    // A line feed ends the string too, so one missing quote does not swallow the rest of the style
    // sheet. A backslash takes the next character with it, which keeps an escaped quote from
    // closing the string; both stay in the span as written.
    while (i < text.size() && text[i] != quote && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        ++i;
    }
    const TextSpan span{at + 1, i - (at + 1)};
    return {span, i < text.size() ? i + 1 : i};
}

}  // namespace

std::string decodeCharacterReferences(std::string_view value) { return decodeAll(value, false); }

std::string readableText(std::string_view text) {
    const std::string decoded = decodeAll(text, true);
    // Spaces are collapsed after decoding, so that "&#10;" and "&#32;"
    // count as the white space they stand for.
    std::string out;
    out.reserve(decoded.size());
    bool pendingSpace = false;
    for (const char c : decoded) {
        if (ascii::isHtmlSpace(c)) {
            // The space is only noted here and written before the next visible character. That
            // drops white space at the end, and the test of out drops it at the start.
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
std::vector<TextSpan> findCssLinks(std::string_view css) {
    std::vector<TextSpan> spans;
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        // A comment is skipped as a whole, so a url(...) inside it is not found; an unclosed one
        // takes the rest of the text.
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            i = quotedString(css, i).second;  // a string outside url() and @import is no link
        } else if ((c == 'u' || c == 'U') && ascii::startsWithNoCase(css.substr(i), "url(") &&
                   (i == 0 || !(isAlnum(css[i - 1]) || css[i - 1] == '-' || css[i - 1] == '_'))) {
            // The character before the "u" was checked so that a longer name ending in "url", such
            // as my-url(, is not taken for this function.
            std::size_t j = skipSpaces(css, i + 4);
            if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
                // In url('a.png') the quote is at 4, so the span is offset 5, length 5, and after
                // is 11. The search for ")" starts there, so a ")" inside the quotes does not end
                // the link.
                auto [span, after] = quotedString(css, j);
                if (span.length > 0) spans.push_back(span);
                const std::size_t close = css.find(')', after);
                i = close == std::string_view::npos ? css.size() : close + 1;
            } else {
                const std::size_t close = css.find(')', j);
                std::size_t end = close == std::string_view::npos ? css.size() : close;
                while (end > j && ascii::isHtmlSpace(css[end - 1])) --end;
                if (end > j) spans.push_back({j, end - j});
                i = close == std::string_view::npos ? css.size() : close + 1;
            }
        } else if (c == '@' && ascii::startsWithNoCase(css.substr(i + 1), "import")) {
            // The 7 covers "@" and "import", so j lies past i and the loop moves on even when no
            // string follows.
            const std::size_t j = skipSpaces(css, i + 7);
            if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
                auto [span, after] = quotedString(css, j);
                if (span.length > 0) spans.push_back(span);
                i = after;
            } else {
                i = j;  // @import url(...): the url rule takes it
            }
        } else {
            ++i;
        }
    }
    return spans;
}

std::vector<TextSpan> findSrcsetLinks(std::string_view srcset) {
    std::vector<TextSpan> spans;
    std::size_t i = 0;
    while (i < srcset.size()) {
        while (i < srcset.size() && (ascii::isHtmlSpace(srcset[i]) || srcset[i] == ',')) ++i;
        if (i >= srcset.size()) break;
        const std::size_t start = i;
        while (i < srcset.size() && !ascii::isHtmlSpace(srcset[i])) ++i;
        std::size_t end = i;
        // A comma at the end of the address means a candidate without descriptors, as in "a.png,
        // b.png". Commas inside the address, as in a data: link, belong to it.
        const bool endsCandidate = end > start && srcset[end - 1] == ',';
        while (end > start && srcset[end - 1] == ',') --end;
        if (end > start) spans.push_back({start, end - start});
        if (endsCandidate) continue;
        // Descriptors run to the next comma outside parentheses.
        int depth = 0;
        // For "a.png 1x, b.png 2x" the first span is offset 0, length 5; this loop then stops at
        // the comma at 8, and the second span is offset 10, length 5.
        while (i < srcset.size() && !(srcset[i] == ',' && depth == 0)) {
            if (srcset[i] == '(') ++depth;
            else if (srcset[i] == ')' && depth > 0) --depth;
            ++i;
        }
    }
    return spans;
}

std::optional<TextSpan> findRefreshLink(std::string_view content) {
    std::size_t i = skipSpaces(content, 0);
    while (i < content.size() && (isDigit(content[i]) || content[i] == '.')) ++i;
    i = skipSpaces(content, i);
    if (i < content.size() && (content[i] == ';' || content[i] == ',')) ++i;
    i = skipSpaces(content, i);
    if (i >= content.size()) return std::nullopt;
    if (ascii::startsWithNoCase(content.substr(i), "url")) {
        const std::size_t j = skipSpaces(content, i + 3);
        // Only "url" followed by "=" is a prefix. Otherwise i stays put and the text is itself the
        // address, as in "0;urls.html". For "5; url=next.html" i becomes 7 and the span has length
        // 9.
        if (j < content.size() && content[j] == '=') i = skipSpaces(content, j + 1);
    }
    if (i >= content.size()) return std::nullopt;
    // Without a closing quote the address runs to the end of the content.
    std::size_t end = content.size();
    if (content[i] == '"' || content[i] == '\'') {
        const char quote = content[i++];
        const std::size_t close = content.find(quote, i);
        if (close != std::string_view::npos) end = close;
    }
    while (end > i && ascii::isHtmlSpace(content[end - 1])) --end;
    if (end == i) return std::nullopt;
    return TextSpan{i, end - i};
}

}  // namespace corvell
