#include "weblib/AnchorNames.h"

#include "support/Ascii.h"
#include "weblib/LinkForms.h"
#include "weblib/URL.h"

namespace corvell {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNameChar(char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; }

// The end of a raw-text element's body ("</script", "</style"...), or npos.
std::size_t endOfRawText(std::string_view html, std::size_t from, std::string_view name) {
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        const std::string_view rest = html.substr(at + 2);
        if (rest.size() >= name.size() && ascii::equalNoCase(rest.substr(0, name.size()), name)) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::unordered_set<std::string> anchorNamesOf(std::string_view html) {
    std::unordered_set<std::string> names;
    std::size_t pos = 0;
    const std::size_t n = html.size();
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        ++pos;
        if (html.substr(pos, 3) == "!--") {
            const std::size_t end = html.find("-->", pos + 3);
            if (end == std::string_view::npos) break;
            pos = end + 3;
            continue;
        }
        if (pos >= n || !((html[pos] >= 'a' && html[pos] <= 'z') || (html[pos] >= 'A' && html[pos] <= 'Z'))) continue;
        const std::size_t nameStart = pos;
        while (pos < n && isNameChar(html[pos])) ++pos;
        const std::string_view tag = html.substr(nameStart, pos - nameStart);
        const bool anchor = ascii::equalNoCase(tag, "a");
        // The attributes, up to the ">" that ends the tag.
        while (pos < n && html[pos] != '>') {
            if (isSpace(html[pos]) || html[pos] == '/') {
                ++pos;
                continue;
            }
            const std::size_t attrStart = pos;
            while (pos < n && isNameChar(html[pos])) ++pos;
            if (pos == attrStart) {  // a stray "=" or "<"
                ++pos;
                continue;
            }
            const std::string_view attr = html.substr(attrStart, pos - attrStart);
            while (pos < n && isSpace(html[pos])) ++pos;
            if (pos >= n || html[pos] != '=') continue;
            ++pos;
            while (pos < n && isSpace(html[pos])) ++pos;
            std::string_view value;
            if (pos < n && (html[pos] == '"' || html[pos] == '\'')) {
                const char quote = html[pos];
                const std::size_t end = html.find(quote, pos + 1);
                if (end == std::string_view::npos) return names;
                value = html.substr(pos + 1, end - pos - 1);
                pos = end + 1;
            } else {
                const std::size_t start = pos;
                while (pos < n && !isSpace(html[pos]) && html[pos] != '>') ++pos;
                value = html.substr(start, pos - start);
            }
            if (ascii::equalNoCase(attr, "id") || (anchor && ascii::equalNoCase(attr, "name"))) {
                if (value.find('&') == std::string_view::npos) names.emplace(value);
                else names.insert(decodeCharacterReferences(value));
            }
        }
        if (ascii::equalNoCase(tag, "script") || ascii::equalNoCase(tag, "style") ||
            ascii::equalNoCase(tag, "textarea") || ascii::equalNoCase(tag, "title")) {
            const std::size_t end = endOfRawText(html, pos, tag);
            if (end == std::string_view::npos) break;
            pos = end;
        }
    }
    return names;
}

bool fragmentFound(std::string_view fragment, const std::unordered_set<std::string>& names) {
    if (fragment.empty() || fragment.starts_with(":~:")) return true;
    if (names.contains(std::string(fragment))) return true;
    const std::string decoded =
        fragment.find('%') == std::string_view::npos ? std::string(fragment) : unescapeURLText(fragment);
    if (decoded != fragment && names.contains(decoded)) return true;
    return ascii::equalNoCase(decoded, "top");
}

}  // namespace corvell
