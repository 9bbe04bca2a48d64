#pragma once
// Serves "file" URLs from the local disk the way a web server would: a
// folder answers with its index file (index.html, index.htm, index.cgi,
// Default.htm, or the local server's own list), and the name as written is
// checked against the names on disk so that a link differing only in letter
// case can be reported. On Linux such a link does not open.
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "weblib/URL.h"
#include "weblib/WebConnection.h"

namespace corvell {

class HttpdConfig;

// The local file a URL names: for "file" URLs the unescaped path
// (file:///home/ann/a%20b.htm gives /home/ann/a b.htm); for "http" URLs of
// the local server, its document root plus the path (with the index file of
// a folder); empty for anything else, including drive-letter forms, which
// name no file here.
std::string urlToLocalPath(const URL& url);
std::string urlToLocalPath(const URL& url, const HttpdConfig& server);

// The index file that serves a folder (a path with or without a final "/"),
// as connect picks it: the first word of the local server's list (else
// index.html, index.htm, index.cgi), then Default.htm, that names a regular
// file in it. Empty when none does.
std::string folderIndexFile(std::string_view folder);

// The error text of a link to something that is neither a file nor a
// folder (a named pipe, a socket, a device): it is never opened.
inline constexpr std::string_view kNotRegularFileText = "Not a regular file";

// The names in folders, each folder read once, for the name check of file
// connections: a scan that meets many missing targets in one folder reads
// its listing once instead of once per target and attempt. The owner clears
// it when the disk may have changed (at the start of each scan). Not
// thread-safe: one scan uses it.
class DirectoryListings {
public:
    struct Found {
        bool exact = false;      // an entry of exactly this name
        bool folded = false;     // an entry that differs only in letter case
        unsigned char type = 0;  // the exact entry's type as listed (DT_REG, DT_DIR, ...; 0 unknown)
    };
    // Looks name up in folder (a path ending without "/", "/" for the root).
    Found find(std::string_view folder, std::string_view name);
    void clear() { m_folders.clear(); }

private:
    // Looked up by views, without making a string of each name asked for.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    struct Listing {
        std::unordered_map<std::string, unsigned char, NameHash, std::equal_to<>> names;  // name -> entry type
        std::unordered_set<std::string, NameHash, std::equal_to<>> folded;                // lower-cased names
        bool foldedMade = false;
    };
    std::unordered_map<std::string, Listing, NameHash, std::equal_to<>> m_folders;
};

class FileConnection : public WebConnection {
public:
    explicit FileConnection(const URL& url);
    ~FileConnection() override;
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    // Name checks look folders up in listings (which must outlive the
    // connection) instead of reading each folder again.
    void setDirectoryListings(DirectoryListings* listings) { m_listings = listings; }

    int connect(std::string_view proxyURL, std::string_view noProxyPattern) override;
    int connectFile();
    bool inexactName() const override { return m_inexactName; }
    bool caseMismatch() const override { return m_caseMismatch; }
    std::string getErrorText() const override { return m_error; }
    bool wasRedirected() const override { return m_redirected; }
    const URL& getURL() const override { return m_url; }
    bool isRetryable() const override { return true; }
    using WebConnection::readAll;
    void readAll(std::string& content) override;
    std::int64_t getContentLength() const override { return m_contentLength; }
    std::string getContentType() const override { return m_contentType; }
    std::int64_t getLastModified() const override { return m_lastModified; }
    std::string getHeader(std::string_view) const override { return {}; }
    std::istream& getStream() override;

private:
    bool open(const std::string& path);
    // Opens a file its folder lists as a regular file, learning its size
    // and date from the open file: kConnected, kFailed, or -1 when the file
    // is gone or no longer a regular file (the caller then asks by name).
    int openListedFile(const std::string& path);
    void checkName(const std::string& path);
    // The steps of connectFile. Each answers the connection's result, or
    // none when the path turned out to name a folder (then m_url and path
    // end in "/") or, for the listing, when the system must be asked.
    std::optional<int> connectListed(const std::string& path);
    std::optional<int> connectNamedFile(std::string& path);
    // Connects to the index file of the folder path (which ends in "/").
    int connectFolder(std::string& path);

    URL m_url;
    int m_fd = -1;           // the open file, -1 before one is opened
    std::string m_openPath;  // its path, for getStream
    // Made by getStream only: a scan reads through readAll.
    std::unique_ptr<std::ifstream> m_file;
    std::string m_error;
    bool m_redirected = false;
    std::int64_t m_contentLength = -1;
    std::int64_t m_lastModified = 0;
    std::string m_contentType;
    bool m_inexactName = false;
    bool m_caseMismatch = false;
    DirectoryListings* m_listings = nullptr;
};

}  // namespace corvell
