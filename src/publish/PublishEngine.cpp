/*
 * Publishes files and then folders, by copying them below a local folder or by uploading them
 * through libcurl over FTP, FTPS or SFTP. A remote run logs in on a first connection, settles the
 * base folder, asking before it makes a missing one, and then lets up to four connections take
 * files from one shared counter, each on its own thread. The outcome and the listener are shared
 * under one lock during the transfers. The stop flag is checked between files and inside libcurl's
 * progress callback, and a failed file keeps further files from being started.
 */
#include "publish/PublishEngine.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "publish/PublishRecords.h"
#include "support/Ascii.h"
#include "support/AtomicFile.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// The run's errors, as the message the run ends with.
enum class PublishError { Connect, ServerFolder, ServerFile, ServerWrite, LocalFolder, LocalFile, LocalWrite, Read };

std::string errorText(PublishError e) {
    std::string text(publish_text::kErrorsOccurred);
    switch (e) {
        case PublishError::Connect: text += "The connection to the server could not be made."; break;
        case PublishError::ServerFolder: text += "A folder on the server could not be read, made or entered."; break;
        case PublishError::ServerFile: text += "A file could not be opened for writing on the server."; break;
        case PublishError::ServerWrite: text += "Writing to the server failed."; break;
        case PublishError::LocalFolder: text += "A destination folder could not be made or entered."; break;
        case PublishError::LocalFile: text += "A destination file could not be made."; break;
        case PublishError::LocalWrite: text += "Writing a destination file failed."; break;
        case PublishError::Read: text += "A file of the project could not be read whole."; break;
    }
    return text;
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The answer is empty both for a bare name and for an entry directly under the root: "a/b.html"
// gives "a", while "index.html" and "/www" give "". Callers that need the root put "/" in
// themselves.
std::string parentOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string nameOf(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Joins with a single slash and keeps an empty side from adding one: "/" and "x" give "/x", "" and
// "x" give "x", and "/www" with "" stays "/www", which is the case of a file at the top of the
// site.
std::string joinPath(const std::string& a, const std::string& b) {
    if (b.empty()) return a;
    if (a.empty() || a == "/") return (a.empty() ? "" : "/") + b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// A text with every appearance of the secret taken out.
std::string redacted(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at; (at = text.find(secret)) != std::string::npos;) text.replace(at, secret.size(), "****");
    return text;
}

// The run's trace file, shared by its transfers.
class Trace {
public:
    // An empty path, or a file that cannot be opened, leaves m_file null; line() then does
    // nothing, so a trace that fails does not stop the publishing. An earlier trace at the same
    // path is emptied.
    Trace(const std::string& path, std::string secret) : m_secret(std::move(secret)) {
        if (!path.empty()) m_file = std::fopen(path.c_str(), "w");
    }
    ~Trace() {
        if (m_file) std::fclose(m_file);
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    bool on() const { return m_file != nullptr; }
    void line(std::string_view text) {
        if (!m_file) return;
        std::string clean = redacted(std::string(text), m_secret);
        // The password command never goes to the file, whatever it holds.
        if (clean.rfind("PASS ", 0) == 0) clean = "PASS ****";
        while (!clean.empty() && (clean.back() == '\n' || clean.back() == '\r')) clean.pop_back();
        // The text is prepared before the lock is taken, as m_secret does not change after
        // construction. The lock then keeps lines of different transfers from mixing, and the
        // flush puts each line into the file even if the run ends abruptly.
        std::lock_guard lock(m_lock);
        std::fprintf(m_file, "%s\n", clean.c_str());
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
    std::string m_secret;
    std::mutex m_lock;
};

// What a connection's library tells: lines for the trace, and over SSH the
// server's answer to each way of logging in.
struct DebugSink {
    // Not owned: the trace must outlive the connection that holds this sink.
    Trace* trace = nullptr;
    std::string refusal;  // why the last login was refused, as the library put it
    std::string methods;  // the ways of logging in that the server offers

    // Recognises libcurl's messages by how they begin. A text worded otherwise is passed over, and
    // the login's failure is then told with less detail. "SSH authentication methods available:
    // publickey,password" leaves "publickey,password" in methods.
    void note(std::string_view line) {
        static constexpr std::string_view kKeyRefused = "SSH public key authentication failed: ";
        static constexpr std::string_view kMethods = "SSH authentication methods available: ";
        if (line.rfind(kKeyRefused, 0) == 0) refusal = std::string(line.substr(kKeyRefused.size()));
        else if (line.rfind(kMethods, 0) == 0) methods = std::string(line.substr(kMethods.size()));
        else if (line.rfind("No identity would match", 0) == 0) refusal = "no key of the agent was taken";
        else if (line.rfind("Failure connecting to agent", 0) == 0) refusal = "the agent could not be reached";
        else if (line.rfind("Failure requesting identities to agent", 0) == 0) refusal = "the agent holds no key";
    }
};

int debugToTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* sink = static_cast<DebugSink*>(user);
    Trace* trace = sink->trace;
    // File contents and encrypted data also arrive here and are left out; commands, answers and
    // libcurl's own notes go on.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    std::string_view text(data, size);
    std::size_t from = 0;
    // One call may bring several lines, and the data has no terminating zero, so it is cut at the
    // line breaks within the given size. A last piece without a break is still written.
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        std::string out = type == CURLINFO_HEADER_OUT ? "> " : type == CURLINFO_HEADER_IN ? "< " : "* ";
        // Masked here because the line gets "> " put before it, and Trace::line looks for the
        // password command at the very start of its text.
        if (type == CURLINFO_HEADER_OUT && line.rfind("PASS ", 0) == 0) line = "PASS ****";
        if (type == CURLINFO_HEADER_OUT && ascii::startsWithNoCase(line, "Proxy-Authorization:"))
            line = "Proxy-Authorization: ****";
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Notes are read from libcurl's own text and not from what the server sent, so a server's
        // line cannot pass for a login result.
        if (type == CURLINFO_TEXT) sink->note(line);
        out += line;
        trace->line(out);
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    return 0;
}

// The bytes are borrowed and must stay unchanged until the transfer ends; offset tells how many of
// them libcurl has taken.
struct Upload {
    const std::string* bytes = nullptr;
    std::size_t offset = 0;
};

// Hands out at most what libcurl's buffer holds: with 20 bytes left and room for 16, the calls
// give 16 and then 4. Zero means that the upload has no more data.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const std::size_t left = up->bytes->size() - up->offset;
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, up->bytes->data() + up->offset, n);
    up->offset += n;
    return n;
}

// Folder listings are requested just to see whether they work. Without this callback libcurl would
// print them to standard output, and a count smaller than the one received would fail the
// transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// A result other than zero makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, so a
// stop takes effect in the middle of a file.
int stopCheck(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// A curl handle with the site's login and the run's settings.
class Connection {
public:
    // The trace and the stop flag are kept by address and must outlive the connection. The handle
    // also holds the addresses of m_error and m_debug, which is why a connection must stay where
    // it was built and cannot be copied.
    Connection(const RemoteAddress& address, const DestinationSite& site, const PublishOptions& options, Trace& trace,
               const std::atomic<bool>& stop)
        : m_address(address) {
        m_curl = curl_easy_init();
        // The object exists even without a handle; ready() must be asked before anything else is
        // done with it.
        if (!m_curl) return;
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, site.user.c_str());
        if (!site.password.empty()) curl_easy_setopt(m_curl, CURLOPT_PASSWORD, site.password.c_str());
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
        // Several connections run on threads of one process, where libcurl must not use signals
        // for its timeouts.
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // Despite its name the option has to be 0 here, or libcurl would not call stopCheck at
        // all.
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, stopCheck);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &stop);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, discard);
        // A transfer that stalls for a minute is a server that went away.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // Folders missing on the way to an uploaded file are made by libcurl. The retry form
        // enters the folder again when making it fails, which covers two connections making the
        // same one at the same time.
        curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        setProxy(address, options.proxy);
        if (address.protocol == RemoteAddress::Protocol::Ftps) {
            // FTPS keeps the ftp scheme in its URL and switches to TLS after connecting. This
            // level demands it for both the commands and the data, and the transfer fails when the
            // server does not offer it.
            curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            if (!options.caFile.empty()) curl_easy_setopt(m_curl, CURLOPT_CAINFO, options.caFile.c_str());
        }
        if (address.protocol == RemoteAddress::Protocol::Sftp)
            curl_easy_setopt(m_curl, CURLOPT_SSH_KNOWNHOSTS, options.knownHosts.c_str());
        m_debug.trace = &trace;
        // Over SSH the library's notes are the only place the server's
        // answer to a login shows, so they are read even without a trace.
        if (trace.on() || address.protocol == RemoteAddress::Protocol::Sftp) {
            curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, debugToTrace);
            curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, &m_debug);
            curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
        }
    }
    ~Connection() {
        if (m_curl) curl_easy_cleanup(m_curl);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ready() const { return m_curl != nullptr; }
    const char* error() const { return m_error; }
    CURLcode lastCode() const { return m_lastCode; }
    const DebugSink& notes() const { return m_debug; }

    // The one way the next SSH login takes; libcurl would otherwise try its
    // own default key (~/.ssh/id_rsa) and nothing else.
    void useLogin(const SshLogin& login, const std::string& passphrase) {
        // The agent is the starting value; the two tests below replace it for a key or a password.
        // Keyboard-interactive goes with the password because some servers ask for it in that way
        // alone.
        long types = CURLSSH_AUTH_AGENT;
        if (login.kind == SshLogin::Kind::Key) types = CURLSSH_AUTH_PUBLICKEY;
        if (login.kind == SshLogin::Kind::Password) types = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        curl_easy_setopt(m_curl, CURLOPT_SSH_AUTH_TYPES, types);
        const bool key = login.kind == SshLogin::Kind::Key;
        // The handle is used again for the next way of logging in, so a null pointer clears what
        // an earlier key login set.
        curl_easy_setopt(m_curl, CURLOPT_SSH_PRIVATE_KEYFILE, key ? login.keyFile.c_str() : nullptr);
        curl_easy_setopt(m_curl, CURLOPT_SSH_PUBLIC_KEYFILE,
                         key && !login.publicKey.empty() ? login.publicKey.c_str() : nullptr);
        // A key login uses the site's password as the passphrase of the private key; an empty one
        // is passed as none.
        curl_easy_setopt(m_curl, CURLOPT_KEYPASSWD, key && !passphrase.empty() ? passphrase.c_str() : nullptr);
        // A refusal must belong to the login about to be tried, or the report would give one way
        // the answer of the way before it. The methods the server offers are kept.
        m_debug.refusal.clear();
    }

private:
    // An empty proxy is set too: it keeps curl from taking one from the
    // environment (all_proxy, ftp_proxy) when the settings say direct.
    void setProxy(const RemoteAddress& address, const PublishProxy& p) {
        // With bypassLocal on, a host counts as local when its name has neither a dot nor a colon:
        // "fileserver" is reached directly, while a dotted name or a numeric address goes through
        // the proxy.
        const bool local =
            p.bypassLocal && address.host.find('.') == std::string::npos && address.host.find(':') == std::string::npos;
        m_proxy = local ? std::string() : p.proxy;
        curl_easy_setopt(m_curl, CURLOPT_PROXY, m_proxy.c_str());
        if (m_proxy.empty()) return;
        curl_easy_setopt(m_curl, CURLOPT_NOPROXY, p.bypass.c_str());
        // Uploads cannot go through an HTTP proxy as requests; they go
        // through a tunnel, one for each connection.
        curl_easy_setopt(m_curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }

public:
    // scheme://host:port followed by the escaped path (absolute).
    std::string url(const std::string& path) const {
        std::string out;
        switch (m_address.protocol) {
            case RemoteAddress::Protocol::Sftp: out = "sftp://"; break;
            default: out = "ftp://"; break;
        }
        out += m_address.host;
        if (m_address.port) out += ":" + std::to_string(m_address.port);
        // An FTP URL's path is relative to the login folder unless it starts
        // with %2F; the paths here are absolute.
        out += m_address.protocol == RemoteAddress::Protocol::Sftp ? "" : "/%2F";
        // The leading slash is skipped because the text put after the host already stands for it.
        // After the host, the path "/www/a b" becomes "/%2Fwww/a%20b" for FTP and "/www/a%20b" for
        // SFTP.
        std::size_t from = path.empty() || path.front() != '/' ? 0 : 1;
        bool first = true;
        while (from <= path.size()) {
            const std::size_t slash = path.find('/', from);
            const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (!first || m_address.protocol == RemoteAddress::Protocol::Sftp) out += '/';
            first = false;
            // Each part is escaped by itself, since escaping the whole path would turn its slashes
            // into %2F. The result belongs to libcurl and is given back with curl_free.
            char* escaped = curl_easy_escape(m_curl, part.c_str(), static_cast<int>(part.size()));
            out += escaped ? escaped : "";
            curl_free(escaped);
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return out;
    }

    CURLcode perform() {
        // libcurl does not fill the buffer for every error, so text left from an earlier request
        // could otherwise be reported for this one.
        m_error[0] = '\0';
        m_lastCode = curl_easy_perform(m_curl);
        return m_lastCode;
    }
    CURL* handle() const { return m_curl; }

    // Logs in and answers the login folder ("/" when the server names none).
    std::optional<std::string> loginFolder() {
        reset();
        std::string root = m_address.protocol == RemoteAddress::Protocol::Sftp ? url("/~/") : url("");
        // For FTP the address is built without the %2F that url() adds, as that would lead to the
        // server's root instead of leaving the session in the login folder.
        if (m_address.protocol != RemoteAddress::Protocol::Sftp) {
            root = "ftp://";
            root += m_address.host;
            if (m_address.port) root += ":" + std::to_string(m_address.port);
            root += '/';
        }
        curl_easy_setopt(m_curl, CURLOPT_URL, root.c_str());
        // No body means that the login takes place but no listing is fetched.
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        if (perform() != CURLE_OK) return std::nullopt;
        char* entry = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_FTP_ENTRY_PATH, &entry);
        // The pointer belongs to the handle, so the text is copied before another request is made.
        // Slashes at the end are dropped to let later joins add exactly one.
        std::string folder = entry ? entry : "/";
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty()) folder = "/";
        return folder;
    }

    // Whether the folder exists (it can be listed; nothing is made).
    bool folderExists(const std::string& folder) {
        reset();
        // The slash at the end makes libcurl treat the path as a folder to list instead of a file
        // to fetch.
        const std::string u = url(folder) + "/";
        curl_easy_setopt(m_curl, CURLOPT_URL, u.c_str());
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 1L);
        // The setting from the constructor could make the folder that is being asked about, before
        // the user has agreed to it. It is put back after the request, because uploads rely on it.
        curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
        const bool exists = perform() == CURLE_OK;
        curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        return exists;
    }

    // Makes the folder (and its parents) by sending an empty request into it.
    bool makeFolder(const std::string& folder) {
        reset();
        const std::string u = url(folder) + "/";
        curl_easy_setopt(m_curl, CURLOPT_URL, u.c_str());
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 1L);
        curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        // A folder that is already there also ends here with success, so making one twice does no
        // harm.
        if (perform() == CURLE_OK) return true;
        // Listing does not make folders on every server: make it by name.
        reset();
        // A folder directly under the root has an empty parent, which is replaced by "/" for the
        // URL.
        const std::string parent = parentOf(folder);
        const std::string u2 = url(parent.empty() ? "/" : parent) + "/";
        curl_easy_setopt(m_curl, CURLOPT_URL, u2.c_str());
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
        curl_slist* commands = nullptr;
        const bool sftp = m_address.protocol == RemoteAddress::Protocol::Sftp;
        // The star tells libcurl to go on when the command fails, for instance because the folder
        // exists. SFTP commands take the full path; the FTP command takes the bare name, as the
        // session has already entered the parent.
        const std::string command = sftp ? "*mkdir \"" + folder + "\"" : "*MKD " + nameOf(folder);
        commands = curl_slist_append(commands, command.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, commands);
        const CURLcode rc = perform();
        // libcurl keeps the pointer and not a copy of the list, so the option is cleared before
        // the list is freed. Left set, the commands would run again after the next request.
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
        curl_slist_free_all(commands);
        // Since a failed command is passed over, success of the request proves little; asking for
        // the folder itself settles it.
        return rc == CURLE_OK && folderExists(folder);
    }

    // Sends bytes to folder/name under a temporary name, then renames it.
    CURLcode put(const std::string& folder, const std::string& name, const std::string& bytes) {
        reset();
        const bool sftp = m_address.protocol == RemoteAddress::Protocol::Sftp;
        // Visitors do not meet a half-sent file: "index.html" travels as
        // ".index.html.corvell-part". The rename runs only after the upload has succeeded, so a
        // broken transfer leaves the old file as it was.
        const std::string temporary = "." + name + ".corvell-part";
        const std::string u = url(joinPath(folder, temporary));
        curl_easy_setopt(m_curl, CURLOPT_URL, u.c_str());
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        // Lives on the stack, which is enough because perform() returns after the transfer has
        // ended; every call of put sets a new one.
        Upload up{&bytes, 0};
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &up);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        // An empty file goes in ASCII mode.
        curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, bytes.empty() ? 1L : 0L);
        curl_slist* after = nullptr;
        if (sftp) {
            const std::string from = joinPath(folder, temporary), to = joinPath(folder, name);
            // Many SFTP servers refuse to rename onto an existing file, so the old one is removed
            // first. The star lets that fail when there is none; the rename has no star, so its
            // failure reaches the caller.
            after = curl_slist_append(after, ("*rm \"" + to + "\"").c_str());
            after = curl_slist_append(after, ("rename \"" + from + "\" \"" + to + "\"").c_str());
        } else {
            // Bare names are enough for FTP, because the session is in the target folder after the
            // upload. RNTO must directly follow RNFR.
            after = curl_slist_append(after, ("RNFR " + temporary).c_str());
            after = curl_slist_append(after, ("RNTO " + name).c_str());
        }
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, after);
        const CURLcode rc = perform();
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
        curl_slist_free_all(after);
        return rc;
    }

