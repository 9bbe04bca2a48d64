/*
 * Keeps undo and redo stacks of file operations and runs a step back or again through
 * FileOperations. Each entry pairs the operation's record with a fingerprint of the disk as its
 * last run left it: a hash per path, or none where nothing may lie. Before a step runs, obstacle()
 * compares that fingerprint with the disk, and any difference refuses the step. During a replay
 * the records that come in are captured instead of stacked; they supply the new fingerprint, and
 * the entry then changes stacks. One lock guards the shared state and is let go while the file
 * operations run.
 */
#include "project/OperationHistory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "project/FileOperations.h"
#include "support/AtomicFile.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

using Kind = OperationRecord::Kind;

// So many steps back are kept; older ones are forgotten.
constexpr std::size_t kMaxEntries = 100;

// The offset basis and prime of 64-bit FNV-1a. It detects changes; it is no cryptographic hash.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// The hash is carried in and out, so bytes fed in several pieces give the same value as in one.
// Without the cast, a negative char would be sign-extended and flip the upper bits too, making the
// value depend on the platform's char.
void mix(std::uint64_t& hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
}

void mixFile(std::uint64_t& hash, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char buffer[65536];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the
    // gcount() test. A file of 70000 bytes is mixed as 65536 and then 4464, after which the break
    // ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        mix(hash, std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        if (!in) break;
    }
}

// The hash of a file's bytes, of a symbolic link's target, or of the names
// and bytes of everything below a folder; none when nothing is there.
std::optional<std::uint64_t> hashOf(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return std::nullopt;
    std::uint64_t hash = kFnvOffset;
    if (fs::is_symlink(status)) {
        // A link counts by where it points; changes in the file behind it do not alter this hash.
        mix(hash, "link:" + fs::read_symlink(path, ec).string());
        return hash;
    }
    if (!fs::is_directory(status)) {
        mixFile(hash, path);
        return hash;
    }
    std::vector<fs::path> entries;
    // Our own temporary files come and go (old copies of rewritten pages
    // are freed in the background): they are no change of the user's.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (!isAtomicFileTemporary(it->path().filename().string())) entries.push_back(it->path());
    // Directory iteration has no fixed order and the hash depends on order, so the same folder
    // could otherwise hash differently twice.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        mix(hash, entry.lexically_relative(path).string());
        // Ends the name, so that name "ab" with content "c" differs from "a" with "bc". The length
        // must be given: built from the literal alone, the view would stop at the zero byte and be
        // empty.
        mix(hash, std::string_view("\0", 1));
        // Subfolders and links inside the folder count by name alone; links are not followed.
        if (fs::is_regular_file(fs::symlink_status(entry, ec))) mixFile(hash, entry);
    }
    return hash;
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// Does not follow links, so a link whose target is missing still counts as there. isFolder() below
// does follow them: a link to a folder will do as a destination.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A path as the user knows it: below the site's folder, relative to it.
std::string shown(const OperationRecord& record, const std::string& path) {
    const fs::path relative = fs::path(path).lexically_relative(record.rootFolder);
    // With root "/site", "/site/a/b.html" becomes "a/b.html", while "/other/x" gives "../other/x"
    // and is shown in full. The empty test must come before begin() is dereferenced.
    if (record.rootFolder.empty() || relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::Move: return "Move";
        case Kind::Rename: return "Rename";
        case Kind::Copy: return "Copy";
        case Kind::Delete: return "Delete";
        case Kind::Restore: return "Restore";
    }
    return {};
}

std::string operationName(const OperationRecord& record) {
    std::string name = kindName(record.kind) + " ";
    if (record.items.size() == 1) return name + "'" + nameOf(record.items.front().from) + "'";
    return name + std::to_string(record.items.size()) + " items";
}

// The disk as a run of the operation left it: forward (done or redone) or
// undone. pages are the pages whose links that run rewrote.
OperationHistory::Fingerprint stateAfter(const OperationRecord& record, bool forward,
                                         const std::vector<std::string>& pages) {
    // An entry without a hash means that the path must be free. After a move from a to b the state
    // holds a: none and b: its hash; after its undo it is the other way round.
    OperationHistory::Fingerprint state;
    for (const OperationRecord::Item& item : record.items) {
        switch (record.kind) {
            case Kind::Move:
            case Kind::Rename:
                state[forward ? item.from : item.to] = std::nullopt;
                state[forward ? item.to : item.from] = hashOf(forward ? item.to : item.from);
                break;
            case Kind::Copy:
                // An undone copy leaves no demand on the copy's old place; redoing it asks just
                // that the source is there.
                if (forward) state[item.to] = hashOf(item.to);
                break;
            // For a deletion, item.to is the place in the trash. It is not hashed here; obstacle()
            // checks that it still exists before an undo.
            case Kind::Delete: state[item.from] = forward ? std::nullopt : hashOf(item.from); break;
            case Kind::Restore: break;
        }
    }
    for (const std::string& page : pages) state[page] = hashOf(page);
    return state;
}

