/*
 * Turns host names into socket addresses and runs a stream buffer over a TCP connection, plain or
 * under TLS. connectTo() comes first, then startTls() where TLS is wanted, and after that the
 * stream calls underflow() and overflow(), which both go through sync() and sendAll() to push out
 * what was written. Waits with a time limit share waitFor(), which also watches the cancel flag. A
 * stream only sees end of file on trouble; the cause is left in m_error, m_errno and m_timedOut.
 */
#include "weblib/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "support/Trace.h"

namespace corvell {

std::vector<sockinet> sockinet::resolve(const std::string& host, int port) {
    std::vector<sockinet> out;
    in_addr numeric{};
    // A dotted IPv4 address is answered here without a look-up. Otherwise the list holds what the
    // resolver returns, in its order, and is empty when the look-up fails.
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        sockinet a;
        auto* in = reinterpret_cast<sockaddr_in*>(&a.m_address);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<std::uint16_t>(port));
        in->sin_addr = numeric;
        a.m_length = sizeof(sockaddr_in);
        out.push_back(a);
        return out;
    }
    // getaddrinfo reads a C string, so a name with a NUL inside would be cut there and another
    // host looked up.
    if (host.empty() || host.find('\0') != std::string::npos) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list an address once for each type. AI_ADDRCONFIG
    // leaves out address families this machine has no address for.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return out;
    for (addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockinet a;
        std::memcpy(&a.m_address, p->ai_addr, p->ai_addrlen);
        a.m_length = p->ai_addrlen;
        out.push_back(a);
    }
    ::freeaddrinfo(found);
    return out;
}

namespace {

// One client context for the process: the system's trust store (the
// environment's SSL_CERT_FILE and SSL_CERT_DIR first), TLS 1.2 or later.
SSL_CTX* clientContext() {
    // Made on first use, and by one thread only even when several arrive together. A failure is
    // kept too: the pointer then stays null for the life of the process.
    static SSL_CTX* const context = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c) {
            SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
            SSL_CTX_set_default_verify_paths(c);
            // With SSL_VERIFY_PEER a certificate chain that does not verify fails the handshake.
            // The host is a matter of each connection and is set in startTls().
            SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_mode(c, SSL_MODE_AUTO_RETRY);
        }
        return c;
    }();
    return context;
}

// The last OpenSSL error queued on this thread, as text; fallback when
// there is none.
std::string openSslError(std::string_view fallback) {
    // ERR_get_error takes the oldest entry of the queue. The rest is cleared because SSL_get_error
    // looks at the queue, and leftovers would colour the result of a later call.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    const char* reason = ERR_reason_error_string(code);
    return reason ? std::string(reason) : std::string(fallback);
}

bool isIpAddress(const std::string& host) {
    // The larger IPv6 form has room for the result of either family.
    in6_addr any{};
    return ::inet_pton(AF_INET, host.c_str(), &any) == 1 || ::inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

}  // namespace

sockbuf::sockbuf() {
    // An empty read area makes the first read call underflow().
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
}

sockbuf::~sockbuf() { close(); }

void sockbuf::close() {
    if (m_fd < 0) return;
    // Flushing needs the socket and the TLS session, so it comes before both are released.
    // SSL_free does not close a descriptor given with SSL_set_fd, hence the separate close below.
    sync();
    if (m_ssl) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::close(m_fd);
    m_fd = -1;
}