private:
    // The handle is kept between requests to reuse the connection, and its options stay with it.
    // Each request therefore starts by turning off what the one before may have turned on, and
    // sets its own URL.
    void reset() {
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 0L);
    }

    RemoteAddress m_address;
    std::string m_proxy;
    DebugSink m_debug;
    CURL* m_curl = nullptr;
    CURLcode m_lastCode = CURLE_OK;
    char m_error[CURL_ERROR_SIZE] = {};
};

// Sorts libcurl's code into the message the run ends with. CURLE_QUOTE_ERROR counts as a file
// problem since the rename after an upload can cause it; codes not listed count as failed writing.
// A stop is sorted out by the caller beforehand.
PublishError uploadError(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_LOGIN_DENIED:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSH:
        case CURLE_OPERATION_TIMEDOUT: return PublishError::Connect;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_QUOTE_ERROR: return PublishError::ServerFile;
        default: return PublishError::ServerWrite;
    }
}

// Logs in and makes sure the site's folder is there (asking first): the
// folder, or none when the run ends here (out says why).
using LogIn = std::function<std::optional<std::string>(std::string& reason)>;
// Runs before the further connections exist, so the listener and the outcome are used without a
// lock. None comes with exactly one reason in the outcome: stopped, declined or a failure.
std::optional<std::string> openBaseFolder(
    Connection& connection, const LogIn& logIn, const DestinationSite& site, PublishListener& listener,
    const std::atomic<bool>& stop, PublishOutcome& out,
    const std::function<void(PublishError, const std::string&, const std::string&)>& fail) {
    if (!connection.ready()) {
        fail(PublishError::Connect, {}, "the network library could not start");
        return std::nullopt;
    }
    std::string reason;
    const std::optional<std::string> login = logIn(reason);
    if (!login) {
        // Stopping also makes the login fail, but it is reported as a stop and not as a connection
        // error.
        if (stop.load()) out.stopped = true;
        else fail(PublishError::Connect, {}, reason);
        return std::nullopt;
    }
    const std::string base = serverBaseFolder(*login, site.path);
    // With no path given the base is the login folder, which the login has just shown to exist, so
    // there is nothing to ask or make.
    if (!site.path.empty() && !connection.folderExists(base)) {
        if (!listener.createMissingFolder(publish_text::kCreateRemotePath)) {
            out.declined = true;
            return std::nullopt;
        }
        if (!connection.makeFolder(base)) {
            fail(PublishError::ServerFolder, base, connection.error());
            return std::nullopt;
        }
    }
    return base;
}

