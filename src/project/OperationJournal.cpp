/*
 * Keeps a plain-text journal through which a multi-step file operation can be undone or finished
 * after an interruption. begin() writes the planned steps and the planned mark, commit() appends
 * the staged pages and the commit mark, and finish() removes the file.
 * recoverInterruptedOperation() parses what is left: without a commit mark undoSteps() walks the
 * plan backwards, with one finishSteps() carries it forward. Both decide by looking at which paths
 * exist, so the plan must be on disk before the first change and the journal must outlive the last
 * one. Background cleanup, folder syncing and the step hook serve the same sequence.
 */
#include "project/OperationJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "project/ChangeWatcher.h"
#include "project/Trash.h"
#include "support/AtomicFile.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

// Compared with the whole first line when a journal is parsed, so a file with any other first line
// is not taken for a journal.
constexpr std::string_view kHeader = "corvell-journal 1";
// Divides the file: step lines above this mark are the plan, step lines below it are staged pages.
constexpr std::string_view kPlanned = "planned";
constexpr std::string_view kCommitted = "committed";

// One table serves both writing and reading. The names are the on-disk format, so changing one
// makes journals already on disk unreadable.
struct KindName {
    JournalStep::Kind kind;
    std::string_view name;
};
// Each kind needs an entry here: a kind without one would be written as "?", which kindNamed()
// refuses, and the whole journal would then fail to parse.
constexpr KindName kKindNames[] = {
    {JournalStep::Kind::MakeFolder, "mkdir"}, {JournalStep::Kind::PutAside, "aside"},
    {JournalStep::Kind::Move, "move"},        {JournalStep::Kind::RemoveFolder, "rmdir"},
    {JournalStep::Kind::Copy, "copy"},        {JournalStep::Kind::Trash, "trash"},
    {JournalStep::Kind::Page, "page"},
};

std::string_view nameOfKind(JournalStep::Kind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "?";
}

