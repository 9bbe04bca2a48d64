#pragma once
// The files and folders a question or an operation is about, by path: a
// path is among them when it, or one of the folders above it, is one of
// them. One look-up per folder level, however many items there are.
// Paths are full local paths with '/'; a trailing '/' on an item is ignored.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class ItemPaths {
public:
    explicit ItemPaths(const std::vector<std::string>& items);
    bool contains(std::string_view path) const;
    const std::set<std::string, std::less<>>& items() const { return m_items; }

private:
    std::set<std::string, std::less<>> m_items;
};

// The last part of a path: "a.html" for "/site/a.html".
std::string lastPathPart(std::string_view path);

}  // namespace corvell
