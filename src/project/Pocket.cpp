#include "project/Pocket.h"

#include <algorithm>

namespace corvell {

void Pocket::remove(const SiteFile* file) {
    const PocketEntry* first = find(file);
    if (!first) return;
    const PocketEntry match = *first;
    std::erase(m_entries, match);
}

void Pocket::removeAll(const SiteFile* file) {
    std::erase_if(m_entries, [file](const PocketEntry& e) { return e.file == file; });
}

const PocketEntry* Pocket::find(const SiteFile* file) const {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [file](const PocketEntry& e) { return e.file == file; });
    return it == m_entries.end() ? nullptr : &*it;
}

}  // namespace corvell
