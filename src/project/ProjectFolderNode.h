#pragma once
// The project folder tree: the home page's folder as found on disk. Folder
// nodes hold their children ordered by name (byte order); file nodes point
// at the project's record for the file. The tree is owned by the project
// (root node) and by each folder (children); records point back at their
// file node.
//
// Building reads the disk with full paths (the working directory is never
// changed), walks iteratively, does not follow symbolic links to folders
// (so a link loop cannot make it run forever) and skips the project's own
// ".wsp" and ".wsm" files (exact, case-sensitive). A folder that cannot be
// listed contributes no children.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class CProject;
class ProgressReporter;
class SiteFile;

// Whether a file is listed as an orphan (the Orphan Files search, the
// folder panel's marks): its record carries the orphan mark and it is not
// one of the project's own files (extension, after the last ".", compared
// exactly, neither "wsp" nor "wsm").
bool isListedOrphan(std::string_view fullPath);
bool isListedOrphan(const SiteFile* record, std::string_view fullPath);

class ProjectFolderNode {
public:
    enum class Kind { Folder, File };

    ProjectFolderNode(CProject* project, Kind kind, std::string path, ProjectFolderNode* parent);
    ~ProjectFolderNode();
    ProjectFolderNode(const ProjectFolderNode&) = delete;
    ProjectFolderNode& operator=(const ProjectFolderNode&) = delete;

    Kind kind() const { return m_kind; }
    bool isFolder() const { return m_kind == Kind::Folder; }
    CProject* project() const { return m_project; }
    const std::string& path() const { return m_path; }
    // The last component of the path.
    std::string name() const;
    ProjectFolderNode* parent() const { return m_parent; }

    // Folders: children by name.
    using Children = std::map<std::string, std::unique_ptr<ProjectFolderNode>>;
    const Children& children() const { return m_children; }
    // Files: the record shown, or none.
    SiteFile* record() const { return m_record; }
    void setRecord(SiteFile* record);

    // Folders: replaces the children with what the disk holds now. Each
    // file gets the record recordForPath answers for its full path.
    using RecordForPath = std::function<SiteFile*(const std::string& path)>;
    void buildFromDisk(const RecordForPath& recordForPath, ProgressReporter* progress);
    // Folders: adds a child node (replacing one of the same name); answers it.
    ProjectFolderNode* addChild(Kind kind, const std::string& name);
    void removeChild(const std::string& name);

    // Visits every file below this folder in tree order (each folder's
    // children in name order, sub-folders walked where they occur). Stops
    // when visit answers false.
    void forEachFile(const std::function<bool(ProjectFolderNode& file)>& visit);
    std::size_t countFiles();
    // The records of the files below this folder that are listed as
    // orphans (isListedOrphan), in tree order.
    std::vector<SiteFile*> collectOrphans();
    // The node for a full path below this folder, or none.
    ProjectFolderNode* findNode(const std::string& path);

private:
    void detachRecords();

    CProject* m_project;
    Kind m_kind;
    std::string m_path;
    ProjectFolderNode* m_parent;
    Children m_children;
    SiteFile* m_record = nullptr;
};

}  // namespace corvell
