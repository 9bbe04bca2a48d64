/*
 * Turns frames into bytes and back, moves them over sockets within a time limit, and settles where
 * a service's socket lies and who is at its other end. writeFrame sends what encodeFrame builds;
 * readFrame feeds received bytes to a FrameReader until next yields a frame. The reader holds the
 * state between calls, so one reader must stay with one stream. conversationFolder checks the
 * folder in which servicePath then names the socket.
 */
#include "integration/ConversationWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/Ascii.h"

namespace corvell {
namespace {

using Clock = std::chrono::steady_clock;

bool knownType(char c) {
    // FrameType has char as its fixed underlying type, so casting any byte is well defined and
    // unknown ones simply match no case.
    switch (static_cast<FrameType>(c)) {
        case FrameType::Connect:
        case FrameType::Execute:
        case FrameType::Request:
        case FrameType::Disconnect:
        case FrameType::Ack:
        case FrameType::Nak: return true;
    }
    return false;
}

// Milliseconds left until deadline, never below zero.
int remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for fd to become ready for events; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew after each interrupting signal, so signals cannot
        // stretch the wait. An error or hang-up on fd also counts as ready; the caller's send or
        // recv then reports it.
        const int rc = ::poll(&p, 1, remaining(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

std::string systemReason(int error) { return std::strerror(error); }

}  // namespace

std::string encodeFrame(const Frame& frame) {
    // The length counts the type byte: a body of 300 bytes gives 301, sent as 00 00 01 2D.
    const std::size_t n = frame.body.size() + 1;
    std::string out;
    out.reserve(4 + n);
    out.push_back(static_cast<char>((n >> 24) & 0xFF));
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(frame.type));
    out += frame.body;
    return out;
}

void FrameReader::feed(const char* data, std::size_t size) {
    if (m_failed) return;
    // Drop what has been read once it is most of the buffer.
    if (m_offset > 4096 && m_offset * 2 > m_buffer.size()) {
        // With 6000 bytes read out of 10000, the remaining 4000 move to the front. Waiting for
        // more than half keeps the copying small compared with the bytes handled.
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(data, size);
}

// None means either that bytes are still lacking or that the stream is spoilt; failed() tells
// which. Nothing is consumed until a frame is whole.
std::optional<Frame> FrameReader::next() {
    if (m_failed || m_buffer.size() - m_offset < 4) return std::nullopt;
    // Read as unsigned, since a length byte above 0x7F could otherwise turn negative and spoil the
    // sum.
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_offset);
    const std::size_t n = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    if (n == 0 || n > kMaxFrameSize) {
        m_failed = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - 4 < n) return std::nullopt;
    const char type = m_buffer[m_offset + 4];
    if (!knownType(type)) {
        m_failed = true;
        return std::nullopt;
    }
    Frame frame{static_cast<FrameType>(type), m_buffer.substr(m_offset + 5, n - 1)};
    // A length of 3 means a type byte and two bytes of body, so the offset moves on by 7.
    m_offset += 4 + n;
    return frame;
}

// One deadline covers the whole frame, however many sends it takes. After false a part may already
// be out, leaving the peer in mid-frame, so the connection is of no more use; serve closes it.
bool writeFrame(int fd, const Frame& frame, int timeoutMs) {
    const std::string bytes = encodeFrame(frame);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

std::optional<Frame> readFrame(int fd, FrameReader& reader, int timeoutMs, bool* timedOut) {
    if (timedOut) *timedOut = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    for (;;) {
        // Asked before the socket, because an earlier read may have brought this frame along with
        // the last one.
        if (auto frame = reader.next()) return frame;
        if (reader.failed()) return std::nullopt;
        if (!waitFor(fd, POLLIN, deadline)) {
            if (timedOut) *timedOut = true;
            return std::nullopt;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            reader.feed(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return std::nullopt;
    }
}

bool validServiceName(std::string_view service) {
    if (service.empty() || service.size() > 64 || service.front() == '.') return false;
    for (char c : service) {
        // Leaving out the slash keeps a service name from pointing outside its folder.
        const bool ok = ascii::isAlnum(c) || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool sameName(std::string_view a, std::string_view b) { return ascii::equalNoCase(a, b); }

std::optional<std::string> conversationFolder(const Environment& env, std::string* error) {
    std::string folder;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    struct stat runtimeFolder {};
    // A runtime folder that is named but missing is no place for services.
    if (!runtime.empty() && runtime.front() == '/' && ::stat(runtime.c_str(), &runtimeFolder) == 0 &&
        S_ISDIR(runtimeFolder.st_mode)) {
        folder = runtime;
        if (folder.back() != '/') folder += '/';
        folder += "corvell";
    } else {
        std::string tmp = env("TMPDIR");
        if (tmp.empty() || tmp.front() != '/') tmp = "/tmp";
        if (tmp.back() != '/') tmp += '/';
        folder = tmp + "corvell-" + std::to_string(::getuid());
    }
    const auto fail = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = folder + ": " + why;
        return std::nullopt;
    };
    // An existing folder is accepted here and judged by the checks below, which apply to a new one
    // as well.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(systemReason(errno));
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link fails the folder test instead of being
    // followed.
    if (::lstat(folder.c_str(), &st) != 0) return fail(systemReason(errno));
    if (!S_ISDIR(st.st_mode)) return fail("not a folder");
    if (st.st_uid != ::getuid()) return fail("the folder belongs to another user");
    // Mode 0750, for example, leaves 050 under this mask and is refused.
    if ((st.st_mode & 077) != 0) return fail("others may enter the folder (its mode should be 0700)");
    return folder;
}

std::optional<std::string> servicePath(const std::string& folder, std::string_view service) {
    if (!validServiceName(service)) return std::nullopt;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    // Upper case makes "corvell" and "Corvell" lead to the same CORVELL.sock.
    for (char c : service) path += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    path += ".sock";
    return path;
}

std::optional<std::uint32_t> peerUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return std::nullopt;
    return static_cast<std::uint32_t>(cred.uid);
}

}  // namespace corvell
