/*
 * Carries out new folder, copy, move, rename, delete and restore on the project's files, then
 * brings the project up to date. Copy, move, rename and restore plan a Batch of steps and hand it
 * to runTransaction, which journals the steps, does them, stages the link repair and commits. A
 * failure before the commit is undone; after it the work is only completed. Delete commits its own
 * journal before its first step. The report, the repair answer, the trashed items and the
 * rewritten pages are members shared between the methods, so an object serves one operation at a
 * time.
 */
#include "project/FileOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "project/CProject.h"
#include "project/FileAccess.h"
#include "project/MovePlan.h"
#include "project/MovedFileLinks.h"
#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/RepairQuestion.h"
#include "project/Trash.h"
#include "project/UserPrompt.h"
#include "project/ViewNotifier.h"

namespace corvell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMoveFailedTitle = "Move Failed";
constexpr std::string_view kErrorMovingTitle = "Error Moving File";
constexpr std::string_view kRenameErrorTitle = "Rename Error";

// Makes paths comparable as strings: dot segments are resolved by text alone and trailing slashes
// dropped, so "/site/a/../b/" becomes "/site/b", while "/" keeps its slash. Symbolic links are not
// resolved.
std::string normalPath(const std::string& path) {
    std::string p = fs::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Looks at the entry itself, so a dangling symbolic link exists and its name counts as taken.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A symbolic link to a folder is no folder here, so a move plans the link as one entry and does
// not walk into what it points at.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Which file a path names: its device and inode. With follow, a symbolic
// link names what it points at; without, the link itself.
std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// Two paths name the same directory entry's file, however they are spelt
// (an alias folder reached through a symbolic link, a hard link).
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Uses lstat, so a link and its target are different files. A path without an entry has no
    // identity and equals only its own spelling.
    const auto x = identityOf(a, false);
    return x && x == identityOf(b, false);
}

// Two paths name the same folder, following symbolic links.
bool sameFolder(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto x = identityOf(a, true);
    return x && x == identityOf(b, true);
}

// path is the container itself or lies below it, going by what the folders
// are rather than how the paths are spelt.
bool within(const std::string& path, const std::string& container) {
    // The text test needs no disk access. The character after the prefix must be a slash, so that
    // "/site-old/a" does not count as inside "/site".
    if (path == container || (path.size() > container.size() && path.compare(0, container.size(), container) == 0 &&
                              (container == "/" || path[container.size()] == '/')))
        return true;
    const auto id = identityOf(container, true);
    if (!id) return false;
    std::error_code ec;
    // Resolves the links in the part of the path that exists, so that the climb below goes through
    // the real parents. Each of them is compared with the container by identity, and the climb
    // ends at the root, which has no relative part.
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    for (;;) {
        if (identityOf(p.string(), true) == id) return true;
        if (!p.has_relative_path()) return false;
        p = p.parent_path();
    }
}

std::string join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

}  // namespace

std::string newFolderName(const std::string& folder) {
    std::string name = "New Folder";
    // The plain name stands for number one, so the second folder is "New Folder (2)".
    for (int n = 2; exists(join(folder, name)); ++n) name = "New Folder (" + std::to_string(n) + ")";
    return name;
}

// Gives the first name not taken on the disk: page.html, then "Copy of page.html", then "Copy (2)
// of page.html".
std::string copyName(const std::string& folder, const std::string& name) {
    std::string candidate = name;
    if (!exists(join(folder, candidate))) return candidate;
    candidate = "Copy of " + name;
    for (int n = 2; exists(join(folder, candidate)); ++n) candidate = "Copy (" + std::to_string(n) + ") of " + name;
    return candidate;
}

FileOperations::FileOperations(CProject& project, UserPrompt& prompt, OfficeLinkWriter* office)
    : m_project(project), m_prompt(prompt), m_rewriter(prompt, office) {}

std::string FileOperations::homePagePath() const { return localPathForURL(URL(m_project.homePage())); }

// Derived from the home page on every call rather than stored, so the two cannot disagree.
std::string FileOperations::rootFolder() const { return std::string(folderOf(homePagePath())); }

void FileOperations::status(std::string_view text) {
    if (ProgressReporter* progress = m_project.context().progress) progress->setStatus(text);
}

// Move, rename and restore call this after a failed transaction too: the views have been told that
// a remap is coming, and an undo may have left some files in new places.
void FileOperations::finish() {
    // The tree files every file where it now lies (making records for files
    // new to the project); the marks follow the link map.
    m_project.buildFolderTree(URL(m_project.homePage()));
    m_project.markSiteFiles();
    m_project.notifyViews(ViewHint::LinkMapRebuilt);
    status(kReadyText);
}

std::optional<bool> FileOperations::repairAnswer(std::string_view explanation,
                                                 const std::function<std::string()>& details) {
    // An answer given beforehand is used once; the exchange empties the member, so that it does
    // not also decide the next operation. The details are a callback, so their text is built only
    // when the question is really put.
    if (const std::optional<bool> given = std::exchange(m_repairAnswer, std::nullopt)) return given;
    std::string text(fileop_text::kRepairQuestion);
    text += "\n";
    text += explanation;
    text += "\n\n";
    text += details();
    const Answer answer =
        m_prompt.ask(Question::RepairLinks, text, fileop_text::kZevoVezaruTitle, AnswerSet::yesNoCancel());
    // None means the operation is to be abandoned, while false means going on without repairing
    // links. Callers have to keep the two apart.
    if (answer != Answer::Yes && answer != Answer::No) return std::nullopt;
    return answer == Answer::Yes;
}

