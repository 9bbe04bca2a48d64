#include "weblib/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/Trace.h"

namespace corvell {

std::vector<sockinet> sockinet::resolve(const std::string& host, int port) {
    std::vector<sockinet> out;
    in_addr numeric{};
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
    if (host.empty() || host.find('\0') != std::string::npos) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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

sockbuf::sockbuf() {
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
}

sockbuf::~sockbuf() { close(); }

void sockbuf::close() {
    if (m_fd < 0) return;
    sync();
    ::close(m_fd);
    m_fd = -1;
}

void sockbuf::fail(std::string_view what, int error) {
    m_errno = error;
    m_error = formatMessage(what, {error});
}

bool sockbuf::connectTo(const sockinet& address, int timeoutSeconds) {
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
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) result = 0;
            else errno = error;
        } else if (m_timedOut) {
            errno = ETIMEDOUT;
        }
    }
    if (result != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        m_errno = error;
        return false;
    }
    ::fcntl(m_fd, F_SETFL, flags);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setg(m_in.data(), m_in.data(), m_in.data());
    setp(m_out.data(), m_out.data() + m_out.size());
    return true;
}

bool sockbuf::waitFor(short events, int seconds, std::string_view what) {
    m_timedOut = false;
    pollfd p{m_fd, events, 0};
    const int timeout = seconds > 0 ? seconds * 1000 : -1;
    for (;;) {
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0) return true;
        if (ready == 0) {
            m_timedOut = true;
            return false;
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
    if (m_readTimeout > 0 && !waitFor(POLLIN, m_readTimeout, "sockbuf::readready: could not select ($)"))
        return traits_type::eof();
    for (;;) {
        const ssize_t got = ::recv(m_fd, m_in.data(), m_in.size(), 0);
        if (got > 0) {
            setg(m_in.data(), m_in.data(), m_in.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("sockbuf::recv: could not read ($)", errno);
        return traits_type::eof();
    }
}

bool sockbuf::sendAll(const char* data, std::size_t size) {
    while (size > 0) {
        if (m_writeTimeout > 0 && !waitFor(POLLOUT, m_writeTimeout, "sockbuf::is_writeready: could not select ($)"))
            return false;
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
    setp(m_out.data(), m_out.data() + m_out.size());
    return sent ? 0 : -1;
}

}  // namespace corvell
