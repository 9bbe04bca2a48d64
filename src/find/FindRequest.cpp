/*
 * Turns a search request into the strings shown to the user and into its one-line stored form, and
 * reads that form back. toText() and fromText() mirror each other: five flags, the kind word, then
 * the strings of that kind, each ended by a double quote. The order of flags and strings is the
 * whole format, so a change on one side needs the same change on the other. The scope and the file
 * name are not stored and come back with their defaults.
 */
#include "find/FindRequest.h"

#include <ostream>

#include "support/Ascii.h"

namespace corvell {

namespace {

// Applies to reading only: a stored string of 300 bytes comes back as its first 259, while
// writeString puts out the full length.
constexpr std::size_t kMaxStoredString = 259;

// An empty string is written as the word null before its closing quote, so "old" replaced by
// nothing is stored as old"null".
void writeString(std::string& out, const std::string& s) {
    out += s.empty() ? std::string("null") : s;
    out += '"';
}

// Accepts an optional sign and a run of digits, and any nonzero number counts as set. Without a
// digit it answers false and leaves the flag untouched.
bool readFlag(std::string_view& in, bool& flag) {
    while (!in.empty() && ascii::isSpace(in.front())) in.remove_prefix(1);
    std::size_t n = 0;
    bool negative = false;
    if (n < in.size() && (in[n] == '-' || in[n] == '+')) negative = in[n++] == '-';
    const std::size_t digits = n;
    long value = 0;
    while (n < in.size() && ascii::isDigit(in[n])) {
        // The value stops growing once it reaches 1000000, so a long run of digits cannot
        // overflow; the rest is still consumed, and the result stays nonzero.
        if (value < 1000000) value = value * 10 + (in[n] - '0');
        ++n;
    }
    if (n == digits) return false;
    flag = (negative ? -value : value) != 0;
    in.remove_prefix(n);
    return true;
}

std::string readWord(std::string_view& in) {
    while (!in.empty() && ascii::isSpace(in.front())) in.remove_prefix(1);
    std::size_t n = 0;
    while (n < in.size() && !ascii::isSpace(in[n])) ++n;
    std::string word(in.substr(0, n));
    in.remove_prefix(n);
    return word;
}

// Takes everything up to the next quote and steps past it. If no quote is left, the remaining
// input is the string and the input ends up empty, so later reads give empty strings instead of
// failing.
std::string readString(std::string_view& in) {
    const std::size_t quote = in.find('"');
    const std::size_t end = quote == std::string_view::npos ? in.size() : quote;
    std::string s(in.substr(0, std::min(end, kMaxStoredString)));
    // Skips to the real end of the string even when it was cut to the limit above, so the next
    // read starts at the next string.
    in.remove_prefix(quote == std::string_view::npos ? in.size() : quote + 1);
    if (s == "null") s.clear();
    return s;
}

}  // namespace

FindScope scopeForListIndex(int index) {
    switch (index) {
        case 0: return FindScope::Selected;
        case 1: return FindScope::Site;
        // Any other index, including the -1 of a list without a selection, falls back to the whole
        // project.
        default: return FindScope::Project;
    }
}

// The list runs opposite to the enum: Selected (2) gives 0, Site (1) gives 1 and Project (0) gives
// 2.
int listIndexForScope(FindScope scope) { return 2 - static_cast<int>(scope); }

std::string_view kindWord(FindKind kind) {
    switch (kind) {
        case FindKind::Text: return "FIND_TEXT";
        case FindKind::Tag: return "FIND_TAG";
        case FindKind::Meta: return "FIND_META";
        case FindKind::None: break;
    }
    return "FIND_NONE";
}

FindRequest FindRequest::pocketCommandCopy() const {
    FindRequest copy = *this;
    copy.rerunInEditor = true;
    copy.fileName.clear();
    return copy;
}

std::string FindRequest::display(const FindStrings& s) const {
    switch (kind) {
        case FindKind::Text: return s.text;
        case FindKind::Tag:
            // One filled part is enough for the long form, so element A with attribute HREF and
            // value x shows as <A HREF='x'>, and with neither part as <A>.
            if (!s.attribute.empty() || !s.value.empty())
                return "<" + s.element + " " + s.attribute + "='" + s.value + "'>";
            return "<" + s.element + ">";
        case FindKind::Meta:
            if (s.metaName.empty() && s.metaContent.empty()) return "<META>";
            if (s.metaContent.empty()) return "<META NAME='" + s.metaName + "'>";
            if (s.metaName.empty()) return "<META CONTENT='" + s.metaContent + "'>";
            return "<META NAME='" + s.metaName + "' CONTENT='" + s.metaContent + "'>";
        case FindKind::None: break;
    }
    return std::string(find_text::kInvalidRequest);
}

std::string FindRequest::label() const {
    switch (kind) {
        case FindKind::Text: return "TEXT=";
        case FindKind::Tag: return "TAG=";
        default: return {};
    }
}

std::string FindRequest::toText() const {
    std::string out;
    // This order is the stored order and has to match the list of flag pointers in fromText().
    for (bool flag : {options.usePattern, options.wholeWords, options.matchCase, rerunInEditor, replaceMode}) {
        out += flag ? '1' : '0';
        out += ' ';
    }
    // A request of kind None is written with FIND_NONE and no strings, which fromText() refuses.
    out += kindWord(kind);
    out += ' ';
    switch (kind) {
        case FindKind::Text:
            writeString(out, find.text);
            writeString(out, replace.text);
            break;
        case FindKind::Tag:
            for (const FindStrings* s : {&find, &replace}) {
                writeString(out, s->element);
                writeString(out, s->attribute);
                writeString(out, s->value);
            }
            break;
        case FindKind::Meta:
            writeString(out, find.metaName);
            writeString(out, find.metaContent);
            writeString(out, replace.metaName);
            writeString(out, replace.metaContent);
            break;
        case FindKind::None: break;
    }
    return out;
}

void FindRequest::write(std::ostream& out) const { out << toText(); }

std::optional<FindRequest> FindRequest::fromText(std::string_view in) {
    FindRequest r;
    for (bool* flag :
         {&r.options.usePattern, &r.options.wholeWords, &r.options.matchCase, &r.rerunInEditor, &r.replaceMode}) {
        if (!readFlag(in, *flag)) return std::nullopt;
    }
    const std::string word = readWord(in);
    if (word == "FIND_TEXT") r.kind = FindKind::Text;
    else if (word == "FIND_TAG") r.kind = FindKind::Tag;
    else if (word == "FIND_META") r.kind = FindKind::Meta;
    else return std::nullopt;
    while (!in.empty() && ascii::isSpace(in.front())) in.remove_prefix(1);
    switch (r.kind) {
        case FindKind::Text:
            r.find.text = readString(in);
            r.replace.text = readString(in);
            break;
        case FindKind::Tag:
            for (FindStrings* s : {&r.find, &r.replace}) {
                s->element = readString(in);
                s->attribute = readString(in);
                s->value = readString(in);
            }
            break;
        // Only Meta can arrive here, because every other word has already returned none.
        default:
            r.find.metaName = readString(in);
            r.find.metaContent = readString(in);
            r.replace.metaName = readString(in);
            r.replace.metaContent = readString(in);
            break;
    }
    return r;
}

}  // namespace corvell
