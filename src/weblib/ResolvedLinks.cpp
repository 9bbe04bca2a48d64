/*
 * Remembers, folder by folder, what a link text of a given kind resolved to. Use runs from
 * folderKey() through folderId() to find() and add(). A folder keeps its entries in the order of
 * adding, with an open-addressed probe table pointing into them; entries are not removed singly,
 * only with the folder's whole content. The pointer find() returns is good until its folder is
 * added to or emptied, since entries can move.
 */
#include "weblib/ResolvedLinks.h"

#include <cstring>
#include <functional>

namespace corvell {

bool ResolvedLinks::folderKey(const URL& context, std::string& key, std::size_t& pathStart, std::size_t& pathEnd) {
    key.clear();
    if (!context.isValid() || context.isUnsupported()) return false;
    const std::string_view protocol = context.getProtocol();
    if (protocol != "file" && protocol != "http" && protocol != "https") return false;
    context.appendTextNoRef(key);
    // Cut the last path segment; a query stays.
    const std::string_view query = context.getQuery();
    // The query and its "?" are left out of the path. For "file:/site/sub/a.html?x=1" pathEnd is
    // 25 - 3 - 1 = 21 and pathStart 21 - 16 = 5; the cut then leaves "file:/site/sub/?x=1" with
    // pathEnd 15.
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
    auto it = m_folderIds.find(std::string(key));
    if (it == m_folderIds.end()) {
        // Ids count from 1, which leaves 0 for kNoFolder; id n owns m_folders[n - 1], so both
        // tables must grow together.
        it = m_folderIds.emplace(key, static_cast<std::uint32_t>(m_folderIds.size() + 1)).first;
        m_folders.resize(m_folderIds.size());
    }
    return it->second;
}

std::uint32_t ResolvedLinks::hashOf(std::string_view text, std::int32_t kind) {
    std::size_t h = std::hash<std::string_view>{}(text);
    // Only the low eight bits of kind are mixed in, and hashes can collide, so find() still
    // compares kind and text in full.
    h ^= static_cast<std::size_t>(static_cast<std::uint8_t>(kind)) * 0x9e3779b97f4a7c15ULL;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

namespace {
constexpr std::uint64_t slotFor(std::uint32_t hash, std::size_t position) {
    // Adding 1 keeps a used slot from being 0, the mark of an empty one, even for hash 0 at
    // position 0.
    return static_cast<std::uint64_t>(hash) << 32 | (position + 1);
}
}  // namespace

void ResolvedLinks::prefetchSlot(std::uint32_t folder, std::uint32_t hash) const {
    if (folder == kNoFolder || folder > m_folders.size()) return;
    const Folder& f = m_folders[folder - 1];
    if (!f.probes.empty()) __builtin_prefetch(&f.probes[hash & (f.probes.size() - 1)]);
}

void ResolvedLinks::prefetchEntry(std::uint32_t folder, std::uint32_t hash) const {
    if (folder == kNoFolder || folder > m_folders.size()) return;
    const Folder& f = m_folders[folder - 1];
    if (f.probes.empty()) return;
    const std::uint64_t slot = f.probes[hash & (f.probes.size() - 1)];
    if (slot >> 32 != hash) return;
    const Entry* e = &f.entries[(slot & 0xffffffffULL) - 1];
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e + 1) - 1);  // an entry may span two lines
}

const ResolvedLinks::Entry* ResolvedLinks::find(std::uint32_t folder, std::string_view text, std::int32_t kind,
                                                std::uint32_t hash) const {
    if (folder == kNoFolder || folder > m_folders.size()) return nullptr;
    const Folder& f = m_folders[folder - 1];
    if (f.probes.empty()) return nullptr;
    const std::size_t mask = f.probes.size() - 1;
    // add() keeps the table at most half full (64 slots take 32 entries, the 33rd doubles them),
    // so the walk meets an empty slot and ends.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = f.probes[i];
        if (slot == 0) return nullptr;
        if (slot >> 32 != hash) continue;
        const Entry& e = f.entries[(slot & 0xffffffffULL) - 1];
        if (e.kind != kind || e.textLength != text.size()) continue;
        const bool same = text.size() <= kInlineText
                              ? std::memcmp(e.text, text.data(), text.size()) == 0
                              : std::string_view(f.texts).substr(e.textStart, e.textLength) == text;
        if (same) return &e;
    }
}

// Duplicates are not looked for: when a text and kind are added twice, find() goes on returning
// the earlier entry, which comes first on the probe path.
void ResolvedLinks::add(std::uint32_t folder, std::string_view text, std::int32_t kind, WebLinkPtr link,
                        WebDocument* target) {
    if (folder == kNoFolder || folder > m_folders.size()) return;
    Folder& f = m_folders[folder - 1];
    // Positions and text offsets are held in 32 bits; a text that would pass the limit is not
    // kept.
    if (f.texts.size() + text.size() > UINT32_MAX || f.entries.size() + 1 >= UINT32_MAX / 2) return;
    if ((f.entries.size() + 1) * 2 > f.probes.size()) grow(f);
    Entry e;
    e.hash = hashOf(text, kind);
    e.kind = kind;
    e.textLength = static_cast<std::uint32_t>(text.size());
    e.link = std::move(link);
    e.target = target;
    if (text.size() <= kInlineText) {
        std::memcpy(e.text, text.data(), text.size());
    } else {
        e.textStart = static_cast<std::uint32_t>(f.texts.size());
        f.texts.append(text);
    }
    place(f, e.hash, f.entries.size());
    f.entries.push_back(std::move(e));
}

void ResolvedLinks::place(Folder& folder, std::uint32_t hash, std::size_t position) {
    const std::size_t mask = folder.probes.size() - 1;
    std::size_t i = hash & mask;
    while (folder.probes[i] != 0) i = (i + 1) & mask;
    folder.probes[i] = slotFor(hash, position);
}

void ResolvedLinks::grow(Folder& folder) {
    std::vector<std::uint64_t> larger(folder.probes.empty() ? 64 : folder.probes.size() * 2, 0);
    folder.probes.swap(larger);
    // A slot depends on the table's size, so each entry is placed anew, from its stored hash and
    // without reading its text.
    for (std::size_t at = 0; at < folder.entries.size(); ++at) place(folder, folder.entries[at].hash, at);
}

void ResolvedLinks::clear() {
    // Swapping with empty tables frees memory that a vector's clear() would keep. Numbering starts
    // again at 1, so ids handed out earlier must not be used.
    decltype(m_folderIds)().swap(m_folderIds);
    decltype(m_folders)().swap(m_folders);
}

void ResolvedLinks::forgetTargets() {
    // Folder ids stay good; what each text reached goes.
    for (Folder& f : m_folders) f = Folder();
}

}  // namespace corvell
