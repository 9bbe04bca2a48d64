/*
 * Serves one Unix socket on a thread of its own. start binds, listens and launches run; stop wakes
 * that thread and joins it. run polls a wake pipe, the listening socket and the open connections:
 * acceptOne adds a peer, serve feeds its bytes to a FrameReader, and answer turns each whole frame
 * into an Ack or Nak through the handler. The connection list is local to run and needs no lock,
 * while m_stop is atomic because both threads use it.
 */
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
    // sun_path must also hold the terminating zero: with Linux's 108 bytes, 107 characters are the
    // most that fit.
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

}  // namespace

struct ConversationServer::Connection {
    int fd = -1;
    FrameReader reader;
    bool connected = false;
    std::string topic;
};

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
        // A leftover socket file makes bind fail just as a live service does, so a trial
        // connection tells them apart. Only a file on which nobody answers is removed before the
        // second bind.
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
    // Started last, because run uses m_listen, m_wake and m_stop from its first round.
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
    // The flag stops a serve loop between two frames; the byte written next ends a poll that would
    // otherwise wait without limit.
    m_stop.store(true);
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    // The descriptors are closed only after the join, as run may still be polling them.
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_path.c_str());
}

void ConversationServer::acceptOne(std::list<Connection>& connections) const {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    const std::optional<std::uint32_t> peer = peerUser(fd);
    // A peer whose user cannot be found out is refused too. The limit is short because this write
    // holds up the server's only thread.
    if (!peer || *peer != m_allowedUser) {
        (void)writeFrame(fd, {FrameType::Nak, "refused: the peer is not this user"}, 100);
        ::close(fd);
        return;
    }
    connections.push_back(Connection{fd, {}, false, {}});
}

// Builds the reply to one frame. out starts as a Nak, so a refusal only fills in its reason; close
// asks serve to end the connection once the reply has been written.
Frame ConversationServer::answer(Connection& c, const Frame& frame, bool& close) {
    Frame out{FrameType::Nak, {}};
    if (frame.type == FrameType::Connect) {
        const std::size_t zero = frame.body.find('\0');
        // "CORVELL", a zero byte and "EXEC" give that service and that topic. Without a zero byte
        // the whole body is the service and the topic is empty.
        const std::string service = frame.body.substr(0, zero);
        const std::string topic = zero == std::string::npos ? std::string() : frame.body.substr(zero + 1);
        if (!c.connected && m_handler.acceptConnect(service, topic)) {
            c.connected = true;
            c.topic = topic;
            out.type = FrameType::Ack;
        } else {
            // A second Connect is refused but leaves the conversation and its topic as they were;
            // a refused first one ends the connection.
            out.body = c.connected ? "already connected" : "no such service or topic";
            close = !c.connected;
        }
    } else if (!c.connected) {
        out.body = "not connected";
        close = true;
    } else if (frame.type == FrameType::Request) {
        if (std::optional<std::string> data = m_handler.request(c.topic, frame.body)) {
            out = {FrameType::Ack, std::move(*data)};
        } else {
            out.body = "no answer on this topic";
        }
    } else if (frame.type == FrameType::Execute) {
        ConversationHandler::ExecuteAnswer verdict = m_handler.execute(c.topic, frame.body);
        if (verdict.processed) {
            out.type = FrameType::Ack;
        } else {
            out.body = std::move(verdict.reason);
        }
    } else {
        out.body = "unexpected frame";
    }
    return out;
}

bool ConversationServer::serve(Connection& c) {
    char buffer[4096];
    // One read per call gives the other connections their turn; poll reports the socket again
    // while bytes remain.
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    c.reader.feed(buffer, static_cast<std::size_t>(n));
    // One read may complete several frames or none. An unfinished one stays in the reader until
    // more bytes arrive.
    while (!m_stop.load()) {
        const std::optional<Frame> frame = c.reader.next();
        if (!frame) return !c.reader.failed();
        if (frame->type == FrameType::Disconnect) return false;
        bool close = false;
        const Frame reply = answer(c, *frame, close);
        if (!writeFrame(c.fd, reply, kAnswerTimeoutMs) || close) return false;
    }
    return false;
}

void ConversationServer::run() {
    std::list<Connection> connections;
    std::vector<pollfd> fds;
    // These pointers hold for a whole round: a std::list does not move its elements when acceptOne
    // appends, and removal waits until the loop below is done.
    std::vector<Connection*> order;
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
        if (fds[1].revents & POLLIN) acceptOne(connections);
        for (std::size_t i = 0; i < order.size(); ++i) {
            Connection& c = *order[i];
            // Slots 0 and 1 are the pipe and the listening socket, so connection i is at i + 2. A
            // connection accepted in this round is not in order yet and is polled in the next.
            // Hang-ups and errors set revents too, and recv in serve then finds them.
            if (fds[i + 2].revents == 0 || serve(c)) continue;
            ::close(c.fd);
            c.fd = -1;
        }
        connections.remove_if([](const Connection& c) { return c.fd < 0; });
    }
    for (Connection& c : connections) ::close(c.fd);
}

}  // namespace corvell
