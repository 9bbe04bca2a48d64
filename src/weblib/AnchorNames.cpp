/*
 * Collects the link targets of an HTML page in one forward pass, then tests link fragments against
 * the resulting set. The main loop jumps from "<" to "<", steps over comments, and hands each
 * start tag to a reader that pulls out attributes one by one through a shared position. Every
 * helper moves that position forward or answers npos, which ends the scan with the names gathered
 * so far. Tag names and attribute values are views into the caller's html, so only the set owns
 * its strings.
 */
#include "weblib/AnchorNames.h"

#include "support/Ascii.h"
#include "weblib/LinkForms.h"
#include "weblib/URL.h"

namespace corvell {

namespace {

bool isNameChar(char c) { return !ascii::isHtmlSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; }

// The end of a raw-text element's body ("</script", "</style"...), or npos.
std::size_t endOfRawText(std::string_view html, std::size_t from, std::string_view name) {
    // Each miss resumes after its own "</", so a "</b>" inside a script's string is passed over.
    // With no match the body runs to the end of the page and the scan stops there.
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        const std::string_view rest = html.substr(at + 2);
        if (rest.size() >= name.size() && ascii::equalNoCase(rest.substr(0, name.size()), name)) return at;
    }
    return std::string_view::npos;
}

// Reads one attribute at pos (past its value); false at the tag's end.
// name and value are empty for a stray character.
bool readAttribute(std::string_view html, std::size_t& pos, std::string_view& name, std::string_view& value) {
    const std::size_t n = html.size();
    name = value = {};
    while (pos < n && (ascii::isHtmlSpace(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= n || html[pos] == '>') return false;
    const std::size_t start = pos;
    while (pos < n && isNameChar(html[pos])) ++pos;
    if (pos == start) {  // a stray "=" or "<"
        // Neither character can begin a name, so without this step the position would stand still
        // and the caller would loop forever.
        ++pos;
        return true;
    }
    name = html.substr(start, pos - start);
    while (pos < n && ascii::isHtmlSpace(html[pos])) ++pos;
    // An attribute without a value, such as "id" in <p id class=x>, ends here with pos already at
    // the next name.
    if (pos >= n || html[pos] != '=') return true;
    ++pos;
    while (pos < n && ascii::isHtmlSpace(html[pos])) ++pos;
    if (pos < n && (html[pos] == '"' || html[pos] == '\'')) {
        const std::size_t end = html.find(html[pos], pos + 1);
        if (end == std::string_view::npos) {  // an unclosed quote ends the page
            pos = n;
            return false;
        }
        value = html.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        return true;
    }
    // Only white space or ">" ends an unquoted value, so <a id=x/> gives "x/".
    const std::size_t valueStart = pos;
    while (pos < n && !ascii::isHtmlSpace(html[pos]) && html[pos] != '>') ++pos;
    value = html.substr(valueStart, pos - valueStart);
    return true;
}

bool isRawTextElement(std::string_view tag) {
    return ascii::equalNoCase(tag, "script") || ascii::equalNoCase(tag, "style") ||
           ascii::equalNoCase(tag, "textarea") || ascii::equalNoCase(tag, "title");
}

// Reads the start tag whose name begins at pos, adding its places to names;
// answers where reading goes on (past a raw-text body), or npos at the end.
std::size_t readStartTag(std::string_view html, std::size_t pos, std::unordered_set<std::string>& names) {
    const std::size_t nameStart = pos;
    while (pos < html.size() && isNameChar(html[pos])) ++pos;
    const std::string_view tag = html.substr(nameStart, pos - nameStart);
    const bool anchor = ascii::equalNoCase(tag, "a");
    std::string_view name, value;
    while (readAttribute(html, pos, name, value)) {
        if (!ascii::equalNoCase(name, "id") && !(anchor && ascii::equalNoCase(name, "name"))) continue;
        if (value.find('&') == std::string_view::npos) names.emplace(value);
        else names.insert(decodeCharacterReferences(value));
    }
    // After the last attribute pos stands on the tag's ">"; reaching the end means the tag or a
    // quote in it was never closed.
    if (pos >= html.size()) return std::string_view::npos;
    return isRawTextElement(tag) ? endOfRawText(html, pos, tag) : pos;
}

}  // namespace

std::unordered_set<std::string> anchorNamesOf(std::string_view html) {
    std::unordered_set<std::string> names;
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        ++pos;
        if (html.substr(pos, 3) == "!--") {
            pos = html.find("-->", pos + 3);
            if (pos == std::string_view::npos) break;
            pos += 3;
        } else if (pos < html.size() && ascii::isAlpha(html[pos])) {
            // End tags and doctypes match neither branch: just their "<" is stepped over, and the
            // search goes on from there.
            pos = readStartTag(html, pos, names);
            if (pos == std::string_view::npos) break;
        }
    }
    return names;
}

bool fragmentFound(std::string_view fragment, const std::unordered_set<std::string>& names) {
    if (fragment.empty() || fragment.starts_with(":~:")) return true;
    // The fragment is tried as written first, so an id that itself holds "a%20b" matches before
    // the decoded form is looked up. Both lookups are case-sensitive, unlike the test for "top".
    if (names.contains(std::string(fragment))) return true;
    const std::string decoded =
        fragment.find('%') == std::string_view::npos ? std::string(fragment) : unescapeURLText(fragment);
    if (decoded != fragment && names.contains(decoded)) return true;
    return ascii::equalNoCase(decoded, "top");
}

}  // namespace corvell
