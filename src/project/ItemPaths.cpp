/*
 * Keeps a set of item paths without trailing slashes and finds a path among them by cutting off
 * its last part until something matches.
 */
#include "project/ItemPaths.h"

namespace corvell {

ItemPaths::ItemPaths(const std::vector<std::string>& items) {
    for (std::string item : items) {
        while (item.size() > 1 && item.back() == '/') item.pop_back();
        m_items.insert(std::move(item));
    }
}

bool ItemPaths::contains(std::string_view path) const {
    for (;;) {
        if (m_items.find(path) != m_items.end()) return true;
        const auto slash = path.rfind('/');
        // For "/site/a/b.html" the look-ups are the path itself, "/site/a" and "/site".
        if (slash == std::string_view::npos || slash == 0) return false;
        path = path.substr(0, slash);
    }
}

std::string lastPathPart(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace corvell
