#pragma once
// The process-wide host-name cache: an ordered map from a host name as
// written (lower case) to its canonical name, shared by every URL parse. It
// is read from "urlcache.log" in the log folder when first needed while
// empty, grows with every new dotless host name, and is written back by
// saveHostNameCache() at exit. All operations are thread-safe.
//
// The file is in link-map stream form: "NVPStream 1 ", the number of entries
// and a newline, then one line per entry with the two names as "{...}"
// strings.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvell {

// Answers the canonical name of a host, or nothing when it is unknown.
using HostNameResolver = std::function<std::optional<std::string>(const std::string& name)>;

// The platform's resolver: a numeric IPv4 address is looked up in reverse,
// any other name forward (its canonical name).
std::optional<std::string> systemResolveHostName(const std::string& name);

class HostNameCache {
public:
    static HostNameCache& instance();

    // The canonical name of host (lower case, written without a dot): the
    // cached value when there is a non-empty one; otherwise the resolver's
    // answer, after which both names map to it; when the resolver knows
    // nothing, host itself, which is then cached as its own name. Loads the
    // cache file first when the cache is empty. Traces the lookup.
    std::string canonicalise(const std::string& host);

    // Adds the entries of a cache file (existing names keep their values).
    // False when the file is missing, is not in stream form, or is cut
    // short; the complete entries read before the fault are kept.
    bool load(const std::filesystem::path& file);
    // Replaces file with the whole cache; false when it cannot be written.
    bool save(const std::filesystem::path& file);
    // Adds the entries of file unless a cache file was read already.
    void mergeFileOnce(const std::filesystem::path& file);

    std::map<std::string, std::string> entries() const;
    size_t size() const;
    void set(const std::string& name, const std::string& canonical);
    // Empties the cache and forgets that it was loaded (for tests).
    void clear();

    // An empty resolver restores systemResolveHostName.
    void setResolver(HostNameResolver resolver);

private:
    HostNameCache() = default;
    bool loadLocked(const std::filesystem::path& file);

    mutable std::mutex m_lock;
    std::map<std::string, std::string, std::less<>> m_names;  // guarded by m_lock
    HostNameResolver m_resolver;                              // guarded by m_lock
    bool m_readFile = false;                                  // guarded by m_lock
};

// The folder of "urlcache.log": the one set here, else the support
// library's log folder. An empty path restores the default.
void setHostNameCacheFolder(const std::filesystem::path& folder);
std::filesystem::path hostNameCacheFolder();
std::filesystem::path hostNameCacheFile();

// Writes the process-wide cache to hostNameCacheFile(), creating the folder.
// Called once at program exit. A cache file that no parse has read yet is
// merged in first, so an exit without lookups never empties it.
bool saveHostNameCache();

}  // namespace corvell