// Logs in over SSH in each way in turn until the server takes one (used
// tells which): the login folder, or none with the reason, which names every
// way tried and the server's answer to it.
std::optional<std::string> sshLogIn(Connection& connection, const std::vector<SshLogin>& logins,
                                    const DestinationSite& site, const RemoteAddress& address,
                                    const std::atomic<bool>& stop, std::size_t& used, std::string& reason) {
    std::string tried;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        std::error_code ec;
        // A missing key file is noted for the report without troubling the server. The error code
        // form keeps the file check from throwing.
        if (logins[i].kind == SshLogin::Kind::Key && !fs::is_regular_file(logins[i].keyFile, ec)) {
            tried += (tried.empty() ? "" : ", ") + logins[i].shown + " (no such file)";
            continue;
        }
        connection.useLogin(logins[i], site.password);
        if (std::optional<std::string> folder = connection.loginFolder()) {
            used = i;
            return folder;
        }
        // Only a refused login is worth another way: anything else (no
        // server, a host key that does not match) would fail alike.
        if (stop.load() || connection.lastCode() != CURLE_LOGIN_DENIED) {
            reason = connection.error();
            return std::nullopt;
        }
        // Read before the next useLogin clears it. Without a note from libcurl the report says
        // just "(refused)".
        const std::string& why = connection.notes().refusal;
        tried +=
            (tried.empty() ? "" : ", ") + logins[i].shown + (why.empty() ? " (refused)" : " (refused: " + why + ")");
    }
    // Reached when there was nothing to try or no way was accepted. A reason may read: SFTP login
    // failed for user@host: tried the agent (refused: the agent holds no key), ~/.ssh/id_rsa
    // (refused); the server takes publickey.
    reason = "SFTP login failed for " + site.user + "@" + address.host + ": ";
    reason += tried.empty() ? "no agent runs (SSH_AUTH_SOCK is not set), no key is in ~/.ssh (id_ed25519, id_ecdsa, "
                              "id_rsa) and the site has no password or key file"
                            : "tried " + tried;
    if (!connection.notes().methods.empty()) reason += "; the server takes " + connection.notes().methods;
    return std::nullopt;
}

