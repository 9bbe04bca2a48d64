#pragma once
// Fetches one "http" or "https" URL with an HTTP/1.0 GET, directly or
// through a proxy (a CONNECT tunnel for https), following up to nine
// redirects (a Location that leads back to an address already asked for
// in the same fetch is a loop and is not followed), over our own socket
// stream, IPv4 or IPv6 ("http://[::1]:8000/"). After connect
// the reply's status line and headers have been read; the body is read
// from the stream only when asked for (readAll, getStream), so a check of
// a link costs the header alone.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "weblib/SocketStream.h"
#include "weblib/URL.h"
#include "weblib/WebConnection.h"

namespace corvell {

// Header names compare without regard to letter case.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using HttpHeaders = std::map<std::string, std::string, HeaderNameLess>;

class HttpConnection : public WebConnection {
public:
    // Redirects followed before a further one is answered as a failure.
    static constexpr int kMaxRedirects = 9;
    // How long connecting and each read may wait.
    static constexpr int kConnectTimeoutSeconds = 20;
    static constexpr int kReadTimeoutSeconds = 60;

    explicit HttpConnection(const URL& url);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // An extra request header, sent before the standard ones; a "Host",
    // "User-Agent", "Accept" or "Accept-Language" set here replaces ours.
    void setHeader(std::string_view name, std::string_view value);
    // How long connecting and each read or write may wait, in seconds
    // (kConnectTimeoutSeconds and kReadTimeoutSeconds unless set).
    void setTimeouts(int connectSeconds, int readSeconds) {
        m_connectTimeout = connectSeconds;
        m_readTimeout = readSeconds;
    }

    // The moment by which the whole exchange (resolving, connecting, TLS, a
    // tunnel, the request and the reply's status line and headers, through
    // every redirect) must be done; past it connect fails with "Timed out",
    // final. None by default: only the time-outs above bound each wait.
    void setDeadline(std::optional<sockinet::Clock::time_point> deadline) { m_deadline = deadline; }

    // A flag another thread may set to end the fetch at its next wait.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }

    // kConnected when the reply's status is 200, else kFailed.
    int connect(std::string_view proxyURL, std::string_view noProxyPattern) override;
    bool inexactName() const override { return false; }
    bool caseMismatch() const override { return false; }
    std::string getErrorText() const override { return m_error; }
    bool wasRedirected() const override { return m_redirects > 0; }
    const URL& getURL() const override { return m_url; }
    bool isRetryable() const override { return !m_final; }
    using WebConnection::readAll;
    void readAll(std::string& content) override;
    std::int64_t getContentLength() const override;
    std::string getContentType() const override;
    std::int64_t getLastModified() const override;
    std::string getHeader(std::string_view name) const override;
    std::istream& getStream() override;

    // The reply's status code (0 before a status line was read).
    int status() const { return m_status; }
    const HttpHeaders& replyHeaders() const { return m_replyHeaders; }
    // After a failed connect: the server's host could not be reached at
    // all (no such host, connection refused, or it did not answer in time).
    bool hostUnreachable() const { return m_hostUnreachable; }

private:
    int connectOnce(std::string_view proxyURL, std::string_view noProxyPattern);
    bool open(const std::string& host, int port, bool viaGateway, bool badProxySkipped, const std::string& proxyText);
    void sendRequest(bool viaGateway);
    // Reads the status line and headers; false when the reply ended first.
    bool readReply();
    // Asks the gateway for a tunnel to the URL's host (CONNECT).
    bool openTunnel();
    bool readLine(std::string& line);
    // After a failure: when the deadline was what ended it, the error
    // becomes "Timed out" (final, the host unreachable) and true.
    bool failedByDeadline();
    int followRedirect(std::string_view proxyURL, std::string_view noProxyPattern);

    URL m_url;
    // m_url's parts as the request uses them: for https, the same address
    // read as http.
    URL m_parts;
    bool m_https = false;
    HttpHeaders m_replyHeaders;
    HttpHeaders m_requestHeaders;
    std::shared_ptr<sockbuf> m_socket;
    std::unique_ptr<std::iostream> m_stream;
    std::string m_version = "1.0";
    std::string m_error;
    int m_connectTimeout = kConnectTimeoutSeconds;
    int m_readTimeout = kReadTimeoutSeconds;
    int m_redirects = 0;
    int m_status = 0;
    bool m_final = true;
    bool m_hostUnreachable = false;
    const std::atomic<bool>* m_cancel = nullptr;
    std::optional<sockinet::Clock::time_point> m_deadline;
    // The addresses asked for in this fetch, without their fragments.
    std::set<std::string> m_asked;
};

}  // namespace corvell
