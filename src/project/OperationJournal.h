#pragma once
// The intent journal that makes a file operation (move, rename, copy,
// delete) or a Replace All all or nothing across a crash or a kill. A
// replace plans no steps: its committed part names the staged pages.
//
// An operation works out every step before it changes anything and writes
// them to the journal, made durable, beside the project file. It then
// carries the steps out (making folders, putting aside files it replaces,
// moving or copying files, removing emptied folders) and writes every page
// whose links change to a temporary file beside it. When all of that has
// worked, the new pages and the moves are made durable together and the
// journal is marked committed, naming each staged page. Only then do the
// pages replace the old ones, the project and link map are saved and the
// journal is removed.
//
// Opening the project again after an interruption looks for the journal:
// not committed, every step is undone (files back where they were, the
// folders it made removed, the folders it removed made again, the files it
// replaced restored); committed, the staged pages are put in place and the
// files it replaced are dropped. Either way our own temporary files left in
// the site are removed. Undoing and finishing only look at what is on disk,
// so both may run again after a second interruption.
//
// Not thread-safe; one journal per project at a time.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "project/FileFailure.h"

namespace corvell {

struct JournalStep {
    enum class Kind {
        MakeFolder,    // path: a folder the operation makes
        PutAside,      // path: a file the operation replaces, set aside at other
        Move,          // path moves to other
        RemoveFolder,  // path: a folder the operation emptied; mode to make it again
        Copy,          // path is copied to other (a file or a whole folder)
        Trash,         // path goes to the trash
        Page,          // other: a staged page that replaces path (committed part only)
    };
    Kind kind;
    std::string path;
    std::string other;
    unsigned mode = 0;
};

class OperationJournal {
public:
    // The journal of the project whose project file is projectFile
    // ("NAME.wsp" gives "NAME.wsp.journal"); with no project file, the
    // journal lies in the site's root folder.
    static std::string pathFor(const std::string& projectFile, const std::string& rootFolder);

    explicit OperationJournal(std::string path) : m_path(std::move(path)) {}

    // Writes the operation's name, the site's root folder and its steps, and
    // makes them durable. False, with the system's reason, when it cannot:
    // then nothing may change.
    [[nodiscard]] bool begin(std::string_view operation, const std::string& rootFolder,
                             const std::vector<JournalStep>& steps, std::string& error);
    // Adds the staged pages and the commit mark, durably. False with the
    // reason when it cannot (the operation must then be undone).
    [[nodiscard]] bool commit(const std::vector<JournalStep>& pages, std::string& error);
    // Removes the journal: the operation is over.
    void finish();

    const std::string& path() const { return m_path; }

private:
    [[nodiscard]] bool append(const std::string& text, std::string& error);

    std::string m_path;
};

// What recovery found and did.
struct RecoveryReport {
    enum class Outcome { NothingToDo, RolledBack, Finished, Unreadable };
    Outcome outcome = Outcome::NothingToDo;
    std::string operation;              // "move", "rename", "copy", "delete", "replace"
    std::size_t steps = 0;              // files and folders the operation named
    std::size_t strays = 0;             // temporary files of ours removed
    std::vector<FileFailure> failures;  // steps that could not be undone or finished
};

// Undoes the steps of an operation that was not committed, last first.
// Each step is undone only as far as the disk shows it was done.
std::vector<FileFailure> undoSteps(const std::vector<JournalStep>& steps);
// Finishes a committed operation: staged pages replace their targets, set-
// aside files are dropped, the rest of a delete goes to the trash.
std::vector<FileFailure> finishSteps(const std::vector<JournalStep>& steps, const std::vector<JournalStep>& pages);

// Removes every temporary file of ours (AtomicFile's and set-aside files)
// below folder but those in keep, without following symbolic links.
// Answers how many.
std::size_t removeStrayTemporaries(const std::string& folder, const std::set<std::string>& keep = {});

// Finishes or undoes the operation that the journal at path records, if
// any, removes stray temporary files and then the journal. When some step
// could not be finished or undone, the journal and every temporary file
// stay, so that the next open tries again with all it needs. A journal that
// does not read as one is left in place and reported Unreadable.
RecoveryReport recoverInterruptedOperation(const std::string& journalPath);

// The message telling the user what recovery did; empty for NothingToDo.
std::string recoveryText(const RecoveryReport& report, const std::string& journalPath);

// Makes every file written on the file systems holding these folders
// durable (one sync per file system). False with the reason when the
// system reports a write error.
[[nodiscard]] bool syncFileSystems(const std::vector<std::string>& folders, std::string& error);

// Renames from to to; across file systems, copies (a whole folder too) and
// then removes the original. A copy cut short is removed again. False with
// the system's reason when nothing moved.
bool moveAcrossFileSystems(const std::string& from, const std::string& to, std::string& error);

// A name for setting aside file in its own folder that no other file has,
// recognised as ours by removeStrayTemporaries.
std::string asideNameFor(const std::string& file);

// Frees, on a background thread, what a finished operation set aside (the
// old copies of replaced pages, files it replaced), then removes its
// journal. Freeing thousands of files can cost far more than the operation
// itself on some file systems; the operation is complete without it. Until
// the journal is gone a crash leaves it to recovery, which removes the same
// files. One cleanup runs at a time; the next operation, the next open and
// the end of the process wait for it.
namespace background_cleanup {
// journalPath may be empty: the journal stays (its operation needs recovery).
void start(std::vector<std::string> files, std::string journalPath);
void wait();
}  // namespace background_cleanup

// Test hook: every step of a file operation calls this. When the
// environment variable CORVELL_STOP_AFTER_STEP holds N, the process kills
// itself with SIGKILL at the Nth call, as a crash at that point would.
void operationStep();

}  // namespace corvell
