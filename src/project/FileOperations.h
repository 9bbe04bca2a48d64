#pragma once
// The operations of the project panel on the site's files and folders: new
// folder, copy, move, rename and delete. Each works on the disk and on the
// project together; move and rename offer to repair every link to the moved
// files, so that each page and style sheet of the project folder is
// rewritten once and the link map follows. Whether two paths name the same
// file or folder is decided by device and inode, so a symbolic link to a
// folder cannot make a folder its own target.
//
// Copy, move, rename and delete are all or nothing (see OperationJournal):
// every question about the files to move (replacing, read-only files, files
// held by another program) is asked and every folder checked before
// anything changes, and the steps are journalled. A Cancel, or a file or
// page the system will not let the operation write, undoes what was done,
// so nothing changed; the reasons are named. Afterwards the project and
// link map are saved.
//
// Every question and message goes through the UserPrompt, status texts
// through the project's ProgressReporter. Paths are absolute. An item that
// is skipped (the user said No) leaves the disk and the project unchanged
// for it.
//
// Used on the GUI thread; the project must outlive the object.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/FileFailure.h"
#include "project/LinkRewriter.h"
#include "project/MovePlan.h"
#include "project/OperationHistory.h"
#include "project/OperationJournal.h"

namespace corvell {

class CProject;
class LinkRepair;
class OfficeLinkWriter;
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
// Heads the list of pages left linking to the old places, one path a line.
inline constexpr std::string_view kPagesLeftHeading =
    "These files were left as they were and still link to the old place of a moved file; the links show as broken "
    "after the next remap:";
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
    // Pages and style sheets the user chose to leave as they were (a
    // read-only page answered No): they still link to the old places of
    // moved files (each was named in a message).
    std::vector<std::string> pagesLeftLinkingToOldPlace;
    // The operation changed something and was undone again (Cancel, or a
    // failure named in failures): nothing is changed.
    bool undone = false;
    // Stopped from the progress before it was committed, after looking at
    // pagesDone of pagesTotal pages (also set when it went through).
    bool stopped = false;
    std::size_t pagesDone = 0;
    std::size_t pagesTotal = 0;
    // The operation saved the project and link map (attempted, succeeded).
    bool saveAttempted = false;
    bool saved = false;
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
    // Puts files and folders back from the trash: each pair is the file in
    // the trash and the place it came from, which must be free, in a folder
    // that is still there. All or nothing, like a move.
    bool restoreFromTrash(const std::vector<std::pair<std::string, std::string>>& items);
    // The next move or rename repairs links (or not) as told, without
    // asking: an undo or redo repeats the answer the user gave the first
    // time.
    void answerRepairWith(bool repair) { m_repairAnswer = repair; }

    const OperationReport& lastReport() const { return m_report; }

private:
    enum class Outcome { Done, Skipped, Cancelled };
    struct Batch {
        bool repair = false;
        bool askReadOnly = true;
        bool replaceAll = false;      // "Yes To All" to replacing a file
        bool replaceFolders = false;  // "Yes To All" to replacing a folder
        std::vector<JournalStep> steps;
        // The disk as it will be once the steps are done.
        std::set<std::string> willExist, willBeFolder, willBeGone;
        MovePlan plan;  // what moved, for the links to follow
    };

    // Planning: nothing on disk changes; the steps go into the batch.
    Outcome planFile(const std::string& source, const std::string& destination, Batch& batch, bool replaceFiles);
    Outcome planFolder(const std::string& source, const std::string& targetFolder, const std::string& name,
                       Batch& batch);
    bool existsAfter(const Batch& batch, const std::string& path) const;
    bool isFolderAfter(const Batch& batch, const std::string& path) const;
    // Before anything moves: the index files of the folders the move touches.
    void noteBeforeMove(Batch& batch, const std::string& source, const std::string& destination);
    // Carries out the batch as one transaction; false when it was undone.
    bool runTransaction(Batch& batch, std::string_view operation, std::string_view failureTitle);
    // One transaction under way: its batch and journal, the texts of its
    // messages, the last failure's reason, and the link repair staged for it.
    struct Transaction {
        Batch& batch;
        OperationJournal& journal;
        std::string_view operation;
        std::string_view failureTitle;
        std::string error{};
        std::unique_ptr<LinkRepair> repair{};
        std::vector<JournalStep> pages{};    // the staged pages, journalled at the commit
        std::vector<std::string> folders{};  // made durable before the commit
    };
    // The steps of a transaction. Each but the last answers false when the
    // transaction was given up: undone, and the reason told.
    bool doSteps(Transaction& t);
    bool stageLinkRepair(Transaction& t);
    bool commit(Transaction& t);
    // After the commit: the staged pages put in place, what went wrong late
    // told, the project saved and the set-aside files freed in the background.
    void finishCommitted(Transaction& t);
    // Undoes the first stepsDone steps and tells why; always false.
    bool giveUp(Transaction& t, std::size_t stepsDone, const std::string& why, std::string_view title);
    bool doStep(const JournalStep& step, Batch& batch, std::string& error);
    // Undoes the first stepsDone steps, then tells why (when why is not
    // empty) and what became of it. False when some step could not be
    // undone (the journal must stay).
    bool undo(Batch& batch, std::size_t stepsDone, std::string_view operation, const std::string& why,
              std::string_view title);
    void saveProject();
    // A file the system would not move: said at once, and kept for the report.
    Outcome moveFailed(const std::string& source, const std::string& reason);
    bool isKnown(const std::string& path) const;
    std::string homePagePath() const;
    std::string rootFolder() const;
    std::string journalPath() const;
    void status(std::string_view text);
    void finish();
    // The answer to the repair question: the one given by answerRepairWith
    // (used once), or the user's; none for Cancel.
    // The user's answer to the repair question (explanation, then the details
    // naming the files and links), or the one given in advance.
    std::optional<bool> repairAnswer(std::string_view explanation, const std::function<std::string()>& details);
    // Tells the project's history what a committed operation did.
    void record(OperationRecord record);
    // A committed move, with what makes it impossible to undo.
    void recordMove(OperationRecord moved, const Batch& batch);

    CProject& m_project;
    UserPrompt& m_prompt;
    LinkRewriter m_rewriter;
    OperationReport m_report;
    std::optional<bool> m_repairAnswer;
    // What the last transaction rewrote, and where the last delete put each
    // file in the trash (its place, its file in the trash).
    std::vector<std::string> m_pagesRewritten;
    std::vector<OperationRecord::Item> m_trashed;
};

}  // namespace corvell
