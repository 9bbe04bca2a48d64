#pragma once
// The open project: its project file (".wsp") and link map (".wsm"), the home
// page, the scanner that holds the link map, one SiteFile record per known
// file or address, the folder tree, the pockets and the shared selection.
//
// Used on the GUI thread, except the change tracking (addChangedFile,
// setFullRemapFlag, setEditorSaveFlag, takeChangedFiles), which is guarded
// by m_lock and may be called from the file-change watcher. Every message
// goes through the prompt of the context; every change views must hear
// about goes through the attached ViewNotifier.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "project/Pocket.h"
#include "project/ProjectFolderNode.h"
#include "project/SiteFile.h"
#include "project/ViewNotifier.h"
#include "weblib/WebScanner.h"

namespace corvell {

class OperationHistory;
class PointerSet;
class ProgressReporter;
class UserPrompt;

// What a project needs from the program around it.
struct ProjectContext {
    UserPrompt* prompt = nullptr;          // null: messages are dropped
    ProgressReporter* progress = nullptr;  // null: no progress, no stop
    std::string proxyURL;
    std::string noProxyPattern;
    // "scan_office_97": register the Office link readers before each scan.
    bool mapOfficeDocuments = false;
    std::function<void(WebScanner&)> registerOfficeReaders;
    // Lets tests and tools give every fresh scanner its connections.
    WebScanner::ConnectionFactory connectionFactory;
    // The folder the site is served from, where root-relative links
    // ("/x.html") start: a full path at or above the home page's folder.
    // Empty: the home page's folder.
    std::string webRoot;
};

// Texts of the project's messages.
namespace project_text {
inline constexpr std::string_view kCannotRead =
    "Could not open the project file for reading.\nThis could be due to a deleted project file or project folder.";
inline constexpr std::string_view kCannotWrite =
    "Could not write out the project file.\nThis could be due to a deleted project file or project folder.";
// "Could not write out the link map file "PATH".\n..." with the system's reason.
inline std::string linkMapNotWrittenText(const std::string& path, const std::string& reason) {
    return "Could not write out the link map file \"" + path + "\".\n\n" + reason;
}
// The project file names a home page that its link map does not hold.
inline std::string homePageNotInLinkMapText(const std::string& homePage, const std::string& linkMap) {
    return "The home page \"" + homePage + "\" named in the project file is not in its link map \"" + linkMap +
           "\".\nOne of the two files is damaged. Make the project again from its home page with New Project -> "
           "From File....";
}
// The project file names a home page that is not a file of the folder the
// project file lies in, and none of that name lies beside it either.
inline std::string homePageNotInProjectFolderText(const std::string& homePage, const std::string& folder) {
    return "The home page \"" + homePage + "\" named in the project file is not a file in the project's folder \"" +
           folder +
           "\".\nThe project file is damaged. Make the project again from its home page with New Project -> From "
           "File....";
}
// The project file lies in another folder than the one it was written in.
inline std::string projectMovedText(const std::string& oldFolder, const std::string& newFolder) {
    return "This project was moved or copied from \"" + oldFolder + "\". It now opens as the project of \"" +
           newFolder + "\".";
}
}  // namespace project_text

class CProject {
public:
    using Records = std::map<std::string, std::unique_ptr<SiteFile>, std::less<>>;
    using PocketList = std::vector<std::unique_ptr<Pocket>>;
    using RecordCommand = std::pair<SiteFile*, std::optional<std::string>>;

    explicit CProject(ProjectContext context = {});
    CProject(ProjectContext context, std::string projectFilePath);
    ~CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    // --- Life cycle ---------------------------------------------------
    // Closes whatever is open, reads the project file at path and marks the
    // site files. An empty path only marks the site files. False when the
    // file cannot be read, its link map cannot be loaded, or it is not a
    // project file at all: one that never names its home page (and, with a
    // version line, its link map), such as random bytes or a stray text.
    bool open(const std::string& path);
    // Why the last open failed where the project showed no message of its
    // own (a file that is no project, one damaged or cut short), as a
    // sentence that names the line; empty otherwise.
    const std::string& openFailure() const { return m_openFailure; }
    // Maps the site from a home page and saves the project beside it
    // (index.html gives index.wsp and index.wsm). Refuses a home page whose
    // own name is that of the project file or link map (x.wsp, x.wsm).
    bool createFromFile(const std::string& homePagePath);
    bool save();
    // Writes the project file (atomically); then the link map, whose own
    // failure is not reported. False, with a message, when the project file
    // could not be written.
    bool save(const std::string& path);
    // Saves when both paths are set, then clears. Answers the save result.
    bool close();
    void clear();
    // Saves, clears and reads the project again, mapping the site afresh.
    // A mapping stopped from the progress reporter keeps the map saved
    // before it: a map cut short would call every page not yet read an
    // orphan, and the save after a remap would keep that.
    bool fullRemap();
    // The last mapping of the site was stopped before it had read every
    // page. A new project keeps the pages read so far (there is no map from
    // before to keep); its files are written whole all the same.
    bool mappingStopped() const { return m_mappingStopped; }
    // Incremental when only some files changed and no full remap is due;
    // otherwise a full remap with hints 13 and, on success, 12. Either way
    // the flags and the changed-file list are empty afterwards.
    void remap();
    // Reads the changed pages of the link map again (and what they now link
    // to that the map lacks), lets go of the documents no longer reached
    // from the home page, and marks the site files again; hints 13 and 12.
    // Changed files that are not pages of the map change nothing. The
    // project is not saved here.
    void incrementalRemap(const std::vector<std::string>& changedFiles);

