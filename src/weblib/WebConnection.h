#pragma once
// One fetch of a document named by a URL: connect, then ask for the content,
// its length, type and date, and for what went wrong. FileConnection serves
// "file" URLs from the local disk; HTTP comes with its own connection.
// Connections are shared through std::shared_ptr and used by one thread.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace corvell {

class URL;

class WebConnection {
public:
    // Results of connect().
    static constexpr int kFailed = 0;
    static constexpr int kConnected = 1;
    // A final reply that is not content (for files: a folder without an
    // index file).
    static constexpr int kFinal = 2;

    virtual ~WebConnection() = default;

    virtual int connect(std::string_view proxyURL, std::string_view noProxyPattern) = 0;
    virtual bool inexactName() const = 0;
    virtual bool caseMismatch() const = 0;
    virtual std::string getErrorText() const = 0;
    virtual bool wasRedirected() const = 0;
    virtual const URL& getURL() const = 0;
    virtual bool isRetryable() const = 0;
    // Replaces content with the rest of the document. A caller reading many
    // documents passes the same string each time, so its memory is reused.
    virtual void readAll(std::string& content) = 0;
    std::string readAll() {
        std::string content;
        readAll(content);
        return content;
    }
    // -1 when the length was not announced.
    virtual std::int64_t getContentLength() const = 0;
    virtual std::string getContentType() const = 0;
    // Seconds since 1 January 1970 UTC; 0 when unknown.
    virtual std::int64_t getLastModified() const = 0;
    virtual std::string getHeader(std::string_view name) const = 0;
    // The open content stream; a stream in a failed state when there is none.
    virtual std::istream& getStream() = 0;
};

}  // namespace corvell
