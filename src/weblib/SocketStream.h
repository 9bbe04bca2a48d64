#pragma once
// Our own socket stream: sockinet, the addresses of an Internet host, and
// sockbuf, a stream buffer over one TCP socket, for std::iostream, plain or
// through TLS (OpenSSL, the certificate checked against the system's trust
// store and the host name). Reads can wait at most a read time-out (then
// the stream ends), and every wait ends at a deadline for the whole
// exchange when one is set; writes are buffered and sent on flush. Failures
// never throw: they end the stream and leave their text and error number
// behind.
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

using SSL = struct ssl_st;

namespace corvell {

// One address of a host, with its port.
class sockinet {
public:
    using Clock = std::chrono::steady_clock;

    // The addresses of host at port: a host that reads as a numeric IPv4 or
    // IPv6 address (the latter with or without its URL brackets, "[::1]")
    // is used as it is, any other is looked up by name (IPv4 and IPv6).
    // Empty when the host has no address.
    static std::vector<sockinet> resolve(const std::string& host, int port);
    // The same, but a lookup by name that has not answered by deadline is
    // given up: empty, with timedOut set. The lookup itself runs on a thread
    // of its own that finishes in its own time.
    static std::vector<sockinet> resolve(const std::string& host, int port, Clock::time_point deadline, bool& timedOut);
    // The host as the sockets interface reads it: URL brackets taken off.
    static std::string bareHost(const std::string& host);

    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t length() const { return m_length; }
    int family() const { return m_address.ss_family; }

private:
    sockaddr_storage m_address{};
    socklen_t m_length = 0;
};

class sockbuf : public std::streambuf {
public:
    sockbuf();
    ~sockbuf() override;
    sockbuf(const sockbuf&) = delete;
    sockbuf& operator=(const sockbuf&) = delete;

    // Makes a stream socket for the address's family and connects it,
    // waiting at most timeoutSeconds (0: as long as the system does). False
    // with errorNumber() set on failure.
    bool connectTo(const sockinet& address, int timeoutSeconds);
    bool isOpen() const { return m_fd >= 0; }
    // Speaks TLS over the connected socket from here on: the server's
    // certificate must chain to a trusted authority (the system's store;
    // SSL_CERT_FILE and SSL_CERT_DIR are respected) and name host (a name
    // or an IP address), which is also sent as the server name. False with
    // lastError() saying why ("certificate has expired", "hostname
    // mismatch", ...).
    bool startTls(const std::string& host, int timeoutSeconds);
    void close();

    // Seconds a read or a write may wait; 0 waits as long as the system does.
    // Set before connectTo.
    void setReadTimeout(int seconds) { m_readTimeout = seconds; }
    void setWriteTimeout(int seconds) { m_writeTimeout = seconds; }
    // The moment by which everything on this socket (connecting, TLS,
    // reading, writing) must be done, whatever the time-outs above allow: a
    // wait or a read that reaches it fails with timedOut() and
    // deadlinePassed() set. None by default; may be set at any time.
    void setDeadline(std::optional<sockinet::Clock::time_point> deadline) { m_deadline = deadline; }
    bool deadlinePassed() const { return m_deadlinePassed; }
    // A flag another thread may set to end every wait early: the wait then
    // fails with lastError() "Stopped". None by default.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    // The text of the last failure ("sockbuf::recv: could not read (104)"),
    // and its error number; empty and 0 when nothing failed. A read that
    // waited past the time-out ends the stream and sets timedOut().
    const std::string& lastError() const { return m_error; }
    int errorNumber() const { return m_errno; }
    bool timedOut() const { return m_timedOut; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Waits until the socket can be read (events POLLIN) or written
    // (POLLOUT) for at most seconds (0: no limit) and never past the
    // deadline; false on time-out or failure.
    bool waitFor(short events, int seconds, std::string_view what);
    // True (and timedOut) once the deadline has come.
    bool deadlineReached();
    int_type readTls();
    int_type readPlain();
    bool sendAll(const char* data, std::size_t size);
    void fail(std::string_view what, int error);

    int m_fd = -1;
    SSL* m_ssl = nullptr;
    int m_readTimeout = 0;
    int m_writeTimeout = 0;
    std::string m_error;
    int m_errno = 0;
    bool m_timedOut = false;
    bool m_deadlinePassed = false;
    std::optional<sockinet::Clock::time_point> m_deadline;
    const std::atomic<bool>* m_cancel = nullptr;
    std::array<char, 16384> m_in{};
    std::array<char, 4096> m_out{};
};

}  // namespace corvell
