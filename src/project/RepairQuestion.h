#pragma once
// The lines that tell a move or rename question what it is about: which
// files go where, and how many links in how many pages point at them (read
// from the project's link map as the last mapping left it; nothing on disk
// is opened). Pages that move along are not counted: their links to each
// other move with them. Used on the GUI thread.
#include <cstddef>
#include <string>
#include <vector>

namespace corvell {

class CProject;

// The links into a set of files and folders from pages outside it.
struct LinksInto {
    std::size_t links = 0;
    std::size_t pages = 0;
};

// items: absolute paths of files and folders.
LinksInto linksInto(const CProject& project, const std::vector<std::string>& items);

// A path as the author knows it: below the site's folder ("docs/about.html"),
// by its name when it lies elsewhere.
std::string siteName(const CProject& project, const std::string& path);
// "the folder docs", or "the site's top folder".
std::string siteFolderName(const CProject& project, const std::string& folder);

// "Repair the 14 links to about.html in 9 pages?\nMoving about.html into the folder docs."
// items are the files and folders that move, targetFolder the folder they go into.
std::string moveRepairDetails(const CProject& project, const std::vector<std::string>& items,
                              const std::string& targetFolder);
// "Repair the 3 links to about.html in 2 pages?\nRenaming about.html to contact.html."
std::string renameRepairDetails(const CProject& project, const std::string& item, const std::string& newName);

}  // namespace corvell
