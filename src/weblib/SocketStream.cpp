/*
 * Turns a host and port into socket addresses and carries a buffered byte stream over one
 * non-blocking TCP socket, plain or through TLS. A caller resolves the host, passes an address to
 * connectTo, calls startTls if it wants TLS, then reads and writes through std::streambuf. A read
 * that finds m_in used up first sends what m_out holds, then refills m_in through readTls or
 * readPlain; writes leave through sync and sendAll. When the socket is not ready, sockbuf goes
 * through waitFor, which applies the time-out, the deadline and the cancel flag.
 */
#include "weblib/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/Trace.h"

namespace corvell {

std::string sockinet::bareHost(const std::string& host) {
    // "[::1]" gives "::1". The size test keeps a lone "[" from being cut, and "[]" gives an empty
    // text, which resolve answers with no addresses.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::vector<sockinet> sockinet::resolve(const std::string& host, int port) {
    std::vector<sockinet> out;
    const std::string bare = bareHost(host);
    sockinet a;
    in_addr numeric{};
    in6_addr numeric6{};
    // Numeric forms are tried first, so that an address never goes to the name service. inet_pton
    // returns 1 just for a well-formed address; 0 and -1 both mean "go on".
    if (::inet_pton(AF_INET, bare.c_str(), &numeric) == 1) {
        auto* in = reinterpret_cast<sockaddr_in*>(&a.m_address);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<std::uint16_t>(port));
        in->sin_addr = numeric;
        a.m_length = sizeof(sockaddr_in);
        out.push_back(a);
        return out;
    }
    if (::inet_pton(AF_INET6, bare.c_str(), &numeric6) == 1) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.m_address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<std::uint16_t>(port));
        in6->sin6_addr = numeric6;
        a.m_length = sizeof(sockaddr_in6);
        out.push_back(a);
        return out;
    }
    // getaddrinfo reads a C string and would stop at an embedded NUL, looking up a shorter name
    // than the one given.
    if (bare.empty() || bare.find('\0') != std::string::npos) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming the socket type gives one entry per address; without it the same address comes back
    // once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // A failed lookup and an unknown host look the same to the caller: an empty list, with no
    // error code.
    if (::getaddrinfo(bare.c_str(), service.c_str(), &hints, &found) != 0 || !found) return out;
    for (addrinfo* p = found; p; p = p->ai_next) {
        // Keeps the copy below within m_address.
        if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockinet next;
        std::memcpy(&next.m_address, p->ai_addr, p->ai_addrlen);
        next.m_length = p->ai_addrlen;
        out.push_back(next);
    }
    ::freeaddrinfo(found);
    return out;
}

std::vector<sockinet> sockinet::resolve(const std::string& host, int port, Clock::time_point deadline, bool& timedOut) {
    timedOut = false;
    const std::string bare = bareHost(host);
    // Large enough for both tests: inet_pton writes 4 bytes for IPv4 and 16 for IPv6. The value is
    // not used, since resolve parses the text again.
    in6_addr any{};
    if (::inet_pton(AF_INET, bare.c_str(), &any) == 1 || ::inet_pton(AF_INET6, bare.c_str(), &any) == 1)
        return resolve(host, port);
    // getaddrinfo cannot be given a time limit: it runs on a thread that
    // owns its share of the answer, so that one given up here may still
    // finish (and free everything) later.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;  // guarded by mutex
        // Also under the mutex: filled before finished is set, and taken by the waiter after it
        // has seen finished.
        std::vector<sockinet> found;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        // Everything is captured by value, because the caller's host may be gone by the time a
        // lookup that was given up ends.
        std::thread([lookup, host, port] {
            // The lookup runs before the lock is taken. Holding the mutex through it would keep
            // wait_until from returning at the deadline, as it must take the mutex again first.
            std::vector<sockinet> found = resolve(host, port);
            const std::lock_guard lock(lookup->mutex);
            lookup->found = std::move(found);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the lookup runs on the calling thread and timedOut stays
        // false.
        return resolve(host, port);
    }
    std::unique_lock lock(lookup->mutex);
    // The predicate covers an answer that came before the wait began and wake-ups without cause.
    // It is tested once more at the deadline, so an answer that is there by then still counts.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        timedOut = true;
        return {};
    }
    return std::move(lookup->found);
}

