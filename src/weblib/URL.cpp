/*
 * Parses URL texts, alone or relative to a context URL, and prints, compares, hashes and opens the
 * result. parseurl starts from the context's fields, parseRest replaces those the text names, and
 * pack stores them end to end in m_texts, with m_ends marking where each one stops. The forms are
 * told apart by patterns tried in a fixed order, using scratch text kept per thread. A failed
 * parse still yields a URL with its spec and error text; one with an unsupported protocol can stay
 * valid and then prints as it was written.
 */
#include "weblib/URL.h"

#include "support/Ascii.h"
#include "weblib/FileConnection.h"
#include "weblib/HttpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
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

// "https" has the form of "http" (host, port, path) and differs only in the
// port it goes to when none is written.
bool isWebProtocol(std::string_view protocol) {
    return ascii::equalNoCase(protocol, "http") || ascii::equalNoCase(protocol, "https");
}

// The grammar of a URL text. Compiled once; each thread matches with its own
// copies, which share the compiled programs (a pattern object keeps the last
// subject, so one object must not serve two threads).
struct UrlPatterns {
    // Needs one character that is not a space, so a text of spaces alone does not match and is
    // reported as empty.
    RegexpPattern trim{" *([^ ].*)"};
    RegexpPattern noSpaces{"[^ ]+"};
    RegexpPattern scheme{"([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]+):(.*)"};
    RegexpPattern mailtoAddress{"([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+)@(.*)"};
    RegexpPattern httpUser{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+)@(.*)"};
    RegexpPattern httpUserPassword{
        "//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789]+):([^/:@]+)@(.*)"};
    // The host characters include neither ":" nor "/", so of this pattern and the three after it
    // at most one can fit a whole text.
    RegexpPattern hostOnly{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+)"};
    RegexpPattern hostPort{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+):([0123456789]+)"};
    RegexpPattern hostPath{"//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+)(/.*)"};
    RegexpPattern hostPortPath{
        "//([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-]+):([0123456789]+)(/.*)"};
    // Stops at "#" and "?", so a path with either is left to the later branches of parseRest.
    RegexpPattern absolutePath{"(/[^#?]*)"};
    RegexpPattern absolutePathRef{"(/[^#]*)#([^#]*)"};
    RegexpPattern relativePath{"([^#]*)"};
    RegexpPattern relativePathRef{"([^#]*)#([^#]*)"};
    RegexpPattern refOnly{"#([^#]+)"};
    // Takes a drive with or without slashes before it: "C:/x" and "///C:/x" give the same two
    // groups.
    RegexpPattern drivePath{"/*([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]):(/.*)"};
    RegexpPattern driveOnly{"/*([abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ]):"};
    RegexpPattern rootedPath{"/([^/].*)"};
    // Four slashes, then as many more as there are; the group begins after the run.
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
    // A parse nested in another on this thread would get this same string, so parseRest must not
    // start one while it works. parseurl asks the host-name cache only after parseRest has
    // returned.
    thread_local std::string rest;
    return rest;
}

