#include "integration/ConversationServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <vector>

#include "integration/ConversationWire.h"

namespace corvell {
namespace {

constexpr int kAnswerTimeoutMs = 2000;

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program still listens at path.
bool someoneListens(const std::string& path) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

struct Connection {
    int fd = -1;
    FrameReader reader;
    bool connected = false;
    std::string service;
    std::string topic;
};

}  // namespace

ConversationServer::ConversationServer(ConversationHandler& handler)
    : m_handler(handler), m_allowedUser(static_cast<std::uint32_t>(::getuid())) {}

ConversationServer::~ConversationServer() { stop(); }

bool ConversationServer::start(const std::string& socketPath, std::string* error) {
    stop();
    const auto fail = [&](const std::string& why) {
        if (error) *error = socketPath + ": " + why;
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
        return false;
    };
    sockaddr_un address{};
    if (!fillAddress(socketPath, address)) return fail("the path is too long for a socket");
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0) return fail(std::strerror(errno));
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EADDRINUSE) return fail(std::strerror(errno));
        if (someoneListens(socketPath)) return fail("another program already offers this service");
        ::unlink(socketPath.c_str());
        if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return fail(std::strerror(errno));
    }
    if (::listen(m_listen, 16) != 0) {
        ::unlink(socketPath.c_str());
        return fail(std::strerror(errno));
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(socketPath.c_str());
        return fail(std::strerror(errno));
    }
    m_path = socketPath;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    return true;
}

bool ConversationServer::startService(std::string_view service, const Environment& env, std::string* error) {
    const std::optional<std::string> folder = conversationFolder(env, error);
    if (!folder) return false;
    const std::optional<std::string> path = servicePath(*folder, service);
    if (!path) {
        if (error) *error = "not a service name: " + std::string(service);
        return false;
    }
    return start(*path, error);
}

void ConversationServer::stop() {
    if (!m_thread.joinable()) return;
    m_stop.store(true);
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_path.c_str());
}

void ConversationServer::run() {
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    std::vector<Connection*> order;
    char buffer[4096];
    while (!m_stop.load()) {
        fds.clear();
        order.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (Connection& c : connections) {
            fds.push_back({c.fd, POLLIN, 0});
            order.push_back(&c);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                const std::optional<std::uint32_t> peer = peerUser(fd);
                if (!peer || *peer != m_allowedUser) {
                    (void)writeFrame(fd, {FrameType::Nak, "refused: the peer is not this user"}, 100);
                    ::close(fd);
                } else {
                    connections.push_back(Connection{fd, {}, false, {}, {}});
                }
            }
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            Connection& c = *order[i];
            if (fds[i + 2].revents == 0) continue;
            bool close = false;
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                c.reader.feed(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                close = true;
            }
            while (!close && !m_stop.load()) {
                std::optional<Frame> frame = c.reader.next();
                if (!frame) {
                    close = c.reader.failed();
                    break;
                }
                Frame answer{FrameType::Nak, {}};
                if (frame->type == FrameType::Disconnect) {
                    close = true;
                    break;
                }
                if (frame->type == FrameType::Connect) {
                    const std::size_t zero = frame->body.find('\0');
                    const std::string service = frame->body.substr(0, zero);
                    const std::string topic = zero == std::string::npos ? std::string() : frame->body.substr(zero + 1);
                    if (!c.connected && m_handler.acceptConnect(service, topic)) {
                        c.connected = true;
                        c.service = service;
                        c.topic = topic;
                        answer.type = FrameType::Ack;
                    } else {
                        answer.body = c.connected ? "already connected" : "no such service or topic";
                        close = !c.connected;
                    }
                } else if (!c.connected) {
                    answer.body = "not connected";
                    close = true;
                } else if (frame->type == FrameType::Request) {
                    if (std::optional<std::string> data = m_handler.request(c.topic, frame->body)) {
                        answer = {FrameType::Ack, std::move(*data)};
                    } else {
                        answer.body = "no answer on this topic";
                    }
                } else if (frame->type == FrameType::Execute) {
                    ConversationHandler::ExecuteAnswer verdict = m_handler.execute(c.topic, frame->body);
                    answer = {verdict.processed ? FrameType::Ack : FrameType::Nak,
                              verdict.processed ? std::string() : std::move(verdict.reason)};
                } else {
                    answer.body = "unexpected frame";
                }
                if (!writeFrame(c.fd, answer, kAnswerTimeoutMs)) close = true;
            }
            if (close) {
                ::close(c.fd);
                c.fd = -1;
            }
        }
        connections.remove_if([](const Connection& c) { return c.fd < 0; });
    }
    for (Connection& c : connections) ::close(c.fd);
}

}  // namespace corvell
