/*
 * Builds, resolves, shortens and compares links as text. The operations that rewrite a link take
 * it apart with ParsedLink, work on its path and put the parts together again in composeLink,
 * which does the encoding and writes the separators. simplifyLinkPath is the shared step that
 * folds "." and ".." segments. sameLinkTarget expects texts that normaliseLink has already brought
 * into normal form, since it does no folding itself. A link that does not parse ends these
 * operations without a result, or with false in the comparison.
 */
#include "weblib/LinkText.h"

#include <algorithm>
#include <array>
#include <vector>

#include "support/Ascii.h"
#include "weblib/XMLNode.h"

namespace corvell {

namespace {

// The name is matched as the beginning of a scheme and the first match wins. A new row whose name
// begins with that of another row must therefore stand before it, or it is never reached.
struct SeparatorRow {
    std::string_view name;
    std::string_view separator;
};

// The named rows of the scheme table, in table order.
constexpr std::array<SeparatorRow, 12> kSeparators = {{
    {"file", "://"},
    {"http", "://"},
    {"ftp", "://"},
    {"gopher", "://"},
    {"telnet", "://"},
    {"wais", "://"},
    {"prospero", "://"},
    {"nntp", "://"},
    {"rlogin", "://"},
    {"tn3270", "://"},
    {"news", ":"},
    {"mailto", ":"},
}};

// Lets base and target paths be cut and compared from the same starting point, whether or not they
// carry the leading "/".
std::string_view withoutLeadingSlash(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path;
}

// The kinds resolveLink accepts as a base and makeRelativeLink accepts at both ends; mailto or
// news links, for example, give no result there.
bool resolvable(int kind) { return kind == kLinkFile || kind == kLinkHttp || kind == kLinkFtp; }

}  // namespace

std::string composeLink(std::string_view scheme, std::string_view host, std::string_view port, std::string_view path,
                        std::string_view query, std::string_view fragment) {
    // A backslash is an ordinary character of a POSIX file name, so it is
    // encoded rather than taken as a separator.
    std::string rawPath(path);
    if (rawPath.size() >= 2 && rawPath[1] == ':') rawPath[1] = '|';
    std::string encPath = escapeLinkPart(rawPath, LinkPart::Path).value_or(std::string());
    if (!scheme.empty() && !encPath.empty() && encPath.front() == '/') encPath.erase(0, 1);

    std::string out;
    if (!scheme.empty() || !host.empty()) {
        std::string_view separator = "//";
        bool mailto = false;
        if (!scheme.empty()) {
            separator = "://";
            for (const SeparatorRow& row : kSeparators) {
                if (ascii::startsWithNoCase(scheme, row.name)) {
                    separator = row.separator;
                    mailto = row.name == "mailto";
                    break;
                }
            }
            out += *escapeLinkPart(scheme, LinkPart::Scheme);
        }
        out += separator;
        // The path comes before the host here, and the early return leaves out the port as well as
        // query and fragment.
        if (mailto) {
            out += encPath;
            if (!host.empty()) {
                out += '@';
                out += *escapeLinkPart(host, LinkPart::Host);
            }
            return out;
        }
        if (!host.empty()) {
            out += *escapeLinkPart(host, LinkPart::Host);
            if (!port.empty()) {
                out += ':';
                out += *escapeLinkPart(port, LinkPart::Port);
            }
            out += '/';
        } else if (separator == "://") {
            out += '/';
        }
    }
    out += encPath;
    if (!query.empty()) {
        out += '?';
        out += *escapeLinkPart(query, LinkPart::Query);
    }
    if (!fragment.empty()) {
        out += '#';
        out += *escapeLinkPart(fragment, LinkPart::Fragment);
    }
    return out;
}

void simplifyLinkPath(std::string& path) {
    // Segments: text up to and including a "/", or the last piece.
    std::vector<std::string_view> segments;
    // The segments are views into path, so path must stay untouched until the result has been
    // built in a string of its own.
    const std::string_view s = path;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t slash = s.find('/', i);
        std::size_t end = slash == std::string_view::npos ? s.size() : slash + 1;
        segments.push_back(s.substr(i, end - i));
        i = end;
    }
    // "./" segments and a last "." go. Then every segment that is followed
    // by "../" and is not "../" itself goes with it; removing pairs from the
    // left over and over gives the same result as this single pass with a
    // stack, since no two such pairs can overlap.
    std::vector<std::string_view> kept;
    kept.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string_view seg = segments[i];
        if (seg == "./" || (seg == "." && i + 1 == segments.size())) continue;
        // A "../" with nothing to fold is kept. In a/../../b the first "../" removes "a/", the
        // second finds the stack empty and stays, and the result is ../b.
        if (seg == "../" && !kept.empty() && kept.back() != "../" && kept.back().ends_with('/')) {
            kept.pop_back();
            continue;
        }
        kept.push_back(seg);
    }
    // A last ".." has no slash, so the loop above has kept it. It goes together with the folder
    // before it: a/b/.. leaves "a/". After "../", or alone, it stays.
    if (kept.size() >= 2 && kept.back() == ".." && kept[kept.size() - 2] != "../") {
        kept.pop_back();
        kept.pop_back();
    }
    std::string out;
    out.reserve(path.size());
    for (std::string_view seg : kept) out += seg;
    path = std::move(out);
}

