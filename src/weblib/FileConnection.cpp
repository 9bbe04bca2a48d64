/*
 * Opens the target of a "file" URL on the local disk and hands out its content, and maps "file"
 * and "http" URLs to local paths. connect turns the URL into a path and tries a name without a
 * final slash as a file; if it proves to be a folder, the slash is added and the search for an
 * index file follows. Success leaves an open descriptor in m_fd, with the size and time beside it.
 * readAll uses that descriptor up and closes it, so a stream must be asked for before. With
 * m_listings set, missing names are recognised from remembered folder listings.
 */
#include "weblib/FileConnection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "support/Ascii.h"
#include "support/Trace.h"
#include "weblib/HttpdConfig.h"
#include "weblib/MimeTypeRegistry.h"

namespace corvell {
namespace {

// folder + "/" + name, made in one string.
std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    out += '/';
    out += name;
    return out;
}

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "fileconn";

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// One configuration, made at first use, serves every call that brings none of its own.
const HttpdConfig& localServer() {
    static const HttpdConfig config;
    return config;
}

// The order of the result is the order of preference. Without a configured list it is index.html,
// index.htm, index.cgi, Default.htm; Default.htm comes last after a configured list too.
std::vector<std::string> indexFiles(const HttpdConfig& server) {
    std::string list = server.directoryIndex();
    if (list.empty()) list = "index.html index.htm index.cgi";
    list += " Default.htm";
    std::vector<std::string> words;
    std::istringstream in(list);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

void trace(std::string_view format, std::initializer_list<TraceArg> args) {
    if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', format, args);
}

}  // namespace

std::string folderIndexFile(std::string_view folder) {
    // The system calls would stop at the NUL and look at a different, shorter path.
    if (folder.find('\0') != std::string_view::npos) return {};
    std::string base(folder);
    // "/" becomes an empty base here, and joinPath then gives "/index.html".
    if (!base.empty() && base.back() == '/') base.pop_back();
    for (const std::string& word : indexFiles(localServer())) {
        std::string file = joinPath(base, word);
        struct stat st {};
        // A folder that happens to be called index.html is passed over, and the next name is
        // tried.
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return file;
    }
    return {};
}

std::string urlToLocalPath(const URL& url) { return urlToLocalPath(url, localServer()); }

// An empty result means that the URL has no local path: it is invalid, has another protocol, names
// a drive, or is "http" while no document root is set.
std::string urlToLocalPath(const URL& url, const HttpdConfig& server) {
    if (!url.isValid()) return {};
    if (url.getProtocol() == "file") {
        std::string path = unescapeURLText(url.getPath());
        // "///C|/..." names a drive, which does not exist here.
        if (path.size() >= 5 && path.compare(0, 3, "///") == 0 && std::isalpha(static_cast<unsigned char>(path[3])) &&
            (path[4] == '|' || (path.size() >= 6 && path[5] == '|')))
            return {};
        // "///home/x" is the absolute path "/home/x"; "/////server/share"
        // keeps two slashes.
        if (path.compare(0, 3, "///") == 0) path.erase(0, 2);
        return path;
    }
    if (url.getProtocol() == "http") {
        if (server.documentRoot().empty()) return {};
        std::string root = server.documentRoot();
        // Drops the final slash the root is expected to have, since the URL's path brings its own:
        // "/srv/www/" and "/a.html" join to "/srv/www/a.html".
        root.pop_back();
        std::string path = root + unescapeURLText(url.getPath());
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        // A folder is replaced by the first index name that exists in it; when none does, the
        // folder's own path is returned.
        if (isDirectory(path)) {
            for (const std::string& word : indexFiles(server)) {
                const std::string file = joinPath(path, word);
                if (exists(file)) {
                    path = file;
                    break;
                }
            }
        }
        return path;
    }
    return {};
}

FileConnection::FileConnection(const URL& url) : m_url(url) {}

FileConnection::~FileConnection() {
    if (m_fd >= 0) ::close(m_fd);
}

// The stream opens the file a second time by its path, so its position is independent of m_fd. It
// is made once and kept; if no descriptor is open at the first call, it is a stream in the bad
// state.
std::istream& FileConnection::getStream() {
    TraceScope trace(kModule, kFile, "FileConnection::getStream", [] { return std::string(); });
    if (!m_file) {
        m_file = std::make_unique<std::ifstream>();
        if (m_fd >= 0) m_file->open(m_openPath, std::ios::binary);
        else m_file->setstate(std::ios::badbit);
    }
    return *m_file;
}

namespace {

// Reads a folder's entries and answers what it holds of name.
DirectoryListings::Found readFolderFor(const std::string& folder, std::string_view name) {
    DirectoryListings::Found found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (name == e->d_name) {
                found.exact = true;
                break;
            }
            // Keeps reading after a match in other letter case, since the exact name may still
            // follow.
            if (ascii::equalNoCase(name, e->d_name)) found.folded = true;
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace

// Each folder is read once and its listing kept, so later changes on disk go unnoticed. A folder
// that cannot be opened is remembered as empty. folded is worked out only when the exact name is
// absent.
DirectoryListings::Found DirectoryListings::find(std::string_view folder, std::string_view name) {
    auto it = m_folders.find(folder);
    if (it == m_folders.end()) {
        it = m_folders.emplace(std::string(folder), Listing()).first;
        Listing& listing = it->second;
        if (DIR* dir = ::opendir(it->first.c_str())) {
            while (const dirent* e = ::readdir(dir)) listing.names.emplace(e->d_name, e->d_type);
            ::closedir(dir);
        }
    }
    Listing& listing = it->second;
    Found found;
    const auto entry = listing.names.find(name);
    found.exact = entry != listing.names.end();
    if (found.exact) {
        found.type = entry->second;
        return found;
    }
    // The folded names are made when first asked for: most folders hold
    // every name their links ask for.
    if (!listing.foldedMade) {
        for (const auto& [entryName, type] : listing.names) listing.folded.insert(ascii::lowerCopy(entryName));
        listing.foldedMade = true;
    }
    found.folded = listing.folded.contains(ascii::lowerCopy(name));
    return found;
}

// Sets the flags that explain a failed lookup: m_inexactName when some part of the path is not
// listed as written, m_caseMismatch when its folder has that name in other letter case. The path
// must be absolute, as the walk skips its first character and starts at "/".
void FileConnection::checkName(const std::string& path) {
    // Look every growing prefix up in its parent folder.
    size_t start = 1;
    std::string parent = "/";
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Doubled slashes give empty names, which are skipped.
        if (!name.empty()) {
            const DirectoryListings::Found found =
                m_listings ? m_listings->find(parent, name) : readFolderFor(parent, name);
            if (!found.exact) {
                m_inexactName = true;
                if (found.folded) m_caseMismatch = true;
                if (!found.folded) return;  // nothing below a missing folder can be found
            }
            if (parent.back() != '/') parent += '/';
            parent += name;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
}

namespace {

// Gives, for example, "File open failed: Permission denied (13)"; an err of 0 reads "Unknown".
std::string openFailedText(int err) {
    const char* text = err ? std::strerror(err) : nullptr;
    return std::string("File open failed: ") + (text ? text : "Unknown") + " (" + std::to_string(err) + ")";
}

}  // namespace

// Replaces any descriptor already held. Size and time are not touched here, so callers store them
// first.
bool FileConnection::open(const std::string& path) {
    trace("Opening file '$'", {path});
    if (m_fd >= 0) ::close(m_fd);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = openFailedText(errno);
        return false;
    }
    m_openPath = path;
    return true;
}

// Returns kConnected, or kFailed with m_error set, or -1 when the listing no longer fits the disk
// and the caller should look at the path afresh.
int FileConnection::openListedFile(const std::string& path) {
    trace("Opening file '$'", {path});
    // Its folder listed it as a regular file; should a pipe or a device
    // have taken its place since, opening does not block and fstat tells.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // The file has gone since its folder was read; the caller's stat then settles what to
        // report.
        if (errno == ENOENT || errno == ENOTDIR) return -1;
        m_error = openFailedText(errno);
        return kFailed;
    }
    // Asks about the opened descriptor, not the path, so type, size and time belong to the very
    // file that will be read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // The earlier descriptor is given up only now, so a failed attempt leaves it as it was.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_openPath = path;
    m_contentLength = static_cast<std::int64_t>(st.st_size);
    m_lastModified = static_cast<std::int64_t>(st.st_mtime);
    return kConnected;
}

// The two arguments are ignored, as a local file needs neither.
int FileConnection::connect(std::string_view, std::string_view) {
    TraceScope trace(kModule, kFile, "FileConnection::connect", [&] { return m_url.toString(); });
    const int result = connectFile();
    trace.result(std::to_string(result));
    return result;
}

int FileConnection::connectFile() {
    if (!m_url.isValid()) {
        m_error = "Invalid URL";
        return kFailed;
    }
    if (m_url.getProtocol() != "file") {
        m_error = "URL is not file!";
        return kFailed;
    }
    std::string path = urlToLocalPath(m_url);
    // A name with a NUL byte in it names no file; the system calls would
    // read only the part before the NUL.
    if (path.find('\0') != std::string::npos) {
        m_error = "File does not exist";
        return kFailed;
    }
    // An empty path goes this way too and fails in connectNamedFile, so connectFolder only gets
    // paths that end in a slash.
    if (path.empty() || path.back() != '/') {
        if (const std::optional<int> result = connectNamedFile(path)) return *result;
    }
    return connectFolder(path);
}

// nullopt means undecided: the name is listed, but as something other than a regular file or no
// longer as one, and the caller goes on with stat. The path must start with a slash.
std::optional<int> FileConnection::connectListed(const std::string& path) {
    // A name its folder's listing does not hold is not there: no need
    // to ask the system again for each of many missing targets.
    const size_t slash = path.rfind('/');
    // For "/a.txt" the part before the slash is empty, so the root is named explicitly.
    const std::string_view folder = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
    const DirectoryListings::Found found = m_listings->find(folder, std::string_view(path).substr(slash + 1));
    if (!found.exact) {
        // Called for its flags only; the answer is a failure either way.
        checkName(path);
        m_error = "File does not exist";
        return kFailed;
    }
    // A listed plain file is opened at once: one walk of its path
    // instead of two.
    if (found.type == DT_REG) {
        const int opened = openListedFile(path);
        if (opened >= 0) return opened;
    }
    return std::nullopt;
}

// nullopt means that the path is a folder. By then path and m_url have both gained a final slash,
// and the caller goes on to connectFolder.
std::optional<int> FileConnection::connectNamedFile(std::string& path) {
    if (m_listings && !path.empty() && path.front() == '/') {
        if (const std::optional<int> result = connectListed(path)) return result;
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        // A name that differs only in letter case does not open here;
        // the flags tell the user why.
        if (!path.empty() && path.front() == '/') checkName(path);
        m_error = "File does not exist";
        return kFailed;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        // Opening a pipe or a device would block or never end.
        m_error = std::string(kNotRegularFileText);
        return kFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        m_contentLength = static_cast<std::int64_t>(st.st_size);
        m_lastModified = static_cast<std::int64_t>(st.st_mtime);
        return open(path) ? kConnected : kFailed;
    }
    // Handled like a web server's redirect: relative links in the index page resolve against the
    // folder only if its URL ends in a slash.
    m_url = URL(m_url.toStringNoRef() + "/");
    m_redirected = true;
    path += '/';
    return std::nullopt;
}

// Tries the index names in order and connects to the first regular file that opens; one that fails
// to open does not end the search.
int FileConnection::connectFolder(std::string& path) {
    trace("Spec is a directory", {});
    path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        m_error = "Directory does not exist";
        return kFailed;
    }
    for (const std::string& word : indexFiles(localServer())) {
        const std::string file = joinPath(path, word);
        trace("Checking file '$'", {file});
        struct stat fst {};
        if (::stat(file.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
        m_contentLength = static_cast<std::int64_t>(fst.st_size);
        m_lastModified = static_cast<std::int64_t>(fst.st_mtime);
        if (open(file)) {
            // An earlier candidate may have failed to open and left its message.
            m_error.clear();
            // The type comes from the index file's name, because the URL ends in a slash and shows
            // no extension.
            m_contentType = mimeTypeForURLText(word);
            return kConnected;
        }
    }
    // A candidate that was found but did not open has already stored its size, which must not pass
    // for the folder's.
    m_contentLength = -1;
    m_error = "No index files exist for indicated directory, getting directory listing";
    return kFinal;
}

// Can be used once per connection: the descriptor is closed at the end, and a further call gives
// empty content. A read error is not reported; what was read before it is kept.
void FileConnection::readAll(std::string& content) {
    TraceScope trace(kModule, kFile, "FileConnection::readAll", [&] { return m_url.toString(); });
    content.clear();
    if (m_fd < 0) return;
    // Reads into content from size on until it is full or the file ends.
    const auto fill = [&](std::size_t size) {
        while (size < content.size()) {
            const ssize_t got = ::read(m_fd, content.data() + size, content.size() - size);
            // A signal interrupted the call before any data came, so it is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            size += static_cast<std::size_t>(got);
        }
        // Cuts off the part that was never filled, as when the file has shrunk since connecting.
        content.resize(size);
    };
    // With the size unknown, content grows by 65536 bytes a round until a round is not filled. A
    // file of 70000 bytes takes two: the first is full, the second ends at 70000, short of 131072.
    if (m_contentLength < 0) {
        for (std::size_t size = 0;; size = content.size()) {
            content.resize(size + 65536);
            fill(size);
            if (content.size() < size + 65536) break;
        }
    } else {
        // No more than the size learnt when connecting, also of a file that
        // grows meanwhile.
        content.resize(static_cast<size_t>(m_contentLength));
        fill(0);
    }
    ::close(m_fd);
    // Keeps the destructor and a later open from closing the same descriptor number again.
    m_fd = -1;
}

}  // namespace corvell
