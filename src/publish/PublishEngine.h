#pragma once
// The publish run: the marked files of a project sent to a destination
// site, by a plain copy to a local folder or by FTP, FTPS (explicit TLS,
// certificate checked) or SFTP (host key checked against the user's
// known_hosts) to a server, through libcurl.
//
// Every file goes up under a temporary name beside its place and is renamed
// into place once it has arrived whole, so a visitor never sees half a
// page; its publish record is noted at once (through the sink), so a run
// that is stopped, fails or is killed keeps what it sent. Up to four files
// travel at once over separate connections (default one, for servers that
// limit logins); a connection the server refuses at login takes no file,
// and the run goes on over those it let in. Marked folders are made after
// the files.
//
// The run happens on the calling thread (the dialog runs it on a worker);
// Stop may be asked from any thread and is honoured within about 100 ms.
// The password never reaches a trace, a log or an error text.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/DestinationSite.h"
#include "support/AppSettings.h"

namespace corvell {

class IniFile;

// Where a remote site's host field says to go: "sftp://host:22",
// "ftps://host", "ftp://host" or a bare "host[:port]" (FTP).
struct RemoteAddress {
    enum class Protocol { Ftp, Ftps, Sftp };
    Protocol protocol = Protocol::Ftp;
    std::string host;
    int port = 0;  // 0: the protocol's own
};
RemoteAddress parseRemoteAddress(std::string_view hostField);

// The folder on the server that the site's files go below: from the login
// folder L and the site path P: P when it begins with "/", else L/P (or L
// alone for an empty P).
std::string serverBaseFolder(std::string_view loginFolder, std::string_view sitePath);

namespace publish_text {
inline constexpr std::string_view kErrorsOccurred = "Errors occured while publishing!\n\n";
inline constexpr std::string_view kCreateRemotePath =
    "The remote server path does not exist.  Would you like me to create it for you?";
inline constexpr std::string_view kCreateLocalPath =
    "The local path does not exist.  Would you like me to create it for you?";
inline constexpr std::string_view kAborting = "Aborting, one moment please...";
}  // namespace publish_text

// One file of the run: its full path and its path below the project folder.
struct PublishItem {
    std::string localPath;
    std::string relativePath;  // "img/logo.png"
};

struct PublishFailure {
    std::string path;    // the file, or empty for the run as a whole
    std::string reason;  // without the password, whatever the library said
};

struct PublishOutcome {
    std::vector<std::string> published;  // local paths, in the order they arrived
    std::vector<std::string> folders;    // relative folders made
    std::vector<PublishFailure> failures;
    bool stopped = false;
    bool declined = false;  // the user did not let the missing folder be made
    // The message the run ends with ("Errors occured while publishing!..."),
    // empty when all went well or the run was stopped or declined.
    std::string message;
};

// What the run tells the program around it; called on the run's thread.
class PublishListener {
public:
    virtual ~PublishListener() = default;
    virtual void started(std::size_t index, const std::string& path) = 0;
    virtual void status(const std::string& text) = 0;
    // The file arrived whole: note its record now. sent is what arrived
    // (its size, SHA-256 and the file's status when it was read).
    virtual void published(const PublishItem& item, std::int64_t when, const PublishedContent& sent) = 0;
    // The destination folder is missing: may it be made?
    virtual bool createMissingFolder(std::string_view question) = 0;
};

// How a run reaches a remote server, from the "options" proxy keys: mode 2
// the system's proxy (http_proxy / HTTP_PROXY, its bypass list no_proxy /
// NO_PROXY, and names without a dot too when "proxybypassmode" is 3);
// mode 3 "proxyipaddress"[:"proxyport"], bypassing no_proxy when
// "proxybypassmode" is 2; anything else straight to the server, whatever
// the environment says. FTP goes through an HTTP proxy as a tunnel.
struct PublishProxy {
    std::string proxy;         // empty: straight to the server
    std::string bypass;        // hosts reached directly, in no_proxy's form
    bool bypassLocal = false;  // a host name without a dot is reached directly
};
PublishProxy publishProxy(const IniFile& profile, const Environment& env = processEnvironment());

struct PublishOptions {
    PublishProxy proxy;
    Environment environment = processEnvironment();  // HOME and SSH_AUTH_SOCK for SFTP
    int transfers = 1;                               // files at once, 1 to 4
    std::string caFile;                              // FTPS: the certificates to trust (empty: the system's)
    std::string knownHosts;                          // SFTP: default ~/.ssh/known_hosts
    std::string privateKey;                          // SFTP: a key file, before the site's own (empty: the site's)
    std::string traceFile;                           // a trace of the run (no password in it), empty: none
    int connectTimeoutSeconds = 20;
};

// One way to log in over SSH, each tried on a connection of its own, in
// the order ssh itself takes them: the agent when one runs (SSH_AUTH_SOCK),
// then the site's key file, or else the user's keys in ~/.ssh (id_ed25519,
// id_ecdsa, id_rsa, each that exists), then the password when the site has
// one. A key goes with its ".pub" beside it when there is one; the site's
// password is also the key's passphrase.
struct SshLogin {
    enum class Kind { Agent, Key, Password };
    Kind kind = Kind::Agent;
    std::string keyFile;    // Kind::Key
    std::string publicKey;  // its public half, or empty to let the library derive it
    std::string shown;      // "the agent", "~/.ssh/id_ed25519", "the password"
};
std::vector<SshLogin> sshLogins(const DestinationSite& site, const PublishOptions& options);

class PublishEngine {
public:
    PublishEngine(DestinationSite site, PublishOptions options, PublishListener& listener);

    PublishOutcome run(const std::vector<PublishItem>& files, const std::vector<std::string>& folders);
    void stop() { m_stop.store(true); }
    bool stopping() const { return m_stop.load(); }

private:
    PublishOutcome runLocal(const std::vector<PublishItem>& files, const std::vector<std::string>& folders);
    PublishOutcome runRemote(const std::vector<PublishItem>& files, const std::vector<std::string>& folders);

    DestinationSite m_site;
    PublishOptions m_options;
    PublishListener& m_listener;
    std::atomic<bool> m_stop{false};
};

}  // namespace corvell
