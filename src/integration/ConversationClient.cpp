/*
 * Talks to local services over Unix sockets, one frame out and one frame back at a time. A
 * conversation enters m_open only after the service has acknowledged the Connect frame; from then
 * on the client owns it and callers hold a plain pointer until disconnect. Every exchange that
 * expects an answer goes through transact, which marks the conversation broken once requests and
 * answers can no longer be paired.
 */
#include "integration/ConversationClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvell {

ConversationClient::ConversationClient(Environment env) : m_env(std::move(env)) {}

// The loop ends because disconnect erases the entry it is given.
ConversationClient::~ConversationClient() {
    while (!m_open.empty()) disconnect(m_open.front().get());
}

Conversation* ConversationClient::connect(std::string_view service, std::string_view topic, int timeoutMs) {
    m_error.clear();
    const std::optional<std::string> folder = conversationFolder(m_env, &m_error);
    if (!folder) return nullptr;
    const std::optional<std::string> path = servicePath(*folder, service);
    if (!path) {
        m_error = "not a service name: " + std::string(service);
        return nullptr;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, since the copy below includes the terminating zero: a field of
    // 108 bytes takes a path of at most 107.
    if (path->size() >= sizeof address.sun_path) {
        m_error = *path + ": the path is too long for a socket";
        return nullptr;
    }
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return nullptr;
    }
    // A local connect does not wait for the peer's accept; the answer to
    // Connect below is bounded by the time-out.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before the close, which may change errno.
        m_error = *path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // The peer's user is checked before anything is sent, and a peer whose user cannot be
    // determined is refused as well.
    const std::optional<std::uint32_t> peer = peerUser(fd);
    if (!peer || *peer != static_cast<std::uint32_t>(::getuid())) {
        m_error = *path + ": the service runs as another user";
        ::close(fd);
        return nullptr;
    }
    auto c = std::make_unique<Conversation>();
    c->m_fd = fd;
    c->m_service = std::string(service);
    c->m_topic = std::string(topic);
    std::string body(service);
    // Appended as a character, so the zero byte really goes into the body and separates service
    // from topic; a "\0" literal would append nothing.
    body += '\0';
    body += topic;
    // Until it is in m_open, disconnect would not find this conversation, so a failure has to
    // close the descriptor here.
    if (transact(*c, Frame{FrameType::Connect, std::move(body)}, timeoutMs, nullptr) != TransactionResult::Ok) {
        m_error = c->m_reason.empty() ? "the service did not answer" : c->m_reason;
        ::close(fd);
        return nullptr;
    }
    m_open.push_back(std::move(c));
    return m_open.back().get();
}

TransactionResult ConversationClient::transact(Conversation& c, const Frame& frame, int timeoutMs,
                                               std::string* answer) {
    c.m_reason.clear();
    if (c.m_fd < 0 || c.m_broken) {
        c.m_reason = "the conversation has ended";
        return TransactionResult::Failed;
    }
    if (!writeFrame(c.m_fd, frame, timeoutMs)) {
        c.m_broken = true;
        c.m_reason = "the service does not take the message";
        return TransactionResult::Failed;
    }
    bool timedOut = false;
    std::optional<Frame> reply = readFrame(c.m_fd, c.m_reader, timeoutMs, &timedOut);
    if (!reply) {
        // After a time-out the answer may still arrive, and the next transaction would take it for
        // its own. The conversation therefore accepts no further messages.
        c.m_broken = true;
        c.m_reason = timedOut ? "no answer in time" : "the service ended the conversation";
        return timedOut ? TransactionResult::TimedOut : TransactionResult::Failed;
    }
    if (reply->type == FrameType::Ack) {
        if (answer) *answer = std::move(reply->body);
        return TransactionResult::Ok;
    }
    // A refusal is a proper answer, so the conversation stays usable.
    if (reply->type == FrameType::Nak) {
        c.m_reason = std::move(reply->body);
        return TransactionResult::Refused;
    }
    c.m_broken = true;
    c.m_reason = "the service answered out of turn";
    return TransactionResult::Failed;
}

TransactionResult ConversationClient::execute(Conversation* conversation, std::string_view command, int timeoutMs) {
    if (!conversation) return TransactionResult::Failed;
    return transact(*conversation, Frame{FrameType::Execute, std::string(command)}, timeoutMs, nullptr);
}

// An acknowledged request with an empty body returns an empty string; none means that the
// transaction did not succeed, or that conversation was null.
std::optional<std::string> ConversationClient::request(Conversation* conversation, std::string_view item, int timeoutMs,
                                                       TransactionResult* result) {
    std::string answer;
    const TransactionResult r =
        conversation ? transact(*conversation, Frame{FrameType::Request, std::string(item)}, timeoutMs, &answer)
                     : TransactionResult::Failed;
    if (result) *result = r;
    if (r != TransactionResult::Ok) return std::nullopt;
    return answer;
}

// The pointer is only compared with the open ones, so null or an unknown one does nothing.
void ConversationClient::disconnect(Conversation* conversation) {
    const auto it =
        std::find_if(m_open.begin(), m_open.end(), [conversation](const auto& c) { return c.get() == conversation; });
    if (it == m_open.end()) return;
    Conversation& c = **it;
    c.m_closing = true;
    if (c.m_fd >= 0) {
        // A courtesy to the service: at most a short wait, the result ignored, and no answer read.
        if (!c.m_broken) (void)writeFrame(c.m_fd, Frame{FrameType::Disconnect, {}}, 200);
        ::close(c.m_fd);
        c.m_fd = -1;
    }
    // Destroys the conversation; the caller's pointer and the reference c are invalid from here
    // on.
    m_open.erase(it);
}

}  // namespace corvell
