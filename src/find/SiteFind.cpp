/*
 * Chooses the pages of a site, searches them on several threads and replaces their matches as one
 * transaction that can be undone. findCandidates gives the list that searchPages turns into hits,
 * and replaceInPages works through such hits. New bytes are first staged in temporary files, then
 * the journal is committed, and only then are the files renamed over the pages; a refusal before
 * the commit leaves all pages as they were. ReplaceUndo keeps the old bytes with a digest of the
 * new ones, so that undo can tell whether a page has changed since.
 */
#include "find/SiteFind.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "find/PageFind.h"
#include "project/CProject.h"
#include "project/FileAccess.h"
#include "project/OperationJournal.h"
#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"
#include "support/AtomicFile.h"
#include "support/SitePaths.h"
#include "weblib/ElementTree.h"

namespace corvell {

namespace {

// SHA-256 as 64 hex digits, two for each byte with the high half first: 0x4f gives "4f".
std::string digestOf(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Serialises the progress calls of several workers.
class SharedProgress {
public:
    // The reporter is borrowed and may be null; then nothing is shown and no stop is ever asked
    // for.
    explicit SharedProgress(ProgressReporter* progress) : m_progress(progress) {}
    void status(std::string_view label, const std::string& path, int position) {
        if (!m_progress) return;
        // One lock spans both calls, so the path and the position shown come from the same worker.
        std::lock_guard lock(m_mutex);
        m_progress->setStatus(std::string(label) + path);
        m_progress->setPosition(position);
    }
    bool stopRequested() const { return m_progress && m_progress->stopRequested(); }

private:
    ProgressReporter* m_progress;
    std::mutex m_mutex;
};

// Where a page really lies, after the symbolic links on its way (two
// names of one file through hard links stay two pages: a rewrite of one
// leaves the other as it was).
std::string realPlace(const std::string& path) {
    // The weak form also accepts a path whose last parts do not exist. On an error the path stands
    // for itself, so the caller always has a usable key.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : real.string();
}

}  // namespace

int FindResult::occurrences() const {
    int n = 0;
    for (const FindHit& h : hits) n += h.count;
    return n;
}

// Adds up only pages whose rename succeeded, since changed is filled at that point.
int ReplaceResult::occurrences() const {
    int n = 0;
    for (const FindHit& h : changed) n += h.count;
    return n;
}

// Looks for the text anywhere in the path and minds the case. ".htm" covers ".html" too, but
// "x.shtml" has no dot before its "htm" and needs the second test.
bool isSearchablePage(std::string_view fullPath) {
    return fullPath.find(".htm") != std::string_view::npos || fullPath.find(".shtm") != std::string_view::npos;
}

std::vector<FindCandidate> findCandidates(const CProject& project, FindScope scope) {
    std::vector<FindCandidate> out;
    // Two records can name one file (a link through a symbolic link to a
    // folder of the site): the page is searched, and replaced, once.
    std::unordered_set<std::string> seen;
    for (const auto& [key, record] : project.records()) {
        if (!record || record->isPocketNode()) continue;
        if (scope == FindScope::Selected && !record->isSelected()) continue;
        if (scope == FindScope::Site && record->isOrphan()) continue;
        if (record->isBroken() || !record->isLocalFile()) continue;
        std::string path = record->fullPath();
        // The insert comes last, so only a page that passed the other tests claims its real place.
        // An earlier record that was turned away cannot hide a later one for the same file.
        if (!isSearchablePage(path) || !project.isInsideSite(path) || !seen.insert(realPlace(path)).second) continue;
        // The record is lent, not owned: the project must keep it as long as the candidates, and
        // the hits made from them, are in use.
        out.push_back({record.get(), std::move(path)});
    }
    return out;
}

FindResult searchPages(const PageFind& find, const std::vector<FindCandidate>& pages, ProgressReporter* progress,
                       unsigned threads) {
    FindResult result;
    if (progress) progress->begin(find_text::kSearchingLabel, static_cast<int>(pages.size()));
    // The system may answer 0 for an unknown number of cores, which the clamp raises to 1. The
    // limit of 4 holds only for this automatic choice.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    // No more threads than pages, but at least one: 8 threads for 3 pages become 3, and an empty
    // list still gets 1.
    threads = std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(pages.size())));