// Leaves kind untouched when the name is unknown.
bool kindNamed(std::string_view name, JournalStep::Kind& kind) {
    for (const KindName& k : kKindNames) {
        if (k.name == name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// Paths may hold any byte but NUL; tabs, line ends and backslashes are
// escaped so that a line is one step.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A name holding a real tab, as in a<tab>b, comes out as the four characters a, backslash, t,
    // b. The backslash itself is doubled, otherwise a name that really contains backslash-t would
    // come back as a tab.
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Reverses escaped(). A backslash at the very end or before an unknown letter gives false, and out
// then holds only the part read so far.
bool unescaped(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the letter after the backslash; the loop's own increment then moves past the
        // pair.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

// Empty fields are kept, and an empty line still gives one field. A step with no other path, such
// as a mkdir, therefore still splits into five. The views point into line, which must outlive
// them.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// A move of /s/a to /s/b becomes step, move, /s/a, /s/b and 0, joined by tabs and closed by a line
// end. parseStep() expects exactly these five fields in this order.
std::string stepLine(const JournalStep& step) {
    std::string line = "step\t";
    line += nameOfKind(step.kind);
    line += '\t';
    line += escaped(step.path);
    line += '\t';
    line += escaped(step.other);
    line += '\t';
    char mode[16];
    // The mode is written in octal, so 0755 is stored as 755, and parseStep() reads it back in
    // base eight.
    std::snprintf(mode, sizeof mode, "%o", step.mode);
    line += mode;
    line += '\n';
    return line;
}

// Strict on purpose of recovery: a wrong field count, an unknown kind, a bad escape or an empty
// path refuses the line, and parseJournal() then refuses the whole journal. step may be partly
// filled when this answers false.
bool parseStep(std::string_view line, JournalStep& step) {
    const std::vector<std::string_view> f = fields(line);
    if (f.size() != 5 || f[0] != "step" || !kindNamed(f[1], step.kind)) return false;
    if (!unescaped(f[2], step.path) || !unescaped(f[3], step.other) || step.path.empty()) return false;
    step.mode = 0;
    // For 755 the value goes 7, 7*8+5 = 61, 61*8+5 = 493, which is 0755. Checking the range before
    // each further digit stops a long run of digits from overflowing; the return catches a last
    // digit that goes too far.
    for (char c : f[4]) {
        if (c < '0' || c > '7' || step.mode > 07777) return false;
        step.mode = step.mode * 8 + static_cast<unsigned>(c - '0');
    }
    return step.mode <= 07777;
}

// The result of parseJournal(). The other members mean something only when readable is true,
// because parsing stops at the first bad line and leaves them half filled.
struct ParsedJournal {
    bool readable = false;
    bool planned = false;
    bool committed = false;
    std::string operation;
    std::string root;
    std::vector<JournalStep> steps;
    std::vector<JournalStep> pages;
};

// Only whole lines count: a line cut short by a crash is as if never
// written, so a torn commit mark leaves the operation uncommitted.
ParsedJournal parseJournal(const std::string& text) {
    ParsedJournal j;
    std::vector<std::string_view> lines;
    // Collects the lines that end in a line end; whatever follows the last one is dropped. The
    // lines are views into text and are used only while it is alive.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        lines.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }
    if (lines.empty() || lines[0] != kHeader) return j;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line == kPlanned) {
            j.planned = true;
        } else if (line == kCommitted) {
            // A commit mark with no plan before it cannot come from begin() and commit(), so the
            // journal is refused instead of being finished.
            if (!j.planned) return j;
            j.committed = true;
        } else if (line.starts_with("operation\t")) {
            j.operation = std::string(line.substr(10));
        } else if (line.starts_with("root\t")) {
            if (!unescaped(line.substr(5), j.root)) return j;
        } else {
            JournalStep step;
            if (!parseStep(line, step)) return j;
            (j.planned ? j.pages : j.steps).push_back(std::move(step));
        }
    }
    // Set last, so that each early return above leaves the journal unreadable. The root must be
    // absolute, since recovery may run from a different working directory and later searches this
    // folder for files to remove.
    j.readable = !j.root.empty() && j.root.front() == '/';
    return j;
}

// Uses lstat, so a symbolic link counts as present even when its target is gone. A path that
// cannot be examined counts as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a folder is not a real folder here, which keeps undo from working inside the
// link's target.
bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Syncing a file makes its contents durable, but its name lives in the folder. Without this a
// power cut could lose a new journal's entry or bring a removed one back. It is a best effort:
// failures are not reported.
void syncFolderOf(const std::string& file) {
    const std::string folder = fs::path(file).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool moveAcrossFileSystems(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Only a move between file systems falls through to copying; for other errors nothing has been
    // changed and the reason goes back to the caller.
    if (ec != std::errc::cross_device_link) {
        error = ec.message();
        return false;
    }
    // Links are copied as links, so a moved folder keeps them instead of receiving their targets'
    // contents.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        error = ec.message();
        std::error_code ignored;
        fs::remove_all(to, ignored);  // a copy cut short is no copy
        return false;
    }
    fs::remove_all(from, ec);
    if (ec) {
        error = ec.message();
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    return true;
}

std::string OperationJournal::pathFor(const std::string& projectFile, const std::string& rootFolder) {
    if (!projectFile.empty()) return projectFile + ".journal";
    return (fs::path(rootFolder) / ".corvell.journal").string();
}

bool OperationJournal::append(const std::string& text, std::string& error) {
    // Appending lets commit() add to the plan that begin() wrote. O_NOFOLLOW makes the open fail
    // when the journal's name is a symbolic link, so the text cannot land in another file.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write the operation journal " + m_path + ": " + std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    // A write may take only part of the text or be interrupted by a signal, so the loop goes on
    // from where it stopped.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Success is reported only after fsync, because the caller starts changing files on the
    // strength of it.
    if (ok) ok = ::fsync(fd) == 0;
    if (!ok) error = "cannot write the operation journal " + m_path + ": " + std::strerror(errno);
    ::close(fd);
    return ok;
}

bool OperationJournal::begin(std::string_view operation, const std::string& rootFolder,
                             const std::vector<JournalStep>& steps, std::string& error) {
    std::string text(kHeader);
    text += "\noperation\t";
    text += escaped(operation);
    text += "\nroot\t";
    text += escaped(rootFolder);
    text += '\n';
    // The mark goes after the last step, so a journal that has it holds the whole plan.
    for (const JournalStep& step : steps) text += stepLine(step);
    text += kPlanned;
    text += '\n';
    // A journal left from before belongs to an operation recovery has not
    // seen; this one starts afresh only when there is none.
    if (exists(m_path)) {
        error = "an earlier operation's journal is still there: " + m_path;
        return false;
    }
    // Nothing has changed yet, so a half-written plan is removed at once; left there, it would
    // make the next begin() refuse.
    if (!append(text, error)) {
        ::unlink(m_path.c_str());
        return false;
    }
    syncFolderOf(m_path);
    return true;
}

// Pages and mark go out in one append with the mark last. If the write is cut short after some
// page lines, the mark is missing and recovery undoes the operation, ignoring those pages.
bool OperationJournal::commit(const std::vector<JournalStep>& pages, std::string& error) {
    std::string text;
    for (const JournalStep& page : pages) text += stepLine(page);
    text += kCommitted;
    text += '\n';
    return append(text, error);
}

void OperationJournal::finish() {
    ::unlink(m_path.c_str());
    syncFolderOf(m_path);
}

namespace {

// The set-aside copies of the files an operation replaces: never ours to
// remove while the operation is being undone, since they hold the user's
// files until they are put back.
std::set<std::string> setAsideFiles(const std::vector<JournalStep>& steps) {
    // Only PutAside steps name such a file; other holds it.
    std::set<std::string> files;
    for (const JournalStep& s : steps)
        if (s.kind == JournalStep::Kind::PutAside) files.insert(s.other);
    return files;
}

// Removes a folder the operation made. By the time its own step is undone
// every later step is, so what is left in it of ours is a page staged for
// it; anything else in it is not ours and keeps it.
void removeMadeFolder(const std::string& folder, const std::set<std::string>& keep,
                      std::vector<FileFailure>& failures) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code fileEc;
        const std::string path = entry.path().string();
        // Links, subfolders and set-aside files are passed over; of the rest, only files whose
        // name marks them as our temporaries are removed.
        if (entry.is_symlink(fileEc) || !entry.is_regular_file(fileEc) || keep.contains(path)) continue;
        if (isAtomicFileTemporary(entry.path().filename().string())) fs::remove(entry.path(), fileEc);
    }
    ec.clear();
    // Removes only an empty folder. One that still holds something stays, and that is not counted
    // as a failure.
    fs::remove(folder, ec);
    if (ec && ec != std::errc::directory_not_empty) failures.push_back({folder, ec.message()});
}

// Puts a moved file back. With both paths there, either the move had not
// started (the destination is still the file it was to replace, not yet
// set aside: the user's own, which stays) or a copy across file systems was
// cut short (the destination is our partial copy, which goes).
void undoMove(const std::vector<JournalStep>& steps, std::size_t i, std::vector<FileFailure>& failures) {
    const JournalStep& s = steps[i];
    // Four cases follow: only the destination there means the move was done and is reversed; only
    // the source means it never began; neither leaves nothing to do; both needs the closer look
    // below.
    const bool from = exists(s.path), to = exists(s.other);
    std::string error;
    if (!from && to) {
        if (!moveAcrossFileSystems(s.other, s.path, error)) failures.push_back({s.other, error});
        return;
    }
    if (!from || !to) return;
    // Take a plan of "set b aside at x", then "move a to b". If a and b exist but x does not, b is
    // still the user's file and stays. If x exists too, b can only be what the move was writing
    // and is removed. This relies on the PutAside step standing directly before its Move, and on x
    // not having been put back yet, which undoing last step first ensures.
    const bool replacedNotYetAside = i > 0 && steps[i - 1].kind == JournalStep::Kind::PutAside &&
                                     steps[i - 1].path == s.other && !exists(steps[i - 1].other);
    if (replacedNotYetAside || isRealFolder(s.other)) return;
    std::error_code ec;
    if (!fs::remove(s.other, ec) && ec) failures.push_back({s.other, ec.message()});
}

// Undoes step i of steps (every later step is undone already).
void undoStep(const std::vector<JournalStep>& steps, std::size_t i, const std::set<std::string>& aside,
              std::vector<FileFailure>& failures) {
    using Kind = JournalStep::Kind;
    // Each case first checks the disk, so a step that was never reached, or was already undone by
    // an earlier recovery, is passed over.
    const JournalStep& s = steps[i];
    std::string error;
    std::error_code ec;
    switch (s.kind) {
        case Kind::Move: undoMove(steps, i, failures); break;
        case Kind::PutAside:
            // The set-aside file returns only to an empty place. The Move that filled that place
            // comes later in the plan and so has been undone by now.
            if (!exists(s.path) && exists(s.other) && !moveAcrossFileSystems(s.other, s.path, error))
                failures.push_back({s.other, error});
            break;
        case Kind::MakeFolder:
            if (isRealFolder(s.path)) removeMadeFolder(s.path, aside, failures);
            break;
        case Kind::RemoveFolder:
            // A recorded mode of 0 stands for none and gives 0755. Folders nested in each other
            // come back outer first if the plan removed them inner first.
            if (!exists(s.path) && ::mkdir(s.path.c_str(), s.mode ? s.mode : 0755) != 0)
                failures.push_back({s.path, std::strerror(errno)});
            break;
        case Kind::Copy:
            // Whatever is at the copy's place goes, whole or partial, so a plan must name only a
            // place that was empty beforehand. remove_all answers the largest uintmax_t value on
            // failure.
            if (exists(s.other) && fs::remove_all(s.other, ec) == static_cast<std::uintmax_t>(-1))
                failures.push_back({s.other, ec.message()});
            break;
        // Nothing to reverse: here files go to the trash in finishSteps(), after the commit, and
        // page lines belong to the committed part.
        case Kind::Trash:
        case Kind::Page: break;
    }
}

}  // namespace

std::vector<FileFailure> undoSteps(const std::vector<JournalStep>& steps) {
    std::vector<FileFailure> failures;
    // Gathered from the whole plan first, because a set-aside file may lie in a folder the
    // operation made and must survive that folder's cleaning until its own step is undone.
    const std::set<std::string> aside = setAsideFiles(steps);
    // Last step first: each is undone on the disk as that step left it.
    for (std::size_t i = steps.size(); i-- > 0;) undoStep(steps, i, aside, failures);
    return failures;
}

std::vector<FileFailure> finishSteps(const std::vector<JournalStep>& steps, const std::vector<JournalStep>& pages) {
    std::vector<FileFailure> failures;
    // The rename replaces the old page in one go, so a reader finds either the old or the new one.
    // A staged file that is gone was renamed by an earlier try.
    for (const JournalStep& page : pages) {
        if (!exists(page.other)) continue;  // already in place
        if (::rename(page.other.c_str(), page.path.c_str()) != 0)
            failures.push_back({page.path, std::string("rename: ") + std::strerror(errno)});
    }
    // Runs after the pages are in place. A set-aside file already dropped, or a path already in
    // the trash, fails the existence check and is skipped, which lets this run again.
    for (const JournalStep& s : steps) {
        std::error_code ec;
        if (s.kind == JournalStep::Kind::PutAside && exists(s.other) && !isRealFolder(s.other) &&
            !fs::remove(s.other, ec) && ec)
            failures.push_back({s.other, ec.message()});
        if (s.kind == JournalStep::Kind::Trash && exists(s.path)) {
            std::string error;
            if (!moveToTrash(s.path, &error)) failures.push_back({s.path, error});
        }
    }
    return failures;
}

std::size_t removeStrayTemporaries(const std::string& folder, const std::set<std::string>& keep) {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<fs::path> strays;
    const auto options = fs::directory_options::skip_permission_denied;
    // Symbolic links to folders are not entered, unreadable folders are skipped, and another error
    // ends the search with what was found so far.
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->is_symlink(fileEc) || !it->is_regular_file(fileEc)) continue;
        if (isAtomicFileTemporary(it->path().filename().string()) && !keep.contains(it->path().string()))
            strays.push_back(it->path());
    }
    // Removal waits until the walk is over, so the tree does not change under the iterator. A file
    // that cannot be removed is left out of the count.
    for (const fs::path& p : strays) {
        std::error_code removeEc;
        if (fs::remove(p, removeEc)) ++removed;
    }
    return removed;
}