void lowerInPlace(std::string& s) {
    for (char& c : s) c = ascii::toLower(c);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An IPv6 address as URLs write it, in brackets: "//[::1]", "//[::1]:8000",
// "//[::1]/x", "//[::1]:8000/x".
enum class BracketedHost { None, Found, Invalid };
// These are views into the text given to matchBracketedHost and last no longer than it does.
struct BracketedHostParts {
    std::string_view host;  // with its brackets
    std::string_view port;  // the digits, empty when none were written
    std::string_view rest;  // from the "/" on, empty when none
};

// "//[::1]:8000/x" has its "]" at 6, so the address checked is the 3 characters from 3, "::1". The
// host is the 5 from 2, "[::1]", the port "8000" and the rest "/x". The parts are meaningful only
// when the result is Found.
BracketedHost matchBracketedHost(std::string_view text, BracketedHostParts& out) {
    if (!text.starts_with("//[")) return BracketedHost::None;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return BracketedHost::Invalid;
    const std::string address(text.substr(3, close - 3));
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return BracketedHost::Invalid;
    out.host = text.substr(2, close - 1);
    std::string_view after = text.substr(close + 1);
    out.port = {};
    if (after.starts_with(':')) {
        const std::size_t slash = after.find('/');
        out.port = after.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
        // A ":" must be followed by digits: "//[::1]:" and "//[::1]:8a" are both invalid.
        if (out.port.empty() ||
            !std::all_of(out.port.begin(), out.port.end(), [](char c) { return ascii::isDigit(c); }))
            return BracketedHost::Invalid;
        after = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
    }
    // After the address or port only a path may follow, so "//[::1]x" is invalid.
    if (!after.empty() && after.front() != '/') return BracketedHost::Invalid;
    out.rest = after;
    return BracketedHost::Found;
}

// "file://localhost/PATH" names the same local file as "file:///PATH":
// the host is taken off so that both print, compare and key alike.
void dropLocalhost(std::string& rest) {
    constexpr std::string_view kLocalhost = "//localhost";
    if (rest.size() < kLocalhost.size() ||
        !ascii::equalNoCase(std::string_view(rest).substr(0, kLocalhost.size()), kLocalhost))
        return;
    // "//localhost" becomes "///". In "//localhost/x" the 9 characters from 2 are erased, giving
    // "///x". "//localhosts/x" stays, since the name goes on.
    if (rest.size() == kLocalhost.size()) {
        rest = "///";
    } else if (rest[kLocalhost.size()] == '/') {
        rest.erase(2, kLocalhost.size() - 2);
    }
}

// Decimal digits to a port; values beyond the type's range stay at its
// largest value rather than wrapping.
std::int32_t portValue(std::string_view digits) {
    // The callers pass digits only. Because v is tested after each digit it is at most INT32_MAX
    // before the next step, so v * 10 + 9 fits a long long however long the text is.
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<std::int32_t>(v);
}

void replaceAll(std::string& s, char from, std::string_view to) {
    size_t pos = s.find(from);
    // The usual case, with nothing to replace, costs one search and no allocation.
    if (pos == std::string::npos) return;
    std::string out;
    out.reserve(s.size() + 8);
    size_t start = 0;
    // The search goes on in the source text, so what was put in is not searched again.
    for (; pos != std::string::npos; pos = s.find(from, start)) {
        out.append(s, start, pos - start);
        out.append(to);
        start = pos + 1;
    }
    out.append(std::string_view(s).substr(start));
    s.swap(out);
}

// Moves a directory (the first len characters of path, ending in "/") up one
// level by shortening len. The leading run of slashes is the root: going up
// from it does nothing, so ".." past the top of "file:///..." paths stays at
// "///". Fails when no earlier "/" exists.
bool goUp(std::string_view path, size_t& len) {
    // For "/a/b/" the last slash is at 4 and the one before it at 2, so len goes from 5 to 3,
    // "/a/". Another step gives "/", where it stays. The path itself is not changed, which lets
    // resolveRelative take several steps before it commits to the result.
    const std::string_view dir = path.substr(0, len);
    const size_t i = dir.rfind('/');
    if (i == std::string_view::npos) return true;
    const size_t firstOther = dir.find_first_not_of('/');
    if (firstOther == std::string_view::npos || firstOther > i) return true;
    // i is at least 1 here: a character other than "/" stands before it.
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
        // The test looks at the last character kept, not the last one read, so in "/a/././b" both
        // "./" go and "/a/b" is left. In "/a/../b" the second dot follows a kept dot, and the
        // segment stays.
        if (path[i] == '.' && i + 1 < path.size() && path[i + 1] == '/' && (out == 0 || path[out - 1] == '/')) {
            i += 2;
            continue;
        }
        path[out++] = path[i++];
    }
    path.resize(out);
}

}  // namespace

URL::URL() {
    // A default URL carries the same text that parsing an empty spec leaves.
    m_texts = "URL is empty";
    m_ends[kError] = static_cast<std::uint32_t>(m_texts.size());
}

