/*
 * One fetch is a chain of hops. connect clears the state kept for the whole chain, and connectOnce
 * makes one hop: it picks proxy or direct, opens a socket, adds tunnel and TLS for https, sends
 * the request and reads the reply's header. A redirect goes through followRedirect, which replaces
 * m_url and calls connectOnce again. The step that fails leaves its text in m_error and sets
 * m_final and m_hostUnreachable, which tell the caller whether a retry makes sense. The header
 * getters answer from m_replyHeaders, while the body stays in the stream until readAll takes it
 * and drops the connection.
 */
#include "weblib/HttpConnection.h"

#include <charconv>

#include "support/Ascii.h"
#include "support/DateParser.h"
#include "support/Trace.h"
#include "weblib/RegexpPattern.h"

namespace corvell {

namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "httpconn";

void trace(char level, std::string_view format, std::initializer_list<TraceArg> args) {
    if (traceEnabled(kModule, kFile, level)) traceMessage(kModule, kFile, level, format, args);
}

// The decimal value at the start of text (digits after optional white
// space), or fallback when there is none.
std::int64_t decimalValue(std::string_view text, std::int64_t fallback) {
    while (!text.empty() && ascii::isSpace(text.front())) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits also gives the fallback. Text after the digits is ignored, so
    // "120 bytes" gives 120.
    if (error != std::errc() || end == text.data()) return fallback;
    return value;
}

// URL holds an https address as one of an unsupported protocol, keeping
// its text; the parts of the request are read from the same text under
// http, whose form it shares.
bool isHttpsText(std::string_view spec) { return ascii::startsWithNoCase(spec, "https:"); }

// An https address, whether parsed as one or made from its text.
bool isHttps(const URL& url) { return ascii::equalNoCase(url.getProtocol(), "https") || isHttpsText(url.getSpec()); }

// The request's parts come from the address read as http (the scheme only
// changes the port and the TLS).
URL httpFormOf(const URL& url) {
    if (!isHttps(url)) return url;
    const std::string text = url.isValid() ? url.toString() : std::string(url.getSpec());
    return URL("http:" + text.substr(6));
}

// The port a request goes to: the one written, else the scheme's own.
int portOf(const URL& parts, bool https) {
    // Port 0 stands for none written. The flag is needed because parts is in http form even for an
    // https address and cannot tell 443 from 80 itself.
    if (parts.getPort() != 0) return parts.getPort();
    return https ? 443 : 80;
}

// A reply that ended before its header end: with the socket's error number
// when a read failed.
std::string prematureEofText(const sockbuf& socket) {
    return socket.errorNumber() != 0 ? formatMessage("Premature EOF: $", {socket.errorNumber()})
                                     : std::string("Premature EOF");
}

// Other 3xx statuses, such as 304, are not followed and end the fetch as a failure.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Orders by lower-cased bytes, a shorter name before a longer one it begins. "Content-Type" and
// "content-type" are neither less than the other, so the map holds them as one key.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = ascii::toLower(a[i]);
        const char y = ascii::toLower(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

HttpConnection::HttpConnection(const URL& url) : m_url(url) {}

// m_stream points at the sockbuf that m_socket owns. The members are declared in that order, so
// the stream is destroyed before its buffer.
HttpConnection::~HttpConnection() = default;

void HttpConnection::setHeader(std::string_view name, std::string_view value) {
    m_requestHeaders[std::string(name)] = std::string(value);
}

int HttpConnection::connect(std::string_view proxyURL, std::string_view noProxyPattern) {
    TraceScope scope(kModule, kFile, "HttpConnection::connect", [&] { return m_url.toString(); });
    // Cleared here and not in connectOnce, which runs again for each redirect: resetting there
    // would lose the loop check and the redirect count.
    m_asked.clear();
    m_redirects = 0;
    const int result = connectOnce(proxyURL, noProxyPattern);
    scope.result(std::to_string(result));
    return result;
}

int HttpConnection::connectOnce(std::string_view proxyURL, std::string_view noProxyPattern) {
    // Failures before the network is used concern the address itself, so a retry cannot help. This
    // turns false once the socket is made, and true again when a whole reply has been read.
    m_final = true;
    m_status = 0;
    m_hostUnreachable = false;
    m_https = isHttps(m_url);
    m_parts = httpFormOf(m_url);
    const bool https = m_https;
    m_asked.insert(m_url.isValid() ? m_url.toStringNoRef() : std::string(m_url.getSpec()));
    if (!m_parts.isValid()) {
        m_error = "Invalid URL";
        return kFailed;
    }
    if (!ascii::equalNoCase(m_parts.getProtocol(), "http")) {
        m_error = "URL is not http!";
        return kFailed;
    }

    // Direct, or through the gateway the proxy text names.
    bool viaGateway = false;
    bool badProxySkipped = false;
    URL gateway;
    const std::string urlText = m_url.toString();
    // Direct when no proxy is given or the no-proxy pattern matches the address. A redirect passes
    // through here again, so the choice is made afresh for each hop's address.
    bool direct = proxyURL.empty();
    if (!direct && !noProxyPattern.empty()) direct = RegexpPattern(noProxyPattern, true).match(urlText);
    if (direct) {
        trace('l', "Retrieving URL '$'", {urlText});
    } else {
        gateway = URL(proxyURL);
        if (gateway.isValid()) {
            viaGateway = true;
            trace('l', "Retrieving URL '$' (proxy)", {urlText});
        } else {
            // The fetch goes on without the gateway. The flag only matters if the direct
            // connection fails too, when open blames the proxy address and makes the failure
            // final.
            badProxySkipped = true;
            trace('l', "Proxy URL '$' is invalid; attempting to skip gateway", {proxyURL});
        }
    }

    m_socket = std::make_shared<sockbuf>();
    m_socket->setCancelFlag(m_cancel);
    m_socket->setDeadline(m_deadline);
    m_stream = std::make_unique<std::iostream>(m_socket.get());
    m_final = false;
    const std::string host(viaGateway ? gateway.getHost() : m_parts.getHost());
    const int port = viaGateway ? gateway.effectivePort() : portOf(m_parts, https);
    m_socket->setReadTimeout(m_readTimeout);
    m_socket->setWriteTimeout(m_readTimeout);
    if (!open(host, port, viaGateway, badProxySkipped, std::string(proxyURL))) return kFailed;

    if (https) {
        // Through a gateway, a tunnel to the server first; then TLS with the
        // server itself, and the request as it would go direct.
        if (viaGateway) {
            if (!openTunnel()) {
                // Called for its effect alone: if the deadline has passed, its error replaces the
                // tunnel's. The hop fails either way.
                failedByDeadline();
                return kFailed;
            }
            // Inside the tunnel the server itself reads the request, so sendRequest must write the
            // bare path and not the full address a proxy expects.
            viaGateway = false;
        }
        if (!m_socket->startTls(std::string(m_parts.getHost()), m_readTimeout)) {
            // Asked before the TLS error is looked at: a passed deadline is final, while an
            // ordinary time-out below may be retried. Any other TLS failure is final.
            if (failedByDeadline()) return kFailed;
            m_error = m_socket->lastError();
            m_final = !m_socket->timedOut();
            m_hostUnreachable = m_socket->timedOut();
            return kFailed;
        }
    }
    sendRequest(viaGateway);
    if (!readReply()) {
        if (failedByDeadline()) return kFailed;
        m_error = prematureEofText(*m_socket);
        m_final = false;
        m_hostUnreachable = m_socket->timedOut();
        return kFailed;
    }

    m_final = true;
    // For any other status m_error already holds the status text from readReply, such as "404: Not
    // Found". Only 400 is left open to a retry.
    if (m_status == 200) return kConnected;
    if (isRedirect(m_status)) return followRedirect(proxyURL, noProxyPattern);
    if (m_status == 400) m_final = false;
    return kFailed;
}

// Follows one redirect, or fails with the reason in m_error. The count is tested before it is
// raised, so with a limit of 9 the ninth redirect is followed and the tenth refused. It rises
// before Location is examined, so wasRedirected is true even when the target proves unusable.
int HttpConnection::followRedirect(std::string_view proxyURL, std::string_view noProxyPattern) {
    if (m_redirects >= kMaxRedirects) {
        m_error = "Too many redirects";
        return kFailed;
    }
    ++m_redirects;
    const auto location = m_replyHeaders.find("Location");
    if (location == m_replyHeaders.end()) {
        m_error = "No location line found on redirect";
        return kFailed;
    }
    // A relative Location (allowed since HTTP/1.1) is taken against the
    // address that answered it.
    URL target(m_parts, location->second);
    if (isHttpsText(location->second)) {
        target = URL(location->second);
    } else if (m_https && target.isValid() && !ascii::startsWithNoCase(location->second, "http:")) {
        // A relative Location from an https server stays https.
        target = URL("https" + target.toString().substr(4));
    }
    if (!target.isValid()) {
        m_error = formatMessage("Redirected to invalid URL: $", {location->second});
        return kFailed;
    }
    // Back to an address already asked for: the server would only send us
    // round again until the count ran out.
    if (m_asked.contains(target.toStringNoRef())) {
        m_error = "Too many redirects";
        return kFailed;
    }
    m_url = target;
    // readReply only adds headers, so those of the redirect must go before the next hop. This also
    // invalidates location, which is not used after this point.
    m_replyHeaders.clear();
    m_stream.reset();
    m_socket.reset();
    return connectOnce(proxyURL, noProxyPattern);
}

// Callers ask this before setting their own error, because a passed deadline overrides the cause
// at hand. Without a socket or a passed deadline nothing changes.
bool HttpConnection::failedByDeadline() {
    if (!m_socket || !m_socket->deadlinePassed()) return false;
    m_error = "Timed out";
    m_final = true;
    m_hostUnreachable = true;
    return true;
}

bool HttpConnection::open(const std::string& host, int port, bool viaGateway, bool badProxySkipped,
                          const std::string& proxyText) {
    bool resolveTimedOut = false;
    const std::vector<sockinet> addresses =
        m_deadline ? sockinet::resolve(host, port, *m_deadline, resolveTimedOut) : sockinet::resolve(host, port);
    if (resolveTimedOut) {
        m_error = "Timed out";
        m_final = true;
        m_hostUnreachable = true;
        return false;
    }
    if (addresses.empty()) {
        m_error =
            formatMessage(viaGateway ? "Gateway hostname $ does not exist" : "Could not find HTTP host $", {host});
        m_final = true;
        m_hostUnreachable = true;
        return false;
    }
    // Tries the addresses in turn until one connects. Each gets the full connect time-out, so with
    // no deadline three silent addresses can take 60 seconds at the default of 20.
    for (const sockinet& address : addresses)
        if (m_socket->connectTo(address, m_connectTimeout)) return true;
    if (failedByDeadline()) return false;
    const int error = m_socket->errorNumber();
    // m_final stays false from connectOnce for a gateway or server that refuses, so those may be
    // retried.
    m_hostUnreachable = true;
    if (viaGateway) {
        m_error = formatMessage("Could not connect to gateway $:$: $", {host, port, error});
    } else if (badProxySkipped) {
        m_error = formatMessage("Proxy URL $ is bad and could not connect directly", {proxyText});
        m_final = true;
    } else {
        m_error = formatMessage("Could not connect: $", {error});
    }
    return false;
}

// Reads up to the blank line that ends the header. "HTTP/1.0 404 Not Found" gives status 404 and
// the error text "404: Not Found"; a 200 leaves its text in m_error as well. If the first line is
// no status line, the headers are still read, but the status stays 0 and the fetch fails.
bool HttpConnection::readReply() {
    m_error = "No status line found";
    m_status = 0;
    std::string line;
    if (!readLine(line)) return false;
    RegexpPattern statusLine("HTTP[^ ]* ([^ ]*) (.*)", true);
    if (statusLine.match(line)) {
        const std::string code = statusLine.group("1");
        m_status = static_cast<int>(decimalValue(code, 0));
        m_error = code + ": " + statusLine.group("2");
    }
    RegexpPattern headerLine("([^:]+): *(.*) *", true);
    for (;;) {
        if (!readLine(line)) return false;
        if (line.empty()) return true;
        trace('i', "HTTP receiving '$'", {line});
        // The name ends at the first colon, so a value may contain colons, as an address does. A
        // repeated header keeps its last value, and a line without a colon is skipped.
        if (headerLine.match(line)) m_replyHeaders[headerLine.group("1")] = headerLine.group("2");
    }
}

// Sends, for example, "CONNECT a.example:443 HTTP/1.0". The port is always written, and headers
// given to setHeader are not sent to the gateway. The answer is read by readReply into the same
// fields the server's reply will use.
bool HttpConnection::openTunnel() {
    const std::string target = std::string(m_parts.getHost()) + ':' + std::to_string(portOf(m_parts, m_https));
    const std::string request = "CONNECT " + target + " HTTP/" + m_version;
    trace('i', "HTTP sending '$'", {request});
    *m_stream << request << "\r\nHost: " << target << "\r\n\r\n";
    m_stream->flush();
    if (!readReply()) {
        m_error = prematureEofText(*m_socket);
        m_final = false;
        return false;
    }
    // Keeps the gateway's headers from mixing with those of the server.
    m_replyHeaders.clear();
    if (m_status == 200) return true;
    // The gateway's own answer ("407: Proxy Authentication Required").
    m_final = true;
    return false;
}

void HttpConnection::sendRequest(bool viaGateway) {
    const auto send = [&](const std::string& line) {
        trace('i', "HTTP sending '$'", {line});
        *m_stream << line << "\r\n";
    };
    std::string target;
    if (viaGateway) {
        target = m_parts.toString();
    } else {
        target = m_parts.getPath();
        if (target.empty()) target = "/";
        if (!m_parts.getQuery().empty()) {
            target += '?';
            target += m_parts.getQuery();
        }
    }
    send("GET " + target + " HTTP/" + m_version);
    // These go out in the map's order. The checks below ignore letter case, so a "host" set by the
    // caller also suppresses the standard line.
    for (const auto& [name, value] : m_requestHeaders) {
        std::string line = name;
        line += ": ";
        line += value;
        send(line);
    }
    if (!m_requestHeaders.contains("Host")) {
        std::string host = "Host: ";
        host += m_parts.getHost();
        // The port is named only when it differs from the scheme's own: port 8080 gives "Host:
        // a.example:8080", while https on 443 gives the host alone.
        if (portOf(m_parts, m_https) != (m_https ? 443 : 80)) {
            host += ':';
            host += std::to_string(portOf(m_parts, m_https));
        }
        send(host);
    }
    if (!m_requestHeaders.contains("User-Agent")) send("User-Agent: DU Ruvidevadi");
    if (!m_requestHeaders.contains("Accept")) send("Accept: */*");
    if (!m_requestHeaders.contains("Accept-Language")) send("Accept-Language: en");
    trace('i', "HTTP sending header-end", {});
    *m_stream << "\r\n";
    // The request may still sit in the stream's buffer; without the flush the server could wait
    // for it while we wait for the reply.
    m_stream->flush();
}

bool HttpConnection::readLine(std::string& line) {
    line.clear();
    // End of stream here means the line had no newline. Such a cut-off line is refused, so half a
    // header is never stored.
    if (!std::getline(*m_stream, line) || m_stream->eof()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void HttpConnection::readAll(std::string& content) {
    TraceScope scope(kModule, kFile, "HttpConnection::readAll", [&] { return m_url.toString(); });
    content.clear();
    if (!m_stream) return;
    const std::int64_t length = getContentLength();
    char buffer[16384];
    // With a known length, reading stops there without waiting for the server to close: 20000
    // bytes are asked for as 16384 and then 3616. A negative length means read to the end. A body
    // that ends early is returned as far as it came, without an error.
    while (length < 0 || static_cast<std::int64_t>(content.size()) < length) {
        std::streamsize want = sizeof buffer;
        if (length >= 0) want = std::min<std::streamsize>(want, length - static_cast<std::int64_t>(content.size()));
        m_stream->read(buffer, want);
        const std::streamsize got = m_stream->gcount();
        if (got <= 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // The body can be read once. A second readAll gives empty content, and getStream then answers
    // its failed stream; the reply headers remain available.
    m_stream.reset();
    m_socket.reset();
}

std::int64_t HttpConnection::getContentLength() const {
    const auto it = m_replyHeaders.find("Content-length");
    return it == m_replyHeaders.end() ? -1 : decimalValue(it->second, -1);
}

std::string HttpConnection::getContentType() const {
    const std::string type = getHeader("Content-type");
    // "text/html; charset=utf-8" gives "text/html". With no semicolon find answers npos, and the
    // whole value is kept.
    return type.substr(0, type.find(';'));
}

std::int64_t HttpConnection::getLastModified() const {
    const auto it = m_replyHeaders.find("Last-modified");
    if (it == m_replyHeaders.end()) return 0;
    const DT_Time t = DT_parsedate(it->second);
    // A date that does not parse counts as unknown, the same 0 as a missing header.
    return t < 0 ? 0 : t;
}

std::string HttpConnection::getHeader(std::string_view name) const {
    const auto it = m_replyHeaders.find(name);
    return it == m_replyHeaders.end() ? std::string() : it->second;
}

// The reference stays valid only until readAll or another connect replaces the stream. With no
// connection the caller gets a bufferless stream on which every read fails, one per thread so that
// threads do not share its state.
std::istream& HttpConnection::getStream() {
    if (!m_stream) {
        static thread_local std::istream none(nullptr);
        none.setstate(std::ios::badbit);
        return none;
    }
    return *m_stream;
}

}  // namespace corvell
