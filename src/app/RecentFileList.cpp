/*
 * Keeps the list in memory and mirrors it to the settings file. The constructor loads it once;
 * after that, each change goes through add or remove, which rewrite the keys through store.
 */
#include "app/RecentFileList.h"

#include <algorithm>

#include "support/AppSettings.h"

namespace corvell {
namespace {
std::string keyFor(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

RecentFileList::RecentFileList(std::string profilePath) : m_profile(std::move(profilePath)) { load(); }

void RecentFileList::load() {
    m_entries.clear();
    for (int i = 0; i < kMaxEntries; ++i) {
        std::string path = m_profile.getString(kSection, keyFor(i), "", 1u << 16);
        // Gaps are closed up: with only File1 and File3 set, the list has two entries.
        if (!path.empty()) m_entries.push_back(std::move(path));
    }
}

void RecentFileList::store() {
    for (int i = 0; i < kMaxEntries; ++i) {
        if (i < static_cast<int>(m_entries.size()))
            (void)m_profile.writeString(kSection, keyFor(i), m_entries[static_cast<size_t>(i)]);
        else if (m_profile.hasKey(kSection, keyFor(i))) (void)m_profile.removeKey(kSection, keyFor(i));
    }
}

void RecentFileList::add(const std::string& path) {
    if (!acceptsRecentFile(path)) return;
    // Removing the path first moves a known one to the front instead of listing it twice: a, b, c,
    // d becomes c, a, b, d after adding c, and e, a, b, c after adding e. Paths are compared
    // exactly.
    std::erase(m_entries, path);
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<size_t>(kMaxEntries)) m_entries.resize(kMaxEntries);
    store();
}

bool RecentFileList::remove(const std::string& path) {
    auto it = std::find(m_entries.begin(), m_entries.end(), path);
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    store();
    return true;
}

}  // namespace corvell