URL::URL(std::string_view spec) { parseurl(nullptr, spec); }

URL::URL(const URL& context, std::string_view spec) { parseurl(&context, spec); }

void URL::parseurl(const URL* context, std::string_view spec) {
    const bool tracing = traceEnabled(kModule, kFile, 'e');
    if (tracing) {
        std::string args = "context,";
        args.append(spec);
        traceEntry(kModule, kFile, "URL::parseurl", args);
    }

    // The fields are worked out in a copy kept per thread (a parse within
    // a parse gets one of its own), then packed into this URL.
    thread_local int depth = 0;
    // Two levels reuse their strings' memory from parse to parse; a deeper one falls back to
    // local. The slot is chosen with the depth before it is raised, so the outermost parse gets
    // kept[0].
    thread_local Parts kept[2];
    Parts local;
    Parts& f = depth < 2 ? kept[depth] : local;
    // Lowers the depth on every way out, an exception included; otherwise the thread would lose
    // its kept copies.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } nested{++depth};
    const bool contextValid = context != nullptr && context->m_valid;
    if (contextValid) {
        // The new URL begins as a copy of the context, so what the spec does not mention is
        // inherited. An invalid context counts as none.
        context->unpack(f);
    } else {
        f.protocol.clear();
        f.user.clear();
        f.password.clear();
        f.host.clear();
        f.port = 0;
        f.path.clear();
        f.ref.clear();
        f.query.clear();
    }
    // The outcome is never inherited: unpack has just filled in the context's own error, spec and
    // flags.
    f.error.clear();
    f.valid = true;
    f.unsupported = false;
    f.spec.assign(spec);
    // The host-name cache is loaded when a dotless host first needs it
    // (HostNameCache::canonicalise), which is the only place it is read.

    if (parseRest(f, contextValid) && f.valid) {
        // Reached only when parseRest went through to its end; a refused or unsupported text keeps
        // its fields as they stood at that point.
        lowerInPlace(f.protocol);
        lowerInPlace(f.host);
        // A dotless name is completed; an IPv6 address ("[::1]") is not a name.
        if (!f.host.empty() && f.host.find('.') == std::string::npos && f.host.front() != '[') {
            f.host = HostNameCache::instance().canonicalise(f.host);
        } else if (traceEnabled(kModule, kFile, 'l')) {
            traceMessage(kModule, kFile, 'l', "Using given hostname $", {f.host});
        }
        // Done last and on the whole path, so it covers paths given in full as well as those
        // resolved against the context.
        removeDotSegments(f.path);
    }
    // Packed after a failure too, which is how the spec and the error text reach the caller.
    pack(f);

    if (tracing) traceExit(kModule, kFile);
}

