#pragma once
// The whole of one move or rename, as the link rewriting after it needs to
// know it: which files went where, which folders went as a whole, which
// folders the move made, and the index file each touched folder had before
// anything moved (a link to a folder reached that file).
//
// Filled in three steps by the file operations: before anything moves,
// noteFolderBefore for every folder the move may change; then addFile,
// addFolder and addCreatedFolder as each really happens. Paths are absolute.
// A path is matched by its text first and then through the real folders it
// names, so a link through a symlinked alias of a folder finds the file.
//
// Used on one thread at a time.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvell {

class MovePlan {
public:
    // Remembers the index file that serves folder now (possibly none).
    void noteFolderBefore(const std::string& folder);
    // Notes folder and every folder below it.
    void noteFolderTreeBefore(const std::string& folder);

    // The file at from has moved to to (called right after the move, while
    // the folder that held it still stands).
    void addFile(const std::string& from, const std::string& to);
    // Every file of the folder moved and the folder itself is gone.
    void addFolder(const std::string& from, const std::string& to);
    // The move made this folder.
    void addCreatedFolder(const std::string& folder);

    // The folder root-relative links ("/x.html") start from; empty: they
    // name the file system's root.
    void setWebRoot(std::string folder) { m_webRoot = std::move(folder); }
    const std::string& webRoot() const { return m_webRoot; }

    bool empty() const { return m_files.empty(); }
    // Moved files in the order they moved: (old place, new place).
    const std::vector<std::pair<std::string, std::string>>& files() const { return m_moves; }

    // The new place of a file that moved, else none.
    std::optional<std::string> newPlaceOfFile(const std::string& path) const;
    // The new place of a folder that moved as a whole, else none.
    std::optional<std::string> newPlaceOfFolder(const std::string& path) const;
    // Where a file that is now at path was before the move (path itself when
    // it did not move).
    std::string oldPlaceOf(const std::string& path) const;
    // Whether path named a folder before the move.
    bool wasFolder(const std::string& path) const;
    // The index file that served folder before the move; empty when none.
    std::string indexBefore(const std::string& folder) const;

private:
    // path with the folders it runs through resolved (the last name kept
    // as written, so a moved file's old name still resolves).
    std::string realPath(const std::string& path) const;
    std::optional<std::string> lookup(const std::map<std::string, std::string>& byText,
                                      const std::map<std::string, std::string>& byReal, const std::string& path) const;

    std::string m_webRoot;
    std::vector<std::pair<std::string, std::string>> m_moves;
    std::map<std::string, std::string> m_files, m_realFiles;
    std::map<std::string, std::string> m_folders, m_realFolders;
    std::map<std::string, std::string> m_oldPlace;
    std::set<std::string> m_createdFolders;
    std::map<std::string, std::string> m_indexBefore;
    mutable std::map<std::string, std::string> m_realFolderCache;
};

}  // namespace corvell