namespace {

// One client context for the process: the system's trust store (the
// environment's SSL_CERT_FILE and SSL_CERT_DIR first), TLS 1.2 or later.
SSL_CTX* clientContext() {
    // Built at first use, under the language's guarantee that one thread initialises a static
    // while others wait. A failure is kept as null for the life of the process, and startTls tests
    // for it.
    static SSL_CTX* const context = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c) {
            SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
            SSL_CTX_set_default_verify_paths(c);
            // For a client this makes the handshake itself fail when the certificate does not
            // verify, so no application data is exchanged on such a connection.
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
    // One entry becomes the text and the rest are dropped: SSL_get_error looks at this thread's
    // queue, and a left-over entry would distort its next answer.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    const char* reason = ERR_reason_error_string(code);
    return reason ? std::string(reason) : std::string(fallback);
}

// Expects the host without URL brackets; startTls takes them off first.
bool isIpAddress(const std::string& host) {
    in6_addr any{};
    return ::inet_pton(AF_INET, host.c_str(), &any) == 1 || ::inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

// fail puts the error number in place of the "$".
constexpr std::string_view kReadWait = "sockbuf::readready: could not select ($)";
constexpr std::string_view kWriteWait = "sockbuf::is_writeready: could not select ($)";

}  // namespace

sockbuf::sockbuf() {
    // An empty read area makes the first read call underflow.
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
}

sockbuf::~sockbuf() { close(); }

void sockbuf::close() {
    if (m_fd < 0) return;
    // Pending output goes out while the socket and the TLS session still exist. The result is
    // dropped, as close has no way to report it.
    sync();
    if (m_ssl) {
        // SSL_free leaves the descriptor open, because SSL_set_fd does not hand over its
        // ownership; it is closed separately below.
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::close(m_fd);
    m_fd = -1;
}

bool sockbuf::startTls(const std::string& hostText, int timeoutSeconds) {
    if (m_fd < 0) return false;
    const std::string host = sockinet::bareHost(hostText);
    SSL_CTX* context = clientContext();
    if (!context) {
        m_error = openSslError("TLS is not available");
        return false;
    }
    // From here on m_ssl sends reads and writes through TLS. It stays set when the handshake
    // fails, and close() frees it.
    m_ssl = SSL_new(context);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
        m_error = openSslError("TLS is not available");
        return false;
    }
    // An address is matched against the certificate's IP entries and is not sent as the server
    // name, since that extension carries host names only.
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
        if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
            // The time-out applies to each wait, not to the handshake as a whole; only the
            // deadline bounds the sum.
            if (waitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutSeconds, kReadWait)) continue;
            // waitFor leaves a text for a stop or a poll failure but none for a time-out, so it is
            // added here.
            if (m_timedOut) m_error = "TLS handshake timed out";
            return false;
        }
        // The certificate's verdict comes first because it names the cause, where the queued error
        // would just say that verification failed.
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
    // One sockbuf can serve several connections in turn: the old one is flushed and closed and its
    // error state cleared, while time-outs, deadline and cancel flag carry over.
    close();
    m_error.clear();
    m_errno = 0;
    m_timedOut = false;
    m_deadlinePassed = false;
    m_fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        fail("sockbuf::sockbuf: could not create socket ($)", errno);
        return false;
    }
    // The socket never blocks, so that every wait (connecting, TLS, each
    // read and write) goes through waitFor and is bounded.
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(m_fd, address.address(), address.length());
    if (result != 0 && errno == EINPROGRESS) {
        if (waitFor(POLLOUT, timeoutSeconds, kWriteWait)) {
            // Writable means only that the attempt has ended; SO_ERROR tells how.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) result = 0;
            else errno = error;
        } else if (m_timedOut) {
            // waitFor sets no errno on a time-out, so errorNumber() gets one here.
            errno = ETIMEDOUT;
        }
    }
    if (result != 0) {
        // Saved first, since closing the socket may change errno.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        m_errno = error;
        return false;
    }
    // m_out already gathers small writes, so a flush should leave at once rather than wait for
    // more data.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Drops unread bytes of an earlier connection.
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
    return true;
}

bool sockbuf::deadlineReached() {
    if (!m_deadline || sockinet::Clock::now() < *m_deadline) return false;
    m_timedOut = true;
    m_deadlinePassed = true;
    return true;
}