std::optional<std::string> plainLogIn(Connection& connection, std::string& reason) {
    std::optional<std::string> folder = connection.loginFolder();
    if (!folder) reason = connection.error();
    return folder;
}

// A further SSH connection logs in the way the first one did.
void useTheLoginThatWorked(Connection& connection, const std::vector<SshLogin>& logins, std::size_t used,
                           const std::string& passphrase) {
    // For FTP and FTPS the list of logins is empty, so this changes nothing and the name and
    // password set in the constructor are used.
    if (connection.ready() && used < logins.size()) connection.useLogin(logins[used], passphrase);
}

// Each further connection logs in before it takes a file: a server that
// allows fewer logins at once than the run would use refuses the extra ones
// ("421", or a close before its greeting), and the files then go over the
// connections it let in.
void loginThenTransfer(Connection& connection, Trace& trace, const std::function<void(Connection&)>& transfer) {
    // The folder itself is not needed here, just the login, which the following uploads reuse. A
    // refusal ends this thread without failing the run: no file has been taken from the counter
    // yet, so none is lost.
    if (connection.loginFolder()) transfer(connection);
    else trace.line(std::string("An extra connection was refused: ") + connection.error());
}

// A path under the home folder as the user writes it: "~/.ssh/id_ed25519".
std::string shownPath(const std::string& path, const std::string& home) {
    // The slash after the home folder is tested so that a longer name does not match: with the
    // home "/home/ab", the file "/home/abc/key" is shown in full. The size test before it keeps
    // that position inside the text.
    if (!home.empty() && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

SshLogin keyLogin(const std::string& keyFile, const std::string& home) {
    SshLogin login{SshLogin::Kind::Key, keyFile, {}, shownPath(keyFile, home)};
    std::error_code ec;
    // The public half is named only if its file exists; otherwise libcurl is left to work it out
    // from the private key.
    if (fs::is_regular_file(keyFile + ".pub", ec)) login.publicKey = keyFile + ".pub";
    return login;
}

}  // namespace

// The order of the list is the order of the attempts: agent, keys, password. Without an
// environment neither the agent nor the usual keys can be found, which leaves a named key and the
// password.
std::vector<SshLogin> sshLogins(const DestinationSite& site, const PublishOptions& options) {
    const Environment& env = options.environment;
    const std::string home = env ? env("HOME") : std::string();
    std::vector<SshLogin> logins;
    if (env && !env("SSH_AUTH_SOCK").empty()) logins.push_back({SshLogin::Kind::Agent, {}, {}, "the agent"});
    // A key from the options goes before the site's own. It is added without a check that it
    // exists, so that sshLogIn can name the missing file in its report; the usual keys below are
    // listed only when present.
    const std::string& named = options.privateKey.empty() ? site.keyFile : options.privateKey;
    if (!named.empty()) {
        // A key named for the site is the one to use, as ssh -i takes it
        // instead of the usual ones.
        logins.push_back(keyLogin(named, home));
    } else if (!home.empty()) {
        for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
            const std::string file = home + "/.ssh/" + name;
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) logins.push_back(keyLogin(file, home));
        }
    }
    if (!site.password.empty()) logins.push_back({SshLogin::Kind::Password, {}, {}, "the password"});
    return logins;
}

