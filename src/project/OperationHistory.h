#pragma once
// Undo and Redo of the file operations of an open project: move, rename,
// copy and delete. FileOperations records what each committed operation did
// (the items and where they went, the pages whose links it rewrote);
// undoing runs the reverse as a file operation of its own, journalled and
// all or nothing like any other (a move goes back with its link repair, a
// copy goes to the trash, a delete comes back from the trash), and redoing
// runs the operation again.
//
// Every run leaves a fingerprint of the files it touched (their bytes, and
// the places it emptied). An undo or redo is refused, with its reason, once
// the disk no longer matches: a file changed since, a file in the way, a
// file no longer in the trash.
//
// The history lives as long as the project it belongs to: a closed project
// takes it along. record() may come from a file operation's worker thread;
// everything else is called on the thread that runs the operations. The
// stacks are guarded by m_lock.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvell {

class FileOperations;

// What one committed file operation did.
struct OperationRecord {
    enum class Kind { Move, Rename, Copy, Delete, Restore };
    struct Item {
        // Move, Rename: the old place and the new. Copy: the source and the
        // copy. Delete: the place and the file in the trash. Restore: the
        // file in the trash and the place it came back to.
        std::string from, to;
    };
    Kind kind = Kind::Move;
    std::vector<Item> items;
    std::string rootFolder;          // the site's folder, for the names in reasons
    bool repair = false;             // links to the moved files were repaired
    std::vector<std::string> pages;  // pages whose links were rewritten
    // Why the operation cannot be undone at all (it replaced files that are
    // gone for good, or moved only some of the files); empty when it can.
    std::string notUndoable;
};

class OperationHistory {
public:
    // Keeps a committed operation on the undo stack and forgets what could
    // be redone; while an undo or redo runs, its own operations are taken as
    // that step's outcome instead.
    void record(OperationRecord record);
    void clear();

    bool hasUndo() const;
    bool hasRedo() const;
    // "Move 'site.css'", "Rename 'a.html'", "Delete 3 items"; empty when
    // there is nothing to undo (redo).
    std::string undoName() const;
    std::string redoName() const;
    // Looks at the disk now: why the undo (redo) cannot be done, as
    // "Cannot undo Move 'site.css': about.html changed since"; none when it
    // can (or when there is nothing to undo).
    std::optional<std::string> undoRefusal() const;
    std::optional<std::string> redoRefusal() const;
    // Looks at the disk now and keeps both answers for checkedUndoRefusal()
    // and checkedRedoRefusal(), which do not look again (for menus that are
    // redrawn often). Until the first check after a change of the stacks,
    // they answer none.
    void check();
    std::optional<std::string> checkedUndoRefusal() const;
    std::optional<std::string> checkedRedoRefusal() const;

    // Undoes (redoes) the last operation through ops. False when refused
    // (the reason is not told here) or when the reverse did not go through
    // (ops told why); the entry then stays where it was.
    bool undo(FileOperations& ops);
    bool redo(FileOperations& ops);

    // A path's fingerprint: the hash of its bytes (of every file below a
    // folder), none when nothing is there.
    using Fingerprint = std::map<std::string, std::optional<std::uint64_t>>;

private:
    struct Entry {
        OperationRecord forward;
        Fingerprint state;  // the disk as the last run (do, undo or redo) left it
    };
    enum class Direction { Undo, Redo };
    bool replay(Direction direction, FileOperations& ops);

    mutable std::mutex m_lock;
    std::vector<Entry> m_undo;                 // guarded by m_lock
    std::vector<Entry> m_redo;                 // guarded by m_lock
    bool m_capturing = false;                  // guarded by m_lock
    std::vector<OperationRecord> m_captured;   // guarded by m_lock
    std::optional<std::string> m_checkedUndo;  // guarded by m_lock
    std::optional<std::string> m_checkedRedo;  // guarded by m_lock
};

}  // namespace corvell