RecoveryReport recoverInterruptedOperation(const std::string& journalPath) {
    RecoveryReport report;
    if (!exists(journalPath)) return report;
    std::string text;
    if (!readWholeFile(journalPath, text)) {
        report.outcome = RecoveryReport::Outcome::Unreadable;
        report.failures.push_back({journalPath, std::strerror(errno)});
        return report;
    }
    const ParsedJournal j = parseJournal(text);
    if (!j.readable) {
        // Cut short before its plan was whole: nothing had changed yet. A
        // file that is not a journal at all is left for the user to see.
        if (text.starts_with(kHeader) && text.find("\nplanned\n") == std::string::npos) {
            ::unlink(journalPath.c_str());
            report.outcome = RecoveryReport::Outcome::RolledBack;
            return report;
        }
        report.outcome = RecoveryReport::Outcome::Unreadable;
        report.failures.push_back({journalPath, "not an operation journal"});
        return report;
    }
    report.operation = j.operation;
    // Counts only what the user asked for: a plan of one mkdir, one aside and two moves reports 2.
    report.steps = static_cast<std::size_t>(std::count_if(j.steps.begin(), j.steps.end(), [](const JournalStep& s) {
        return s.kind == JournalStep::Kind::Move || s.kind == JournalStep::Kind::Copy ||
               s.kind == JournalStep::Kind::Trash;
    }));
    if (j.committed) {
        report.outcome = RecoveryReport::Outcome::Finished;
        report.failures = finishSteps(j.steps, j.pages);
    } else {
        report.outcome = RecoveryReport::Outcome::RolledBack;
        report.failures = undoSteps(j.steps);
    }
    // A recovery that could not be completed keeps everything the next try
    // needs: the journal, the staged pages and the set-aside files.
    if (!report.failures.empty()) return report;
    // Must come after undoing or finishing: staged pages are temporaries too, and clearing them
    // earlier would destroy new pages of a committed operation.
    report.strays = removeStrayTemporaries(j.root, setAsideFiles(j.steps));
    // The journal's folder may lie outside the site, so it is searched as well, but without its
    // subfolders.
    const std::string journalFolder = fs::path(journalPath).parent_path().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(journalFolder, ec)) {
        std::error_code fileEc;
        if (entry.is_regular_file(fileEc) && !entry.is_symlink(fileEc) &&
            isAtomicFileTemporary(entry.path().filename().string()) && fs::remove(entry.path(), fileEc))
            ++report.strays;
    }
    // The sync comes before the journal is removed; the other way round, a power cut could lose
    // the repairs with no journal left to repeat them.
    std::string error;
    (void)syncFileSystems({j.root}, error);
    OperationJournal(journalPath).finish();
    return report;
}

