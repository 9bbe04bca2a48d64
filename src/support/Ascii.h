#pragma once
// Byte-wise ASCII tests and case folding, the one set the program uses.
// Pages, link maps and settings files are bytes in whatever encoding their
// author chose; these never look at the locale. Only the ASCII letters A-Z
// and a-z have a case; bytes of 128 and above are never letters, digits or
// white space and compare only to themselves.
#include <array>
#include <string>
#include <string_view>

namespace corvell::ascii {

// White space as C's isspace has it in the "C" locale: space, tab, line
// feed, carriage return, form feed and vertical tab.
constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// HTML's white space: the same without the vertical tab.
constexpr bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// Space or tab.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
constexpr bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

constexpr char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// toLower of every byte value, for loops that fold each byte they compare.
inline constexpr std::array<unsigned char, 256> kLowerBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(toLower(static_cast<char>(c)));
    return table;
}();

inline std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toLower(c);
    return out;
}

constexpr bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toLower(a[i]) != toLower(b[i])) return false;
    return true;
}

constexpr bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// s without the white space (isSpace) at either end.
constexpr std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace corvell::ascii
