#pragma once
// Writing a code point as UTF-8. Callers decode character references,
// escapes and the like into code points and apply their own format's rule
// first (HTML, say, turns a reference to zero into U+FFFD); this only
// writes bytes.
#include <string>

namespace corvell {

// The replacement character, written where a value is no character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether cp is a Unicode scalar value: 0 through 0x10FFFF, the surrogates
// 0xD800 through 0xDFFF excepted.
constexpr bool isScalarValue(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Appends cp to out in UTF-8: one to four bytes for a scalar value (zero
// included, as one NUL byte). Anything else (a surrogate, a value above
// 0x10FFFF) is written as U+FFFD, so out never receives bytes that are not
// UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace corvell