    struct PageOutcome {
        int count = 0;
        bool unreadable = false;
        bool notText = false;
        bool searched = false;
        std::uint64_t bytes = 0;
    };
    // Sized once before the workers start and never resized. Each worker writes only to the
    // entries whose index it has drawn, so they need no lock.
    std::vector<PageOutcome> outcome(pages.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    SharedProgress shared(progress);

    auto work = [&] {
        // Each worker has its own tree and buffer; only the find, which is not changed, is shared.
        ElementTree tree;
        std::string bytes;
        for (;;) {
            // Hands each index to exactly one worker. A page drawn just before a stop is seen
            // keeps searched false and is left out of the totals.
            const std::size_t i = next.fetch_add(1);
            if (i >= pages.size()) return;
            if (shared.stopRequested()) {
                stopped = true;
                return;
            }
            shared.status(find_text::kSearchingLabel, pages[i].path, static_cast<int>(i));
            PageOutcome& o = outcome[i];
            // Set before the read, so pages that cannot be read or are not text still count as
            // searched.
            o.searched = true;
            bytes.clear();
            if (!readWholeFile(pages[i].path, bytes)) {
                o.unreadable = true;
                continue;
            }
            o.bytes = bytes.size();
            if (!looksLikeText(bytes)) {
                o.notText = true;
                continue;
            }
            // Spares the parse, as false means that the page cannot hold a match.
            if (!find.mayMatch(bytes)) continue;
            tree.parse(std::move(bytes));
            // The old string was moved from and its content is unspecified, so the next page
            // starts with a fresh one.
            bytes = std::string();
            o.count = find.count(tree);
        }
    };
    // A single worker runs on the caller's own thread.
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        // All workers must have ended before their outcomes are read below.
        for (std::thread& t : pool) t.join();
    }

    // Gathered in the order of the page list and not of completion, so the lists do not depend on
    // how the threads ran. A page without a match adds to the totals only.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageOutcome& o = outcome[i];
        if (!o.searched) continue;
        ++result.pagesSearched;
        result.bytesSearched += o.bytes;
        if (o.unreadable) result.unreadable.push_back(pages[i].path);
        else if (o.notText) result.notText.push_back(pages[i].path);
        else if (o.count > 0) result.hits.push_back({pages[i].record, pages[i].path, o.count});
    }
    result.stopped = stopped;
    if (progress) progress->end();
    return result;
}

// Reads and searches the page afresh, so the count fits the file as it is now and not as an
// earlier search saw it. False means only that the file could not be read; a refusal answers true,
// with a count of 0 and after equal to before.
bool replacedBytes(const PageFind& find, const std::string& path, std::string& before, std::string& after, int& count,
                   std::string* refusal) {
    count = 0;
    if (refusal) refusal->clear();
    before.clear();
    after.clear();
    if (!readWholeFile(path, before)) return false;
    if (!looksLikeText(before)) {
        after = before;
        return true;
    }
    ElementTree tree;
    tree.parse(before);
    std::string refused;
    count = find.replace(tree, &refused);
    if (!refused.empty()) {
        count = 0;
        if (refusal) *refusal = std::move(refused);
    }
    // The tree is written out only when something was replaced; otherwise the caller gets the
    // exact bytes that were read.
    after = count > 0 ? tree.toString() : before;
    return true;
}

namespace {

// Why the system will not let a page be replaced; empty when it will.
std::string writeRefusal(const std::string& path) {
    std::string reason;
    switch (probeExclusiveAccess(path, true, &reason)) {
        case FileAccess::Refused: return reason;
        case FileAccess::Locked: return "locked by another program";
        case FileAccess::Free: break;
    }
    // Asked separately because a rename needs rights on the folder and would replace a read-only
    // file without complaint.
    if (isReadOnlyFile(path)) return "read-only file";
    return {};
}

// One Replace All from its journal's beginning to the pages in place.
class ReplaceTransaction {
public:
    // The find is held by reference and must outlive the transaction; progress and undo may be
    // null.
    ReplaceTransaction(const PageFind& find, ProgressReporter* progress, ReplaceUndo* undo,
                       const ReplaceJournal& journal)
        : m_find(find), m_progress(progress), m_undo(undo), m_journalInfo(journal), m_journal(journal.path) {}