// Builds the message from the outcome, then the failures, then the strays. A rolled-back move
// begins "The last move on this project was interrupted before it was complete."
std::string recoveryText(const RecoveryReport& report, const std::string& journalPath) {
    using Outcome = RecoveryReport::Outcome;
    if (report.outcome == Outcome::NothingToDo) return {};
    if (report.outcome == Outcome::Unreadable)
        return "An interrupted file operation left a journal that cannot be read:\n" + journalPath +
               "\n\nNothing was undone or finished. Check the site's files, then remove the journal.";
    const std::string what = report.operation.empty() ? "file operation" : report.operation;
    const bool undoing = report.outcome == Outcome::RolledBack;
    std::string text = "The last " + what + " on this project was interrupted";
    text += undoing ? " before it was complete." : " after every page was ready.";
    if (!report.failures.empty()) {
        // Nothing here may claim the site is whole: it is not, until the
        // next open has put these files right.
        text += undoing ? " It could not be undone completely." : " It could not be finished completely.";
        text += "\n\n";
        std::string heading = "These files could not be put right; the journal ";
        heading += journalPath;
        heading += " is kept so that the next open tries again:";
        text += failureListText(heading, report.failures);
        return text;
    }
    text += undoing ? " It has been undone: every file is where it was before, and no page was changed."
                    : " It has been finished, and the link map is made afresh.";
    // With one stray the sentence reads "1 temporary file left by it was removed."; with three, "3
    // temporary files left by it were removed."
    if (report.strays > 0) {
        text += '\n';
        text += std::to_string(report.strays) + " temporary file" + (report.strays == 1 ? "" : "s") + " left by it " +
                (report.strays == 1 ? "was" : "were") + " removed.";
    }
    return text;
}

