#include "weblib/ResolvedLinks.h"

#include <functional>

namespace corvell {

bool ResolvedLinks::folderKey(const URL& context, std::string& key, std::size_t& pathStart, std::size_t& pathEnd) {
    key.clear();
    if (!context.isValid() || context.isUnsupported()) return false;
    const std::string_view protocol = context.getProtocol();
    if (protocol != "file" && protocol != "http") return false;
    context.appendTextNoRef(key);
    // Cut the last path segment; a query stays.
    const std::string_view query = context.getQuery();
    pathEnd = query.empty() ? key.size() : key.size() - query.size() - 1;
    if (context.getPath().size() > pathEnd) return false;
    pathStart = pathEnd - context.getPath().size();
    const size_t slash = pathEnd == pathStart ? std::string::npos : key.rfind('/', pathEnd - 1);
    if (slash == std::string::npos || slash < pathStart) return false;
    key.erase(slash + 1, pathEnd - slash - 1);
    pathEnd = slash + 1;
    return true;
}

std::uint32_t ResolvedLinks::folderId(std::string_view key) {
    auto it = m_folders.find(std::string(key));
    if (it == m_folders.end()) it = m_folders.emplace(key, static_cast<std::uint32_t>(m_folders.size() + 1)).first;
    return it->second;
}

std::size_t ResolvedLinks::hashOf(std::uint32_t folder, std::string_view text, std::int32_t kind) {
    std::size_t h = std::hash<std::string_view>{}(text);
    h ^= (static_cast<std::size_t>(folder) << 8 | static_cast<std::uint8_t>(kind)) * 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 31);
}

namespace {
constexpr std::uint64_t slotFor(std::size_t hash, std::size_t position) {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000ULL) | (position + 1);
}
}  // namespace

const ResolvedLinks::Entry* ResolvedLinks::find(std::uint32_t folder, std::string_view text,
                                                std::int32_t kind) const {
    if (m_slots.empty() || folder == kNoFolder) return nullptr;
    const std::size_t hash = hashOf(folder, text, kind);
    const std::uint64_t tag = static_cast<std::uint64_t>(hash) & 0xffffffff00000000ULL;
    for (std::size_t i = slotOf(hash);; i = (i + 1) & (m_slots.size() - 1)) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0) return nullptr;
        if ((slot & 0xffffffff00000000ULL) != tag) continue;
        const Entry& e = m_entries[(slot & 0xffffffffULL) - 1];
        if (e.hash == hash && e.folder == folder && e.kind == kind && e.textLength == text.size() &&
            std::string_view(m_texts).substr(e.textStart, e.textLength) == text)
            return &e;
    }
}

void ResolvedLinks::add(std::uint32_t folder, std::string_view text, std::int32_t kind, WebLinkPtr link,
                        WebDocument* target) {
    if (folder == kNoFolder || m_texts.size() + text.size() > UINT32_MAX || m_entries.size() + 1 >= UINT32_MAX / 2)
        return;
    if ((m_entries.size() + 1) * 2 > m_slots.size()) grow();
    Entry e;
    e.hash = hashOf(folder, text, kind);
    e.folder = folder;
    e.kind = kind;
    e.textStart = static_cast<std::uint32_t>(m_texts.size());
    e.textLength = static_cast<std::uint32_t>(text.size());
    e.link = std::move(link);
    e.target = target;
    m_texts.append(text);
    place(e.hash, m_entries.size());
    m_entries.push_back(std::move(e));
}

void ResolvedLinks::place(std::size_t hash, std::size_t position) {
    std::size_t i = slotOf(hash);
    while (m_slots[i] != 0) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = slotFor(hash, position);
}

void ResolvedLinks::grow() {
    std::vector<std::uint64_t> larger(m_slots.empty() ? 4096 : m_slots.size() * 2, 0);
    m_slots.swap(larger);
    for (std::size_t at = 0; at < m_entries.size(); ++at) place(m_entries[at].hash, at);
}

void ResolvedLinks::clear() {
    decltype(m_folders)().swap(m_folders);
    forgetTargets();
}

void ResolvedLinks::forgetTargets() {
    decltype(m_entries)().swap(m_entries);
    decltype(m_slots)().swap(m_slots);
    std::string().swap(m_texts);
}

}  // namespace corvell