PublishProxy publishProxy(const IniFile& profile, const Environment& env) {
    // An environment variable that is set but empty counts as unset, and the second name is then
    // asked.
    const auto firstOf = [&](const char* a, const char* b) {
        std::string v = env(a);
        return v.empty() ? env(b) : v;
    };
    PublishProxy p;
    const int mode = profile.getInt("options", "proxymode", 1);
    const int bypassMode = profile.getInt("options", "proxybypassmode", 1);
    // Mode 2 takes the proxy from the environment and mode 3 from the settings. Any other value,
    // including the default 1, leaves it empty, which Connection turns into a direct connection.
    if (mode == 2) {
        p.proxy = firstOf("http_proxy", "HTTP_PROXY");
        if (!p.proxy.empty()) p.bypass = firstOf("no_proxy", "NO_PROXY");
        p.bypassLocal = bypassMode == 3;
    } else if (mode == 3) {
        p.proxy = profile.getString("options", "proxyipaddress", "");
        const std::string port = profile.getString("options", "proxyport", "");
        // The port is joined to the name, as in "proxy:8080"; without a port the choice is left to
        // libcurl.
        if (!p.proxy.empty() && !port.empty()) p.proxy += ":" + port;
        if (bypassMode == 2) p.bypass = firstOf("no_proxy", "NO_PROXY");
    }
    return p;
}