    // Runs once, as the result is moved out. The commit divides it: a failure before it goes to
    // abandon, while after it place carries on past single failures. When begin fails nothing has
    // been staged, so there is nothing to abandon.
    ReplaceResult run(const std::vector<FindHit>& pages) {
        if (!begin()) return std::move(m_result);
        if (!stageAll(pages) || !commit()) {
            abandon();
            return std::move(m_result);
        }
        place();
        return std::move(m_result);
    }

private:
    // A page whose new bytes wait in a temporary file. From here on the transaction has to rename
    // or remove that file.
    struct Staged {
        FindHit hit;
        std::string temporary;
        std::string place;  // where the bytes go: a symbolic link's target, so the link stays a link
    };

    bool useJournal() const { return !m_journalInfo.path.empty(); }

    bool begin() {
        if (!useJournal()) return true;
        // The old pages of the last file operation are freed first: its
        // journal goes with them.
        background_cleanup::wait();
        std::string error;
        if (m_journal.begin("replace", m_journalInfo.root, {}, error)) return true;
        // A journal that cannot be started is reported like a page that cannot be written, and no
        // page is looked at.
        m_result.unwritable.push_back({m_journal.path(), error});
        if (m_undo) m_undo->clear();
        return false;
    }

    bool stageAll(const std::vector<FindHit>& pages) {
        if (m_progress) m_progress->begin(find_text::kReplacingLabel, static_cast<int>(pages.size()));
        int position = 0;
        for (const FindHit& page : pages) {
            // A stop gives up the whole replace, pages already staged included.
            if (m_progress && m_progress->stopRequested()) {
                m_result.stopped = true;
                break;
            }
            if (m_progress) {
                m_progress->setStatus(std::string(find_text::kReplacingLabel) + page.path);
                m_progress->setPosition(position++);
            }
            if (isSearchablePage(page.path)) stage(page);
        }
        if (m_progress) m_progress->end();
        // Unreadable pages do not count against the replace; one that cannot be written does.
        return !m_result.stopped && m_result.unwritable.empty();
    }

    // Writes the page's new bytes beside it; a refusal is noted and the
    // rest are still looked at, so that every refusal is named at once.
    void stage(const FindHit& page) {
        std::string before;
        std::string after;
        int count = 0;
        std::string cannotTake;
        // Cleared so that an old error is not reported as the reason; if the read sets none, EIO
        // stands in.
        errno = 0;
        if (!replacedBytes(m_find, page.path, before, after, count, &cannotTake)) {
            m_result.unreadable.push_back({page.path, std::string("read: ") + std::strerror(errno ? errno : EIO)});
            return;
        }
        // A page that cannot take the text refuses like one the system will
        // not let us write: the whole replace is left undone.
        if (noteRefusal(page.path, cannotTake)) return;
        // A replacement equal to the text it replaces has a count but no change, so the page is
        // neither staged nor kept for undo.
        if (count == 0 || after == before) return;
        if (noteRefusal(page.path, writeRefusal(page.path))) return;
        // After a refusal nothing more is staged; the rest are only looked at.
        if (!m_result.unwritable.empty()) return;
        // The old bytes are kept before the new ones are staged, so no staged page lacks its copy.
        // Should staging then fail, abandon clears the copies again.
        if (m_undo && !m_undo->keep(page.path, before, after)) {
            noteRefusal(page.path, "cannot keep its bytes for Undo Replace");
            return;
        }
        std::error_code ec;
        // Renaming over a link would replace the link, hence its target. Links among the folders
        // above need no such care, as the rename goes through them.
        const std::string place = std::filesystem::is_symlink(page.path, ec) ? realPlace(page.path) : page.path;
        AtomicFile out(place);
        if (!out.write(after) || !out.stage()) {
            noteRefusal(page.path, out.error());
            return;
        }
        // Listed only after staging succeeded; abandon and place touch listed files and no others.
        m_staged.push_back({{page.record, page.path, count}, out.temporaryPath().string(), place});
        operationStep();
    }

