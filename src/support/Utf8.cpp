/*
 * Turns one code point into its UTF-8 bytes and appends them to a string.
 */
#include "support/Utf8.h"

namespace corvell {

void appendUtf8(std::string& out, char32_t cp) {
    if (!isScalarValue(cp)) cp = kReplacementCharacter;
    const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (cp < 0x80) {
        byte(cp);
    } else if (cp < 0x800) {
        byte(0xC0 | (cp >> 6));
        byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC gives E2 82 AC: its top 4 bits, middle 6 and low 6, each behind marker bits.
        byte(0xE0 | (cp >> 12));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    } else {
        byte(0xF0 | (cp >> 18));
        byte(0x80 | ((cp >> 12) & 0x3F));
        byte(0x80 | ((cp >> 6) & 0x3F));
        byte(0x80 | (cp & 0x3F));
    }
}

}  // namespace corvell