std::optional<std::string> resolveLink(std::string_view base, std::string_view relative) {
    ParsedLink b(base), r(relative);
    // Only the base's kind is tested. The result takes its scheme, host and port from the base
    // whatever the second link holds, so a caller that may have an absolute link should use
    // resolveIfRelative.
    if (!b.valid() || !r.valid() || !resolvable(b.kind())) return std::nullopt;
    std::string path;
    if (!r.path().empty() && r.path().front() == '/') {
        path = r.path().substr(1);
    } else {
        std::string_view bp = withoutLeadingSlash(b.path());
        std::size_t slash = bp.rfind('/');
        // The base's file name is cut off and its folder kept: base path docs/a/index.htm with
        // ../b.htm gives docs/a/../b.htm, which is simplified to docs/b.htm.
        path.assign(slash == std::string_view::npos ? std::string_view() : bp.substr(0, slash + 1));
        path += r.path();
        simplifyLinkPath(path);
    }
    return composeLink(b.scheme(), b.host(), b.port(), path, r.query(), r.fragment());
}

std::optional<std::string> resolveIfRelative(std::string_view base, std::string_view link) {
    ParsedLink l(link);
    if (!l.valid() || l.kind() != kLinkRelative) return std::nullopt;
    return resolveLink(base, link);
}

std::optional<std::string> makeRelativeLink(std::string_view base, std::string_view target) {
    ParsedLink b(base), t(target);
    if (!b.valid() || !t.valid() || b.kind() != t.kind() || !resolvable(b.kind())) return std::nullopt;
    if (b.host() != t.host()) return std::nullopt;
    const std::string_view bp = withoutLeadingSlash(b.path());
    const std::string_view tp = withoutLeadingSlash(t.path());
    // Names compare exactly: file names are case-sensitive.
    std::size_t common = 0;
    while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) ++common;
    // The common text may end in the middle of a name, so it is cut back to the last "/".
    // docs/ab.htm and docs/ac.htm have "docs/a" in common but share only the folder "docs/".
    std::size_t slash = bp.substr(0, common).rfind('/');
    common = slash == std::string_view::npos ? 0 : slash + 1;
    // Files that share no folder below "/" have no relative form.
    if (b.kind() == kLinkFile && common == 0) return std::nullopt;
    std::string path;
    const std::string_view restOfBase = bp.substr(common);
    // Each "/" left in the base is one folder to climb out of. From docs/a/x.htm to docs/b/y.htm
    // the rest of the base is a/x.htm, so the result is ../b/y.htm.
    for (char c : restOfBase) {
        if (c == '/') path += "../";
    }
    path += tp.substr(common);
    return composeLink({}, {}, {}, path, t.query(), t.fragment());
}

std::string pathToLinkURL(std::string_view pathOrLink) {
    // The path's own leading "/" is the third slash of file:///.
    std::string out = pathOrLink.starts_with('/') ? "file://" : "";
    out += *escapeLinkPart(pathOrLink, LinkPart::Path);
    return out;
}

std::optional<std::string> normaliseLink(std::optional<std::string_view> link, bool dropQueryAndFragment) {
    ParsedLink l(link);
    if (!l.valid()) return std::nullopt;
    std::string path = l.path();
    if (l.kind() == kLinkRelative || l.kind() == kLinkFile || l.kind() == kLinkHttp) {
        if (!path.empty() && path.front() == '/') {
            // The leading "/" is set aside because simplifyLinkPath would treat it as a folder:
            // /../a.htm would become a.htm and so turn from an absolute path into a relative one.
            std::string rest = path.substr(1);
            simplifyLinkPath(rest);
            path = "/" + rest;
        } else {
            simplifyLinkPath(path);
        }
    }
    if (dropQueryAndFragment) return composeLink(l.scheme(), l.host(), l.port(), path, {}, {});
    return composeLink(l.scheme(), l.host(), l.port(), path, l.query(), l.fragment());
}

bool sameLinkTarget(std::string_view a, std::string_view b) {
    // Equal texts count as the same target even when they do not parse; texts that differ must
    // both parse.
    if (a == b) return true;
    ParsedLink pa(a), pb(b);
    if (!pa.valid() || !pb.valid()) return false;
    return pa.kind() == pb.kind() && namesEqual(pa.scheme(), pb.scheme()) && namesEqual(pa.host(), pb.host()) &&
           pa.port() == pb.port() && pa.path() == pb.path() && pa.query() == pb.query() &&
           pa.fragment() == pb.fragment();
}

std::span<const std::string_view> linkAttributesFor(std::string_view elementName) {
    // These arrays are static because the returned span points into them; it stays valid after the
    // call.
    static constexpr std::string_view kHref[] = {"HREF"};
    static constexpr std::string_view kCodebase[] = {"CODEBASE"};
    static constexpr std::string_view kBackground[] = {"BACKGROUND"};
    static constexpr std::string_view kAction[] = {"ACTION"};
    static constexpr std::string_view kImg[] = {"SRC", "USEMAP", "X-ALTSRC", "LOWSRC", "DYNSRC"};
    static constexpr std::string_view kSrc[] = {"SRC"};
    static constexpr std::string_view kEmbed[] = {"SRC", "PLUGINSPAGE"};
    static constexpr std::string_view kObject[] = {"CODEBASE", "USEMAP"};
    struct Entry {
        std::string_view element;
        std::span<const std::string_view> attributes;
    };
    static constexpr Entry kTable[] = {
        {"A", kHref},        {"APPLET", kCodebase}, {"AREA", kHref}, {"BASE", kHref},  {"BODY", kBackground},
        {"FORM", kAction},   {"IMG", kImg},         {"INPUT", kSrc}, {"LINK", kHref},  {"BGSOUND", kSrc},
        {"EMBED", kEmbed},   {"FRAME", kSrc},       {"HR", kSrc},    {"IFRAME", kSrc}, {"LI", kSrc},
        {"OBJECT", kObject}, {"SND", kSrc},         {"UL", kSrc},
    };
    for (const Entry& e : kTable) {
        if (namesEqual(e.element, elementName)) return e.attributes;
    }
    return {};
}

}  // namespace corvell