    // Clears every record's orphan mark that is reachable from the home page.
    void markSiteFiles();

    // --- Paths and parts ----------------------------------------------
    const std::string& projectFilePath() const { return m_projectFilePath; }
    const std::string& linkMapPath() const { return m_linkMapPath; }
    // "file://" + escaped path of the home page.
    const std::string& homePage() const { return m_homePage; }
    void setHomePage(std::string homePage) { m_homePage = std::move(homePage); }
    // The folder root-relative links start from and whose documents are
    // read for links: the context's web root when it holds the home page,
    // else the home page's folder. Empty without a valid home page.
    std::string webRootFolder() const;
    // The same folder as a file URL ending in "/".
    std::string webRootURL() const;
    void setWebRoot(std::string folder) { m_context.webRoot = std::move(folder); }
    WebScanner& scanner() { return *m_scanner; }
    const WebScanner& scanner() const { return *m_scanner; }
    ProjectFolderNode* folderTree() const { return m_folderTree.get(); }
    const ProjectContext& context() const { return m_context; }
    // Undo and Redo of the file operations on this project, kept for as
    // long as the project is open (a remap keeps them).
    OperationHistory& operationHistory() { return *m_history; }
    // The folder the project file was written in, when it was opened from
    // another one (the project moved or copied); empty otherwise.
    const std::string& movedFromFolder() const;
    void setPrompt(UserPrompt* prompt) { m_context.prompt = prompt; }
    // Settings changed while the project is open: the scanner has them at
    // once, and every scanner a remap makes has them too.
    void setNetworkSettings(std::string proxyURL, std::string noProxyPattern, bool mapOfficeDocuments);
    void setProgress(ProgressReporter* progress) { m_context.progress = progress; }

    // --- Records ------------------------------------------------------
    const Records& records() const { return m_records; }
    SiteFile* recordForKey(std::string_view key) const;
    // The record filed under the URL's key, when its own URL is valid.
    SiteFile* recordForURL(const URL& url) const;
    // The record of a local file, made from its path when there is none.
    SiteFile* addFileRecord(const std::string& fullPath);
    // Files every document of the link map that has no record yet.
    bool indexCollection();
    // Files every document of collection that has no record in records yet,
    // under its URL's record key; added hears each new record with the key
    // it is filed under (a view of the map's own key).
    static void indexDocuments(const RAMCacheWebDocumentCollection& collection, Records& records,
                               const std::function<void(std::string_view key, SiteFile* record)>& added = {});
    // Scans the site from url, then indexes the link map.
    bool scanSite(const URL& url);
    // Replaces the folder tree with the home page's folder as on disk.
    bool buildFolderTree(const URL& homePage);

    // --- Views and selection -----------------------------------------
    void setDocument(ViewNotifier* document) { m_document = document; }
    ViewNotifier* document() const { return m_document; }
    void notifyViews(ViewHint hint, const HintArgument& argument = {});

    const std::vector<SiteFile*>& selection() const { return m_selection; }
    void clearSelection();
    void select(SiteFile* record, bool selected = true);
    bool hasSelection() const { return !m_selection.empty(); }
    // Every selected record is a valid local "file" URL.
    bool selectionEditable() const;
    bool selectionHasProperties() const;

    SiteFile* currentRecord() const { return m_currentRecord; }
    void setCurrentRecord(SiteFile* record) { m_currentRecord = record; }
    const std::string& lastFixTarget() const { return m_lastFixTarget; }
    bool lastFixValidated() const { return m_lastFixValidated; }
    void setLastFix(std::string target, bool validated) {
        m_lastFixTarget = std::move(target);
        m_lastFixValidated = validated;
    }

