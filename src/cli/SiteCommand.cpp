/*
 * Adds, lists and removes destination sites in the publish.wph file of the application directory.
 * Each command loads the whole list afresh, and add and remove write the whole list back. Publish
 * records live in a second file and are matched to sites by name, so add and remove also clear the
 * records under the name concerned. A remote site is built from a URL that is split into host,
 * user and folder, with the password read separately from standard input.
 */
#include "cli/SiteCommand.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "publish/DestinationSite.h"
#include "publish/PublishRecords.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

namespace corvell::cli {

const char* const kSiteUsage =
    "  site add NAME (--local DIR | --remote URL) [--user U] [--password-stdin] [--key FILE]\n"
    "  site list\n"
    "  site remove NAME\n"
    "      The destination sites of the window's Publish dialog (publish.wph in\n"
    "      the application directory). URL is ftp://HOST[:PORT]/FOLDER (the folder\n"
    "      below the login folder), ftps://... or sftp://HOST[:PORT]/FOLDER (from\n"
    "      the server's root; /~/FOLDER below the login folder). --password-stdin\n"
    "      reads the password (or the key's passphrase) as one line from standard\n"
    "      input; --key names the SFTP private key (else the agent, then\n"
    "      ~/.ssh/id_ed25519, id_ecdsa, id_rsa). list never shows a password.\n"
    "      Exit status: 0 done, 2 usage or input error.\n";

namespace {

namespace fs = std::filesystem;

// The paths of the site list and of the publish records, and the key for stored passwords. Loading
// and saving the list must use the same key, so the three are fetched together.
struct SiteFiles {
    std::string sites, records, key;
};

SiteFiles siteFiles() {
    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    const std::string appDir = loadAppSettings(profile, fs::current_path().string(), env, [](const std::string&) {
                               }).settings.applicationDirectory;
    return {(fs::path(appDir) / "publish.wph").string(), (fs::path(appDir) / "publish.wpf").string(),
            passwordKey(profile)};
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decodes a percent sign followed by two hex digits, so a%20b becomes "a b". An incomplete
        // or malformed sequence, such as %2 at the end or %zz, is kept as it stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A remote URL as the site's host field, user and folder; or why not.
std::optional<std::string> readRemoteUrl(std::string_view url, DestinationSite& site) {
    std::string_view scheme;
    for (std::string_view s : {"ftp://", "ftps://", "sftp://"})
        if (url.substr(0, s.size()) == s) scheme = s;
    if (scheme.empty()) return "site: --remote wants ftp://, ftps:// or sftp:// followed by the host";
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos, and substr then takes all of rest as the authority.
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Splits at the last @, so an unescaped @ in the user name stays part of it.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        // The colon is looked for before decoding, so a user name that contains one can still be
        // written with %3A.
        if (userInfo.find(':') != std::string_view::npos)
            return "site: a password does not go in the URL (use --password-stdin)";
        // A user given with --user takes precedence over the one in the URL.
        if (site.user.empty()) site.user = percentDecoded(userInfo);
        authority = authority.substr(at + 1);
    }
    if (authority.empty()) return "site: the URL names no host";
    site.host = scheme == "ftp://" ? std::string(authority) : std::string(scheme) + std::string(authority);
    std::string folder = percentDecoded(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // For SFTP, /srv/www/ arrives here as srv/www and becomes /srv/www, while /~/www arrives as
    // ~/www and becomes www, a path below the login folder.
    if (scheme == "sftp://") {
        // An SFTP URL's path starts at the server's root, "~" at the login folder.
        if (folder == "~" || folder.rfind("~/", 0) == 0) folder = folder.substr(folder.size() > 1 ? 2 : 1);
        else folder = "/" + folder;
        if (folder == "/") folder.clear();
    }
    site.path = folder;
    return std::nullopt;
}

// One line of standard input, not shown when it is typed at a terminal.
std::string readPassword() {
    // With piped input there is no prompt and no terminal setting to change.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        // Works on a copy, so that saved can put the terminal back exactly as it was once the line
        // is read.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the line is ended here.
        std::fputs("\n", stderr);
    }
    // getline removes the newline but leaves the carriage return of a CRLF line, which would
    // otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct AddArguments {
    DestinationSite site;
    std::string local, remote;
    bool passwordStdin = false;
};

std::optional<std::string> readAddArguments(const std::vector<std::string>& args, AddArguments& a) {
    // Starts at 1 because args[0] is the word add. A key file is stored as an absolute path, since
    // later runs may start in another folder.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool value = i + 1 < args.size();
        if (arg == "--local" && value) a.local = args[++i];
        else if (arg == "--remote" && value) a.remote = args[++i];
        else if (arg == "--user" && value) a.site.user = args[++i];
        else if (arg == "--key" && value) a.site.keyFile = fs::absolute(args[++i]).string();
        else if (arg == "--password-stdin") a.passwordStdin = true;
        else if (!arg.empty() && arg[0] == '-') return "site add: unknown option '" + arg + "' (try --help)";
        else if (!a.site.name.empty()) return std::string("site add: give one name");
        else a.site.name = arg;
    }
    // The two sides are equal when both options are given or neither is, and each case is refused.
    if (a.local.empty() == a.remote.empty()) return std::string("site add: give --local DIR or --remote URL");
    if (!a.local.empty() && (!a.site.user.empty() || !a.site.keyFile.empty() || a.passwordStdin))
        return std::string("site add: --user, --key and --password-stdin are for remote sites");
    return std::nullopt;
}

// Drops the records of a site name: a site added or removed under that name
// starts again with nothing published.
bool dropRecords(const SiteFiles& files, const SiteList& sites, const std::string& name) {
    // The records are loaded into a copy, so the caller's list, which is written to the site file,
    // stays as it was. Loading can also bring in a site known by its records alone, which is why
    // the name can be found although the caller's list lacks it.
    SiteList withRecords = sites;
    loadPublishRecords(withRecords, files.records);
    auto& list = withRecords.sites();
    const auto it = std::find_if(list.begin(), list.end(), [&](const DestinationSite& s) { return s.name == name; });
    // Having nothing to drop counts as success, and the record file is then not rewritten.
    if (it == list.end() || it->records.empty()) return true;
    it->records.clear();
    return savePublishRecords(withRecords, files.records);
}

ExitCode addSite(const std::vector<std::string>& args) {
    AddArguments a;
    if (const std::optional<std::string> problem = readAddArguments(args, a)) return usageError(*problem);
    const bool remote = !a.remote.empty();
    if (remote) {
        if (const std::optional<std::string> problem = readRemoteUrl(a.remote, a.site)) return usageError(*problem);
    } else {
        // Made absolute and freed of "." and ".." parts, since the stored path must not depend on
        // the current folder. The loop below then drops trailing slashes but keeps a lone "/".
        a.site.path = fs::absolute(a.local).lexically_normal().string();
        while (a.site.path.size() > 1 && a.site.path.back() == '/') a.site.path.pop_back();
    }
    // Asked for after the arguments and the URL have been accepted, so that nobody types a
    // password for a command line that is refused.
    if (a.passwordStdin) a.site.password = readPassword();
    const SiteFiles files = siteFiles();
    SiteList sites;
    sites.load(files.sites, files.key);
    // The index is one past the last site, the place the new one will take.
    if (const std::optional<SiteProblem> problem = sites.check(sites.sites().size(), a.site, remote))
        return usageError("site add: " + problem->text);
    // Done before the list is changed, so a failure here leaves the site file as it was.
    if (!dropRecords(files, sites, a.site.name)) return usageError("site add: could not write " + files.records);
    sites.sites().push_back(a.site);
    std::error_code ec;
    // The folder may not exist before the first site is added. An error here is not reported by
    // itself but shows when the save below fails.
    fs::create_directories(fs::path(files.sites).parent_path(), ec);
    if (!sites.save(files.sites, files.key)) return usageError("site add: could not write " + files.sites);
    std::fprintf(stderr, "corvell-cli: site %s added to %s\n", a.site.name.c_str(), files.sites.c_str());
    return ExitCode::Ok;
}

ExitCode listSites() {
    const SiteFiles files = siteFiles();
    SiteList sites;
    sites.load(files.sites, files.key);
    for (const DestinationSite& s : sites.sites()) {
        if (!s.isRemote()) {
            std::printf("%s\tlocal %s\n", s.name.c_str(), s.path.c_str());
            continue;
        }
        std::string line = s.name + "\tremote " + s.host + ", user " + s.user;
        if (!s.path.empty()) line += ", folder " + s.path;
        if (!s.keyFile.empty()) line += ", key " + s.keyFile;
        // Says that a password is stored without printing it.
        if (!s.password.empty()) line += ", password stored";
        std::printf("%s\n", line.c_str());
    }
    return ExitCode::Ok;
}

ExitCode removeSite(const std::vector<std::string>& args) {
    // The two arguments are the word remove and the name.
    if (args.size() != 2) return usageError("site remove: give one name");
    const std::string& name = args[1];
    const SiteFiles files = siteFiles();
    SiteList sites;
    sites.load(files.sites, files.key);
    auto& list = sites.sites();
    const auto it = std::find_if(list.begin(), list.end(), [&](const DestinationSite& s) { return s.name == name; });
    if (it == list.end()) return usageError("site remove: no destination site named " + name + " in " + files.sites);
    list.erase(it);
    // The shortened list is saved first; if that fails, the records are still untouched and the
    // site keeps its history.
    if (!sites.save(files.sites, files.key)) return usageError("site remove: could not write " + files.sites);
    // Records left behind would bring the site back, empty, when read.
    if (!dropRecords(files, sites, name)) return usageError("site remove: could not write " + files.records);
    std::fprintf(stderr, "corvell-cli: site %s removed\n", name.c_str());
    return ExitCode::Ok;
}

}  // namespace

ExitCode runSite(const std::vector<std::string>& args) {
    const std::string verb = args.empty() ? std::string() : args.front();
    if (verb == "add") return addSite(args);
    // Extra words after list are refused with the general usage error.
    if (verb == "list" && args.size() == 1) return listSites();
    if (verb == "remove") return removeSite(args);
    return usageError("site: use add, list or remove (try --help)");
}

}  // namespace corvell::cli
