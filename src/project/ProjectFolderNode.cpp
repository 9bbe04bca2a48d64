/*
 * Builds an in-memory tree of a site folder from the disk and then answers from it: a node by
 * path, the files in order, their count, the orphans. buildFromDisk grows the tree through
 * addChild and ties file nodes to their records through setRecord; countFiles and collectOrphans
 * both run on forEachFile. A node and its record point at each other, and the node's destructor
 * still writes to the record, so records must outlive the nodes. The walks keep their own stack on
 * the heap instead of recursing.
 */
#include "project/ProjectFolderNode.h"

#include <dirent.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"
#include "support/AtomicFile.h"

namespace corvell {

ProjectFolderNode::ProjectFolderNode(CProject* project, Kind kind, std::string path, ProjectFolderNode* parent)
    : m_project(project), m_kind(kind), m_path(std::move(path)), m_parent(parent) {}

ProjectFolderNode::~ProjectFolderNode() {
    detachRecords();
    // Deep trees are torn down iteratively so that destruction cannot
    // exhaust the stack.
    std::vector<std::unique_ptr<ProjectFolderNode>> pending;
    for (auto& [name, child] : m_children) pending.push_back(std::move(child));
    m_children.clear();
    while (!pending.empty()) {
        std::unique_ptr<ProjectFolderNode> node = std::move(pending.back());
        pending.pop_back();
        // Taking the children out leaves node empty, so its own destructor, run at the end of this
        // turn, finds nothing to descend into.
        for (auto& [name, child] : node->m_children) pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

// Clears the record's back pointer only while it still names this node: a record since given to
// another node keeps that newer link when this one goes.
void ProjectFolderNode::detachRecords() {
    if (m_record && m_record->folderNode() == this) m_record->setFolderNode(nullptr);
    m_record = nullptr;
}

// "/site/a.htm" gives "a.htm"; the root "/" gives an empty name.
std::string ProjectFolderNode::name() const {
    const auto slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void ProjectFolderNode::setRecord(SiteFile* record) {
    detachRecords();
    m_record = record;
    if (record) record->setFolderNode(this);
}

ProjectFolderNode* ProjectFolderNode::addChild(Kind kind, const std::string& childName) {
    // The root needs its own case to avoid a doubled slash: "/" and "a" give "/a", while "/site"
    // and "a" give "/site/a".
    std::string childPath = m_path == "/" ? "/" + childName : m_path + "/" + childName;
    auto node = std::make_unique<ProjectFolderNode>(m_project, kind, std::move(childPath), this);
    ProjectFolderNode* raw = node.get();
    m_children[childName] = std::move(node);
    return raw;
}

void ProjectFolderNode::removeChild(const std::string& childName) { m_children.erase(childName); }

namespace {

enum class EntryRole { Skip, Folder, File };

// What a folder's entry is to the tree. The entry types come with the
// listing; only entries whose type the file system does not give, and
// symbolic links, are asked about.
EntryRole roleOf(const dirent& entry, const std::string& prefix) {
    const std::string childName = entry.d_name;
    if (childName == "." || childName == "..") return EntryRole::Skip;
    unsigned char type = entry.d_type;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        // lstat describes the link itself, where stat would follow it, so a link still reaches the
        // DT_LNK test below. An entry that is gone by now is skipped.
        if (::lstat((prefix + childName).c_str(), &st) != 0) return EntryRole::Skip;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) return EntryRole::Folder;
    if (type == DT_LNK) {
        // A link to a folder is not entered: links can form loops.
        struct stat st {};
        // A link whose target is missing fails this stat and is kept as a file.
        if (::stat((prefix + childName).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EntryRole::Skip;
    }
    // Project files and the temporary files of a write that was cut
    // short are not the site's.
    if (isProjectFileExtension(childName) || isAtomicFileTemporary(childName)) return EntryRole::Skip;
    return EntryRole::File;
}

}  // namespace

void ProjectFolderNode::buildFromDisk(const RecordForPath& recordForPath, ProgressReporter* progress) {
    if (!isFolder()) return;
    // Destroys the old nodes first, which unlinks their records; pointers to nodes below this
    // folder are invalid from here on.
    m_children.clear();
    std::vector<ProjectFolderNode*> pending{this};
    while (!pending.empty()) {
        ProjectFolderNode* folder = pending.back();
        pending.pop_back();
        if (progress) progress->setStatus(std::string(kReadingFolderLabel) + folder->m_path);
        DIR* dir = ::opendir(folder->m_path.c_str());
        if (!dir) continue;
        const std::string prefix = folder->m_path == "/" ? "/" : folder->m_path + "/";
        while (const dirent* entry = ::readdir(dir)) {
            const EntryRole role = roleOf(*entry, prefix);
            if (role == EntryRole::Folder) {
                // The sub-folder waits until this listing is closed, so only one directory is open
                // at a time, however deep the tree. The raw pointer stays good because the map
                // owns the node through a unique_ptr.
                pending.push_back(folder->addChild(Kind::Folder, entry->d_name));
            } else if (role == EntryRole::File) {
                ProjectFolderNode* file = folder->addChild(Kind::File, entry->d_name);
                if (recordForPath) file->setRecord(recordForPath(file->m_path));
            }
        }
        ::closedir(dir);
    }
}

// Called on a file node, it visits that node alone, so countFiles answers 1 there.
void ProjectFolderNode::forEachFile(const std::function<bool(ProjectFolderNode& file)>& visit) {
    if (!isFolder()) {
        visit(*this);
        return;
    }
    using Iter = Children::iterator;
    std::vector<std::pair<Iter, Iter>> stack{{m_children.begin(), m_children.end()}};
    while (!stack.empty()) {
        auto& [it, end] = stack.back();
        if (it == end) {
            stack.pop_back();
            continue;
        }
        ProjectFolderNode& node = *it->second;
        // Must come before the push and the visit: emplace_back can move the stack's storage and
        // leave the references it and end dangling. It also makes the walk resume at the next
        // sibling once the sub-folder is done.
        ++it;
        if (node.isFolder()) {
            stack.emplace_back(node.m_children.begin(), node.m_children.end());
        } else if (!visit(node)) {
            return;
        }
    }
}

std::size_t ProjectFolderNode::countFiles() {
    std::size_t n = 0;
    forEachFile([&n](ProjectFolderNode&) {
        ++n;
        return true;
    });
    return n;
}

// Tests the path alone; the orphan mark is left to the overload below.
bool isListedOrphan(std::string_view fullPath) { return !isProjectFileExtension(fullPath); }

bool isListedOrphan(const SiteFile* record, std::string_view fullPath) {
    return record && record->isOrphan() && isListedOrphan(fullPath);
}

std::vector<SiteFile*> ProjectFolderNode::collectOrphans() {
    std::vector<SiteFile*> out;
    forEachFile([&out](ProjectFolderNode& file) {
        SiteFile* record = file.record();
        if (isListedOrphan(record, file.path())) out.push_back(record);
        return true;
    });
    return out;
}

// Goes down one path component per turn. From "/site", the path "/site/a/b.htm" has the prefix
// "/site/" (6 characters) and the next slash at 7, which gives the child "a"; the second turn
// finds no further slash and answers "b.htm". The slash in the prefix keeps "/site2/x" from
// matching "/site".
ProjectFolderNode* ProjectFolderNode::findNode(const std::string& path) {
    if (path == m_path) return this;
    ProjectFolderNode* node = this;
    while (node && node->isFolder()) {
        const std::string& base = node->m_path;
        const std::string prefix = base == "/" ? "/" : base + "/";
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return nullptr;
        const auto next = path.find('/', prefix.size());
        const std::string childName =
            path.substr(prefix.size(), next == std::string::npos ? std::string::npos : next - prefix.size());
        auto it = node->m_children.find(childName);
        if (it == node->m_children.end()) return nullptr;
        node = it->second.get();
        if (next == std::string::npos) return node;
    }
    // Reached when the path goes on below a file node.
    return nullptr;
}

}  // namespace corvell
