#include "weblib/NVPStream.h"

#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "support/Ascii.h"

namespace corvell {

namespace {

using ascii::isSpace;

// Bytes collected before they are handed to a stream or sink. Large enough
// that a link map of a big site goes out in a few hundred writes.
constexpr std::size_t kHandOverSize = std::size_t{256} * 1024;
constexpr std::size_t kReadChunk = std::size_t{256} * 1024;

constexpr std::string_view kHeaderWord = "NVPStream";

}  // namespace

// ---------------------------------------------------------------- writer

NVPStreamWriter::NVPStreamWriter(std::string& out) : m_target(&out) {}

NVPStreamWriter::NVPStreamWriter(std::ostream& out) : m_target(&m_buffer), m_stream(&out) {
    m_buffer.reserve(kHandOverSize + 4096);
}

NVPStreamWriter::NVPStreamWriter(Sink sink) : m_target(&m_buffer), m_sink(std::move(sink)) {
    m_buffer.reserve(kHandOverSize + 4096);
}

NVPStreamWriter::~NVPStreamWriter() { flush(); }

void NVPStreamWriter::writeHeader() {
    m_target->append(kHeaderWord);
    m_target->append(" 1 ");
}

void NVPStreamWriter::writeBool(bool value) { m_target->append(value ? "true " : "false "); }

void NVPStreamWriter::writeInt(std::int32_t value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    *result.ptr++ = ' ';
    m_target->append(digits, result.ptr);
}

void NVPStreamWriter::writeString(std::string_view value) {
    // Room for the worst case (every character escaped) up front, then plain
    // stores: a link map is mostly strings, and per-character appends with
    // their capacity checks were the larger part of a save.
    std::string& out = *m_target;
    const std::size_t start = out.size();
    out.resize(start + value.size() * 2 + 3);
    char* p = out.data() + start;
    *p++ = '{';
    for (const char c : value) {
        if (c == '\\' || c == '{' || c == '}') *p++ = '\\';
        *p++ = c;
    }
    *p++ = '}';
    *p++ = ' ';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void NVPStreamWriter::endLine() {
    m_target->push_back('\n');
    maybeHandOver();
}

void NVPStreamWriter::maybeHandOver() {
    if (m_target == &m_buffer && m_buffer.size() >= kHandOverSize) flush();
}

bool NVPStreamWriter::flush() {
    if (m_target != &m_buffer) return !m_failed;
    if (!m_buffer.empty() && !m_failed) {
        if (m_stream) {
            m_stream->write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
            m_stream->flush();
            if (!m_stream->good()) m_failed = true;
        } else if (m_sink) {
            if (!m_sink(m_buffer)) m_failed = true;
        }
    }
    m_buffer.clear();
    return !m_failed;
}

bool NVPStreamWriter::good() const {
    if (m_failed) return false;
    return m_stream == nullptr || m_stream->good();
}

// ---------------------------------------------------------------- reader

NVPStreamReader::NVPStreamReader(std::string_view text) : m_cur(text.data()), m_end(text.data() + text.size()) {}

NVPStreamReader::NVPStreamReader(std::istream& in) : m_in(&in) {}

bool NVPStreamReader::fill() {
    if (m_cur != m_end) return true;
    if (m_in == nullptr) return false;
    // A stream set to throw on failure (reading to the end sets failbit)
    // must not let that escape the loader: keep what the last read got and
    // treat the exception as the end of the input.
    m_chunk.resize(kReadChunk);
    std::streamsize got = 0;
    try {
        if (!m_in->good()) return false;
        m_in->read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
        got = m_in->gcount();
    } catch (...) {
        got = m_in->gcount();
        m_in = nullptr;
    }
    if (got <= 0) return false;
    m_cur = m_chunk.data();
    m_end = m_cur + got;
    return true;
}

bool NVPStreamReader::fail() {
    m_failed = true;
    return false;
}

bool NVPStreamReader::skipSpace() {
    for (;;) {
        while (m_cur != m_end && isSpace(*m_cur)) ++m_cur;
        if (m_cur != m_end) return true;
        if (!fill()) return false;
    }
}

bool NVPStreamReader::atEnd() { return !skipSpace(); }

bool NVPStreamReader::readHeader() {
    if (!good()) return false;
    // Only the first few bytes of the word matter; a binary file with no
    // white space must not be collected whole.
    std::string word;
    if (skipSpace()) {
        for (;;) {
            while (m_cur != m_end && !isSpace(*m_cur)) {
                if (word.size() <= kHeaderWord.size()) word.push_back(*m_cur);
                ++m_cur;
            }
            if (m_cur != m_end || !fill()) break;
        }
    }
    if (word != kHeaderWord) {
        m_on = false;
        return false;
    }
    return readInt(m_version);
}

bool NVPStreamReader::readBool(bool& value) {
    if (!good()) return false;
    if (!skipSpace()) return fail();
    const char first = *m_cur;
    if (first != 't' && first != 'f') return fail();
    const std::string_view word = first == 't' ? std::string_view("true") : std::string_view("false");
    for (char want : word) {
        if (m_cur == m_end && !fill()) return fail();
        if (*m_cur != want) return fail();
        ++m_cur;
    }
    value = first == 't';
    return true;
}

bool NVPStreamReader::readInt(std::int32_t& value) {
    if (!good()) return false;
    if (!skipSpace()) return fail();
    bool negative = false;
    if (*m_cur == '-' || *m_cur == '+') {
        negative = *m_cur == '-';
        ++m_cur;
        if (m_cur == m_end && !fill()) return fail();
    }
    // The number ends at the first character that is not a digit, which is
    // left for the next read; the end of the input ends it too.
    std::int64_t n = 0;
    bool any = false;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (;;) {
        while (m_cur != m_end && *m_cur >= '0' && *m_cur <= '9') {
            n = n * 10 + (*m_cur - '0');
            if (n > limit) return fail();
            any = true;
            ++m_cur;
        }
        if (m_cur != m_end || !fill()) break;
    }
    if (!any) return fail();
    value = static_cast<std::int32_t>(negative ? -n : n);
    return true;
}

bool NVPStreamReader::readCount(std::int32_t& value) {
    std::int32_t n = 0;
    if (!readInt(n)) return false;
    if (n < 0) return fail();
    value = n;
    return true;
}

bool NVPStreamReader::readString(std::string& value) {
    if (!good()) return false;
    for (;;) {
        if (m_cur == m_end && !fill()) return fail();
        const void* brace = std::memchr(m_cur, '{', static_cast<std::size_t>(m_end - m_cur));
        if (brace) {
            m_cur = static_cast<const char*>(brace) + 1;
            break;
        }
        m_cur = m_end;
    }
    value.clear();
    for (;;) {
        if (m_cur == m_end && !fill()) return fail();
        const char* p = m_cur;
        while (p != m_end && *p != '\\' && *p != '}') ++p;
        value.append(m_cur, p);
        m_cur = p;
        if (p == m_end) continue;
        ++m_cur;
        if (*p == '}') return true;
        if (m_cur == m_end && !fill()) return fail();
        value.push_back(*m_cur++);
    }
}

}  // namespace corvell