RemoteAddress parseRemoteAddress(std::string_view hostField) {
    RemoteAddress a;
    std::string_view rest = hostField;
    // Takes the prefix off rest when it matches and sets the protocol; upper-case letters do not
    // match. Without a known prefix the protocol keeps the default of RemoteAddress.
    const auto scheme = [&](std::string_view prefix, RemoteAddress::Protocol p) {
        if (rest.size() >= prefix.size() && rest.substr(0, prefix.size()) == prefix) {
            rest.remove_prefix(prefix.size());
            a.protocol = p;
            return true;
        }
        return false;
    };
    // The prefixes are tried one after the other until one matches, so at most one is taken off.
    if (!scheme("sftp://", RemoteAddress::Protocol::Sftp)) {
        if (!scheme("ftps://", RemoteAddress::Protocol::Ftps)) (void)scheme("ftp://", RemoteAddress::Protocol::Ftp);
    }
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t colon = rest.rfind(':');
    // A host in square brackets is kept whole, because the colons in it need not introduce a port.
    if (colon != std::string_view::npos && rest.find(']') == std::string_view::npos) {
        const std::string_view port = rest.substr(colon + 1);
        int value = 0;
        bool digits = !port.empty();
        for (char c : port) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) value = value * 10 + (c - '0');
        }
        if (digits && value > 0 && value < 65536) {
            a.port = value;
            rest = rest.substr(0, colon);
        }
    }
    a.host = std::string(rest);
    return a;
}