bool syncFileSystems(const std::vector<std::string>& folders, std::string& error) {
    std::set<dev_t> done;
    bool ok = true;
    for (const std::string& folder : folders) {
        struct stat st {};
        // Folders sharing a device number lie on one file system, so only the first of them leads
        // to a sync. A folder that cannot be examined is passed over without an error.
        if (::stat(folder.c_str(), &st) != 0 || !done.insert(st.st_dev).second) continue;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        // Keeps the first error but goes on, so the remaining file systems are still synced.
        if (::syncfs(fd) != 0 && ok) {
            error = std::string("sync: ") + std::strerror(errno);
            ok = false;
        }
        ::close(fd);
    }
    return ok;
}

// For /s/a.css the name is /s/.a.css.corvell- plus six random letters or digits. Staying in the
// same folder lets setting aside be a plain rename. The name is only checked, not reserved, and
// the generator is shared without a lock, so calls must not overlap.
std::string asideNameFor(const std::string& file) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    const fs::path p(file);
    for (;;) {
        std::string name = ".";
        name += p.filename().string();
        name += ".corvell-";
        // sizeof counts the closing NUL, hence the minus one, which leaves 62 characters to choose
        // from.
        for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
        std::string candidate = (p.parent_path() / name).string();
        if (!exists(candidate)) return candidate;
    }
}

