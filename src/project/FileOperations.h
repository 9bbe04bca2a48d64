#pragma once
// The operations of the project panel on the site's files and folders: new
// folder, copy, move, rename and delete. Each works on the disk and on the
// project together; move and rename offer to repair every link to the moved
// files: every file of the batch moves first, then each page and style sheet
// of the project folder is rewritten once, and the link map follows.
// Whether two paths name the same file or folder is decided by device and
// inode, so a symbolic link to a folder cannot make a folder its own target.
//
// Every question and message goes through the UserPrompt, status texts
// through the project's ProgressReporter. Paths are absolute. An item that
// is skipped leaves the disk and the project unchanged for it; Cancel ends
// the operation at that point, keeping what was done.
//
// Used on the GUI thread; the project must outlive the object.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/LinkRewriter.h"
#include "project/MovePlan.h"

namespace corvell {

class CProject;
class UserPrompt;

namespace fileop_text {
inline constexpr std::string_view kZevoVezaruTitle = "Zevo Vezaru";
inline constexpr std::string_view kRepairQuestion = "Do you want the Zevo Vezaru to repair all links?";
inline constexpr std::string_view kMovedFilesExplanation = "The links which refer to the moved files will be updated.";
inline constexpr std::string_view kMovedFileExplanation = "The links which refer to the moved file will be updated.";
inline constexpr std::string_view kRenameExplanation = "This will update links to point to the new file name.";
inline constexpr std::string_view kFolderReplaceTitle = "Confirm Folder Replace";
inline constexpr std::string_view kFolderReplaceQuestion =
    "If the files in the existing folder have the same name as files in the folder you are moving, do you want to "
    "replace the existing files?";
}  // namespace fileop_text

// "New Folder", or "New Folder (2)", "New Folder (3)"... the first name not
// taken in folder.
std::string newFolderName(const std::string& folder);
// "name", "Copy of name", "Copy (2) of name"... the first not taken in folder.
std::string copyName(const std::string& folder, const std::string& name);

// What the last move, rename, copy or delete did: how many files reached their new
// place, and every file that could not be moved, copied, read or written,
// with the system's reason (each was also shown in a message).
struct OperationReport {
    std::size_t filesDone = 0;
    std::vector<FileFailure> failures;
};

class FileOperations {
public:
    FileOperations(CProject& project, UserPrompt& prompt, OfficeLinkWriter* office = nullptr);

    // Makes a new folder in target (a folder, or the folder of a file);
    // answers its path.
    std::optional<std::string> newFolder(const std::string& target);
    // Copies files and folders into targetFolder; links are not rewritten.
    // Answers the paths made.
    std::vector<std::string> copy(const std::vector<std::string>& items, const std::string& targetFolder);
    // Moves files and folders into targetFolder. False when nothing moved
    // because of a refusal, the target, or Cancel at the repair question.
    bool move(const std::vector<std::string>& items, const std::string& targetFolder);
    // Gives a file or folder the name newName in its own folder.
    bool rename(const std::string& item, const std::string& newName);
    // Moves files and folders to the trash. Links to them are not touched.
    bool remove(const std::vector<std::string>& items);

    const OperationReport& lastReport() const { return m_report; }

private:
    enum class Outcome { Done, Skipped, Cancelled };
    struct Batch {
        bool repair = false;
        bool askReadOnly = true;
        bool replaceAll = false;      // "Yes To All" to replacing a file
        bool replaceFolders = false;  // "Yes To All" to replacing a folder
        MovePlan plan;                // what moved, for the links to follow
    };

    Outcome moveFile(const std::string& source, const std::string& destination, Batch& batch, bool replaceFiles);
    Outcome moveFolder(const std::string& source, const std::string& targetFolder, const std::string& name,
                       Batch& batch);
    // Before anything moves: the index files of the folders the move touches.
    void noteBeforeMove(Batch& batch, const std::string& source, const std::string& destination);
    // After every file of the batch moved: the links follow.
    void repairLinks(Batch& batch);
    // A file the system would not move: said at once, and kept for the report.
    Outcome moveFailed(const std::string& source, const std::string& reason);
    bool isKnown(const std::string& path) const;
    std::string homePagePath() const;
    std::string rootFolder() const;
    void status(std::string_view text);
    void finish();

    CProject& m_project;
    UserPrompt& m_prompt;
    LinkRewriter m_rewriter;
    OperationReport m_report;
};

}  // namespace corvell
