#pragma once
// The link forms that pages write beyond plain link attributes, found in
// their text so that the scanner maps them and the link rewriter rewrites
// them the same way: style sheet links (url(...) and @import), srcset
// candidates and the address of a meta refresh; and the decoding of
// character references in attribute values, which a browser applies before
// it resolves a link.
//
// Spans are offsets into the text as written, so a rewriter can replace a
// link's bytes and leave everything around it alone. Pure functions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

struct TextSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool operator==(const TextSpan&) const = default;
};

// The value with its character references decoded: "&amp;", "&lt;" and the
// other named references of the element tree's table, "&#38;" and "&#x26;".
// A named reference needs its ";"; a numeric one ends at its last digit.
// Codes above 127 come out as UTF-8. Anything that is not a reference stays
// as written ("a=1&b=2" is unchanged).
std::string decodeCharacterReferences(std::string_view value);

// Text as a person reads it, for a page's title or a link's text: every
// character reference decoded (numeric ones, the names above and the names
// of the characters above 255 that titles use, "&mdash;", "&hellip;",
// "&rsquo;"...), runs of white space (space, tab, line feed, carriage return,
// form feed) made one space, none at either end. A non-breaking space stays.
std::string readableText(std::string_view text);

// True when the value holds a "&" (the only case where decoding can matter).
inline bool mayHoldCharacterReferences(std::string_view value) { return value.find('&') != std::string_view::npos; }

// The links of a style sheet, a <style> block or a style attribute, in text
// order: the address inside each url(...) (without its quotes and the white
// space around it) and the string of each @import "..." (an @import url(...)
// counts once, through its url). Comments are skipped; an empty address is
// not a link.
std::vector<TextSpan> findCssLinks(std::string_view css);

// The address of each srcset candidate ("a.png 1x, b.png 2x"), in order.
std::vector<TextSpan> findSrcsetLinks(std::string_view srcset);

// The address of a meta refresh's content ("5; url=next.html", "0;URL='x'"),
// without quotes; none when the content names no address.
std::optional<TextSpan> findRefreshLink(std::string_view content);

}  // namespace corvell