    // True when there was a reason to note, so callers can test and return in one line; an empty
    // reason means no refusal.
    bool noteRefusal(const std::string& path, const std::string& reason) {
        if (reason.empty()) return false;
        m_result.unwritable.push_back({path, reason});
        return true;
    }

    bool commit() {
        std::vector<std::string> folders{m_journalInfo.root};
        std::vector<JournalStep> steps;
        std::unordered_set<std::string> seen;
        for (const Staged& s : m_staged) {
            std::string folder = std::filesystem::path(s.temporary).parent_path().string();
            if (seen.insert(folder).second) folders.push_back(std::move(folder));
            steps.push_back({JournalStep::Kind::Page, s.place, s.temporary});
        }
        std::string error;
        // Nothing to replace: no page changes, and the journal goes at once.
        if (m_staged.empty()) {
            // Answers true but leaves committed false, so place finds an empty list and leaves no
            // journal pending.
            if (useJournal()) m_journal.finish();
            return true;
        }
        // The order matters: the new bytes must be on disk before the journal says that they may
        // take the pages' places. If the sync fails, the commit is not tried.
        if (!syncFileSystems(folders, error) || (useJournal() && !m_journal.commit(steps, error))) {
            m_result.unwritable.push_back({useJournal() ? m_journal.path() : folders.front(), error});
            return false;
        }
        m_result.committed = true;
        operationStep();
        return true;
    }

    // Before the commit: every staged page goes, no page has changed.
    void abandon() {
        for (const Staged& s : m_staged) ::unlink(s.temporary.c_str());
        m_staged.clear();
        if (useJournal()) m_journal.finish();
        if (m_undo) m_undo->clear();
    }

    // Renames each temporary file over its page, so a reader finds either the old page or the new
    // one. A failure here no longer takes the others back.
    void place() {
        for (Staged& s : m_staged) {
            if (::rename(s.temporary.c_str(), s.place.c_str()) == 0) {
                m_result.changed.push_back(std::move(s.hit));
            } else {
                // The error text is made before the unlink, which could overwrite errno.
                m_result.unwritable.push_back({s.hit.path, std::string("rename: ") + std::strerror(errno)});
                ::unlink(s.temporary.c_str());
                // The page still has its old bytes, so there is nothing to undo for it.
                if (m_undo) m_undo->forget(s.hit.path);
            }
            operationStep();
        }
        m_staged.clear();
        if (!m_result.committed) return;
        std::string error;
        (void)syncFileSystems({m_journalInfo.root}, error);
        // The journal is left in place on purpose: the caller ends it with finishReplace.
        m_result.journalPending = useJournal();
    }

    const PageFind& m_find;
    ProgressReporter* m_progress;
    ReplaceUndo* m_undo;
    ReplaceJournal m_journalInfo;
    OperationJournal m_journal;
    ReplaceResult m_result;
    std::vector<Staged> m_staged;
};

}  // namespace

ReplaceJournal replaceJournalFor(const CProject& project) {
    const std::string home = localPathForURL(URL(project.homePage()));
    const std::string homeFolder(folderOf(home));
    ReplaceJournal journal;
    journal.path = OperationJournal::pathFor(project.projectFilePath(), homeFolder);
    journal.root = project.siteFolder();
    // Without a site folder the home page's folder serves as root, as it already does for the
    // journal's path.
    if (journal.root.empty()) journal.root = homeFolder;
    return journal;
}

ReplaceResult replaceInPages(const PageFind& find, const std::vector<FindHit>& pages, ProgressReporter* progress,
                             ReplaceUndo* undo, const ReplaceJournal& journal) {
    ReplaceTransaction transaction(find, progress, undo, journal);
    return transaction.run(pages);
}

void finishReplace(const ReplaceJournal& journal) {
    // Needs only the path, so it can run long after the transaction object has gone.
    if (!journal.path.empty()) OperationJournal(journal.path).finish();
}

