/*
 * Maps host names to canonical names through one process-wide table, asking a resolver for names
 * the table lacks. canonicalise fills the table from the cache file while it is empty, then adds
 * each answer under the name asked for; saveHostNameCache merges a file not yet read before it
 * writes everything back. One mutex guards the table, the resolver and the flag that a file was
 * read; a second one guards the folder setting. The lookup and the writing to disk run with the
 * table unlocked, but the file is read under the lock.
 */
#include "weblib/HostNameCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "support/AtomicFile.h"
#include "support/KestrelPaths.h"
#include "support/Trace.h"
#include "weblib/NVPStream.h"

namespace corvell {
namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "url";

std::mutex g_folderLock;
std::filesystem::path g_folder;  // guarded by g_folderLock; empty: the default

}  // namespace

std::optional<std::string> systemResolveHostName(const std::string& name) {
    // The C calls below stop at a zero byte, so a name holding one would be answered as a
    // different, shorter host.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    in_addr address{};
    // inet_aton also takes short forms: a bare number such as 10 counts as an address and is
    // looked up in reverse.
    if (inet_aton(name.c_str(), &address) != 0) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr = address;
        char host[NI_MAXHOST];
        // With NI_NAMEREQD an address without a name fails here instead of coming back as its own
        // digits.
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                        NI_NAMEREQD) != 0)
            return std::nullopt;
        return std::string(host);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    // The name belongs to the list, so it is copied before freeaddrinfo releases it.
    std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : name;
    freeaddrinfo(found);
    return canonical;
}

HostNameCache& HostNameCache::instance() {
    static HostNameCache cache;
    return cache;
}

std::string HostNameCache::canonicalise(const std::string& host) {
    HostNameResolver resolver;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // hostNameCacheFile takes g_folderLock while m_lock is held. Code holding g_folderLock
        // must therefore never call into the cache, or the two could deadlock.
        if (m_names.empty()) loadLocked(hostNameCacheFile());
        if (auto it = m_names.find(host); it != m_names.end() && !it->second.empty()) {
            std::string canonical = it->second;
            if (traceEnabled(kModule, kFile, 'l'))
                traceMessage(kModule, kFile, 'l', "Found hostname $ in the cache as $", {host, canonical});
            return canonical;
        }
        // Copied under the lock, so setResolver may replace the member while this lookup is still
        // running.
        resolver = m_resolver;
    }
    if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', "Looking up hostname $", {host});
    // The lookup may take long; other parses go on meanwhile.
    std::optional<std::string> canonical = resolver ? resolver(host) : systemResolveHostName(host);
    // Another thread may have resolved the same host meanwhile; the answer stored last stays.
    std::lock_guard<std::mutex> lock(m_lock);
    if (canonical && !canonical->empty()) {
        // If "alpha" resolves to "alpha.lan", both "alpha" and "alpha.lan" now map to "alpha.lan".
        m_names[host] = *canonical;
        m_names[*canonical] = *canonical;
        return *canonical;
    }
    // Remembering the failure spares a repeated slow lookup. A later save writes this entry too,
    // so it also holds for runs that load the file.
    m_names[host] = host;
    return host;
}

bool HostNameCache::load(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(m_lock);
    return loadLocked(file);
}

void HostNameCache::mergeFileOnce(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_readFile) loadLocked(file);
}

bool HostNameCache::loadLocked(const std::filesystem::path& file) {
    std::string text;
    if (!readWholeFile(file, text)) return false;
    NVPStreamReader in(text);
    std::int32_t count = 0;
    if (!in.readHeader() || !in.readCount(count)) return false;
    // Set before the entries are read: a file cut short counts as read, while a missing one or one
    // with a bad header does not.
    m_readFile = true;
    std::string name;
    std::string canonical;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!in.readString(name) || !in.readString(canonical)) return false;
        // emplace leaves a name already present alone, so answers found in this run win over the
        // file's.
        m_names.emplace(name, canonical);
    }
    return true;
}

bool HostNameCache::save(const std::filesystem::path& file) {
    std::string out;
    {
        // The count and the entries must describe the same state, because loadLocked reads exactly
        // as many entries as the count says.
        std::lock_guard<std::mutex> lock(m_lock);
        NVPStreamWriter writer(out);
        writer.writeHeader();
        writer.writeInt(static_cast<std::int32_t>(std::min<size_t>(m_names.size(), INT32_MAX)));
        writer.endLine();
        for (const auto& [name, canonical] : m_names) {
            writer.writeString(name);
            writer.writeString(canonical);
            writer.endLine();
        }
        writer.flush();
    }
    std::error_code ec;
    // An error here is not reported by itself; the write below then decides the result.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return writeFileAtomically(file, out);
}

std::map<std::string, std::string> HostNameCache::entries() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {m_names.begin(), m_names.end()};
}

size_t HostNameCache::size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_names.size();
}

void HostNameCache::set(const std::string& name, const std::string& canonical) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_names[name] = canonical;
}

void HostNameCache::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_names.clear();
    // Without this reset, mergeFileOnce would skip the file after a clear.
    m_readFile = false;
}

void HostNameCache::setResolver(HostNameResolver resolver) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_resolver = std::move(resolver);
}

void setHostNameCacheFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_folder = folder;
}

std::filesystem::path hostNameCacheFolder() {
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        if (!g_folder.empty()) return g_folder;
    }
    return MakeLogName();
}

std::filesystem::path hostNameCacheFile() { return hostNameCacheFolder() / "urlcache.log"; }

bool saveHostNameCache() {
    HostNameCache& cache = HostNameCache::instance();
    const std::filesystem::path file = hostNameCacheFile();
    cache.mergeFileOnce(file);
    return cache.save(file);
}

}  // namespace corvell