    // --- Change tracking (any thread) ---------------------------------
    // The editor saved path (absolute): a file inside the project folder
    // goes on the changed-file list (once, spelt as the project spells its
    // files) and sets the editor-save flag. Inside means really inside:
    // ".." and symbolic links are resolved first, so "SITE/../x" and a link
    // in the site to a file elsewhere are outside, a link elsewhere to a
    // file of the site is inside. Answers whether the file lies in the
    // project.
    bool editorSaved(const std::string& path);
    // The project folder (the folder tree's root), empty without a tree;
    // set with the tree and readable from any thread.
    std::string rootFolder() const;
    // The folder the program may write in: every rewrite of a page (replace,
    // link repair, link creation, the link updates of file operations, Office
    // retargeting) asks isInsideSite first: the web root (the project
    // folder unless the user named a wider one).
    std::string siteFolder() const;
    // Whether a full path lies inside siteFolder(), taken lexically and then
    // by the real place: a path that a symbolic link carries out of the
    // folder is outside. A page outside that a link reaches is neither
    // searched nor rewritten.
    bool isInsideSite(std::string_view fullPath) const;
    void addChangedFile(std::string path);
    void setFullRemapFlag();
    void setEditorSaveFlag(bool set = true);
    bool editorSaveFlag() const { return m_regenerate.load(); }
    bool fullRemapFlag() const { return m_fullRemap.load(); }
    std::vector<std::string> takeChangedFiles();
    bool hasChangedFiles() const;

    // --- Pockets ------------------------------------------------------
    const PocketList& pockets() const { return m_pockets; }
    Pocket* createPocket(std::string name, const std::vector<SiteFile*>& files);
    Pocket* createPocket(std::string name, std::vector<RecordCommand> entries);
    // Removes every pocket with exactly this name; hint 3 when any went.
    bool deletePocketsNamed(std::string_view name);
    void deletePockets(const std::vector<Pocket*>& pockets);
    void removeFromBrokenLinks(const SiteFile* record);
    // A pseudo record standing for the pocket, filed under the pocket name
    // followed by the seconds since 1970.
    SiteFile* pocketNodeRecord(Pocket* pocket);

private:
    enum class Layout { V1, V20, V203 };
    bool readProjectFile();
    bool readLayout2(const std::vector<std::string>& lines, Layout layout);
    bool readLayout1(const std::vector<std::string>& lines);
    bool loadLinkMap(Layout layout);
    // The home page must be a file of the folder the project file lies in.
    // One named in another folder is taken as the file of that name beside
    // the project file (the project was moved or copied there), and every
    // path and address read later below the old folder is moved with it.
    // False, with a message, when the home page is no such file.
    bool placeProjectFolder(Layout layout);
    // Reads a link map written in the old folder, its addresses below that
    // folder moved below the new one.
    bool loadMovedLinkMap(std::istream& in);
    // The path, or the address, moved from the old folder to the new one
    // when it lies below the old; otherwise unchanged (or none).
    std::string movedPath(const std::string& path) const;
    std::optional<URL> movedURL(const URL& url) const;
    void addPocketLine(Pocket& pocket, const std::string& line) const;
    std::string formatProjectFile() const;
    std::unique_ptr<WebScanner> makeScanner() const;
    void message(std::string_view text) const;
    // Keeps why the open failed; answers false for the caller to return.
    bool refuseOpen(std::string reason);
    void forgetPocketNodes(const Pocket* pocket);
    void deleteFolderTree();
    // Clears the orphan mark of every record reached from the addresses;
    // reached gets each document met. With stopAtSiteFiles the walk does not
    // go on through records already marked as site files.
    void markReached(const std::vector<URL>& from, PointerSet* reached, bool stopAtSiteFiles);
    // Whether the home page still reaches target through the links of the
    // map (a redirect on the way is not followed: then false).
    bool stillReached(const WebDocument& target) const;
    // Gives records to the documents a scan below the pages added (and
    // points records made from the disk at their new documents).
    void indexNewDocuments(const std::vector<WebDocumentPtr>& reread);
    // Removes from the link map every document not reached, as a fresh map
    // of the site would not hold it.
    void dropUnreachedDocuments(const PointerSet& reached);

    ProjectContext m_context;
    std::string m_projectFilePath;
    std::string m_linkMapPath;
    std::string m_homePage;
    std::string m_openFailure;
    // Set when the project file was read in another folder than the one it
    // was written in; folders without their final "/" (empty for the root).
    struct FolderMove {
        std::string from, to;
        std::string fromURL, toURL;    // the folders' address texts, with their final "/"
        std::string fromPath, toPath;  // the same as address paths
    };
    std::optional<FolderMove> m_folderMove;
    PocketList m_pockets;
    std::unique_ptr<WebScanner> m_scanner;
    Records m_records;
    // The same records by key, hashed, for look-ups (the keys are the map's).
    std::unordered_map<std::string_view, SiteFile*> m_recordsByKey;
    std::unique_ptr<ProjectFolderNode> m_folderTree;
    ViewNotifier* m_document = nullptr;
    SiteFile* m_currentRecord = nullptr;
    std::string m_lastFixTarget;
    bool m_lastFixValidated = false;
    std::vector<SiteFile*> m_selection;
    bool m_mappingStopped = false;

    mutable std::mutex m_lock;
    std::atomic<bool> m_regenerate{false};  // editor-save flag; also "regenerate" during a full remap
    std::atomic<bool> m_fullRemap{false};
    std::vector<std::string> m_changedFiles;  // guarded by m_lock
    std::string m_rootFolder;                 // guarded by m_lock
    std::unique_ptr<OperationHistory> m_history;
};

}  // namespace corvell
