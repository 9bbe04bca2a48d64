#include "weblib/URL.h"

#include "weblib/FileConnection.h"

#include <charconv>
#include <climits>
#include <functional>

#include "support/Trace.h"
#include "weblib/HostNameCache.h"
#include "weblib/RegexpPattern.h"
#include "weblib/WebConnection.h"

namespace corvell {
namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "url";

// The grammar of a URL text. Compiled once; each thread matches with its own
// copies, which share the compiled programs (a pattern object keeps the last
// subject, so one object must not serve two threads).
struct UrlPatterns {
    RegexpPattern trim{" *([^ ].*)"};
    RegexpPattern noSpaces{"[^ ]+"};
    RegexpPattern scheme{"([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]+):(.*)"};
    RegexpPattern mailtoAddress{"([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+)@(.*)"};
    RegexpPattern httpUser{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+)@(.*)"};
    RegexpPattern httpUserPassword{
        "//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+):([^/:@]+)@(.*)"};
    RegexpPattern hostOnly{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+)"};
    RegexpPattern hostPort{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+):([0123456789]+)"};
    RegexpPattern hostPath{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+)(/.*)"};
    RegexpPattern hostPortPath{
        "//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+):([0123456789]+)(/.*)"};
    RegexpPattern absolutePath{"(/[^#?]*)"};
    RegexpPattern absolutePathRef{"(/[^#]*)#([^#]*)"};
    RegexpPattern relativePath{"([^#]*)"};
    RegexpPattern relativePathRef{"([^#]*)#([^#]*)"};
    RegexpPattern refOnly{"#([^#]+)"};
    RegexpPattern drivePath{"/*([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]):(/.*)"};
    RegexpPattern driveOnly{"/*([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]):"};
    RegexpPattern rootedPath{"/([^/].*)"};
    RegexpPattern fourSlashes{"/////*(.*)"};
};

const UrlPatterns& compiledPatterns() {
    static const UrlPatterns patterns;
    return patterns;
}

UrlPatterns& threadPatterns() {
    thread_local UrlPatterns patterns = compiledPatterns();
    return patterns;
}

// Scratch text reused by the parses of one thread, so a parse allocates only
// for the fields it keeps.
std::string& threadRest() {
    thread_local std::string rest;
    return rest;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void lowerInPlace(std::string& s) {
    for (char& c : s) c = lowerAscii(c);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Decimal digits to a port; values beyond the type's range stay at its
// largest value rather than wrapping.
std::int32_t portValue(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<std::int32_t>(v);
}

void replaceAll(std::string& s, char from, std::string_view to) {
    size_t pos = s.find(from);
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(s.size() + 8);
    size_t start = 0;
    for (; pos != std::string::npos; pos = s.find(from, start)) {
        out.append(s, start, pos - start);
        out.append(to);
        start = pos + 1;
    }
    out.append(s, start, std::string::npos);
    s.swap(out);
}

// Moves a directory (the first len characters of path, ending in "/") up one
// level by shortening len. The leading run of slashes is the root: going up
// from it does nothing, so ".." past the top of "file:///..." paths stays at
// "///". Fails when no earlier "/" exists.
bool goUp(std::string_view path, size_t& len) {
    const std::string_view dir = path.substr(0, len);
    const size_t i = dir.rfind('/');
    if (i == std::string_view::npos) return true;
    const size_t firstOther = dir.find_first_not_of('/');
    if (firstOther == std::string_view::npos || firstOther > i) return true;
    const size_t j = dir.rfind('/', i - 1);
    if (j == std::string_view::npos) return false;
    len = j + 1;
    return true;
}

// Drops "./" at the start and after every "/"; any other "./" (as in
// "../") stays. One pass, so long runs of "./" cost no more than their
// length.
void removeDotSegments(std::string& path) {
    if (path.find("./") == std::string::npos) return;
    size_t out = 0;
    for (size_t i = 0; i < path.size();) {
        if (path[i] == '.' && i + 1 < path.size() && path[i + 1] == '/' && (out == 0 || path[out - 1] == '/')) {
            i += 2;
            continue;
        }
        path[out++] = path[i++];
    }
    path.resize(out);
}

}  // namespace

URL::URL() : m_error("URL is empty") {}

URL::URL(std::string_view spec) { parseurl(nullptr, spec); }

URL::URL(const URL& context, std::string_view spec) { parseurl(&context, spec); }

void URL::parseurl(const URL* context, std::string_view spec) {
    const bool tracing = traceEnabled(kModule, kFile, 'e');
    if (tracing) {
        std::string args = "context,";
        args.append(spec);
        traceEntry(kModule, kFile, "URL::parseurl", args);
    }

    const bool contextValid = context != nullptr && context->m_valid;
    if (contextValid) {
        m_protocol = context->m_protocol;
        m_user = context->m_user;
        m_password = context->m_password;
        m_host = context->m_host;
        m_port = context->m_port;
        m_path = context->m_path;
        m_ref = context->m_ref;
        m_query = context->m_query;
    }
    m_valid = true;
    m_unsupported = false;
    m_spec.assign(spec);
    // The host-name cache is loaded when a dotless host first needs it
    // (HostNameCache::canonicalise), which is the only place it is read.

    if (parseRest(contextValid) && m_valid) {
        lowerInPlace(m_protocol);
        lowerInPlace(m_host);
        if (!m_host.empty() && m_host.find('.') == std::string::npos) {
            m_host = HostNameCache::instance().canonicalise(m_host);
        } else if (traceEnabled(kModule, kFile, 'l')) {
            traceMessage(kModule, kFile, 'l', "Using given hostname $", {m_host});
        }
        removeDotSegments(m_path);
    }

    if (tracing) traceExit(kModule, kFile);
}

bool URL::fail(std::string_view message) {
    m_valid = false;
    m_error.assign(message);
    return false;
}

bool URL::parseRest(bool contextValid) {
    UrlPatterns& p = threadPatterns();
    std::string& rest = threadRest();

    if (!p.trim.match(m_spec)) return fail("URL is empty");
    rest.assign(p.trim.groupView(1));
    rest.erase(rest.find_last_not_of(' ') + 1);

    bool hasProtocol = false;
    bool hasUser = false;
    bool hasHost = false;

    if (rest.find(':') != std::string::npos && p.scheme.match(rest)) {
        m_protocol.assign(p.scheme.groupView(1));
        lowerInPlace(m_protocol);
        rest.assign(p.scheme.groupView(2));
        hasProtocol = true;
        if (m_protocol == "http" || m_protocol == "ftp" || m_protocol == "news") {
            if (!p.noSpaces.match(rest))
                return fail("URL has illegal spaces in it or has nothing after the protocol identifier");
        }
        if (m_protocol == "mailto") {
            m_unsupported = true;
            if (!p.mailtoAddress.match(rest)) return fail({});
            m_user.assign(p.mailtoAddress.groupView(1));
            m_password.clear();
            rest.assign("//");
            rest.append(p.mailtoAddress.groupView(2));
            hasUser = true;
        } else if (m_protocol != "http" && m_protocol != "file") {
            m_unsupported = true;
            m_error.assign("URL references unsupported protocol '");
            m_error.append(m_protocol);
            m_error.push_back('\'');
            return false;
        }
    }

    // Every host form begins with "//", so other texts skip the patterns.
    if (equalsNoCase(m_protocol, "http") && startsWith(rest, "//")) {
        if (rest.find('@') != std::string::npos) {
            if (p.httpUser.match(rest)) {
                m_user.assign(p.httpUser.groupView(1));
                m_password.clear();
                rest.assign("//");
                rest.append(p.httpUser.groupView(2));
                hasUser = true;
            } else if (p.httpUserPassword.match(rest)) {
                m_user.assign(p.httpUserPassword.groupView(1));
                m_password.assign(p.httpUserPassword.groupView(2));
                rest.assign("//");
                rest.append(p.httpUserPassword.groupView(3));
                hasUser = true;
            }
        }
        if (p.hostOnly.match(rest)) {
            m_host.assign(p.hostOnly.groupView(1));
            m_port = 0;
            rest.clear();
            hasHost = true;
        } else if (p.hostPort.match(rest)) {
            m_host.assign(p.hostPort.groupView(1));
            m_port = portValue(p.hostPort.groupView(2));
            rest.clear();
            hasHost = true;
        } else if (p.hostPath.match(rest)) {
            m_host.assign(p.hostPath.groupView(1));
            m_port = 0;
            rest.assign(p.hostPath.groupView(2));
            hasHost = true;
        } else if (p.hostPortPath.match(rest)) {
            m_host.assign(p.hostPortPath.groupView(1));
            m_port = portValue(p.hostPortPath.groupView(2));
            rest.assign(p.hostPortPath.groupView(3));
            hasHost = true;
        }
    }
    if (equalsNoCase(m_protocol, "http") && !hasHost) {
        if (hasProtocol) return fail("URL protocol was given but no host");
        if (hasUser) return fail("URL username/password was given but no host");
    }

    if (m_port == 19) return fail({});

    replaceAll(rest, ' ', "%20");

    if (m_protocol == "file") {
        for (char& c : rest)
            if (c == '\\') c = '/';
        if (rest.find(':') != std::string::npos && p.drivePath.match(rest)) {
            std::string drive;
            drive.assign("///");
            drive.append(p.drivePath.groupView(1));
            drive.push_back('|');
            drive.append(p.drivePath.groupView(2));
            rest.swap(drive);
        } else if (rest.find(':') != std::string::npos && p.driveOnly.match(rest)) {
            std::string drive;
            drive.assign("///");
            drive.append(p.driveOnly.groupView(1));
            drive.push_back('|');
            rest.swap(drive);
        } else if (startsWith(rest, "/") && p.rootedPath.match(rest)) {
            // A rooted path names a local absolute path: "///" + the path.
            rest.insert(0, "//");
        }
    }

    if (rest.empty()) {
        m_path.assign("/");
        m_ref.clear();
        m_query.clear();
    } else if (startsWith(rest, "////") && p.fourSlashes.match(rest)) {
        m_path.assign("/////");
        m_path.append(p.fourSlashes.groupView(1));
        m_ref.clear();
        m_query.clear();
    } else if (rest[0] == '/' && p.absolutePath.match(rest)) {
        m_path.assign(p.absolutePath.groupView(1));
        m_ref.clear();
        m_query.clear();
    } else if (rest[0] == '/' && p.absolutePathRef.match(rest)) {
        m_path.assign(p.absolutePathRef.groupView(1));
        m_ref.assign(p.absolutePathRef.groupView(2));
        m_query.clear();
    } else if (const size_t q = rest.find('?'); q != std::string::npos) {
        m_query.assign(rest, q + 1, std::string::npos);
        rest.resize(q);
        if (!rest.empty() && rest[0] == '/') {
            m_path.assign(rest);
        } else {
            if (!resolveRelative(rest, hasHost, contextValid)) return false;
        }
        m_ref.clear();
    } else if (rest[0] == '#' && p.refOnly.match(rest)) {
        if (m_path.empty()) return fail("URL has relative ref without file spec");
        if (hasHost) return fail("URL cannot have ref only with host");
        m_ref.assign(p.refOnly.groupView(1));
    } else {
        if (!resolveRelative(rest, hasHost, contextValid)) return false;
        m_query.clear();
    }
    return true;
}

// Resolves a relative reference (with an optional "#ref") against the
// directory of the current path, which is still the context's.
bool URL::resolveRelative(std::string_view text, bool hasHost, bool contextValid) {
    UrlPatterns& p = threadPatterns();
    std::string_view relative;
    std::string_view ref;
    if (p.relativePath.match(text)) {
        relative = p.relativePath.groupView(1);
    } else if (p.relativePathRef.match(text)) {
        relative = p.relativePathRef.groupView(1);
        ref = p.relativePathRef.groupView(2);
    } else {
        return fail("URL in unrecognized format");
    }
    if (hasHost) return fail("URL cannot have relative path with host");
    if (!contextValid) return fail("URL cannot be relative when context is invalid");

    // The directory is a prefix of the context's path, which stays whole
    // until the resolution has succeeded.
    const size_t slash = m_path.rfind('/');
    size_t dirLen = slash == std::string::npos ? 0 : slash + 1;
    while (startsWith(relative, "./")) relative.remove_prefix(2);
    if (relative == "..") {
        if (!goUp(m_path, dirLen)) return fail("URL parsing bug: no slashes left!");
        relative = {};
    } else {
        // Going up from the root does nothing, so surplus "../" are dropped.
        while (startsWith(relative, "../")) {
            relative.remove_prefix(3);
            if (!goUp(m_path, dirLen)) return fail("URL parsing bug: no slashes left!");
        }
        if (relative == "..") {
            if (!goUp(m_path, dirLen)) return fail("URL parsing bug: no slashes left!");
            relative = {};
        }
    }
    m_ref.assign(ref);
    m_path.resize(dirLen);
    m_path.append(relative);
    return true;
}

std::int32_t URL::effectivePort() const {
    if (m_port != 0) return m_port;
    return equalsNoCase(m_protocol, "http") ? 80 : 0;
}

void URL::appendText(std::string& out, bool withRef) const {
    const bool http = m_protocol == "http";
    if (!m_valid || (!http && m_protocol != "file")) {
        out.append(m_spec);
        return;
    }
    out.append(m_protocol);
    if (http) {
        out.append("://");
        if (!m_user.empty()) {
            out.append(m_user);
            if (!m_password.empty()) {
                out.push_back(':');
                out.append(m_password);
            }
            out.push_back('@');
        }
        out.append(m_host);
        if (m_port != 0 && m_port != 80) {
            char digits[16];
            const auto res = std::to_chars(digits, digits + sizeof digits, m_port);
            out.push_back(':');
            out.append(digits, res.ptr);
        }
    } else {
        out.push_back(':');
    }
    out.append(m_path);
    if (withRef && !m_ref.empty()) {
        out.push_back('#');
        out.append(m_ref);
    }
    if (!m_query.empty()) {
        out.push_back('?');
        out.append(m_query);
    }
}

std::string URL::toString() const {
    std::string out;
    appendText(out, true);
    return out;
}

std::string URL::toStringNoRef() const {
    std::string out;
    appendText(out, false);
    return out;
}

bool URL::operator==(const URL& other) const {
    if (m_valid != other.m_valid) return false;
    if (!m_valid) return m_spec == other.m_spec;
    if (m_protocol != other.m_protocol || m_user != other.m_user || m_password != other.m_password ||
        m_host != other.m_host || m_path != other.m_path || effectivePort() != other.effectivePort())
        return false;
    // An unsupported URL keeps most fields of its context, so its text is
    // what tells two of them apart.
    if (m_unsupported || other.m_unsupported) return m_spec == other.m_spec;
    return true;
}

bool URL::sameFields(const URL& other) const {
    return m_port == other.m_port && m_valid == other.m_valid && m_unsupported == other.m_unsupported &&
           m_path == other.m_path && m_spec == other.m_spec && m_ref == other.m_ref && m_query == other.m_query &&
           m_host == other.m_host && m_protocol == other.m_protocol && m_user == other.m_user &&
           m_password == other.m_password && m_error == other.m_error;
}

std::size_t URL::fieldHash() const {
    // The fields that differ most between links; equal URLs hash alike
    // whatever the rest holds.
    const std::hash<std::string_view> hash;
    std::size_t h = hash(m_path);
    h = h * 31 + hash(m_spec);
    h = h * 31 + hash(m_ref);
    h = h * 31 + hash(m_query);
    h = h * 31 + hash(m_host);
    return h * 31 + static_cast<std::size_t>(m_port) + (m_valid ? 7 : 0);
}

bool URL::operator<(const URL& other) const {
    // Sorting compares often; the texts are built in buffers kept per thread.
    thread_local std::string mine;
    thread_local std::string theirs;
    mine.clear();
    theirs.clear();
    appendText(mine, false);
    other.appendText(theirs, false);
    return mine < theirs;
}

std::shared_ptr<WebConnection> URL::openConnection() const {
    // HTTP connections come later; until then an http document is a failed fetch.
    if (m_protocol == "file") return std::make_shared<FileConnection>(*this);
    return nullptr;
}

std::string unescapeURLText(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const size_t firstEscape = text.find('%');
    if (firstEscape == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, firstEscape));
    for (size_t i = firstEscape; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (text.size() - i < 3) break;
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) {
            out.push_back(c);
            continue;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

}  // namespace corvell