void FileOperations::record(OperationRecord record) {
    // Filled in here for all history entries, so callers leave the field empty.
    record.rootFolder = rootFolder();
    m_project.operationHistory().record(std::move(record));
}

bool FileOperations::isKnown(const std::string& path) const {
    if (!isFolder(path)) return m_project.recordForKey(path) != nullptr;
    // The records are sorted by path, so the first key not before the prefix tells whether the
    // folder holds any. For /site/a the added slash keeps /site/ab and /site/a.html from matching.
    const std::string prefix = path + "/";
    auto it = m_project.records().lower_bound(prefix);
    return it != m_project.records().end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// --- New folder --------------------------------------------------------------

std::optional<std::string> FileOperations::newFolder(const std::string& target) {
    std::string folder = normalPath(target);
    // A file given as the target stands for the folder it lies in.
    if (!isFolder(folder)) folder = std::string(folderOf(folder));
    const std::string path = join(folder, newFolderName(folder));
    std::error_code ec;
    // When a folder of that name has appeared since the name was chosen, create_directory returns
    // false without setting an error, so both results are tested.
    if (!fs::create_directory(path, ec) || ec) {
        m_prompt.message("Unable to create folder", "New Folder Failed");
        return std::nullopt;
    }
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    finish();
    return path;
}

// --- Transactions ------------------------------------------------------------

namespace {

// Why the system will not let files be added to or taken from folder; none
// when it will.
std::optional<std::string> folderRefusal(const std::string& folder) {
    // Adding or removing an entry needs write and search permission on the folder; the permissions
    // of the file itself do not matter for that.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
    return std::string(std::strerror(errno));
}

// Kept in the RemoveFolder step, because the permissions cannot be read from the disk once the
// folder is gone. 0755 is used when stat fails.
unsigned folderMode(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0755u;
}

constexpr std::string_view kNotUpdatedHeading = "The links in the following files could not be updated:";

// The pages a move left as they were, still linking to the old places.
std::string pagesLeftText(const std::vector<std::string>& pages) {
    std::string text(fileop_text::kPagesLeftHeading);
    for (const std::string& page : pages) {
        text += "\n";
        text += page;
    }
    return text;
}

}  // namespace

std::string FileOperations::journalPath() const {
    return OperationJournal::pathFor(m_project.projectFilePath(), rootFolder());
}

// Answers as if the steps planned so far had run. willExist is asked first, so a name that one
// move frees and another takes counts as existing. Names the batch does not touch are looked up on
// the disk.
bool FileOperations::existsAfter(const Batch& batch, const std::string& path) const {
    if (batch.willExist.contains(path)) return true;
    return !batch.willBeGone.contains(path) && exists(path);
}

// A name in willExist but not in willBeFolder is a planned file, so the disk is not asked, even if
// a folder stands there now.
bool FileOperations::isFolderAfter(const Batch& batch, const std::string& path) const {
    if (batch.willBeFolder.contains(path)) return true;
    return !batch.willBeGone.contains(path) && !batch.willExist.contains(path) && isFolder(path);
}

// Carries out one step and fills error when it fails. The move plan is fed here, as things really
// move, and not during planning, so link repair works from what happened. Undo is given only the
// steps before a failed one, so a step that fails must not count on being taken back itself.
bool FileOperations::doStep(const JournalStep& step, Batch& batch, std::string& error) {
    using Kind = JournalStep::Kind;
    std::error_code ec;
    switch (step.kind) {
        case Kind::MakeFolder:
            fs::create_directory(step.path, ec);
            if (ec) {
                error = "cannot create " + step.path + ": " + ec.message();
                return false;
            }
            batch.plan.addCreatedFolder(step.path);
            return true;
        case Kind::PutAside:
            // The old file stays whole under its aside name, where undo can find it; only
            // finishCommitted hands it to the cleanup.
            if (::rename(step.path.c_str(), step.other.c_str()) != 0) {
                error = "cannot replace " + step.path + ": " + std::strerror(errno);
                return false;
            }
            return true;
        case Kind::Move:
            if (!moveAcrossFileSystems(step.path, step.other, error)) return false;
            ++m_report.filesDone;
            // Without a repair the old and new places are not needed, and the file is left out of
            // the plan.
            if (batch.repair) batch.plan.addFile(step.path, step.other);
            return true;
        // This step does not fail the transaction: fs::remove leaves a folder that has entries
        // alone, and a folder that stays is merely left out of the plan.
        case Kind::RemoveFolder:
            // Only an emptied folder goes; anything that came into it since
            // keeps it.
            if (fs::remove(step.path, ec)) batch.plan.addFolder(step.path, step.other);
            return true;
        case Kind::Copy:
            if (isFolder(step.path)) {
                // Links inside the folder are copied as links, not as what they point at, so a
                // link leading back up cannot make the copy endless.
                fs::copy(step.path, step.other, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            } else {
                fs::copy_file(step.path, step.other, fs::copy_options::none, ec);
            }
            if (ec) {
                error = ec.message();
                std::error_code ignored;
                fs::remove_all(step.other, ignored);  // a copy cut short is no copy
                return false;
            }
            ++m_report.filesDone;
            return true;
        case Kind::Trash: {
            fs::path trashedAs;
            if (!moveToTrash(step.path, &error, &trashedAs)) return false;
            // Where the trash put the item is known only now; remove() turns these pairs into the
            // items of its history entry.
            m_trashed.push_back({step.path, trashedAs.string()});
            ++m_report.filesDone;
            return true;
        }
        // Repaired pages are put in place by the LinkRepair after the commit, so there is nothing
        // to do for them here.
        case Kind::Page: return true;
    }
    return true;
}

bool FileOperations::undo(Batch& batch, std::size_t stepsDone, std::string_view operation, const std::string& why,
                          std::string_view title) {
    // Takes only the steps that were completed: a failure at index 3 gives stepsDone 3, and steps
    // 0 to 2 are undone.
    const std::vector<JournalStep> done(batch.steps.begin(),
                                        batch.steps.begin() + static_cast<std::ptrdiff_t>(stepsDone));
    const std::vector<FileFailure> failures = undoSteps(done);
    m_report.filesDone = 0;
    m_report.undone = failures.empty();
    // What went wrong is told only once the undo is over, so that it never
    // says nothing changed when something could not be put back.
    if (failures.empty()) {
        // An empty reason means that the user stopped or cancelled, and a complete undo of that
        // needs no message.
        if (!why.empty())
            m_prompt.message(why + "\nNothing was changed: the " + std::string(operation) + " has been undone.", title);
        return true;
    }
    for (const FileFailure& f : failures) m_report.failures.push_back(f);
    std::string text = why.empty() ? std::string() : why + "\n\n";
    text += failureListText("It could not be undone completely. These files could not be put back; the journal " +
                                journalPath() + " is kept so that the next open of the project tries again:",
                            failures);
    m_prompt.message(text, title);
    return false;
}

// Without a project file saveAttempted stays false, which finishCommitted must tell apart from a
// save that failed.
void FileOperations::saveProject() {
    if (m_project.projectFilePath().empty()) return;
    m_report.saveAttempted = true;
    m_report.saved = m_project.save();
}

// Returns false only when the operation was given up before its commit. Once committed it returns
// true, even if a page could not be put in place or the project could not be saved; m_report tells
// about those.
bool FileOperations::runTransaction(Batch& batch, std::string_view operation, std::string_view failureTitle) {
    // The cleanup of an earlier operation may have been handed the journal of this same path, so
    // it has to be over before a new journal is written there.
    background_cleanup::wait();
    m_pagesRewritten.clear();
    OperationJournal journal(journalPath());
    Transaction t{batch, journal, operation, failureTitle};
    // The journal must list the steps before the first one runs. Without it an interrupted
    // operation would leave no trace of what to put back.
    if (!journal.begin(operation, rootFolder(), batch.steps, t.error)) {
        m_report.failures.push_back({journal.path(), t.error});
        m_prompt.message("Nothing was changed: " + t.error, failureTitle);
        return false;
    }
    // The order is fixed by the short circuit, and a stage that returns false has already gone
    // through giveUp, so nothing is left to undo here.
    if (!doSteps(t) || !stageLinkRepair(t) || !commit(t)) return false;
    finishCommitted(t);
    return true;
}

// Returns false in every case, so that a stage can return its result directly. The journal is
// finished only after a complete undo; otherwise it stays for the next open of the project.
bool FileOperations::giveUp(Transaction& t, std::size_t stepsDone, const std::string& why, std::string_view title) {
    if (undo(t.batch, stepsDone, t.operation, why, title)) t.journal.finish();
    return false;
}

bool FileOperations::doSteps(Transaction& t) {
    ProgressReporter* progress = m_project.context().progress;
    for (std::size_t done = 0; done < t.batch.steps.size(); ++done) {
        const JournalStep& step = t.batch.steps[done];
        // A stop is honoured between steps and not within one, so done is exactly the number of
        // steps to take back.
        if (progress && progress->stopRequested()) {
            m_report.stopped = true;
            return giveUp(t, done, {}, t.failureTitle);
        }
        if (step.kind == JournalStep::Kind::Move) status("Moving : " + step.path);
        if (doStep(step, t.batch, t.error)) {
            operationStep();
            continue;
        }
        // MakeFolder and PutAside fall under "move" too, as only the planning of moves and renames
        // adds them.
        const std::string verb = step.kind == JournalStep::Kind::Copy    ? "copy"
                                 : step.kind == JournalStep::Kind::Trash ? "delete"
                                                                         : "move";
        m_report.failures.push_back({step.path, t.error});
        std::string text = "Cannot " + verb;
        text += ' ';
        text += step.path;
        text += ": ";
        text += t.error;
        return giveUp(t, done, text, t.failureTitle);
    }
    return true;
}

bool FileOperations::stageLinkRepair(Transaction& t) {
    Batch& batch = t.batch;
    // commit() syncs the file systems of these folders; the folders holding staged pages join the
    // list below.
    t.folders.push_back(rootFolder());
    batch.plan.setWebRoot(m_project.webRootFolder());
    m_rewriter.setWebRoot(m_project.webRootFolder());
    // Here t.repair stays null, and the later stages test for that before using it.
    if (!batch.repair || batch.plan.empty()) return true;
    status("Updating links...");
    t.repair = std::make_unique<LinkRepair>(m_project, m_rewriter, batch.plan, batch.askReadOnly);
    LinkRepair& repair = *t.repair;
    // Staging writes the repaired pages to temporary files. The pages themselves are replaced only
    // after the commit, so discard is enough to drop the work.
    const bool staged = repair.stage();
    m_report.pagesDone = repair.filesDone();
    m_report.pagesTotal = repair.filesTotal();
    if (!staged) {
        repair.discard();
        const MovedFileLinksResult& result = repair.result();
        m_report.stopped = result.stopped;
        for (const FileFailure& f : result.failures) m_report.failures.push_back(f);
        // A plain cancel by the user passes an empty reason, which undo keeps silent about;
        // failures are told even when the user cancelled as well.
        const bool tell = !result.cancelled || !result.failures.empty();
        return giveUp(t, batch.steps.size(),
                      tell ? failureListText(kNotUpdatedHeading, result.failures) : std::string(), kAppTitle);
    }
    // The pages enter the journal with the commit as pairs of target and temporary file, which is
    // what finishing an interrupted placement needs.
    for (const LinkRepair::StagedPage& page : repair.staged())
        t.pages.push_back({JournalStep::Kind::Page, page.target, page.temporary});
    for (std::string& folder : repair.stagedFolders()) t.folders.push_back(std::move(folder));
    return true;
}

bool FileOperations::commit(Transaction& t) {
    // The files are synced before the journal is marked as committed. The other way round, a power
    // cut could leave a journal that promises moves and pages which never reached the disk. A
    // failure of either is the last one that still takes the whole operation back.
    if (!syncFileSystems(t.folders, t.error) || !t.journal.commit(t.pages, t.error)) {
        if (t.repair) t.repair->discard();
        m_report.failures.push_back({t.journal.path(), t.error});
        return giveUp(t, t.batch.steps.size(), t.error, t.failureTitle);
    }
    operationStep();
    return true;
}

void FileOperations::finishCommitted(Transaction& t) {
    // Committed: from here on the operation is finished, whatever happens.
    std::vector<FileFailure> late;
    // Gathers the old copies of rewritten pages and the files put aside by PutAside steps. Until
    // the commit they were the only way back; now nothing needs them.
    std::vector<std::string> setAside;
    if (t.repair) {
        // Failures in placing pages are collected and told below, but they no longer turn the
        // operation back.
        t.repair->place(operationStep);
        late = t.repair->result().failures;
        setAside = t.repair->takeOldCopies();
    }
    for (const JournalStep& step : t.batch.steps)
        if (step.kind == JournalStep::Kind::PutAside) setAside.push_back(step.other);
    for (const FileFailure& f : late) m_report.failures.push_back(f);
    if (!late.empty()) m_prompt.message(failureListText(kNotUpdatedHeading, late), kAppTitle);
    if (t.repair) m_report.pagesLeftLinkingToOldPlace = t.repair->result().leftLinkingToOldPlace;
    // Move and rename copy this list into their history entries, so it must be complete before
    // runTransaction returns.
    for (const JournalStep& page : t.pages) m_pagesRewritten.push_back(page.path);
    if (!m_report.pagesLeftLinkingToOldPlace.empty())
        m_prompt.message(pagesLeftText(m_report.pagesLeftLinkingToOldPlace), kAppTitle);
    saveProject();
    operationStep();
    (void)syncFileSystems({rootFolder()}, t.error);
    // A link map that could not be saved is made afresh at the next open,
    // which finds the journal still there.
    const bool over = !m_report.saveAttempted || m_report.saved;
    // The journal goes along with the old files only when the project was saved or had no file to
    // save to; after a failed save the empty path leaves it in place.
    background_cleanup::start(std::move(setAside), over ? t.journal.path() : std::string());
}

// --- Copy ----------------------------------------------------------------------

std::vector<std::string> FileOperations::copy(const std::vector<std::string>& items, const std::string& targetFolder) {
    // The old pages of the last operation are gone before folders are listed.
    background_cleanup::wait();
    m_report = {};
    std::vector<std::string> made;
    const std::string target = normalPath(targetFolder);
    std::error_code targetEc;
    if (!fs::is_directory(target, targetEc)) return made;
    const std::string root = rootFolder();
    Batch batch;
    for (const std::string& item : items) {
        const std::string source = normalPath(item);
        // An item that is gone is passed over silently. The refusals below tell the user, and the
        // remaining items still go ahead.
        if (!exists(source)) continue;
        const bool folder = isFolder(source);
        // Tested before the general subfolder case, which would also catch it, to give the root
        // its own message.
        if (folder && source == root && within(target, root)) {
            m_prompt.message("Cannot copy the project root folder onto itself. Copy failed.\n", "Copy failed");
            continue;
        }
        // Otherwise the recursive copy could walk into the very copy it is making.
        if (folder && within(target, source)) {
            m_prompt.message("Cannot copy: The destination folder is a subfolder of the source.", "Error Copying File");
            continue;
        }
        if (auto why = folderRefusal(target)) {
            m_prompt.message("Cannot copy " + source + ": " + *why, "Error Copying File");
            m_report.failures.push_back({source, *why});
            continue;
        }
        // A name already taken in the target is never replaced: the copy
        // gets a "Copy of" name instead.
        std::string name = copyName(target, nameOf(source));
        for (int n = 2; batch.willExist.contains(join(target, name)); ++n)
            name = "Copy (" + std::to_string(n) + ") of " + nameOf(source);
        const std::string destination = join(target, name);
        batch.steps.push_back({JournalStep::Kind::Copy, source, destination});
        batch.willExist.insert(destination);
    }
    if (batch.steps.empty()) return made;
    status("Copying...");
    if (!runTransaction(batch, "copy", "Error Copying File")) {
        status(kReadyText);
        return made;
    }
    OperationRecord copied{OperationRecord::Kind::Copy, {}, {}, false, {}, {}};
    // Read from the steps and not from the items given, since an item that was refused has no
    // step.
    for (const JournalStep& step : batch.steps) {
        made.push_back(step.other);
        copied.items.push_back({step.path, step.other});
    }
    record(std::move(copied));
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    finish();
    // Copies are orphans until the next mapping finds links to them.
    for (const std::string& path : made) {
        if (!isFolder(path)) {
            // finish() has just made the records for the new files, so the marking has to come
            // after it. A copy without a record is skipped.
            if (SiteFile* record = m_project.recordForKey(path)) record->setOrphan(true);
            continue;
        }
        std::error_code ec;
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            if (SiteFile* record = m_project.recordForKey(it->path().string())) record->setOrphan(true);
    }
    return made;
}

// --- Move ----------------------------------------------------------------------

bool FileOperations::move(const std::vector<std::string>& items, const std::string& targetFolder) {
    // The old pages of the last operation are gone before folders are listed.
    background_cleanup::wait();
    m_report = {};
    const std::string home = homePagePath();
    std::vector<std::string> sources;
    sources.reserve(items.size());
    // Normalized once, so that the checks, the questions and the plan all compare the same
    // spelling.
    for (const std::string& item : items) sources.push_back(normalPath(item));
    // One such item refuses the whole move, not just itself. The home page given directly counts
    // as within itself.
    for (const std::string& source : sources) {
        // A folder holding the home page would take it along.
        if (within(home, source)) {
            m_prompt.message("The project home page cannot be moved.", kMoveFailedTitle);
            return false;
        }
    }
    const std::string target = normalPath(targetFolder);
    // A symbolic link to a folder is a folder to move into.
    std::error_code ec;
    if (!fs::is_directory(target, ec)) return false;

    Batch batch;
    std::size_t knownFiles = 0;
    for (const std::string& source : sources)
        if (isKnown(source)) ++knownFiles;
    // Taken out here, so that an answer given beforehand is dropped if no known file is among the
    // items. Otherwise it is put back below for repairAnswer to use up.
    const std::optional<bool> forcedRepair = std::exchange(m_repairAnswer, std::nullopt);
    if (knownFiles > 0) {
        // A single folder is worded as several files. At least one source was known, so the list
        // has a first element.
        const bool several = sources.size() > 1 || isFolder(sources.front());
        m_repairAnswer = forcedRepair;
        const std::optional<bool> repair =
            repairAnswer(several ? fileop_text::kMovedFilesExplanation : fileop_text::kMovedFileExplanation,
                         [&] { return moveRepairDetails(m_project, sources, target); });
        if (!repair) return false;
        batch.repair = *repair;
    }

    // Must come before the steps run, as the plan needs the folders as they were and their old
    // listings cannot be read afterwards.
    if (batch.repair) {
        for (const std::string& source : sources) noteBeforeMove(batch, source, join(target, nameOf(source)));
    }
    for (const std::string& source : sources) {
        if (!exists(source)) continue;
        // A folder is planned entry by entry so that it can merge with one already there. The
        // false for a file means that replacing one still has to be asked about.
        const Outcome outcome = isFolder(source) ? planFolder(source, target, nameOf(source), batch)
                                                 : planFile(source, join(target, nameOf(source)), batch, false);
        if (outcome == Outcome::Cancelled) return false;  // nothing has changed
    }
    // Nothing to do counts as success when the items were only skipped or gone, but not when
    // moveFailed has noted a failure.
    if (batch.steps.empty()) return m_report.failures.empty();
    // Whether the move can be undone is decided by what was there before.
    OperationRecord moved{OperationRecord::Kind::Move, {}, {}, batch.repair, {}, {}};
    for (const std::string& source : sources) {
        const std::string destination = join(target, nameOf(source));
        // The first clash gives the reason, while the loop goes on to list every item.
        if (exists(destination) && moved.notUndoable.empty())
            moved.notUndoable = isFolder(destination)
                                    ? "it merged " + nameOf(source) + " into the folder that was there"
                                    : "it replaced the " + nameOf(source) + " that was there";
        moved.items.push_back({source, destination});
    }
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    status("Moving...");
    const bool done = runTransaction(batch, "move", kErrorMovingTitle);
    if (done) recordMove(std::move(moved), batch);
    finish();
    return done;
}

// Corrects the entry prepared before the move by what the steps and the disk show after it, as
// parts of the move may have been skipped.
void FileOperations::recordMove(OperationRecord moved, const Batch& batch) {
    const bool replaced = std::any_of(batch.steps.begin(), batch.steps.end(),
                                      [](const JournalStep& step) { return step.kind == JournalStep::Kind::PutAside; });
    // Catches replacements that the check before the move could not see. With a/x.html and
    // b/x.html both moved into an empty folder, neither name was taken there, yet the second puts
    // the first aside.
    if (replaced && moved.notUndoable.empty()) moved.notUndoable = "it replaced files that were in the way";
    // An item with nothing at its destination did not move, so the history must not list it.
    std::erase_if(moved.items, [](const OperationRecord::Item& item) { return !exists(item.to); });
    // A source that still exists after the move went only in part, such as a folder kept by a
    // skipped file.
    const bool partial = std::any_of(moved.items.begin(), moved.items.end(),
                                     [](const OperationRecord::Item& item) { return exists(item.from); });
    if (partial && moved.notUndoable.empty()) moved.notUndoable = "not every file was moved";
    moved.pages = m_pagesRewritten;
    record(std::move(moved));
}

// Plans one file without changing the disk. replaceFiles is set when the user has agreed to merge
// the folder around it, which covers the files in it. Skipped leaves this file out and lets the
// others go on; Cancelled makes the callers abandon everything, while nothing has moved yet.
FileOperations::Outcome FileOperations::planFile(const std::string& source, const std::string& destination,
                                                 Batch& batch, bool replaceFiles) {
    // Without this test the file would be found in its own way: PutAside would take it away and
    // the Move after it would find no source.
    if (sameFile(source, destination)) {
        m_prompt.message("Cannot move " + source + ". The source and destination filenames are the same.",
                         kErrorMovingTitle);
        return Outcome::Skipped;
    }
    if (batch.askReadOnly && isReadOnlyFile(source)) {
        const Answer answer = m_prompt.ask(Question::MoveReadOnlyFile,
                                           "Are you sure you want to move the read-only file\n'" + source + "'?",
                                           "Confirm File Move", AnswerSet::batch());
        if (answer == Answer::Cancel) return Outcome::Cancelled;
        // Quiets the question for the rest of the batch and also for the link repair, which is
        // given the same flag.
        if (answer == Answer::YesToAll) batch.askReadOnly = false;
        if (answer != Answer::Yes && answer != Answer::YesToAll) return Outcome::Skipped;
    }
    if (!waitForExclusiveAccess(source, "Cannot move file ",
                                " To move the file,\n first close it in the editor and press Retry. To cancel "
                                "without moving the file, press Cancel.\n",
                                m_prompt))
        return Outcome::Skipped;

    const std::string name = nameOf(destination);
    if (isFolderAfter(batch, destination)) {
        m_prompt.message("Cannot move '" + name +
                             "'\nThere is already a folder with the same name as the file you are trying to move.",
                         kErrorMovingTitle);
        return Outcome::Skipped;
    }
    // A move takes an entry out of one folder and adds one to another, so both folders are checked
    // before any step is planned.
    if (auto why = folderRefusal(std::string(folderOf(source)))) return moveFailed(source, *why);
    const std::string destinationFolder(folderOf(destination));
    // A folder this batch will make is not on the disk yet, and access would refuse it as missing.
    // planFolder has already looked at the folder it goes into.
    if (!batch.willBeFolder.contains(destinationFolder)) {
        if (auto why = folderRefusal(destinationFolder)) return moveFailed(source, *why);
    }
    // Asks the plan and not just the disk, so two sources of the same name raise the question as
    // well.
    if (existsAfter(batch, destination)) {
        if (!replaceFiles && !batch.replaceAll) {
            std::string text = isReadOnlyFile(destination)
                                   ? "This folder already contains a read-only file called '" + name +
                                         "'.\n\nWould you like to replace the existing file ?"
                                   : "This folder already contains a file called '" + name +
                                         "'.\n\nWould you like to replace the existing file ?";
            text += "\n\n" + siteName(m_project, source) + " would take the place of " +
                    siteName(m_project, destination) + ".";
            const Answer answer = m_prompt.ask(Question::ReplaceFile, text, "Confirm File move", AnswerSet::batch());
            if (answer == Answer::Cancel) return Outcome::Cancelled;
            if (answer == Answer::YesToAll) batch.replaceAll = true;
            if (answer != Answer::Yes && answer != Answer::YesToAll) return Outcome::Skipped;
        }
        // Set aside rather than removed, so that undoing brings it back.
        batch.steps.push_back({JournalStep::Kind::PutAside, destination, asideNameFor(destination)});
    }
    batch.steps.push_back({JournalStep::Kind::Move, source, destination});
    // existsAfter asks willExist before willBeGone, so the source has to leave the first set as
    // well as enter the second, or a file planned to arrive there would still seem present.
    batch.willBeGone.insert(source);
    batch.willExist.erase(source);
    batch.willExist.insert(destination);
    return Outcome::Done;
}

// Gives Skipped, so one refused file does not end the move; the failure noted here still makes
// move() return false if nothing else was planned.
FileOperations::Outcome FileOperations::moveFailed(const std::string& source, const std::string& reason) {
    m_prompt.message("Cannot move " + source + ": " + reason, kErrorMovingTitle);
    m_report.failures.push_back({source, reason});
    return Outcome::Skipped;
}

// Plans a folder in a fixed order: make the destination, plan each entry by recursion, then remove
// the source. The destination must be there before the entries arrive, and the source is empty
// only after they have left. If the destination is already a folder, the two are merged once the
// user agrees.
FileOperations::Outcome FileOperations::planFolder(const std::string& source, const std::string& targetFolder,
                                                   const std::string& name, Batch& batch) {
    const std::string destination = join(targetFolder, name);
    // Two cases are caught: a folder dropped on itself, as /s/a onto /s/a, and one dropped where
    // it already lies, as /s/a onto /s.
    if (sameFolder(targetFolder, source) || sameFile(destination, source)) {
        m_prompt.message("Cannot move " + source + ": The destination folder is the same as the source folder.",
                         kErrorMovingTitle);
        return Outcome::Skipped;
    }
    // The destination inside the source, in that order.
    if (within(targetFolder, source)) {
        m_prompt.message("Cannot move " + source + ": The destination folder is a sub folder of the source folder.",
                         kErrorMovingTitle);
        return Outcome::Skipped;
    }
    if (existsAfter(batch, destination) && !isFolderAfter(batch, destination)) {
        m_prompt.message("Cannot create or replace " + name +
                             ": There is already a file with the same name as the folder name you specified. "
                             "Specify a different name.",
                         kErrorMovingTitle);
        return Outcome::Skipped;
    }
    bool replaceFiles = false;
    if (isFolderAfter(batch, destination)) {
        if (!batch.replaceFolders) {
            std::string text = "This folder already contains a folder called " + name;
            text += "\n\n";
            text += fileop_text::kFolderReplaceQuestion;
            text += "\n\nMoving " + siteFolderName(m_project, source) + " into " +
                    siteFolderName(m_project, targetFolder) + ", which already holds " +
                    siteFolderName(m_project, destination) + ".";
            const Answer answer =
                m_prompt.ask(Question::ReplaceFolder, text, fileop_text::kFolderReplaceTitle, AnswerSet::batch());
            if (answer == Answer::Cancel) return Outcome::Cancelled;
            if (answer == Answer::YesToAll) batch.replaceFolders = true;
            if (answer != Answer::Yes && answer != Answer::YesToAll) return Outcome::Skipped;
        }
        // The yes covers the files directly in this folder. A subfolder that is also there already
        // asks again, unless the answer was yes to all.
        replaceFiles = true;
    } else {
        if (!batch.willBeFolder.contains(targetFolder)) {
            if (auto why = folderRefusal(targetFolder))
                return moveFailed(source, "cannot create " + destination + ": " + *why);
        }
        batch.steps.push_back({JournalStep::Kind::MakeFolder, destination, {}});
        // Entered in both sets, so that the entries planned next see their target as a folder
        // though it is not on the disk yet.
        batch.willExist.insert(destination);
        batch.willBeFolder.insert(destination);
    }

    // The folder's own entries, as they are before anything moves.
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(source, ec)) entries.push_back(entry.path());
    if (ec) return moveFailed(source, ec.message());
    // A directory is listed in no particular order; sorting gives the questions and the steps a
    // repeatable one.
    std::sort(entries.begin(), entries.end());
    bool all = true;
    for (const fs::path& entry : entries) {
        const std::string path = entry.string();
        const std::string entryName = entry.filename().string();
        const Outcome outcome = isFolder(path) ? planFolder(path, destination, entryName, batch)
                                               : planFile(path, join(destination, entryName), batch, replaceFiles);
        if (outcome == Outcome::Cancelled) return outcome;
        // planFolder answers Done even when it keeps a subfolder for a skipped file. Such a
        // subfolder is not in willBeGone, so isFolderAfter still finds it. In this way one skipped
        // file keeps every source folder above it.
        if (outcome == Outcome::Skipped || isFolderAfter(batch, path)) all = false;
    }
    // Only an emptied folder goes; skipped files keep it.
    if (all && !folderRefusal(std::string(folderOf(source)))) {
        // Planned only when the parent folder lets entries be removed; otherwise the emptied
        // source stays behind and the move still succeeds.
        batch.steps.push_back({JournalStep::Kind::RemoveFolder, source, destination, folderMode(source)});
        batch.willBeGone.insert(source);
        batch.willBeFolder.erase(source);
    }
    return Outcome::Done;
}

// An existing destination folder is noted with its whole tree as well, because a merge puts the
// moved files among those already there.
void FileOperations::noteBeforeMove(Batch& batch, const std::string& source, const std::string& destination) {
    batch.plan.noteFolderBefore(std::string(folderOf(source)));
    batch.plan.noteFolderBefore(std::string(folderOf(destination)));
    if (isFolder(source)) batch.plan.noteFolderTreeBefore(source);
    if (isFolder(destination)) batch.plan.noteFolderTreeBefore(destination);
}

// --- Rename --------------------------------------------------------------------

bool FileOperations::rename(const std::string& item, const std::string& newName) {
    // The old pages of the last operation are gone before folders are listed.
    background_cleanup::wait();
    m_report = {};
    // The name must be a single path component. A slash would send the item to another folder, "."
    // and ".." name folders already there, and a zero character would cut the path short in the
    // system calls.
    if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos ||
        newName.find('\0') != std::string::npos) {
        m_prompt.message("You must type a filename", kRenameErrorTitle);
        return false;
    }
    const std::string source = normalPath(item);
    if (source == homePagePath()) {
        m_prompt.message("The project home page cannot be renamed.", kRenameErrorTitle);
        return false;
    }
    if (source == rootFolder()) {
        m_prompt.message("The root directory of the project cannot be renamed.", kRenameErrorTitle);
        return false;
    }
    if (!exists(source)) return false;
    const std::string folder(folderOf(source));
    const std::string destination = join(folder, newName);
    // Unlike a move, a rename does not offer to replace: a taken name is refused, even if it is
    // only a dangling link.
    if (exists(destination)) {
        m_prompt.message(
            "Cannot rename. A file with the name you specified already exists.\n Specify a different "
            "filename.",
            "Cannot Rename");
        return false;
    }
    Batch batch;
    const std::optional<bool> forcedRepair = std::exchange(m_repairAnswer, std::nullopt);
    if (isKnown(source)) {
        m_repairAnswer = forcedRepair;
        const std::optional<bool> repair = repairAnswer(
            fileop_text::kRenameExplanation, [&] { return renameRepairDetails(m_project, source, newName); });
        if (!repair) return false;
        batch.repair = *repair;
    }
    if (auto why = folderRefusal(folder)) {
        m_prompt.message("Cannot rename " + source + ": " + *why, "Cannot Rename");
        m_report.failures.push_back({source, *why});
        return false;
    }

    if (batch.repair) noteBeforeMove(batch, source, destination);
    if (isFolder(source) && batch.repair) {
        // File by file, so that the plan knows where each went.
        const Outcome outcome = planFolder(source, folder, newName, batch);
        // No steps means that planFolder refused or skipped the folder and has told the user why.
        if (outcome == Outcome::Cancelled || batch.steps.empty()) return false;
    } else {
        // A single file, or a folder whose links are not repaired, goes in one step and without
        // the read-only and lock questions that planFile asks.
        batch.steps.push_back({JournalStep::Kind::Move, source, destination});
    }
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    const bool done = runTransaction(batch, "rename", "Cannot Rename");
    if (done) record({OperationRecord::Kind::Rename, {{source, destination}}, {}, batch.repair, m_pagesRewritten, {}});
    finish();
    // Sent after finish(), so that the views hear of the rename when the tree already holds the
    // new name.
    if (done) m_project.notifyViews(ViewHint::Rename);
    return done;
}

