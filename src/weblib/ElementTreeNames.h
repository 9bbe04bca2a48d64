#pragma once
// The fixed name lists of the element tree and its table of character
// reference names. All name comparisons ignore ASCII letter case, except
// reference names, which are case-sensitive.
#include <optional>
#include <string_view>

namespace corvell::elementnames {

// AREA, BASE, BASEFONT, BGSOUND, BR, EMBED, FRAME, HR, IMG, INPUT, ISINDEX,
// LINK, META, PARAM, SND, SPACER, WBR, DUMMY: never have content.
bool isEmptyElement(std::string_view name);
// SCRIPT, STYLE.
bool isRawContent(std::string_view name);
// Elements that take no ordinal.
bool isStructural(std::string_view name);

// The character code (0 to 255) of a reference name, by exact name.
std::optional<int> referenceCode(std::string_view name);
// The name written for a character code, empty when the code is written as
// itself; numeric entries read "#1" and so on.
std::string_view referenceName(int code);

// The code of a name for a character above 255 that titles and link texts
// use ("mdash", "hellip", "rsquo", "euro", "trade", ...: the punctuation,
// letters and symbols of HTML 4 beyond ISO 8859-1, and "apos"), by exact
// name. Only for text shown to a person: the element tree keeps these
// references as written, so that a page keeps its encoding.
std::optional<int> wideReferenceCode(std::string_view name);

}  // namespace corvell::elementnames
