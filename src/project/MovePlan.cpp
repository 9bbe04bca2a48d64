/*
 * Records each move under two keys, the path as given and the path with its parent folders
 * resolved on disk, and answers later questions from those maps. Old index files are looked up
 * while the old folders still stand, since the disk no longer shows them afterwards. Questions
 * about folders without a record fall through to the disk as it is now.
 */
#include "project/MovePlan.h"

#include <filesystem>
#include <system_error>

#include "project/ProjectPaths.h"
#include "weblib/FileConnection.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

// Symbolic links are resolved in the part of the path that exists and the rest is kept, so a
// folder that is already gone still yields a key.
std::string realFolder(const std::string& folder) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(folder.empty() ? std::string("/") : folder, ec);
    return ec ? folder : real.string();
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root is a special case: "/" and "a" give "/a", because "//a" would match no key.
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

void MovePlan::noteFolderBefore(const std::string& folder) {
    // The first note wins, so a repeated call after files have moved cannot replace the old index.
    if (m_indexBefore.contains(folder)) return;
    const std::string index = folderIndexFile(folder);
    m_indexBefore.emplace(folder, index);
    m_indexBefore.emplace(realFolder(folder), index);
}

void MovePlan::noteFolderTreeBefore(const std::string& folder) {
    noteFolderBefore(folder);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows symbolic links, hence the second test.
        if (it->is_directory(ec) && !it->is_symlink(ec)) noteFolderBefore(it->path().string());
    }
}

std::string MovePlan::realPath(const std::string& path) const {
    const std::string folder(folderOf(path));
    // Cached entries are not dropped, so lookups belong after the moves.
    auto it = m_realFolderCache.find(folder);
    if (it == m_realFolderCache.end()) it = m_realFolderCache.emplace(folder, realFolder(folder)).first;
    return joined(it->second, nameOf(path));
}

void MovePlan::addFile(const std::string& from, const std::string& to) {
    m_moves.emplace_back(from, to);
    m_files[from] = to;
    m_realFiles[joined(realFolder(std::string(folderOf(from))), nameOf(from))] = to;
    m_oldPlace[to] = from;
}

void MovePlan::addFolder(const std::string& from, const std::string& to) {
    m_folders[from] = to;
    m_realFolders[joined(realFolder(std::string(folderOf(from))), nameOf(from))] = to;
}

void MovePlan::addCreatedFolder(const std::string& folder) { m_createdFolders.insert(folder); }

std::optional<std::string> MovePlan::lookup(const std::map<std::string, std::string>& byText,
                                            const std::map<std::string, std::string>& byReal,
                                            const std::string& path) const {
    if (auto it = byText.find(path); it != byText.end()) return it->second;
    if (byReal.empty()) return std::nullopt;
    if (auto it = byReal.find(realPath(path)); it != byReal.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> MovePlan::newPlaceOfFile(const std::string& path) const {
    return lookup(m_files, m_realFiles, path);
}

std::optional<std::string> MovePlan::newPlaceOfFolder(const std::string& path) const {
    return lookup(m_folders, m_realFolders, path);
}

std::string MovePlan::oldPlaceOf(const std::string& path) const {
    auto it = m_oldPlace.find(path);
    return it == m_oldPlace.end() ? path : it->second;
}

bool MovePlan::wasFolder(const std::string& path) const {
    // Records come before the disk. With /s/a moved to a newly made /s/b, /s/a answers true and
    // /s/b false, the reverse of what the disk shows.
    if (newPlaceOfFolder(path)) return true;
    if (m_createdFolders.contains(path)) return false;
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string MovePlan::indexBefore(const std::string& folder) const {
    // A stored empty name counts as found: the folder had no index then, whatever it holds now.
    if (auto it = m_indexBefore.find(folder); it != m_indexBefore.end()) return it->second;
    if (auto it = m_indexBefore.find(realFolder(folder)); it != m_indexBefore.end()) return it->second;
    // A folder the move did not touch serves the same file as before.
    return folderIndexFile(folder);
}

}  // namespace corvell