namespace background_cleanup {
namespace {

// Joins the thread when the process ends, so that no cleanup is cut off.
struct Cleaner {
    // Held while joining as well, so start() and wait() cannot join the same thread twice.
    std::mutex lock;
    std::thread thread;  // guarded by lock
    ~Cleaner() {
        std::lock_guard guard(lock);
        if (thread.joinable()) thread.join();
    }
};

// Created at first use, and destroyed at normal process exit, which is when the last cleanup is
// joined.
Cleaner& cleaner() {
    static Cleaner instance;
    return instance;
}

}  // namespace

void start(std::vector<std::string> files, std::string journalPath) {
    Cleaner& c = cleaner();
    std::lock_guard guard(c.lock);
    // A new cleanup first waits for the one before, so the caller may block here. It is also
    // required: assigning to a thread that is still joinable ends the program.
    if (c.thread.joinable()) c.thread.join();
    c.thread = std::thread([files = std::move(files), journalPath = std::move(journalPath)] {
        // What the operation left to clear away is the program's own change.
        const ChangeWatchPause ownWrites;
        // The journal goes last. If the process dies midway, it still names the set-aside files
        // and recovery can drop the rest.
        for (const std::string& file : files) ::unlink(file.c_str());
        if (!journalPath.empty()) OperationJournal(journalPath).finish();
    });
}

// Returns at once when no cleanup was started or the last one has been joined already.
void wait() {
    Cleaner& c = cleaner();
    std::lock_guard guard(c.lock);
    if (c.thread.joinable()) c.thread.join();
}

}  // namespace background_cleanup

void operationStep() {
    // Read once, at the first call. Unset or not a number gives 0, which turns the hook off.
    static const long stopAfter = [] {
        const char* value = std::getenv("CORVELL_STOP_AFTER_STEP");
        return value ? std::strtol(value, nullptr, 10) : 0L;
    }();
    static std::atomic<long> count{0};
    // With 3 in the variable, two calls return and the third ends the process. SIGKILL cannot be
    // caught, so no destructor or exit handler tidies up first. The counter is atomic, so steps on
    // several threads are counted together.
    if (stopAfter > 0 && ++count == stopAfter) ::raise(SIGKILL);
}

}  // namespace corvell