// A path from the root replaces the login folder and any other is put below it: with the login
// folder "/home/u", the path "www\site/" gives "/home/u/www/site" and "/srv/www" stays as it is.
// Slashes at the end go, except for the root itself.
std::string serverBaseFolder(std::string_view loginFolder, std::string_view sitePath) {
    std::string path(sitePath);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string login(loginFolder.empty() ? "/" : loginFolder);
    std::string base;
    if (path.empty()) base = login;
    else if (path.front() == '/') base = path;
    else base = login == "/" ? "/" + path : login + "/" + path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// The listener is held by reference and must outlive the engine. The number of transfers is
// brought into 1 to 4 whatever the options say.
PublishEngine::PublishEngine(DestinationSite site, PublishOptions options, PublishListener& listener)
    : m_site(std::move(site)), m_options(std::move(options)), m_listener(listener) {
    m_options.transfers = std::clamp(m_options.transfers, 1, 4);
    if (m_options.knownHosts.empty()) {
        const std::string home = m_options.environment ? m_options.environment("HOME") : std::string();
        m_options.knownHosts = home + "/.ssh/known_hosts";
    }
}

PublishOutcome PublishEngine::run(const std::vector<PublishItem>& files, const std::vector<std::string>& folders) {
    return m_site.isRemote() ? runRemote(files, folders) : runLocal(files, folders);
}

// Copies one file after the other and ends at the first failure. Files already copied stay in
// place and in out.published, so the outcome tells how far the run got.
PublishOutcome PublishEngine::runLocal(const std::vector<PublishItem>& files, const std::vector<std::string>& folders) {
    PublishOutcome out;
    std::error_code ec;
    const fs::path root(m_site.path);
    if (!fs::is_directory(root, ec)) {
        if (!m_listener.createMissingFolder(publish_text::kCreateLocalPath)) {
            out.declined = true;
            return out;
        }
        // create_directories answers false also when it had nothing to make, so the folder itself
        // is looked at before this counts as a failure.
        if (!fs::create_directories(root, ec) && !fs::is_directory(root, ec)) {
            out.failures.push_back({m_site.path, ec.message()});
            out.message = errorText(PublishError::LocalFolder);
            return out;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (m_stop.load()) {
            out.stopped = true;
            return out;
        }
        const PublishItem& item = files[i];
        m_listener.started(i, item.localPath);
        std::string bytes;
        // The source is read whole before its target is touched, so a file that cannot be read
        // leaves the earlier copy alone.
        const std::optional<PublishedContent> sent = readForPublish(item.localPath, bytes);
        if (!sent) {
            out.failures.push_back({item.localPath, "could not be read"});
            out.message = errorText(PublishError::Read);
            return out;
        }
        const fs::path target = root / item.relativePath;
        fs::create_directories(target.parent_path(), ec);
        // The error code is tested and not the result, which is false too when the folders were
        // already there.
        if (ec) {
            out.failures.push_back({item.localPath, ec.message()});
            out.message = errorText(PublishError::LocalFolder);
            return out;
        }
        // Written beside its place and renamed over it whole.
        AtomicFile write(target);
        if (!write.write(bytes)) {
            out.failures.push_back({item.localPath, write.error()});
            out.message = errorText(PublishError::LocalWrite);
            return out;
        }
        if (!write.commit()) {
            out.failures.push_back({item.localPath, write.error()});
            out.message = errorText(PublishError::LocalFile);
            return out;
        }
        // Told after the commit, when the file is in its place; a record made earlier could name a
        // file that was not delivered.
        m_listener.published(item, now(), *sent);
        out.published.push_back(item.localPath);
    }
    for (const std::string& folder : folders) {
        if (m_stop.load()) {
            out.stopped = true;
            return out;
        }
        fs::create_directories(root / folder, ec);
        // A folder that cannot be made ends the loop without an entry in the failures; out.folders
        // holds those that are there.
        if (ec) break;
        out.folders.push_back(folder);
    }
    return out;
}

PublishOutcome PublishEngine::runRemote(const std::vector<PublishItem>& files,
                                        const std::vector<std::string>& folders) {
    static std::once_flag curlReady;
    // libcurl's global setup has to come before the first handle and must not run twice at once,
    // so it happens once for the process, whichever engine gets here first.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    PublishOutcome out;
    const RemoteAddress address = parseRemoteAddress(m_site.host);
    // Declared before the connections so that it is destroyed after them, as they keep its
    // address.
    Trace trace(m_options.traceFile, m_site.password);
    // Takes no lock itself: during the transfers the caller must already hold it, and the mutex
    // cannot be locked twice by one thread. The password is taken out of the reason before anyone
    // else sees it.
    const auto fail = [&](PublishError e, const std::string& path, const std::string& reason) {
        out.failures.push_back({path, redacted(reason, m_site.password)});
        out.message = errorText(e);
        trace.line("Failed: " + redacted(reason, m_site.password));
    };
    m_listener.status("Connecting to " + address.host + "...");
    Connection first(address, m_site, m_options, trace, m_stop);
    const bool sftp = address.protocol == RemoteAddress::Protocol::Sftp;
    const std::vector<SshLogin> logins = sftp ? sshLogins(m_site, m_options) : std::vector<SshLogin>();
    // Set by sshLogIn to the login that worked, and read afterwards for the further connections.
    std::size_t used = 0;
    const LogIn logIn = [&](std::string& reason) {
        return sftp ? sshLogIn(first, logins, m_site, address, m_stop, used, reason) : plainLogIn(first, reason);
    };
    const std::optional<std::string> base = openBaseFolder(first, logIn, m_site, m_listener, m_stop, out, fail);
    if (!base) return out;
    trace.line("Publishing below " + *base);
    m_listener.status("Connected.");

    // The files, shared out to the transfers in order.
    std::atomic<std::size_t> next{0};
    std::mutex lock;  // guards out and the listener's calls
    // Guarded by the lock as well. Once set, the other transfers finish the file they are sending
    // and take no new one.
    bool failed = false;
    const auto transfer = [&](Connection& connection) {
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (failed || m_stop.load()) return;
            }
            // Each transfer gets an index of its own without the lock. The counter may run past
            // the end, once for each transfer, which the next test catches.
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            const PublishItem& item = files[i];
            {
                std::lock_guard guard(lock);
                m_listener.started(i, item.localPath);
            }
            // Reading and sending happen outside the lock; holding it here would make the
            // transfers wait for each other.
            std::string bytes;
            const std::optional<PublishedContent> sent = readForPublish(item.localPath, bytes);
            if (!sent) {
                std::lock_guard guard(lock);
                failed = true;
                fail(PublishError::Read, item.localPath, "could not be read");
                return;
            }
            const CURLcode rc =
                connection.put(joinPath(*base, parentOf(item.relativePath)), nameOf(item.relativePath), bytes);
            std::lock_guard guard(lock);
            // A stop is no failure. A file whose upload finished just as the stop came is not
            // reported either, so it is not recorded as published.
            if (rc == CURLE_ABORTED_BY_CALLBACK || m_stop.load()) return;
            if (rc != CURLE_OK) {
                failed = true;
                fail(uploadError(rc), item.localPath,
                     std::string(curl_easy_strerror(rc)) + (connection.error()[0] ? ": " : "") + connection.error());
                return;
            }
            m_listener.published(item, now(), *sent);
            out.published.push_back(item.localPath);
        }
    };
    // Held by pointer because the vector may move its elements as it grows, while the threads and
    // libcurl keep addresses of the connections.
    std::vector<std::unique_ptr<Connection>> more;
    std::vector<std::thread> threads;
    // Counting starts at 1 because the first connection transfers too. There are no more
    // connections than files: with 4 transfers and 3 files, two are added and three work.
    for (int t = 1; t < m_options.transfers && static_cast<std::size_t>(t) < files.size(); ++t) {
        more.push_back(std::make_unique<Connection>(address, m_site, m_options, trace, m_stop));
        useTheLoginThatWorked(*more.back(), logins, used, m_site.password);
        if (more.back()->ready())
            threads.emplace_back([&, c = more.back().get()] { loginThenTransfer(*c, trace, transfer); });
    }
    // The calling thread does its share, so the files are sent even when every further connection
    // is refused.
    transfer(first);
    // The threads use local variables by reference, so they must end before the function returns.
    // From here on the outcome is read and changed without the lock.
    for (std::thread& t : threads) t.join();
    if (m_stop.load()) {
        m_listener.status(std::string(publish_text::kAborting));
        out.stopped = true;
        return out;
    }
    if (failed) return out;
    // Folders come last, over the first connection alone, and not at all after a failed file. One
    // that cannot be made ends the loop without an error, and out.folders lists those made or
    // found.
    for (const std::string& folder : folders) {
        if (m_stop.load()) {
            out.stopped = true;
            return out;
        }
        if (!first.makeFolder(joinPath(*base, folder))) break;
        out.folders.push_back(folder);
    }
    return out;
}

}  // namespace corvell
