#pragma once
// The text stream in which the link map (".wsm") and the host-name cache
// ("urlcache.log") are stored: items separated by single spaces.
//
//   header   "NVPStream 1 "
//   boolean  "true " / "false "
//   number   decimal digits with a leading "-" for negatives, then " "
//   string   "{" text "} " where "\" is written "\\", "{" as "\{" and "}" as "\}"
//   newline  "\n" (no space after it), written where a layout asks for it
//
// Readers skip white space between items; a string read skips every
// character up to the next "{", then takes characters up to the next "}"
// that is not escaped, a backslash taking the next character literally.
//
// A reader is switched off when the first word is not "NVPStream"; once a
// read fails (end of input inside an item, a malformed number or boolean),
// every later read fails too, so a loader can read a whole record and check
// good() once. Neither class is thread-safe.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "weblib/URL.h"

namespace corvell {

class NVPStreamWriter {
public:
    // Receives a piece of the output; false stops the writer (good() false).
    using Sink = std::function<bool(std::string_view bytes)>;

    // Appends to out as items are written.
    explicit NVPStreamWriter(std::string& out);
    // Collects bytes and hands them to the stream in large pieces at line
    // ends and on flush() (and on destruction).
    explicit NVPStreamWriter(std::ostream& out);
    // The same for any sink (an AtomicFile, a socket, ...).
    explicit NVPStreamWriter(Sink sink);
    ~NVPStreamWriter();
    NVPStreamWriter(const NVPStreamWriter&) = delete;
    NVPStreamWriter& operator=(const NVPStreamWriter&) = delete;

    void writeHeader();
    void writeBool(bool value);
    void writeInt(std::int32_t value);
    void writeString(std::string_view value);
    void endLine();

    // Hands every collected byte to the stream or sink; answers good().
    bool flush();
    // False once the stream or sink refused bytes.
    bool good() const;

private:
    void maybeHandOver();

    std::string* m_target;  // the caller's string, or m_buffer
    std::string m_buffer;
    std::ostream* m_stream = nullptr;
    Sink m_sink;
    bool m_failed = false;
};

class NVPStreamReader {
public:
    // Reads from text, which must outlive the reader.
    explicit NVPStreamReader(std::string_view text);
    // Reads from in in large pieces; in must outlive the reader.
    explicit NVPStreamReader(std::istream& in);
    NVPStreamReader(const NVPStreamReader&) = delete;
    NVPStreamReader& operator=(const NVPStreamReader&) = delete;

    // Reads the first word and, when it is "NVPStream", the version number.
    // Any other word switches the reader off. Answers good().
    bool readHeader();
    bool readBool(bool& value);
    bool readInt(std::int32_t& value);
    // A number that may not be negative (the length of a list).
    bool readCount(std::int32_t& value);
    bool readString(std::string& value);

    // False when the header did not match.
    bool isOn() const { return m_on; }
    // True while the reader is on and no read has failed.
    bool good() const { return m_on && !m_failed; }
    // The version read from the header (0 before it).
    std::int32_t version() const { return m_version; }
    // True when only white space is left (reads the input to find out).
    bool atEnd();

private:
    bool fill();
    bool skipSpace();
    bool fail();

    const char* m_cur = nullptr;
    const char* m_end = nullptr;
    std::istream* m_in = nullptr;
    std::string m_chunk;
    bool m_on = true;
    bool m_failed = false;
    std::int32_t m_version = 0;
};

// A URL as its twelve stored fields.
inline void writeURLRecord(NVPStreamWriter& out, const URL& url) {
    url.writeFields([&](std::string_view s) { out.writeString(s); }, [&](std::int32_t n) { out.writeInt(n); },
                    [&](bool b) { out.writeBool(b); });
}

// Restores a URL from its twelve stored fields without parsing it again.
inline bool readURLRecord(NVPStreamReader& in, URL& url) {
    url.readFields([&](std::string& s) { in.readString(s); }, [&](std::int32_t& n) { in.readInt(n); },
                   [&](bool& b) { in.readBool(b); });
    return in.good();
}

}  // namespace corvell