// The wait ends at the earlier of now + seconds and the deadline. With seconds 30 and a deadline 5
// seconds off, it ends after 5 and sets deadlinePassed as well as timedOut. With neither limit it
// goes on until the socket is ready, a stop or a failure.
bool sockbuf::waitFor(short events, int seconds, std::string_view what) {
    using namespace std::chrono;
    m_timedOut = false;
    pollfd p{m_fd, events, 0};
    std::optional<sockinet::Clock::time_point> until;
    if (seconds > 0) until = sockinet::Clock::now() + std::chrono::seconds(seconds);
    const bool byDeadline = m_deadline && (!until || *m_deadline <= *until);
    if (byDeadline) until = m_deadline;
    // With a cancel flag the wait goes in slices, so that a stop is seen
    // within a tenth of a second.
    constexpr int kSliceMs = 100;
    for (;;) {
        if (cancelled()) {
            m_error = "Stopped";
            return false;
        }
        int slice = -1;
        if (until) {
            // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early.
            const auto left = ceil<milliseconds>(*until - sockinet::Clock::now()).count();
            if (left <= 0) {
                m_timedOut = true;
                m_deadlinePassed = m_deadlinePassed || byDeadline;
                return false;
            }
            slice = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        if (m_cancel && (slice < 0 || slice > kSliceMs)) slice = kSliceMs;
        const int ready = ::poll(&p, 1, slice);
        // poll also returns here for an error or a hang-up; the socket call that follows then
        // reports it.
        if (ready > 0) return true;
        // A slice that ran out or a signal is no result yet: the top of the loop looks at the flag
        // and the remaining time again.
        if (ready == 0 || errno == EINTR) continue;
        fail(what, errno);
        return false;
    }
}

sockbuf::int_type sockbuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_fd < 0) return traits_type::eof();
    // What was written goes out before an answer is awaited.
    if (sync() != 0) return traits_type::eof();
    // A server that sends without pause is held to the deadline too.
    if (deadlineReached()) return traits_type::eof();
    return m_ssl ? readTls() : readPlain();
}

sockbuf::int_type sockbuf::readTls() {
    for (;;) {
        // Read before waiting: OpenSSL may hold decrypted bytes already, which poll on the socket
        // cannot see.
        const int got = SSL_read(m_ssl, m_in.data(), static_cast<int>(m_in.size()));
        if (got > 0) {
            setg(m_in.data(), m_in.data(), m_in.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        const int why = SSL_get_error(m_ssl, got);
        // TLS may need to write in order to read, so the wait follows the direction OpenSSL asks
        // for.
        if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
            if (waitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, m_readTimeout, kReadWait)) continue;
            return traits_type::eof();
        }
        if (why == SSL_ERROR_SYSCALL && errno != 0 && errno != EAGAIN) fail("sockbuf::recv: could not read ($)", errno);
        ERR_clear_error();
        return traits_type::eof();
    }
}

sockbuf::int_type sockbuf::readPlain() {
    for (;;) {
        const ssize_t got = ::recv(m_fd, m_in.data(), m_in.size(), 0);
        if (got > 0) {
            setg(m_in.data(), m_in.data(), m_in.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        // The peer closed its side: a plain end of stream, with no error text.
        if (got == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitFor(POLLIN, m_readTimeout, kReadWait)) continue;
            return traits_type::eof();
        }
        fail("sockbuf::recv: could not read ($)", errno);
        return traits_type::eof();
    }
}

bool sockbuf::sendAll(const char* data, std::size_t size) {
    while (size > 0) {
        if (m_ssl) {
            // SSL_write takes an int, hence the cap. After a wait it must be repeated with the
            // same data, which holds because data and size move only on success.
            const int sent = SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (sent > 0) {
                data += sent;
                size -= static_cast<std::size_t>(sent);
                continue;
            }
            const int why = SSL_get_error(m_ssl, sent);
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
                if (waitFor(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, m_writeTimeout, kWriteWait)) continue;
                return false;
            }
            fail("sockbuf::send: could not send ($)", errno);
            ERR_clear_error();
            return false;
        }
        // MSG_NOSIGNAL makes a broken connection return an error instead of raising SIGPIPE, which
        // would end the process by default.
        const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLOUT, m_writeTimeout, kWriteWait)) continue;
            return false;
        }
        fail("sockbuf::send: could not send ($)", errno);
        return false;
    }
    return true;
}

// Called when m_out is full. sync empties it, so there is room for c; with eof as c this is just a
// flush, and not_eof turns the result into a success value.
sockbuf::int_type sockbuf::overflow(int_type c) {
    if (m_fd < 0) return traits_type::eof();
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
    // The buffer is emptied whether or not the send worked, so a failed batch is not sent again by
    // a later flush or by close.
    setp(m_out.data(), m_out.data() + m_out.size());
    return sent ? 0 : -1;
}

}  // namespace corvell
