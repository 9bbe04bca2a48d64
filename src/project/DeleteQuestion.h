#pragma once
// The question asked before files and folders go to the trash: what goes,
// whether the site's home page goes with it, and which of the files that
// go are linked from pages that stay (their links will be broken). Read
// from the project's link map as the last mapping left it; nothing on disk
// is opened. Used on the GUI thread.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class CProject;

namespace delete_text {
inline constexpr std::string_view kTitle = "Confirm Delete";
}  // namespace delete_text

// A file that goes and is linked from pages that stay.
struct LinkedDeletion {
    std::string path;       // absolute path of the file
    std::string shownName;  // its path below the site folder
    std::size_t referringPages = 0;
};

struct DeleteQuestion {
    std::string text;
    bool homePageGoes = false;
    std::vector<LinkedDeletion> linked;  // by path
};

// The question for deleting items (absolute paths of files and folders).
DeleteQuestion deleteQuestion(const CProject& project, const std::vector<std::string>& items);

}  // namespace corvell