// Needs a connected socket, with nothing yet exchanged that is meant to be encrypted. After a
// failure the socket stays open until close().
bool sockbuf::startTls(const std::string& host, int timeoutSeconds) {
    if (m_fd < 0) return false;
    SSL_CTX* context = clientContext();
    if (!context) {
        m_error = openSslError("TLS is not available");
        return false;
    }
    m_ssl = SSL_new(context);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
        m_error = openSslError("TLS is not available");
        return false;
    }
    // An address is compared with the certificate's IP entries and is not sent as a server name,
    // since that extension carries host names only. A name is sent, so that a server with several
    // sites can choose its certificate, and is also what the certificate must match.
    if (isIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        SSL_set1_host(m_ssl, host.c_str());
    }
    // The handshake waits as a read would.
    for (;;) {
        const int result = SSL_connect(m_ssl);
        if (result == 1) return true;
        const int why = SSL_get_error(m_ssl, result);
        // The socket is blocking again by now, so a wish to read shows up here when the socket's
        // own receive timeout ran out inside SSL_connect.
        if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
            if (waitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutSeconds,
                        "sockbuf::readready: could not select ($)"))
                continue;
            if (m_timedOut) m_error = "TLS handshake timed out";
            return false;
        }
        // The verification result is asked first because it names the exact trouble, such as an
        // expired certificate, where the error queue has only a general reason.
        const long verified = SSL_get_verify_result(m_ssl);
        if (verified != X509_V_OK) m_error = X509_verify_cert_error_string(verified);
        else if (why == SSL_ERROR_SYSCALL && errno != 0) fail("TLS handshake failed ($)", errno);
        else m_error = openSslError("TLS handshake failed");
        ERR_clear_error();
        return false;
    }
}

void sockbuf::fail(std::string_view what, int error) {
    m_errno = error;
    m_error = formatMessage(what, {error});
}

bool sockbuf::connectTo(const sockinet& address, int timeoutSeconds) {
    // Closing comes before the reset below, since its flush can set the error fields for the old
    // connection.
    close();
    m_error.clear();
    m_errno = 0;
    m_timedOut = false;
    m_fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        fail("sockbuf::sockbuf: could not create socket ($)", errno);
        return false;
    }
    // Connect without blocking, so that the wait can be bounded.
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(m_fd, address.address(), address.length());
    if (result != 0 && errno == EINPROGRESS) {
        if (waitFor(POLLOUT, timeoutSeconds, "sockbuf::is_writeready: could not select ($)")) {
            // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) result = 0;
            else errno = error;
        } else if (m_timedOut) {
            // A wait that ran out is reported with the same code as a timeout found by the system.
            errno = ETIMEDOUT;
        }
    }
    if (result != 0) {
        // Saved first, because closing the socket may change errno. A refused or timed-out connect
        // leaves only m_errno set; m_error stays empty for it.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        m_errno = error;
        return false;
    }
    ::fcntl(m_fd, F_SETFL, flags);
    // Small writes are already gathered in m_out, so the system's own delay would only hold back
    // the short end of a request.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A read that has begun (a TLS record arriving in parts) is bounded too.
    if (m_readTimeout > 0) {
        const timeval wait{m_readTimeout, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    // Bytes left from an earlier connection must not be read as part of this one.
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
    return true;
}

// True means poll reported something, which includes an error or a hang-up; the caller's next
// socket call finds out which. On false, m_timedOut marks an expired limit, while a cancel or a
// failed poll leaves its text in m_error. Zero seconds or fewer set no limit.
bool sockbuf::waitFor(short events, int seconds, std::string_view what) {
    m_timedOut = false;
    pollfd p{m_fd, events, 0};
    // With a cancel flag the wait goes in slices, so that a stop is seen
    // within a tenth of a second.
    constexpr int kSliceMs = 100;
    long long left = seconds > 0 ? seconds * 1000LL : -1;
    for (;;) {
        if (cancelled()) {
            m_error = "Stopped";
            return false;
        }
        int slice = left < 0 || left > INT_MAX ? -1 : static_cast<int>(left);
        // With a cancel flag a limit of 2 seconds becomes 20 slices of 100 ms; without one it is a
        // single wait of 2000 ms.
        if (m_cancel && (slice < 0 || slice > kSliceMs)) slice = kSliceMs;
        const int ready = ::poll(&p, 1, slice);
        if (ready > 0) return true;
        if (ready == 0) {
            if (left >= 0) left -= slice;
            if (left == 0) {
                m_timedOut = true;
                return false;
            }
            continue;
        }
        if (errno == EINTR) continue;
        fail(what, errno);
        return false;
    }
}

sockbuf::int_type sockbuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_fd < 0) return traits_type::eof();
    // What was written goes out before an answer is awaited.
    if (sync() != 0) return traits_type::eof();
    // Bytes TLS has decrypted already are read without waiting.
    const bool buffered = m_ssl && SSL_pending(m_ssl) > 0;
    // poll sees only the socket, so with decrypted bytes already held by TLS it could time out
    // although there is data to return.
    if (!buffered && m_readTimeout > 0 && !waitFor(POLLIN, m_readTimeout, "sockbuf::readready: could not select ($)"))
        return traits_type::eof();
    if (m_ssl) {
        for (;;) {
            const int got = SSL_read(m_ssl, m_in.data(), static_cast<int>(m_in.size()));
            if (got > 0) {
                setg(m_in.data(), m_in.data(), m_in.data() + got);
                return traits_type::to_int_type(*gptr());
            }
            const int why = SSL_get_error(m_ssl, got);
            // Part of a TLS record is not yet enough to return data. Without a read timeout
            // SSL_read is simply called again and does the waiting itself.
            if (why == SSL_ERROR_WANT_READ &&
                (m_readTimeout == 0 || waitFor(POLLIN, m_readTimeout, "sockbuf::readready: could not select ($)")))
                continue;
            if (why == SSL_ERROR_SYSCALL && errno != 0 && errno != EAGAIN)
                fail("sockbuf::recv: could not read ($)", errno);
            ERR_clear_error();
            return traits_type::eof();
        }
    }
    for (;;) {
        const ssize_t got = ::recv(m_fd, m_in.data(), m_in.size(), 0);
        if (got > 0) {
            setg(m_in.data(), m_in.data(), m_in.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got < 0 && errno == EINTR) continue;
        // On this blocking socket EAGAIN means that the receive timeout ran out. A result of 0 is
        // the peer's orderly end and sets no error.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) m_timedOut = true;
        else if (got < 0) fail("sockbuf::recv: could not read ($)", errno);
        return traits_type::eof();
    }
}