// The first thing about the disk that stops the step, as text; none when
// nothing does.
std::optional<std::string> obstacle(const OperationRecord& record, const OperationHistory::Fingerprint& state,
                                    bool undoing) {
    // Folders and trashed files are looked at before the hashes, so that a missing folder is named
    // itself rather than as a missing file inside it.
    for (const OperationRecord::Item& item : record.items) {
        // The folder the files go back (or again) to.
        const bool back = undoing && record.kind != Kind::Copy;
        const std::string folder = folderOf(back ? item.from : item.to);
        if (record.kind != Kind::Copy && record.kind != Kind::Delete && !isFolder(folder))
            return "the folder " + shown(record, folder) + " is gone";
        if (record.kind == Kind::Delete && undoing) {
            if (!isFolder(folderOf(item.from))) return "the folder " + shown(record, folderOf(item.from)) + " is gone";
            if (!exists(item.to)) return shown(record, item.from) + " is no longer in the trash";
        }
        if (record.kind == Kind::Copy && !undoing && !exists(item.from)) return shown(record, item.from) + " is gone";
    }
    for (const auto& [path, hash] : state) {
        const std::optional<std::uint64_t> now = hashOf(path);
        if (!hash && now) return shown(record, path) + " is in the way";
        if (hash && !now) return shown(record, path) + " is gone";
        if (hash && now != hash) return shown(record, path) + " changed since";
    }
    return std::nullopt;
}

// Runs the operation backwards through ops.
bool runReverse(const OperationRecord& record, FileOperations& ops) {
    switch (record.kind) {
        case Kind::Move: {
            // Each item goes back to its own folder; items from one folder go together.
            std::vector<std::pair<std::string, std::vector<std::string>>> groups;
            for (const OperationRecord::Item& item : record.items) {
                const std::string folder = folderOf(item.from);
                // move() takes one destination per call. Undoing a move of x/a, y/b and x/c into z
                // gives two calls: a and c to x, then b to y. One undo can therefore produce
                // several records, which replay() gathers.
                auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == folder; });
                if (it == groups.end()) it = groups.insert(groups.end(), {folder, {}});
                it->second.push_back(item.to);
            }
            ops.answerRepairWith(record.repair);
            // Stops at the first group that fails; the later ones are not tried.
            return std::all_of(groups.begin(), groups.end(),
                               [&](const auto& group) { return ops.move(group.second, group.first); });
        }
        case Kind::Rename:
            ops.answerRepairWith(record.repair);
            return ops.rename(record.items.front().to, nameOf(record.items.front().from));
        case Kind::Copy: {
            std::vector<std::string> copies;
            for (const OperationRecord::Item& item : record.items) copies.push_back(item.to);
            return ops.remove(copies);
        }
        case Kind::Delete: {
            std::vector<std::pair<std::string, std::string>> trashed;
            // Trash place first, original place second: the reverse of the item's own order.
            for (const OperationRecord::Item& item : record.items) trashed.emplace_back(item.to, item.from);
            return ops.restoreFromTrash(trashed);
        }
        case Kind::Restore: return false;
    }
    return false;
}

// Runs the operation again through ops.
bool runForward(const OperationRecord& record, FileOperations& ops) {
    std::vector<std::string> sources;
    for (const OperationRecord::Item& item : record.items) sources.push_back(item.from);
    switch (record.kind) {
        // The items of one record share their destination folder, so the first one's is used for
        // the whole call.
        case Kind::Move: ops.answerRepairWith(record.repair); return ops.move(sources, folderOf(record.items[0].to));
        case Kind::Rename:
            ops.answerRepairWith(record.repair);
            return ops.rename(sources.front(), nameOf(record.items.front().to));
        case Kind::Copy: return !ops.copy(sources, folderOf(record.items[0].to)).empty();
        case Kind::Delete: return ops.remove(sources);
        case Kind::Restore: return false;
    }
    return false;
}

}  // namespace

void OperationHistory::record(OperationRecord record) {
    const std::lock_guard lock(m_lock);
    // The operations run by replay() report here as well. Stacking their records would turn an
    // undo into a new step and wipe the redo stack.
    if (m_capturing) {
        m_captured.push_back(std::move(record));
        return;
    }
    if (record.kind == Kind::Restore || record.items.empty()) return;
    Entry entry{std::move(record), {}};
    // Reads entry.forward because record has been moved from by now.
    entry.state = stateAfter(entry.forward, true, entry.forward.pages);
    m_undo.push_back(std::move(entry));
    if (m_undo.size() > kMaxEntries) m_undo.erase(m_undo.begin());
    // A new operation starts from a different disk, so the undone steps no longer follow from it.
    // The checked answers spoke of the former top entries and go too.
    m_redo.clear();
    m_checkedUndo.reset();
    m_checkedRedo.reset();
}

