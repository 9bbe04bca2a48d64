/*
 * Turns the site file into a list of sites and back, and checks a site's fields before they enter
 * it. Loading splits each line into five cleaned fields, unscrambles the password and merges
 * repeated names; saving builds the whole text in memory, refuses it when a field would not
 * survive the splitting, and then replaces the file. Both directions need the same key, normally
 * the one passwordKey gives. The selected site is held as an index, with an out-of-range value for
 * none.
 */
#include "publish/DestinationSite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "support/Ascii.h"
#include "support/AtomicFile.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

constexpr std::size_t kFieldLimit = 255;

// One field as read: at most 255 characters, one leading and one trailing
// double quote taken off, then the white space around it.
std::string cleanField(std::string_view field) {
    // The cut comes first, so the limit counts the quotes as well. The quotes go before the white
    // space: " a " within quotes becomes a, while an opening quote with a blank before it stays in
    // the field.
    if (field.size() > kFieldLimit) field = field.substr(0, kFieldLimit);
    if (!field.empty() && field.front() == '"') field.remove_prefix(1);
    if (!field.empty() && field.back() == '"') field.remove_suffix(1);
    return std::string(ascii::trim(field));
}

// The reader knows no escapes: a comma would start the next field, a line break would end the
// record, and a quote at either end would be taken off as if it were the field's own.
bool storable(std::string_view field) { return field.find_first_of(",\"\r\n") == std::string_view::npos; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string passwordKey(const IniFile& profile) {
    std::string key = profile.getString("publisher", "password_key", kDefaultPasswordKey);
    // A key that is not eight characters would not read back what was written.
    if (key.size() != 8) key = std::string(kDefaultPasswordKey);
    return key;
}

// The key must not be empty, since its size is the divisor that makes it repeat. Two digits are
// written even for small values: the character A (0x41) with the key character K (0x4B) gives
// 0x0A, written as 0A.
std::string scramblePassword(std::string_view password, std::string_view key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(password.size() * 2);
    for (std::size_t i = 0; i < password.size(); ++i) {
        const auto byte = static_cast<unsigned char>(password[i] ^ key[i % key.size()]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

// An empty field is valid and gives an empty password, which differs from none. Digits of either
// case are read, though scramblePassword writes upper case.
std::optional<std::string> unscramblePassword(std::string_view field, std::string_view key) {
    if (field.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < field.size(); i += 2) {
        const int high = hexValue(field[i]);
        const int low = hexValue(field[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make one character, so i / 2 is the character's position and picks the key
        // character that scrambled it: digits 4 and 5 belong to character 2.
        out += static_cast<char>(((high << 4) | low) ^ static_cast<unsigned char>(key[(i / 2) % key.size()]));
    }
    return out;
}

std::string site_text::unstorableText(std::string_view field) {
    std::string text = "The ";
    text += field;
    text += " cannot hold a comma, a double quote or a line break: the site list could not read it back.";
    return text;
}

bool isFullPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

namespace {

// One line's five fields, cleaned: the first four end at the next comma,
// the fifth at the end of the line.
std::array<std::string, 5> splitLine(std::string_view rest) {
    std::array<std::string, 5> fields;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = rest.find(',');
        fields[i] = cleanField(rest.substr(0, comma));
        // Once a line has run out of commas the rest becomes empty, so a short line still gives
        // five fields, the absent ones empty.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    fields[4] = cleanField(rest);
    return fields;
}

// A key line can never be a site of its own: a remote site has a user.
bool isKeyLine(const std::array<std::string, 5>& f) { return f[1] == kKeyLineMarker && f[2].empty() && f[3].empty(); }

}  // namespace

void SiteList::load(const std::string& file, std::string_view key) {
    m_sites.clear();
    // The largest index is beyond any list, so current() answers null until a site is selected.
    m_current = static_cast<std::size_t>(-1);
    std::string text;
    if (!readWholeFile(file, text)) return;
    std::istringstream in(text);
    std::string line;
    // Held back until the whole file is read, because a key line stands before the site it belongs
    // to, which is not in the list yet.
    std::vector<std::pair<std::string, std::string>> keyFiles;  // name, key file
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::array<std::string, 5> fields = splitLine(line);
        if (isKeyLine(fields)) {
            keyFiles.emplace_back(std::move(fields[0]), std::move(fields[4]));
            continue;
        }
        DestinationSite site;
        site.name = fields[0];
        site.host = fields[1];
        site.user = fields[2];
        // A password field that cannot be read costs the site its password, not its place in the
        // list.
        site.password = unscramblePassword(fields[3], key).value_or(std::string());
        site.path = fields[4];
        const auto same =
            std::find_if(m_sites.begin(), m_sites.end(), [&](const DestinationSite& s) { return s.name == site.name; });
        // A repeated name overwrites the fields of the entry already there, so the site keeps its
        // first position and names stay unique in the loaded list.
        if (same == m_sites.end()) {
            m_sites.push_back(std::move(site));
        } else {
            same->host = std::move(site.host);
            same->user = std::move(site.user);
            same->password = std::move(site.password);
            same->path = std::move(site.path);
        }
    }
    for (auto& [name, keyFile] : keyFiles)
        for (DestinationSite& s : m_sites)
            if (s.name == name) s.keyFile = keyFile;
}

bool SiteList::save(const std::string& file, std::string_view key) const {
    std::string out;
    // Each site is checked while the text is built, before the file is touched. The password needs
    // no check, as it is written in hexadecimal digits.
    for (const DestinationSite& s : m_sites) {
        for (std::string_view f : {std::string_view(s.name), std::string_view(s.host), std::string_view(s.user),
                                   std::string_view(s.path), std::string_view(s.keyFile)})
            if (!storable(f)) return false;
        if (!s.keyFile.empty())
            out += "\"" + s.name + "\",\"" + std::string(kKeyLineMarker) + "\",\"\",\"\",\"" + s.keyFile + "\"\n";
        out += "\"" + s.name + "\",\"" + s.host + "\",\"" + s.user + "\",\"" + scramblePassword(s.password, key) +
               "\",\"" + s.path + "\"\n";
    }
    // The scrambled passwords are the user's own to read: the file is 0600
    // before the new text is written beside it, so its copy is 0600 too.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    // The mode given to open applies just to a file it creates; one that was already there gets
    // its mode here.
    if (::chmod(file.c_str(), 0600) != 0) return false;
    AtomicFile write(file);
    return write.write(out) && write.commit();
}

// The answer points into m_sites, so adding or removing sites may make it invalid. It is null when
// the name and the list are both empty.
DestinationSite* SiteList::selectByName(std::string_view name) {
    if (name.empty()) {
        m_current = m_sites.empty() ? static_cast<std::size_t>(-1) : 0;
        return current();
    }
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        if (m_sites[i].name == name) {
            m_current = i;
            return current();
        }
    }
    m_sites.push_back(DestinationSite{std::string(name), {}, {}, {}, {}, {}});
    m_current = m_sites.size() - 1;
    return current();
}

// The order of the tests decides which problem is told first. With an index past the end no site
// is left out of the comparison, which suits a site not yet in the list.
std::optional<SiteProblem> SiteList::check(std::size_t index, const DestinationSite& fields, bool remote) const {
    namespace text = site_text;
    if (fields.name.empty()) return SiteProblem{std::string(text::kNameFirst), SiteField::Name};
    for (std::size_t i = 0; i < m_sites.size(); ++i)
        if (i != index && m_sites[i].name == fields.name)
            return SiteProblem{std::string(text::kUniqueName), SiteField::Name};
    if (!storable(fields.name)) return SiteProblem{text::unstorableText("site name"), SiteField::Name};
    if (remote) {
        if (fields.host.empty() || fields.user.empty())
            return SiteProblem{std::string(text::kHostAndUser),
                               fields.host.empty() ? SiteField::Host : SiteField::User};
        if (!storable(fields.host)) return SiteProblem{text::unstorableText("host name"), SiteField::Host};
        if (!storable(fields.user)) return SiteProblem{text::unstorableText("user name"), SiteField::User};
        if (!storable(fields.path)) return SiteProblem{text::unstorableText("path"), SiteField::RemotePath};
        if (!storable(fields.keyFile)) return SiteProblem{text::unstorableText("key file"), SiteField::KeyFile};
        return std::nullopt;
    }
    // An empty path and a relative one get different texts: "" asks for a path, "www/site" for a
    // full one.
    if (!isFullPath(fields.path))
        return SiteProblem{std::string(fields.path.empty() ? text::kPath : text::kFullPath), SiteField::LocalPath};
    if (!storable(fields.path)) return SiteProblem{text::unstorableText("path"), SiteField::LocalPath};
    return std::nullopt;
}

}  // namespace corvell
