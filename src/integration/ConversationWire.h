#pragma once
// The wire of the local conversation service: how Corvell, the companion
// editor, a browser helper or an editor's save hook talk to each other on
// one machine. docs/conversation-protocol.md describes it for plug-in
// authors.
//
// A service is a Unix domain stream socket named after the service, upper
// case, in the user's runtime folder: $XDG_RUNTIME_DIR/corvell/CORVELL.sock.
// The folder is the user's own (mode 0700); a peer of another user is
// refused at once. One connection carries one conversation: a Connect frame
// naming service and topic, then any number of Execute and Request frames,
// each answered by Ack or Nak, then Disconnect (or the end of the stream).
//
// A frame is a 4-byte big-endian length N, then N bytes: a type byte and
// the body (UTF-8 text, no terminating zero). N is at least 1 and at most
// kMaxFrameSize.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/AppSettings.h"

namespace corvell {

enum class FrameType : char {
    Connect = 'C',     // body: service, a zero byte, topic
    Execute = 'X',     // body: the command text
    Request = 'R',     // body: the item text
    Disconnect = 'D',  // body: empty
    Ack = 'A',         // body: a request's answer; empty otherwise
    Nak = 'N',         // body: why the transaction was refused
};

struct Frame {
    FrameType type = FrameType::Nak;
    std::string body;
};

inline constexpr std::size_t kMaxFrameSize = 1u << 20;

std::string encodeFrame(const Frame& frame);

// Collects bytes from a stream and cuts them into frames. A length of zero,
// one above kMaxFrameSize or an unknown type byte spoils the stream for good.
class FrameReader {
public:
    void feed(const char* data, std::size_t size);
    // The next whole frame, if one has arrived.
    std::optional<Frame> next();
    bool failed() const { return m_failed; }

private:
    std::string m_buffer;
    std::size_t m_offset = 0;
    bool m_failed = false;
};

// Blocking helpers on a socket, each bounded by a time-out in milliseconds.
// writeFrame answers false when the frame could not be written whole in
// time; readFrame answers none on time-out, end of stream or a spoilt
// stream (timedOut tells the first apart).
bool writeFrame(int fd, const Frame& frame, int timeoutMs);
std::optional<Frame> readFrame(int fd, FrameReader& reader, int timeoutMs, bool* timedOut = nullptr);

// A service name names a socket file: letters, digits, "_", "-" and "."
// (not leading), at most 64 characters.
bool validServiceName(std::string_view service);
// Service and topic names compare without regard to ASCII letter case.
bool sameName(std::string_view a, std::string_view b);

// The folder of this user's services, made (mode 0700) when missing:
// $XDG_RUNTIME_DIR/corvell, or when no runtime folder is set (or it does
// not exist) $TMPDIR/corvell-UID (/tmp when TMPDIR is unset). None, with the reason,
// when the folder cannot be made or is not a folder of this user's alone (a
// symbolic link, another owner, access for others).
std::optional<std::string> conversationFolder(const Environment& env, std::string* error = nullptr);
// FOLDER/SERVICE.sock with the service upper-cased; none for a bad name.
std::optional<std::string> servicePath(const std::string& folder, std::string_view service);

// The user id at the other end of a connected Unix socket, if known.
std::optional<std::uint32_t> peerUser(int fd);

}  // namespace corvell
