/*
 * Keeps a pocket's entries in insertion order, matching them by record pointer, and turns a record
 * into the text shown for it.
 */
#include "project/Pocket.h"

#include <algorithm>

#include "project/ProjectPaths.h"
#include "project/SiteFile.h"

namespace corvell {

void Pocket::remove(const SiteFile* file) {
    const PocketEntry* first = find(file);
    if (!first) return;
    // Copied because erasing shifts the vector's elements, which would change the value being
    // compared if it were still a reference into it.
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

std::string pocketEntryLabel(const SiteFile& file, std::string_view projectFolder) {
    std::string_view text = file.isWebAddress() ? std::string_view(file.name()) : std::string_view(file.key());
    if (!file.isWebAddress() && !projectFolder.empty()) {
        std::string prefix(projectFolder);
        if (prefix.back() != '/') prefix += '/';
        // The added slash keeps "/site" from matching "/site2/a.htm"; "/site/a.htm" becomes
        // "a.htm".
        if (text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    }
    return unescapePath(text);
}

}  // namespace corvell
