#pragma once
// A parsed web address. Parsing happens once, in the constructor, and never
// throws: a text that cannot be parsed still makes a URL, marked invalid,
// carrying an error text and printing back as the text it was made from.
//
// Only "http", "https" (read as "http" is) and "file" are understood in
// depth; "mailto" is split into user and host; every other protocol gives a
// valid URL marked unsupported.
// Dotless host names are replaced by their canonical name through the
// process-wide host-name cache (weblib/HostNameCache.h).
//
// A URL is a copyable value. Constructing URLs is safe from several threads
// at once; one URL object is not guarded (read it from many threads, change
// it with setRef from one).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvell {

class WebConnection;

class URL {
public:
    // An invalid URL with an empty spec and the error "URL is empty", as
    // parsing an empty text would give. Meant as a target for readFields.
    URL();
    // Parses spec with no context.
    explicit URL(std::string_view spec);
    // Parses spec relative to context (used only when context is valid).
    URL(const URL& context, std::string_view spec);

    // The parts as views of this URL's own text: good while the URL lives
    // and is not changed (setRef, assignment); copy one to keep it longer.
    std::string_view getProtocol() const { return text(kProtocol); }
    std::string_view getUser() const { return text(kUser); }
    std::string_view getPassword() const { return text(kPassword); }
    std::string_view getHost() const { return text(kHost); }
    std::int32_t getPort() const { return m_port; }
    std::string_view getPath() const { return text(kPath); }
    std::string_view getRef() const { return text(kRef); }
    std::string_view getQuery() const { return text(kQuery); }
    bool isValid() const { return m_valid; }
    std::string_view getSpec() const { return text(kSpec); }
    std::string_view getError() const { return text(kError); }
    bool isUnsupported() const { return m_unsupported; }

    void setRef(std::string_view ref);

    // The port, or when none was written 80 for "http" and 443 for "https"
    // (any case), else 0.
    std::int32_t effectivePort() const;

    // The URL as text; an invalid URL, or one whose protocol is not "http",
    // "https" or "file", prints as its spec unchanged. The scheme's own port
    // (80, 443) is left out.
    std::string toString() const;
    // The same without "#" and the ref.
    std::string toStringNoRef() const;
    // Appends toStringNoRef() to out (for callers that reuse a buffer).
    void appendTextNoRef(std::string& out) const { appendText(out, false); }

    // Valid URLs are equal when protocol, user, password, host, path and
    // effective port are equal (ref and query are ignored); unsupported ones
    // must also print the same. Invalid URLs are equal when their specs are.
    // A valid URL never equals an invalid one.
    bool operator==(const URL& other) const;
    bool operator!=(const URL& other) const { return !(*this == other); }
    // Byte order of toStringNoRef() of both sides.
    bool operator<(const URL& other) const;

    // Every field equal, the written text, ref and error included: the two
    // print, compare and are stored alike. fieldHash() agrees with it.
    bool sameFields(const URL& other) const;
    std::size_t fieldHash() const;

    // A new connection for this URL: a file connection for "file", an
    // HTTP connection for "http" and "https"; empty for every other
    // protocol.
    std::shared_ptr<WebConnection> openConnection() const;

    // The twelve fields in stored order for the link-map stream:
    // protocol, user, password, host (strings), port (int), path, ref, query
    // (strings), valid (bool), spec, error (strings), unsupported (bool).
    //   writeString(std::string_view), writeInt(std::int32_t), writeBool(bool)
    template <class WriteString, class WriteInt, class WriteBool>
    void writeFields(WriteString&& writeString, WriteInt&& writeInt, WriteBool&& writeBool) const;
    // Reads the same fields back into this URL, replacing it without a parse:
    //   readString(std::string&), readInt(std::int32_t&), readBool(bool&)
    // Fields the readers leave untouched keep their previous values.
    template <class ReadString, class ReadInt, class ReadBool>
    void readFields(ReadString&& readString, ReadInt&& readInt, ReadBool&& readBool);

private:
    // The fields while a parse or a read works them out.
    struct Parts {
        std::string protocol, user, password, host, path, ref, query, spec, error;
        std::int32_t port = 0;
        bool valid = false;
        bool unsupported = false;
    };
    enum Text : std::uint8_t { kProtocol, kUser, kPassword, kHost, kPath, kRef, kQuery, kSpec, kError, kTextCount };

    std::string_view text(Text which) const {
        const std::uint32_t start = which == 0 ? 0 : m_ends[which - 1];
        return std::string_view(m_texts).substr(start, m_ends[which] - start);
    }
    void replaceText(Text which, std::string_view value);
    void unpack(Parts& f) const;
    void pack(const Parts& f);

    void parseurl(const URL* context, std::string_view spec);
    // Steps after the trace entry and the start from the context; false when
    // the parse ended early (a failure, or an unsupported protocol).
    static bool parseRest(Parts& f, bool contextValid);
    static bool resolveRelative(Parts& f, std::string_view text, bool hasHost, bool contextValid);
    static bool fail(Parts& f, std::string_view message);
    void appendText(std::string& out, bool withRef) const;

    // The nine texts (protocol, user, password, host, path, ref, query, spec,
    // error) one after another; m_ends[i] is where text i ends. One block
    // holds them all, so a URL is small to keep and cheap to copy.
    std::string m_texts;
    std::array<std::uint32_t, kTextCount> m_ends{};
    std::int32_t m_port = 0;
    bool m_valid = false;
    bool m_unsupported = false;
};

// text with every "%" and two hexadecimal digits replaced by the byte they
// give; a "%" with fewer than two characters after it ends the result there.
std::string unescapeURLText(std::string_view text);

template <class WriteString, class WriteInt, class WriteBool>
void URL::writeFields(WriteString&& writeString, WriteInt&& writeInt, WriteBool&& writeBool) const {
    writeString(text(kProtocol));
    writeString(text(kUser));
    writeString(text(kPassword));
    writeString(text(kHost));
    writeInt(m_port);
    writeString(text(kPath));
    writeString(text(kRef));
    writeString(text(kQuery));
    writeBool(m_valid);
    writeString(text(kSpec));
    writeString(text(kError));
    writeBool(m_unsupported);
}

template <class ReadString, class ReadInt, class ReadBool>
void URL::readFields(ReadString&& readString, ReadInt&& readInt, ReadBool&& readBool) {
    thread_local Parts f;
    unpack(f);
    readString(f.protocol);
    readString(f.user);
    readString(f.password);
    readString(f.host);
    readInt(f.port);
    readString(f.path);
    readString(f.ref);
    readString(f.query);
    readBool(f.valid);
    readString(f.spec);
    readString(f.error);
    readBool(f.unsupported);
    pack(f);
}

}  // namespace corvell