// Returns false so that the parse functions can refuse with a single return. An empty message
// marks the URL invalid without giving a reason.
bool URL::fail(Parts& f, std::string_view message) {
    f.valid = false;
    f.error.assign(message);
    return false;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
bool URL::parseRest(Parts& f, bool contextValid) {
    UrlPatterns& p = threadPatterns();
    std::string& rest = threadRest();

    if (!p.trim.match(f.spec)) return fail(f, "URL is empty");
    rest.assign(p.trim.groupView(1));
    // The pattern has dropped the leading spaces; this drops the trailing ones.
    rest.erase(rest.find_last_not_of(' ') + 1);

    bool hasProtocol = false;
    bool hasUser = false;
    bool hasHost = false;

    if (rest.find(':') != std::string::npos && p.scheme.match(rest)) {
        f.protocol.assign(p.scheme.groupView(1));
        lowerInPlace(f.protocol);
        rest.assign(p.scheme.groupView(2));
        hasProtocol = true;
        if (isWebProtocol(f.protocol) || f.protocol == "ftp" || f.protocol == "news") {
            // Applies to texts that name one of these protocols. In other texts spaces are
            // accepted and escaped further down.
            if (!p.noSpaces.match(rest))
                return fail(f, "URL has illegal spaces in it or has nothing after the protocol identifier");
        }
        if (f.protocol == "mailto") {
            // mailto is recognised but not fetched. "mailto:info@host" gives user "info" and rest
            // "//host", which then becomes the path; the URL stays valid and unsupported.
            f.unsupported = true;
            if (!p.mailtoAddress.match(rest)) return fail(f, {});
            f.user.assign(p.mailtoAddress.groupView(1));
            f.password.clear();
            rest.assign("//");
            rest.append(p.mailtoAddress.groupView(2));
            hasUser = true;
        } else if (!isWebProtocol(f.protocol) && f.protocol != "file") {
            // valid stays true here, unlike after fail(): the false result just makes parseurl
            // skip the final tidying, and appendText prints the spec.
            f.unsupported = true;
            f.error.assign("URL references unsupported protocol '");
            f.error.append(f.protocol);
            f.error.push_back('\'');
            return false;
        }
    }

    // Every host form begins with "//", so other texts skip the patterns.
    if (isWebProtocol(f.protocol) && startsWith(rest, "//")) {
        if (rest.find('@') != std::string::npos) {
            // The user is taken off and "//" put back, so the host patterns below see one form:
            // "//u:p@h/x" gives "u", "p" and "//h/x". The first pattern allows no ":" in the user,
            // which leaves that form to the second.
            if (p.httpUser.match(rest)) {
                f.user.assign(p.httpUser.groupView(1));
                f.password.clear();
                rest.assign("//");
                rest.append(p.httpUser.groupView(2));
                hasUser = true;
            } else if (p.httpUserPassword.match(rest)) {
                f.user.assign(p.httpUserPassword.groupView(1));
                f.password.assign(p.httpUserPassword.groupView(2));
                // The last group is read after rest has been overwritten, which relies on the
                // pattern keeping its own copy of the subject.
                rest.assign("//");
                rest.append(p.httpUserPassword.groupView(3));
                hasUser = true;
            }
        }
        BracketedHostParts bracketed;
        const BracketedHost ipv6 = matchBracketedHost(rest, bracketed);
        if (ipv6 == BracketedHost::Invalid) return fail(f, "URL has an invalid IPv6 address");
        if (ipv6 == BracketedHost::Found) {
            f.host.assign(bracketed.host);
            // Port 0 stands for "none written"; effectivePort supplies the protocol's own.
            f.port = bracketed.port.empty() ? 0 : portValue(bracketed.port);
            // bracketed.rest views the characters of rest, so they are copied out before rest is
            // assigned.
            const std::string after(bracketed.rest);
            rest = after;
            hasHost = true;
        } else if (p.hostOnly.match(rest)) {
            f.host.assign(p.hostOnly.groupView(1));
            f.port = 0;
            // Emptying rest relies on the pattern having matched the whole text. An empty rest
            // turns into the path "/" below.
            rest.clear();
            hasHost = true;
        } else if (p.hostPort.match(rest)) {
            f.host.assign(p.hostPort.groupView(1));
            f.port = portValue(p.hostPort.groupView(2));
            rest.clear();
            hasHost = true;
        } else if (p.hostPath.match(rest)) {
            f.host.assign(p.hostPath.groupView(1));
            f.port = 0;
            rest.assign(p.hostPath.groupView(2));
            hasHost = true;
        } else if (p.hostPortPath.match(rest)) {
            f.host.assign(p.hostPortPath.groupView(1));
            f.port = portValue(p.hostPortPath.groupView(2));
            rest.assign(p.hostPortPath.groupView(3));
            hasHost = true;
        }
    }
    // A web URL may lack a host only when its text names neither protocol nor user, as "/x" or
    // "a.html" do; the host is then the context's.
    if (isWebProtocol(f.protocol) && !hasHost) {
        if (hasProtocol) return fail(f, "URL protocol was given but no host");
        if (hasUser) return fail(f, "URL username/password was given but no host");
    }

    // Port 19 is refused with an empty error text, whether it was written or came from the
    // context.
    if (f.port == 19) return fail(f, {});

    // "my page.html" becomes "my%20page.html". This must follow the noSpaces test, which would
    // otherwise find nothing to refuse.
    replaceAll(rest, ' ', "%20");

    if (f.protocol == "file") {
        // Backslashes are turned first, because the tests below look for "/" alone: "C:\x" becomes
        // "C:/x" and then "///C|/x".
        for (char& c : rest)
            if (c == '\\') c = '/';
        // Comes before the drive patterns, so that "//localhost/C:/x" is "///C:/x" by the time
        // they see it.
        dropLocalhost(rest);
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

    // The order of these branches matters: each one relies on those before it having failed, and
    // those that read rest[0] on rest not being empty.
    if (rest.empty()) {
        f.path.assign("/");
        f.ref.clear();
        f.query.clear();
    } else if (startsWith(rest, "////") && p.fourSlashes.match(rest)) {
        // Four or more slashes become exactly five: "////srv/a" gives "/////srv/a". Parsing the
        // printed form gives the same path again.
        f.path.assign("/////");
        f.path.append(p.fourSlashes.groupView(1));
        f.ref.clear();
        f.query.clear();
    } else if (rest[0] == '/' && p.absolutePath.match(rest)) {
        f.path.assign(p.absolutePath.groupView(1));
        f.ref.clear();
        f.query.clear();
    } else if (rest[0] == '/' && p.absolutePathRef.match(rest)) {
        // This branch comes before the search for "?", so "/a?b#c" gives the path "/a?b" and the
        // ref "c", with the query empty.
        f.path.assign(p.absolutePathRef.groupView(1));
        f.ref.assign(p.absolutePathRef.groupView(2));
        f.query.clear();
    } else if (const size_t q = rest.find('?'); q != std::string::npos) {
        // "/a?b" gives the query "b", and rest is cut to "/a". The query is copied before the cut
        // that removes it.
        f.query.assign(rest, q + 1, std::string::npos);
        rest.resize(q);
        if (!rest.empty() && rest[0] == '/') {
            f.path.assign(rest);
        } else {
            if (!resolveRelative(f, rest, hasHost, contextValid)) return false;
        }
        f.ref.clear();
    } else if (rest[0] == '#' && p.refOnly.match(rest)) {
        // "#top" changes nothing but the ref, so path and query stay the context's. Without a
        // context the path is empty and there is nothing to refer into.
        if (f.path.empty()) return fail(f, "URL has relative ref without file spec");
        if (hasHost) return fail(f, "URL cannot have ref only with host");
        f.ref.assign(p.refOnly.groupView(1));
    } else {
        if (!resolveRelative(f, rest, hasHost, contextValid)) return false;
        f.query.clear();
    }
    return true;
}

// Resolves a relative reference (with an optional "#ref") against the
// directory of the current path, which is still the context's.
bool URL::resolveRelative(Parts& f, std::string_view text, bool hasHost, bool contextValid) {
    // With the context path "/a/b/c.html", the text "../d.html#top" splits into "../d.html" and
    // "top". The directory "/a/b/" has length 5, one step up makes it 3, and the path becomes
    // "/a/d.html".
    UrlPatterns& p = threadPatterns();
    std::string_view relative;
    std::string_view ref;
    if (p.relativePath.match(text)) {
        relative = p.relativePath.groupView(1);
    } else if (p.relativePathRef.match(text)) {
        relative = p.relativePathRef.groupView(1);
        ref = p.relativePathRef.groupView(2);
    } else {
        return fail(f, "URL in unrecognized format");
    }
    if (hasHost) return fail(f, "URL cannot have relative path with host");
    if (!contextValid) return fail(f, "URL cannot be relative when context is invalid");

    // The directory is a prefix of the context's path, which stays whole
    // until the resolution has succeeded.
    const size_t slash = f.path.rfind('/');
    // The length includes the slash, so the relative part can be appended directly. A path without
    // a slash has an empty directory.
    size_t dirLen = slash == std::string::npos ? 0 : slash + 1;
    while (startsWith(relative, "./")) relative.remove_prefix(2);
    // A bare ".." has no slash after it and would slip past the loop below.
    if (relative == "..") {
        if (!goUp(f.path, dirLen)) return fail(f, "URL parsing bug: no slashes left!");
        relative = {};
    } else {
        // Going up from the root does nothing, so surplus "../" are dropped.
        while (startsWith(relative, "../")) {
            relative.remove_prefix(3);
            if (!goUp(f.path, dirLen)) return fail(f, "URL parsing bug: no slashes left!");
        }
        // What is left of "../.." after the loop: the last ".." still has to be applied.
        if (relative == "..") {
            if (!goUp(f.path, dirLen)) return fail(f, "URL parsing bug: no slashes left!");
            relative = {};
        }
    }
    // Nothing can fail from here on, so f is changed only now.
    f.ref.assign(ref);
    f.path.resize(dirLen);
    f.path.append(relative);
    return true;
}

std::int32_t URL::effectivePort() const {
    if (m_port != 0) return m_port;
    if (ascii::equalNoCase(text(kProtocol), "http")) return 80;
    return ascii::equalNoCase(text(kProtocol), "https") ? 443 : 0;
}

void URL::appendText(std::string& out, bool withRef) const {
    const bool https = text(kProtocol) == "https";
    const bool http = https || text(kProtocol) == "http";
    // Without a reliable split into fields, the text is given back as it was written; withRef has
    // no effect then.
    if (!m_valid || (!http && text(kProtocol) != "file")) {
        out.append(text(kSpec));
        return;
    }
    out.append(text(kProtocol));
    if (http) {
        out.append("://");
        if (!text(kUser).empty()) {
            out.append(text(kUser));
            if (!text(kPassword).empty()) {
                out.push_back(':');
                out.append(text(kPassword));
            }
            out.push_back('@');
        }
        out.append(text(kHost));
        // The usual port is left out, so a URL prints alike whether or not it was written: 443 is
        // dropped for https but printed for http.
        if (m_port != 0 && m_port != (https ? 443 : 80)) {
            char digits[16];
            // 16 characters hold the longest 32-bit value, so the conversion cannot run out of
            // room.
            const auto res = std::to_chars(digits, digits + sizeof digits, m_port);
            out.push_back(':');
            out.append(digits, res.ptr);
        }
    } else {
        out.push_back(':');
    }
    out.append(text(kPath));
    if (withRef && !text(kRef).empty()) {
        out.push_back('#');
        out.append(text(kRef));
    }
    if (!text(kQuery).empty()) {
        out.push_back('?');
        out.append(text(kQuery));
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
    // The fields of a failed parse depend on how far it got, so the spec is compared instead.
    if (!m_valid) return text(kSpec) == other.text(kSpec);
    if (text(kProtocol) != other.text(kProtocol) || text(kUser) != other.text(kUser) ||
        text(kPassword) != other.text(kPassword) || text(kHost) != other.text(kHost) ||
        text(kPath) != other.text(kPath) || effectivePort() != other.effectivePort())
        return false;
    // An unsupported URL keeps most fields of its context, so its text is
    // what tells two of them apart.
    if (m_unsupported || other.m_unsupported) return text(kSpec) == other.text(kSpec);
    return true;
}

bool URL::sameFields(const URL& other) const {
    // Stricter than operator==: a port of 0 and a written 80 differ here. The ends are needed
    // beside the texts, since user "ab" with password "c" and user "a" with password "bc" pack to
    // the same characters.
    return m_port == other.m_port && m_valid == other.m_valid && m_unsupported == other.m_unsupported &&
           m_ends == other.m_ends && m_texts == other.m_texts;
}

std::size_t URL::fieldHash() const {
    // Uses only values that sameFields compares, so URLs it calls the same hash alike. The end of
    // the path helps to tell apart equal texts that are split differently.
    const std::size_t h = std::hash<std::string_view>{}(m_texts);
    return (h * 31 + m_ends[kPath]) * 31 + static_cast<std::size_t>(m_port) + (m_valid ? 7 : 0);
}

// Changes the ref field alone. The spec stays, so a URL that prints its spec prints as before.
void URL::setRef(std::string_view ref) { replaceText(kRef, ref); }

void URL::replaceText(Text which, std::string_view value) {
    const std::uint32_t start = which == 0 ? 0 : m_ends[which - 1];
    const std::uint32_t length = m_ends[which] - start;
    if (value.size() == length && text(which) == value) return;
    // value may view this URL's own texts.
    const std::string copy(value);
    m_texts.replace(start, length, copy);
    const std::uint32_t grown = static_cast<std::uint32_t>(copy.size());
    // The texts from this one on move with the change in length. Replacing the ref "top" by "x"
    // lowers their ends by 2. Subtracting first cannot wrap, as each of these ends is at least
    // length.
    for (std::size_t i = which; i < kTextCount; ++i) m_ends[i] = m_ends[i] - length + grown;
}

void URL::unpack(Parts& f) const {
    f.protocol.assign(text(kProtocol));
    f.user.assign(text(kUser));
    f.password.assign(text(kPassword));
    f.host.assign(text(kHost));
    f.port = m_port;
    f.path.assign(text(kPath));
    f.ref.assign(text(kRef));
    f.query.assign(text(kQuery));
    f.valid = m_valid;
    f.spec.assign(text(kSpec));
    f.error.assign(text(kError));
    f.unsupported = m_unsupported;
}

void URL::pack(const Parts& f) {
    // The order must be that of the Text values, because replaceText finds a text by using its
    // value as the index into m_ends.
    const std::string* texts[kTextCount] = {&f.protocol, &f.user,  &f.password, &f.host, &f.path,
                                            &f.ref,      &f.query, &f.spec,     &f.error};
    // The sum is known beforehand, so storing the nine texts takes at most one allocation.
    std::size_t total = 0;
    for (const std::string* t : texts) total += t->size();
    m_texts.clear();
    m_texts.reserve(total);
    for (std::size_t i = 0; i < kTextCount; ++i) {
        m_texts.append(*texts[i]);
        // Each end is a running total: "http", no user, no password, "h" and "/x" give 4, 4, 4, 5,
        // 7. A text starts where the one before it ends, and an empty one repeats that end.
        m_ends[i] = static_cast<std::uint32_t>(m_texts.size());
    }
    m_port = f.port;
    m_valid = f.valid;
    m_unsupported = f.unsupported;
}

bool URL::operator<(const URL& other) const {
    // Sorting compares often; the texts are built in buffers kept per thread.
    thread_local std::string mine;
    thread_local std::string theirs;
    // The buffers still hold the texts of the last comparison, and appendText adds to what is
    // there.
    mine.clear();
    theirs.clear();
    // The ref is left out, so two web URLs that differ in the ref alone come out as equivalent in
    // this order.
    appendText(mine, false);
    other.appendText(theirs, false);
    return mine < theirs;
}

std::shared_ptr<WebConnection> URL::openConnection() const {
    if (text(kProtocol) == "file") return std::make_shared<FileConnection>(*this);
    if (ascii::equalNoCase(text(kProtocol), "http")) return std::make_shared<HttpConnection>(*this);
    if (ascii::equalNoCase(text(kProtocol), "https") || ascii::startsWithNoCase(text(kSpec), "https:"))
        return std::make_shared<HttpConnection>(*this);
    // Other protocols, such as ftp or mailto, have no connection, so callers must be ready for
    // null.
    return nullptr;
}

// Decodes once, from left to right: "%2541" gives "%41", which is not decoded again. "a%20b" gives
// "a b", and "+" is left as it is.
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
        // An escape cut short by the end of the text ends the result there: "ab%2" gives "ab".
        if (text.size() - i < 3) break;
        const int hi = hex(text[i + 1]);
        const int lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) {
            // Not an escape: the "%" is kept and the next two characters are read as ordinary
            // text, so "%zz" comes out unchanged.
            out.push_back(c);
            continue;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop itself steps over the "%".
        i += 2;
    }
    return out;
}

}  // namespace corvell