bool sockbuf::sendAll(const char* data, std::size_t size) {
    while (size > 0) {
        // The limit holds for each wait, not for the whole transfer: a slow peer that keeps taking
        // bytes is not cut off.
        if (m_writeTimeout > 0 && !waitFor(POLLOUT, m_writeTimeout, "sockbuf::is_writeready: could not select ($)"))
            return false;
        if (m_ssl) {
            // SSL_write takes an int length, so a piece is held to 1 << 30 bytes. After a wish to
            // write, the loop repeats the call with the same data and length, as OpenSSL requires.
            const int sent = SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (sent <= 0) {
                const int why = SSL_get_error(m_ssl, sent);
                if (why == SSL_ERROR_WANT_WRITE) continue;
                fail("sockbuf::send: could not send ($)", errno);
                ERR_clear_error();
                return false;
            }
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // signal that would end the process by default.
        const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            fail("sockbuf::send: could not send ($)", errno);
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

sockbuf::int_type sockbuf::overflow(int_type c) {
    if (m_fd < 0) return traits_type::eof();
    // sync() empties the buffer, which makes room for c. Called with end of file, this is a plain
    // flush, and not_eof() then returns a value that still means success.
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int sockbuf::sync() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (pending == 0) return 0;
    if (m_fd < 0) return -1;
    const bool sent = sendAll(pbase(), pending);
    // The buffer is emptied after a failure too: part of it may have gone out, and a later flush
    // would send that part twice.
    setp(m_out.data(), m_out.data() + m_out.size());
    return sent ? 0 : -1;
}

}  // namespace corvell
