#include "support/IniFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <vector>

#include "support/Ascii.h"
#include "support/AtomicFile.h"

namespace corvell {
namespace {

using ascii::equalNoCase;
using ascii::trim;

// The file as lines, without their line ends.
struct Lines {
    // Views into text, valid only while text is neither changed nor destroyed.
    std::vector<std::string_view> lines;
    std::string text;
    bool crlf = false;
};

Lines readLines(const std::filesystem::path& path) {
    Lines l;
    if (!readWholeFile(path, l.text)) return l;
    std::string_view all(l.text);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        std::string_view line = all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            // One such line marks the whole file: writeLines then ends each line with "\r\n", even
            // if the file mixed both kinds.
            l.crlf = true;
        }
        l.lines.push_back(line);
        // A last line without a line feed still counts, and a final line feed adds no empty line:
        // "a\nb" and "a\nb\n" both give two lines.
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return l;
}

// The name between the first "[" and the first "]", trimmed; text after the bracket is ignored, so
// "[ Main ] x" gives "Main".
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line; none for comments and other lines.
std::optional<std::pair<std::string_view, std::string_view>> keyLine(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
    // The first "=" divides the line, so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

struct Found {
    std::optional<size_t> sectionLine;  // header of the section
    std::optional<size_t> keyLine;      // the key's line within it
    size_t sectionEnd = 0;              // one past the last key line of the section
};

Found find(const Lines& l, std::string_view section, std::string_view key) {
    Found f;
    bool inSection = false;
    for (size_t i = 0; i < l.lines.size(); ++i) {
        if (auto name = sectionName(l.lines[i])) {
            // The search ends at the next header, so a later section of the same name is not
            // looked at.
            if (inSection) break;
            inSection = equalNoCase(*name, section);
            if (inSection) {
                f.sectionLine = i;
                f.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (auto kv = keyLine(l.lines[i])) {
            f.sectionEnd = i + 1;
            // The first of several equal keys wins. The loop still runs on, because sectionEnd has
            // to reach the last key line.
            if (!f.keyLine && equalNoCase(kv->first, key)) f.keyLine = i;
        }
    }
    return f;
}

bool writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines, bool crlf) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += crlf ? "\r\n" : "\n";
    }
    std::error_code ec;
    // An error in making the folders is not reported here; the result is that of the write.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return writeFileAtomically(path, out);
}

std::vector<std::string> copyLines(const Lines& l) { return std::vector<std::string>(l.lines.begin(), l.lines.end()); }

// Key and value must stay on one line and must not read as a header.
std::string oneLine(std::string_view s) {
    std::string r(s);
    std::replace(r.begin(), r.end(), '\n', ' ');
    std::replace(r.begin(), r.end(), '\r', ' ');
    return r;
}

}  // namespace

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                               size_t maxLength) const {
    Lines l = readLines(m_path);
    Found f = find(l, section, key);
    std::string_view value = defaultValue;
    if (f.keyLine) {
        value = keyLine(l.lines[*f.keyLine])->second;
        // The length test keeps a lone quote character from counting as both ends of a pair.
        if (value.size() >= 2 &&
            ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
    }
    // The limit applies after the quotes are dropped, and to the default as well. The copy is made
    // while l still owns the text.
    return std::string(value.substr(0, std::min(maxLength, value.size())));
}

int IniFile::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    if (!hasKey(section, key)) return defaultValue;
    std::string v = getString(section, key, "");
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
        n = n * 10 + (v[i] - '0');
        // Clamping after each digit keeps n * 10 far inside long long however long the number is:
        // "99999999999" ends as 2147483647, and with a minus sign as -2147483647.
        if (n > INT_MAX) n = INT_MAX;
    }
    return static_cast<int>(negative ? -n : n);
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    Lines l = readLines(m_path);
    return find(l, section, key).keyLine.has_value();
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    Lines l = readLines(m_path);
    Found f = find(l, section, key);
    std::vector<std::string> lines = copyLines(l);
    std::string entry = oneLine(trim(key)) + "=" + oneLine(value);
    if (f.keyLine) {
        lines[*f.keyLine] = entry;
    } else if (f.sectionLine) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(f.sectionEnd), entry);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        std::string& header = lines.emplace_back("[");
        header += oneLine(section);
        header += ']';
        lines.push_back(entry);
    }
    return writeLines(m_path, lines, l.crlf);
}

bool IniFile::writeInt(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::removeKey(std::string_view section, std::string_view key) {
    Lines l = readLines(m_path);
    Found f = find(l, section, key);
    // A key that is not there counts as removed, and the file is not rewritten.
    if (!f.keyLine) return true;
    std::vector<std::string> lines = copyLines(l);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*f.keyLine));
    return writeLines(m_path, lines, l.crlf);
}

}  // namespace corvell
