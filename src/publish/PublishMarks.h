#pragma once
// Which files of the project go to the destination: a mark on every folder
// and file of the project folder tree (not marked, marked, or, on folders,
// partly marked), "All", "None", and "Use Filters" with the orphan,
// exclusion-pattern and changed-since-last-publish filters of the
// "publisher" settings.
//
// GUI thread only; the marks live as long as the publish dialog.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvell {

class IniFile;
class ProjectFolderNode;
struct DestinationSite;

enum class MarkState : int { Unmarked = 1, Marked = 2, Partly = 3 };

struct PublishFilters {
    bool excludeOrphans = false;
    bool useExclusionList = false;
    bool checkLastPublishDate = true;
    std::vector<std::string> exclusions;  // "exclusion0" ... up to the first empty one
};
// The "publisher" settings; a switch is on only when it reads exactly "true".
PublishFilters readPublishFilters(const IniFile& profile);
// Whether a file name (no folder) matches one of the patterns: "*" is any
// text, "?" one character, "." a dot, the rest as in regular expressions;
// letter case does not matter; a match anywhere in the name counts. A
// pattern that does not compile matches nothing.
bool matchesExclusionList(std::string_view name, const std::vector<std::string>& patterns);

class PublishMarks {
public:
    // Every item starts marked.
    explicit PublishMarks(ProjectFolderNode& root);

    MarkState state(const ProjectFolderNode* node) const;
    // Marks (or unmarks) the node and everything below it.
    void mark(ProjectFolderNode* node);
    void unmark(ProjectFolderNode* node);
    // Folders from the node's parent up take the state of their children.
    void propagate(ProjectFolderNode* node);
    // A click on the mark: marked becomes unmarked, anything else marked.
    void toggle(ProjectFolderNode* node);
    void all() { mark(&m_root); }
    void none() { unmark(&m_root); }
    // Marks exactly the files that pass the filters; changed-since is asked
    // of site (its records gain entries for files it had none of).
    void useFilters(const PublishFilters& filters, DestinationSite* site);

    // The marked files, in tree order.
    std::vector<ProjectFolderNode*> markedFiles() const;
    // The folders still marked or partly marked, parents before children.
    std::vector<ProjectFolderNode*> markedFolders() const;
    ProjectFolderNode& root() const { return m_root; }

private:
    void set(ProjectFolderNode* node, MarkState state);

    ProjectFolderNode& m_root;
    std::unordered_map<const ProjectFolderNode*, MarkState> m_states;
};

}  // namespace corvell