// --- Delete --------------------------------------------------------------------

bool FileOperations::remove(const std::vector<std::string>& items) {
    // The old pages of the last operation are gone before folders are listed.
    background_cleanup::wait();
    const std::string root = rootFolder();
    // All items are checked before any is touched, so the root among them leaves the others
    // undeleted too.
    for (const std::string& item : items) {
        if (normalPath(item) == root) {
            m_prompt.message("The project root folder: \"" + root + "\" cannot be deleted by the Corvell.\n",
                             kAppTitle);
            return false;
        }
    }
    m_report = {};
    Batch batch;
    // Items are deleted independently of each other: one that is refused or fails makes the result
    // false, but the rest still go to the trash.
    bool all = true;
    for (const std::string& item : items) {
        const std::string path = normalPath(item);
        std::optional<std::string> why;
        if (!exists(path)) why = std::strerror(ENOENT);
        else why = folderRefusal(std::string(folderOf(path)));
        if (why) {
            all = false;
            m_prompt.message("Cannot delete " + path + ": " + *why, "Error Deleting File");
            m_report.failures.push_back({path, *why});
            continue;
        }
        batch.steps.push_back({JournalStep::Kind::Trash, path, {}});
    }
    if (batch.steps.empty()) return false;
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    status("Deleting...");
    // Going to the trash cannot be undone here: the journal is committed at
    // once, so that an interrupted delete is finished at the next open.
    background_cleanup::wait();
    OperationJournal journal(journalPath());
    std::string error;
    if (!journal.begin("delete", root, batch.steps, error) || !journal.commit({}, error)) {
        // begin may have succeeded before commit failed. Its journal is dropped, so that the next
        // open does not act on a delete the user was told did not happen.
        journal.finish();
        m_report.failures.push_back({journal.path(), error});
        m_prompt.message("Nothing was deleted: " + error, "Error Deleting File");
        finish();
        return false;
    }
    // doStep adds to this list, so it is emptied first to keep items of an earlier operation out
    // of the history entry.
    m_trashed.clear();
    for (const JournalStep& step : batch.steps) {
        if (doStep(step, batch, error)) {
            operationStep();
            continue;
        }
        all = false;
        m_prompt.message("Cannot delete " + step.path + ": " + error, "Error Deleting File");
        m_report.failures.push_back({step.path, error});
    }
    // Finished even when some items failed: the user has been told about them, and the next open
    // must not try them again.
    journal.finish();
    if (!m_trashed.empty()) record({OperationRecord::Kind::Delete, std::exchange(m_trashed, {}), {}, false, {}, {}});
    finish();
    return all;
}