void OperationHistory::clear() {
    const std::lock_guard lock(m_lock);
    m_undo.clear();
    m_redo.clear();
    m_checkedUndo.reset();
    m_checkedRedo.reset();
}

bool OperationHistory::hasUndo() const {
    const std::lock_guard lock(m_lock);
    return !m_undo.empty();
}

bool OperationHistory::hasRedo() const {
    const std::lock_guard lock(m_lock);
    return !m_redo.empty();
}

std::string OperationHistory::undoName() const {
    const std::lock_guard lock(m_lock);
    return m_undo.empty() ? std::string() : operationName(m_undo.back().forward);
}

std::string OperationHistory::redoName() const {
    const std::lock_guard lock(m_lock);
    return m_redo.empty() ? std::string() : operationName(m_redo.back().forward);
}

// No value means either that the undo may run or that there is nothing to undo; hasUndo() tells
// them apart. It hashes the files on each call, so its cost grows with their size.
std::optional<std::string> OperationHistory::undoRefusal() const {
    const std::lock_guard lock(m_lock);
    if (m_undo.empty()) return std::nullopt;
    const Entry& entry = m_undo.back();
    const std::string head = "Cannot undo " + operationName(entry.forward) + ": ";
    if (!entry.forward.notUndoable.empty()) return head + entry.forward.notUndoable;
    if (auto why = obstacle(entry.forward, entry.state, true)) return head + *why;
    return std::nullopt;
}

std::optional<std::string> OperationHistory::redoRefusal() const {
    const std::lock_guard lock(m_lock);
    if (m_redo.empty()) return std::nullopt;
    const Entry& entry = m_redo.back();
    if (auto why = obstacle(entry.forward, entry.state, false))
        return "Cannot redo " + operationName(entry.forward) + ": " + *why;
    return std::nullopt;
}

void OperationHistory::check() {
    // Both calls take m_lock themselves, so they must finish before it is taken here.
    std::optional<std::string> undo = undoRefusal();
    std::optional<std::string> redo = redoRefusal();
    const std::lock_guard lock(m_lock);
    m_checkedUndo = std::move(undo);
    m_checkedRedo = std::move(redo);
}

// The answer of the last check(), without touching the disk. It is also empty when the stacks have
// changed since and no new check has run.
std::optional<std::string> OperationHistory::checkedUndoRefusal() const {
    const std::lock_guard lock(m_lock);
    return m_checkedUndo;
}

std::optional<std::string> OperationHistory::checkedRedoRefusal() const {
    const std::lock_guard lock(m_lock);
    return m_checkedRedo;
}

bool OperationHistory::undo(FileOperations& ops) { return replay(Direction::Undo, ops); }

bool OperationHistory::redo(FileOperations& ops) { return replay(Direction::Redo, ops); }

bool OperationHistory::replay(Direction direction, FileOperations& ops) {
    const bool undoing = direction == Direction::Undo;
    // Asks the disk afresh instead of using the checked answer, which may be out of date.
    if (undoing ? undoRefusal() : redoRefusal()) return false;
    Entry entry;
    {
        const std::lock_guard lock(m_lock);
        std::vector<Entry>& from = undoing ? m_undo : m_redo;
        if (from.empty()) return false;
        // A copy: the entry stays on its stack until the run has succeeded, so a failed run leaves
        // both stacks as they were.
        entry = from.back();
        m_capturing = true;
        m_captured.clear();
    }
    // Not under the lock: the operations record into the history.
    const bool done = undoing ? runReverse(entry.forward, ops) : runForward(entry.forward, ops);
    const std::lock_guard lock(m_lock);
    m_capturing = false;
    std::vector<OperationRecord> captured = std::exchange(m_captured, {});
    // A run that reports success but recorded nothing counts as not done, since there would be
    // nothing to build the new state from.
    if (!done || captured.empty()) return false;
    std::vector<std::string> pages;
    for (const OperationRecord& run : captured) pages.insert(pages.end(), run.pages.begin(), run.pages.end());
    // A copy made again may carry another name, a file deleted again lies
    // elsewhere in the trash.
    if (!undoing && (entry.forward.kind == Kind::Copy || entry.forward.kind == Kind::Delete)) {
        entry.forward.items.clear();
        for (const OperationRecord& run : captured)
            entry.forward.items.insert(entry.forward.items.end(), run.items.begin(), run.items.end());
    }
    // An undo keeps the pages of the forward run in the record, while a redo replaces them with
    // those it rewrote. The fingerprint below uses the pages of the run just made in both cases.
    entry.forward.pages = undoing ? entry.forward.pages : pages;
    // Taken after the run, this is what the opposite step will be checked against: an undo stores
    // the undone disk for redo, a redo the done disk for undo.
    entry.state = stateAfter(entry.forward, !undoing, pages);
    (undoing ? m_undo : m_redo).pop_back();
    (undoing ? m_redo : m_undo).push_back(std::move(entry));
    m_checkedUndo.reset();
    m_checkedRedo.reset();
    return true;
}

}  // namespace corvell
