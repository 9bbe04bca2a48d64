#pragma once
// A parsed web address. Parsing happens once, in the constructor, and never
// throws: a text that cannot be parsed still makes a URL, marked invalid,
// carrying an error text and printing back as the text it was made from.
//
// Only "http" and "file" are understood in depth; "mailto" is split into
// user and host; every other protocol gives a valid URL marked unsupported.
// Dotless host names are replaced by their canonical name through the
// process-wide host-name cache (weblib/HostNameCache.h).
//
// A URL is a copyable value. Constructing URLs is safe from several threads
// at once; one URL object is not guarded (read it from many threads, change
// it with setRef from one).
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

    const std::string& getProtocol() const { return m_protocol; }
    const std::string& getUser() const { return m_user; }
    const std::string& getPassword() const { return m_password; }
    const std::string& getHost() const { return m_host; }
    std::int32_t getPort() const { return m_port; }
    const std::string& getPath() const { return m_path; }
    const std::string& getRef() const { return m_ref; }
    const std::string& getQuery() const { return m_query; }
    bool isValid() const { return m_valid; }
    const std::string& getSpec() const { return m_spec; }
    const std::string& getError() const { return m_error; }
    bool isUnsupported() const { return m_unsupported; }

    void setRef(std::string_view ref) { m_ref.assign(ref); }

    // The port, or 80 for "http" (any case) when none was written, else 0.
    std::int32_t effectivePort() const;

    // The URL as text; an invalid URL, or one whose protocol is neither
    // "http" nor "file", prints as its spec unchanged.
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

    // A new connection for this URL: a file connection for "file"; empty
    // for every other protocol ("http" connections are not built yet).
    std::shared_ptr<WebConnection> openConnection() const;

    // The twelve fields in stored order for the link-map stream:
    // protocol, user, password, host (strings), port (int), path, ref, query
    // (strings), valid (bool), spec, error (strings), unsupported (bool).
    //   writeString(const std::string&), writeInt(std::int32_t), writeBool(bool)
    template <class WriteString, class WriteInt, class WriteBool>
    void writeFields(WriteString&& writeString, WriteInt&& writeInt, WriteBool&& writeBool) const;
    // Reads the same fields back into this URL, replacing it without a parse:
    //   readString(std::string&), readInt(std::int32_t&), readBool(bool&)
    // Fields the readers leave untouched keep their previous values.
    template <class ReadString, class ReadInt, class ReadBool>
    void readFields(ReadString&& readString, ReadInt&& readInt, ReadBool&& readBool);

private:
    void parseurl(const URL* context, std::string_view spec);
    // Steps after the trace entry and the start from the context; false when
    // the parse ended early (a failure, or an unsupported protocol).
    bool parseRest(bool contextValid);
    bool resolveRelative(std::string_view text, bool hasHost, bool contextValid);
    bool fail(std::string_view message);
    void appendText(std::string& out, bool withRef) const;

    std::string m_protocol;
    std::string m_user;
    std::string m_password;
    std::string m_host;
    std::int32_t m_port = 0;
    std::string m_path;
    std::string m_ref;
    std::string m_query;
    bool m_valid = false;
    std::string m_spec;
    std::string m_error;
    bool m_unsupported = false;
};

// text with every "%" and two hexadecimal digits replaced by the byte they
// give; a "%" with fewer than two characters after it ends the result there.
std::string unescapeURLText(std::string_view text);

template <class WriteString, class WriteInt, class WriteBool>
void URL::writeFields(WriteString&& writeString, WriteInt&& writeInt, WriteBool&& writeBool) const {
    writeString(m_protocol);
    writeString(m_user);
    writeString(m_password);
    writeString(m_host);
    writeInt(m_port);
    writeString(m_path);
    writeString(m_ref);
    writeString(m_query);
    writeBool(m_valid);
    writeString(m_spec);
    writeString(m_error);
    writeBool(m_unsupported);
}

template <class ReadString, class ReadInt, class ReadBool>
void URL::readFields(ReadString&& readString, ReadInt&& readInt, ReadBool&& readBool) {
    readString(m_protocol);
    readString(m_user);
    readString(m_password);
    readString(m_host);
    readInt(m_port);
    readString(m_path);
    readString(m_ref);
    readString(m_query);
    readBool(m_valid);
    readString(m_spec);
    readString(m_error);
    readBool(m_unsupported);
}

}  // namespace corvell
