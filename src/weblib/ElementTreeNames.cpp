/*
 * Tells whether a tag name belongs to one of the fixed lists, and translates between character
 * codes and the names of character references. The tag lists are constant arrays that inList scans
 * in order, ignoring letter case. The names for codes 0 to 255 go into one table, built at the
 * first request and shared by the name-to-code and code-to-name lookups; a second list of names is
 * searched in a sorted copy of its own. Both name searches are binary, depend on letter case and
 * give nullopt for an unknown name.
 */
#include "weblib/ElementTreeNames.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "weblib/XMLNode.h"

namespace corvell::elementnames {

namespace {

// Entries of a list must start with an upper-case letter, because n[0] is compared with the
// upper-cased first letter of name; an entry in lower case would never match.
template <std::size_t N>
bool inList(const std::array<std::string_view, N>& list, std::string_view name) {
    // Length and first letter first: most names are rejected without a call.
    if (name.empty()) return false;
    // Clearing bit 0x20 makes a lower-case ASCII letter upper case: 'b' (0x62) becomes 'B' (0x42).
    // No character other than a letter can turn into a letter this way.
    const char first = static_cast<char>(name[0] & ~0x20);
    for (std::string_view n : list) {
        // For "br" in kEmpty only BR has both the length and the first letter, so namesEqual runs
        // once.
        if (n.size() == name.size() && n[0] == first && namesEqual(n, name)) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 18> kEmpty = {"AREA",  "BASE",  "BASEFONT", "BGSOUND", "BR",      "EMBED",
                                                     "FRAME", "HR",    "IMG",      "INPUT",   "ISINDEX", "LINK",
                                                     "META",  "PARAM", "SND",      "SPACER",  "WBR",     "DUMMY"};

// BASE, FRAME, LINK and META stand in kEmpty as well; the two lists answer separate questions and
// are edited separately.
constexpr std::array<std::string_view, 16> kStructural = {
    "HTML",     "HEAD",     "LINK",    "META",  "TITLE", "BASE",    "BODY",   "SCRIPT",
    "FRAMESET", "NOFRAMES", "NOFRAME", "FRAME", "TBODY", "COLDEFS", "COLDEF", "ROWS"};

// Names of ISO 8859-1 characters 160 to 255. Four codes whose HTML names are
// easily confused (168, 175, 180, 184) are written as numbers. 173 is the
// soft hyphen, "shy": the name "horbar" belongs to another character.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "#168",   "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "#175",   "deg",    "plusmn", "sup2",   "sup3",   "#180",   "micro",
    "para",   "middot", "#184",   "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Sorted once at first use, for the binary search.
constexpr std::array<std::pair<std::string_view, int>, 51> kWideNames = {{
    {"Dagger", 8225}, {"OElig", 338},  {"Prime", 8243}, {"Scaron", 352},  {"Yuml", 376},    {"apos", 39},
    {"bdquo", 8222},  {"bull", 8226},  {"circ", 710},   {"dagger", 8224}, {"darr", 8595},   {"emsp", 8195},
    {"ensp", 8194},   {"euro", 8364},  {"fnof", 402},   {"frasl", 8260},  {"harr", 8596},   {"hellip", 8230},
    {"lArr", 8656},   {"larr", 8592},  {"ldquo", 8220}, {"lrm", 8206},    {"lsaquo", 8249}, {"lsquo", 8216},
    {"mdash", 8212},  {"minus", 8722}, {"ndash", 8211}, {"oelig", 339},   {"oline", 8254},  {"permil", 8240},
    {"prime", 8242},  {"rArr", 8658},  {"rarr", 8594},  {"rdquo", 8221},  {"rlm", 8207},    {"rsaquo", 8250},
    {"rsquo", 8217},  {"sbquo", 8218}, {"scaron", 353}, {"thinsp", 8201}, {"tilde", 732},   {"trade", 8482},
    {"uarr", 8593},   {"zwj", 8205},   {"zwnj", 8204},  {"hearts", 9829}, {"spades", 9824}, {"clubs", 9827},
    {"diams", 9830},  {"infin", 8734}, {"ne", 8800},
}};

// names is indexed by code, and an empty string there means that the code has no name. byName is
// the reverse; only its first named pairs are filled, and the rest must stay out of a search.
struct Table {
    std::array<std::string, 256> names;
    std::array<std::pair<std::string_view, int>, 256> byName{};
    std::size_t named = 0;
};

const Table& table() {
    static const Table t = [] {
        Table t;
        for (int c = 0; c < 256; ++c) {
            if (c == 34) t.names[c] = "quot";
            else if (c == 38) t.names[c] = "amp";
            else if (c == 60) t.names[c] = "lt";
            else if (c == 62) t.names[c] = "gt";
            else if ((c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 31) || (c >= 127 && c <= 159))
                t.names[c].append("#").append(std::to_string(c));
            else if (c >= 160) t.names[c] = std::string(kLatin1Names[c - 160]);
        }
        for (int c = 0; c < 256; ++c) {
            // Numeric entries are left out, so "#168" can be written for a code but is not found
            // by referenceCode.
            if (!t.names[c].empty() && t.names[c][0] != '#') t.byName[t.named++] = {t.names[c], c};
        }
        // Sorts the filled part only. The order is by character value, which puts "AElig" before
        // "Aacute", and it must agree with the comparison in referenceCode.
        std::sort(t.byName.begin(), t.byName.begin() + static_cast<std::ptrdiff_t>(t.named));
        return t;
    }();
    return t;
}

}  // namespace

bool isEmptyElement(std::string_view name) { return inList(kEmpty, name); }

bool isRawContent(std::string_view name) { return namesEqual(name, "SCRIPT") || namesEqual(name, "STYLE"); }

bool isStructural(std::string_view name) { return inList(kStructural, name); }

std::optional<int> referenceCode(std::string_view name) {
    const Table& t = table();
    const auto* end = t.byName.begin() + static_cast<std::ptrdiff_t>(t.named);
    const auto* it =
        std::lower_bound(t.byName.begin(), end, name,
                         [](const std::pair<std::string_view, int>& e, std::string_view n) { return e.first < n; });
    // lower_bound gives the first name not below the wanted one, which need not be equal: "cop"
    // lands on "copy" and is turned down here.
    if (it != end && it->first == name) return it->second;
    return std::nullopt;
}

std::optional<int> wideReferenceCode(std::string_view name) {
    // kWideNames is not in order as written ("hearts" follows "zwnj"), so the search needs this
    // sorted copy. Case matters: "Prime" is 8243 and "prime" 8242.
    static const auto sorted = [] {
        auto names = kWideNames;
        std::sort(names.begin(), names.end());
        return names;
    }();
    const auto* it =
        std::lower_bound(sorted.begin(), sorted.end(), name,
                         [](const std::pair<std::string_view, int>& e, std::string_view n) { return e.first < n; });
    if (it != sorted.end() && it->first == name) return it->second;
    return std::nullopt;
}

// The view points into the static table, so callers need not copy it. 160 gives "nbsp"; 65 gives
// an empty view, and so does a code outside 0 to 255.
std::string_view referenceName(int code) {
    if (code < 0 || code > 255) return {};
    return table().names[static_cast<std::size_t>(code)];
}

}  // namespace corvell::elementnames