// --- Restore from the trash ------------------------------------------------------

bool FileOperations::restoreFromTrash(const std::vector<std::pair<std::string, std::string>>& items) {
    background_cleanup::wait();
    m_report = {};
    Batch batch;
    // One item that cannot go back ends the whole restore, before anything has moved. This is
    // stricter than remove(), which goes on with the others.
    for (const auto& [trashed, given] : items) {
        const std::string place = normalPath(given);
        std::string why;
        if (!exists(trashed)) why = "it is no longer in the trash";
        else if (exists(place)) why = "there is already a file or folder of that name";
        else if (!isFolder(std::string(folderOf(place)))) why = "its folder is gone";
        if (!why.empty()) {
            std::string text = "Cannot restore " + place;
            text += ": ";
            text += why;
            m_prompt.message(text, "Error Restoring File");
            m_report.failures.push_back({place, why});
            return false;
        }
        batch.steps.push_back({JournalStep::Kind::Move, trashed, place});
    }
    if (batch.steps.empty()) return false;
    m_project.notifyViews(ViewHint::RemapAboutToStart);
    status("Restoring...");
    // The items travel as ordinary Move steps, so a failure halfway puts those already restored
    // back into the trash.
    const bool done = runTransaction(batch, "restore", "Error Restoring File");
    if (done) {
        OperationRecord restored{OperationRecord::Kind::Restore, {}, {}, false, {}, {}};
        for (const JournalStep& step : batch.steps) {
            // Removed only after the commit, because an undo would return the file to the trash,
            // where its information is still needed.
            removeTrashInfo(step.path);
            restored.items.push_back({step.path, step.other});
        }
        record(std::move(restored));
    }
    finish();
    return done;
}

}  // namespace corvell