std::string replaceFailureText(const ReplaceResult& result) {
    // The texts end with a line break; the pages follow on lines of their own.
    const auto list = [](std::string_view heading, const std::vector<FileFailure>& failures) {
        // Cuts the last character, so a heading must end with exactly one line break.
        return failureListText(heading.substr(0, heading.size() - 1), failures);
    };
    std::string text;
    if (!result.unreadable.empty()) text = list(find_text::kCannotRead, result.unreadable);
    if (result.unwritable.empty()) return text;
    if (!text.empty()) text += "\n\n";
    text += list(find_text::kCannotWrite, result.unwritable);
    // Whether the commit was reached decides the closing line: later failures concern single
    // pages, earlier ones undid the whole replace.
    text += result.committed ? "\nEvery other page was replaced." : "\nNothing was changed: no page was replaced.";
    return text;
}

// ---- ReplaceUndo ----

ReplaceUndo::ReplaceUndo(std::filesystem::path folder) : m_folder(std::move(folder)) {}

// The kept copies do not outlive the object.
ReplaceUndo::~ReplaceUndo() { clear(); }

void ReplaceUndo::begin(std::string description) {
    // Only one replace can be undone at a time; the copies of the last one go here.
    clear();
    m_description = std::move(description);
}

bool ReplaceUndo::keep(const std::string& path, std::string_view before, std::string_view after) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    // The folder is open to its owner alone, as it holds copies of whole pages. Errors here are
    // not checked, because a folder that cannot be used makes the write below fail.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    // Kept for this session only: written plainly, without waiting for the
    // disk, so a large replace is not slowed down twice over.
    const std::filesystem::path kept = m_folder / (std::to_string(++m_next) + ".page");
    {
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
        // The flush also shows a failed open or write, as the stream keeps its error state. A
        // partial copy is removed and gets no entry.
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(kept, ec);
            return false;
        }
    }
    // The digest is of the new bytes, because undo compares it with what the page holds then.
    m_entries.push_back({path, kept, digestOf(after)});
    return true;
}

void ReplaceUndo::forget(const std::string& path) {
    // Searches from the end, so the latest entry for the path goes and older ones stay.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->path != path) continue;
        std::error_code ec;
        std::filesystem::remove(it->kept, ec);
        // The base of a reverse iterator lies one past its element: at B in A, B, C it is C, and
        // the next one's base is B itself.
        m_entries.erase(std::next(it).base());
        return;
    }
}

std::vector<std::string> ReplaceUndo::pages() const {
    std::vector<std::string> out;
    for (const Entry& e : m_entries) out.push_back(e.path);
    return out;
}

ReplaceUndo::Outcome ReplaceUndo::undo() {
    Outcome outcome;
    for (const Entry& e : m_entries) {
        std::string now;
        // A page that can no longer be read, or whose bytes are not those the replace wrote, is
        // left alone so that later work on it is not lost.
        if (!readWholeFile(e.path, now) || digestOf(now) != e.afterDigest) {
            outcome.changedSince.push_back(e.path);
            continue;
        }
        std::string before;
        if (!readWholeFile(e.kept, before) || !writeFileAtomically(e.path, before)) {
            outcome.failed.push_back(e.path);
            continue;
        }
        outcome.restored.push_back(e.path);
    }
    // Drops all copies, also those of pages that were not restored, so undo works once for each
    // replace.
    clear();
    return outcome;
}

void ReplaceUndo::clear() {
    std::error_code ec;
    for (const Entry& e : m_entries) std::filesystem::remove(e.kept, ec);
    m_entries.clear();
    m_description.clear();
    // The folder goes only when it is empty; files that were not kept by this object stay.
    if (std::filesystem::is_directory(m_folder, ec) && std::filesystem::is_empty(m_folder, ec))
        std::filesystem::remove(m_folder, ec);
}

// Empty when every page was restored, so the caller can take an empty text as nothing to report.
std::string ReplaceUndo::outcomeText(const Outcome& outcome) {
    std::string text;
    if (!outcome.changedSince.empty()) {
        text += "These pages changed after the replace and were not restored:";
        for (const std::string& p : outcome.changedSince) text += "\n" + p;
    }
    if (!outcome.failed.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "These pages could not be written back:";
        for (const std::string& p : outcome.failed) text += "\n" + p;
    }
    return text;
}

}  // namespace corvell
