#pragma once
// Destination sites: the named places a project is published to, a folder
// on this machine (local) or an account on a server (remote), kept for all
// projects in "publish.wph" in the application directory. One line per
// site: name, host, user, scrambled password and path, each between double
// quotes, separated by commas. A site that names an SSH key file has one
// more line just before its own, "NAME","*key","","","KEY FILE": a reader
// that knows no key lines takes it for the site and then lets the site's
// own line replace every field, so it reads the list as before. The file is
// written whole, atomically, with mode 0600; a field holding a comma or a
// double quote cannot be stored and is refused before anything is written.
// docs/publish-files.md describes the layout.
//
// Not thread safe; the publish dialog owns the list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class IniFile;

// The key the stored passwords are scrambled with: the "publisher" setting
// "password_key", eight characters, with this value when unset.
inline constexpr std::string_view kDefaultPasswordKey = "Tk4#vQ9w";
std::string passwordKey(const IniFile& profile);

// Each character combined by exclusive-or with the key's next character
// (cyclically), written as two upper-case hexadecimal digits.
std::string scramblePassword(std::string_view password, std::string_view key);
// The reverse; none when the field is not pairs of hexadecimal digits.
std::optional<std::string> unscramblePassword(std::string_view field, std::string_view key);

// What a file held when it was sent, so that a later run tells an edit from
// a touch whatever the file's time says: its size and SHA-256, and its
// status when it was read (the same status spares hashing it again).
struct PublishedContent {
    std::int64_t size = -1;
    std::string sha256;        // 64 lower-case hexadecimal digits; empty: not known
    std::int64_t mtimeNs = 0;  // the file's status when it was read
    std::int64_t ctimeNs = 0;  // 0: too close to the read to be trusted
    std::uint64_t inode = 0;
    bool known() const { return sha256.size() == 64 && size >= 0; }
};

struct PublishRecord {
    std::string path;            // the file's full path
    std::int64_t published = 0;  // when it was last sent, in seconds since 1970
    PublishedContent content = {};
};

struct DestinationSite {
    std::string name;
    std::string host;      // empty for a local site
    std::string user;      // empty for a local site
    std::string password;  // in memory only in the clear
    std::string path;      // a local site's folder, or the folder on the server
    std::vector<PublishRecord> records;
    std::string keyFile = {};  // SFTP: the private key to log in with (empty: the agent and ~/.ssh)

    bool isRemote() const { return !host.empty() || !user.empty(); }
};

namespace site_text {
inline constexpr std::string_view kNameFirst = "Please enter a \"Site Name\" first.";
inline constexpr std::string_view kUniqueName = "A unique \"Site Name\" is required, please reenter.";
inline constexpr std::string_view kHostAndUser = "Remote sites require a host & user name defined.";
inline constexpr std::string_view kFullPath = "Local sites require a FULL directory path defined.";
inline constexpr std::string_view kPath = "Local sites require a directory path defined.";
// A field holding a character the site file cannot store.
std::string unstorableText(std::string_view field);
}  // namespace site_text

// Where a commit of the dialog's fields failed, and which field gets the focus.
enum class SiteField { Name, Host, User, Password, RemotePath, LocalPath, KeyFile };
struct SiteProblem {
    std::string text;
    SiteField focus;
};

// The host field of the line that carries a site's key file.
inline constexpr std::string_view kKeyLineMarker = "*key";

// A full local path: absolute.
bool isFullPath(std::string_view path);

class SiteList {
public:
    const std::vector<DestinationSite>& sites() const { return m_sites; }
    std::vector<DestinationSite>& sites() { return m_sites; }
    DestinationSite* current() { return m_current < m_sites.size() ? &m_sites[m_current] : nullptr; }
    std::size_t currentIndex() const { return m_current; }
    void setCurrent(std::size_t index) { m_current = index; }

    // Empties the list and reads the site file; a missing or unreadable
    // file gives an empty list. A later line of a name read before updates
    // that site. The current site becomes none.
    void load(const std::string& file, std::string_view key);
    // Writes the site file whole (mode 0600). False, with nothing changed on
    // disk, when a field cannot be stored or the file cannot be written.
    bool save(const std::string& file, std::string_view key) const;
    // An empty name selects the first site; a name no site has is added as
    // a new, empty site.
    DestinationSite* selectByName(std::string_view name);

    // Checks the fields the dialog shows for the site at index (whose own
    // name may stay): the problem to tell, or none.
    std::optional<SiteProblem> check(std::size_t index, const DestinationSite& fields, bool remote) const;

private:
    std::vector<DestinationSite> m_sites;
    std::size_t m_current = static_cast<std::size_t>(-1);
};

}  // namespace corvell
