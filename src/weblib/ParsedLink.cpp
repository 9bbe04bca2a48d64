#include "weblib/ParsedLink.h"

#include <array>

#include "support/Ascii.h"

namespace corvell {

namespace {

using ascii::isHexDigit;

// Expects a character that isHex accepted; anything else would fall through to the last line and
// give a meaningless number.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Which trailing parts a row cuts off the path.
enum Splits { kNone = 0, kFragment = 1, kQueryAndFragment = 3 };

struct SchemeRow {
    std::string_view name;
    std::string_view separator;
    int kind;
    int splits;
};

constexpr std::array<SchemeRow, 12> kRows = {{
    {"file", "://", kLinkFile, kFragment},
    {"http", "://", kLinkHttp, kQueryAndFragment},
    {"ftp", "://", kLinkFtp, kFragment},
    {"gopher", "://", kLinkGopher, kFragment},
    {"telnet", "://", kLinkTelnet, kNone},
    {"wais", "://", kLinkWais, kQueryAndFragment},
    {"prospero", "://", kLinkProspero, kFragment},
    {"nntp", "://", kLinkNntp, kFragment},
    {"rlogin", "://", kLinkRlogin, kNone},
    {"tn3270", "://", kLinkTn3270, kNone},
    {"news", ":", kLinkNews, kFragment},
    {"mailto", ":", kLinkMailto, kNone},
}};

constexpr SchemeRow kFallbackSlashes{"", "://", kLinkOtherSlashes, kQueryAndFragment};
constexpr SchemeRow kFallbackColon{"", ":", kLinkOtherColon, kQueryAndFragment};
constexpr SchemeRow kFallbackRelative{"", "", kLinkRelative, kQueryAndFragment};
constexpr SchemeRow kFileColon{"file", ":", kLinkFile, kFragment};

const SchemeRow& chooseRow(std::string_view text) {
    for (const SchemeRow& row : kRows) {
        if (!ascii::startsWithNoCase(text, row.name)) continue;
        std::string_view rest = text.substr(row.name.size());
        if (rest.starts_with(row.separator)) return row;
        if (row.kind == kLinkFile && rest.starts_with(":")) return kFileColon;
    }
    if (text.find("://") != std::string_view::npos) return kFallbackSlashes;
    if (text.find(':') != std::string_view::npos) return kFallbackColon;
    return kFallbackRelative;
}

// The 14 unsafe characters, built once.
const std::array<bool, 256>& unsafeTable() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : std::string_view(" <>{}[]#\"%|\\^`")) t[c] = true;
        return t;
    }();
    return table;
}

// Indexed by the numeric value of LinkPart, so the order here must follow that enum.
constexpr std::array<std::string_view, 6> kFurther = {":", ":/", "/", "?", "", ""};

}  // namespace

bool ParsedLink::parse(std::optional<std::string_view> text) {
    m_kind = kLinkRelative;
    m_valid = false;
    m_text.clear();
    m_scheme.clear();
    m_host.clear();
    m_port.clear();
    m_path.clear();
    m_query.clear();
    m_fragment.clear();
    if (!text || text->empty()) return false;
    m_text.assign(*text);
    const std::string_view s = m_text;

    const SchemeRow& row = chooseRow(s);
    m_kind = row.kind;
    bool splitTrailing = true;

    if (row.separator == "://") {
        const std::size_t colon = s.find(':');
        m_scheme.assign(s.substr(0, colon));
        const std::size_t hostStart = s.find("://") + 3;
        std::size_t hostEnd = s.find_first_of("/:", hostStart);
        if (hostEnd == std::string_view::npos) hostEnd = s.size();
        m_host.assign(s.substr(hostStart, hostEnd - hostStart));
        std::size_t slash = hostEnd;
        if (hostEnd < s.size() && s[hostEnd] == ':') {
            slash = s.find('/', hostEnd + 1);
            if (slash == std::string_view::npos) slash = s.size();
            m_port.assign(s.substr(hostEnd + 1, slash - hostEnd - 1));
        }
        if (slash + 1 < s.size()) {
            std::size_t from = slash;
            // "/C|/dir" names a drive: the path begins with the drive.
            if (slash + 2 < s.size() && ascii::isAlpha(s[slash + 1]) && s[slash + 2] == '|') from = slash + 1;
            m_path.assign(s.substr(from));
        } else {
            splitTrailing = false;
        }
    } else if (row.separator == ":") {
        const std::size_t colon = s.find(':');
        m_scheme.assign(s.substr(0, colon));
        m_path.assign(s.substr(colon + 1));
        if (row.kind == kLinkMailto) {
            const std::size_t at = m_path.find('@');
            if (at == std::string::npos) return false;
            m_host = m_path.substr(at + 1);
            m_path.resize(at);
        }
    } else {
        m_path.assign(s);
    }

    if (splitTrailing && (row.splits & kFragment)) {
        if (std::size_t hash = m_path.find('#'); hash != std::string::npos) {
            m_fragment = m_path.substr(hash + 1);
            m_path.resize(hash);
        }
    }
    if (splitTrailing && row.splits == kQueryAndFragment) {
        if (std::size_t q = m_path.find('?'); q != std::string::npos) {
            m_query = m_path.substr(q + 1);
            m_path.resize(q);
        }
    }

    for (std::string* part : {&m_scheme, &m_host, &m_port, &m_path, &m_query, &m_fragment}) {
        if (!part->empty() && !unescapeLinkPart(*part)) return false;
    }
    m_valid = true;
    return true;
}

bool unescapeLinkPart(std::string& part) {
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < part.size()) {
        if (part[i] != '%') {
            part[out++] = part[i++];
            continue;
        }
        if (i + 2 >= part.size() || !isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])) return false;
        if (part[i + 1] == '2' && (part[i + 2] == 'F' || part[i + 2] == 'f')) {
            part[out++] = part[i++];
            part[out++] = part[i++];
            part[out++] = part[i++];
            continue;
        }
        part[out++] = static_cast<char>(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2]));
        i += 3;
    }
    part.resize(out);
    return true;
}

std::optional<std::string> escapeLinkPart(std::optional<std::string_view> text, LinkPart part, std::string_view extra) {
    if (!text) return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto& unsafe = unsafeTable();
    const std::string_view further = kFurther[static_cast<std::size_t>(part)];
    const std::string_view s = *text;
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        bool keep = u >= 32 && u <= 126 && !unsafe[u] && further.find(c) == std::string_view::npos &&
                    extra.find(c) == std::string_view::npos;
        if (!keep && c == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2])) keep = true;
        if (!keep && c == '|' && part == LinkPart::Path) keep = true;
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[u >> 4]);
            out.push_back(kDigits[u & 15]);
        }
    }
    return out;
}

}  // namespace corvell
