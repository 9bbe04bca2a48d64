#pragma once
// Find and Replace over the pages of a project: which pages a search reads,
// the search itself (on as many threads as the machine has cores, results in
// search order), Replace All as one transaction on the project's operation
// journal (every page as before or every page as after, across a crash), and
// the undo of the last Replace All.
//
// The candidates are picked on the caller's thread; searching and replacing
// read and write files only, so they may run on a worker thread while the
// project is left alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "find/FindRequest.h"
#include "project/FileFailure.h"

namespace corvell {

class CProject;
class PageFind;
class ProgressReporter;
class SiteFile;

struct FindCandidate {
    SiteFile* record = nullptr;  // may be null for pages named directly
    std::string path;            // full path
};

struct FindHit {
    SiteFile* record = nullptr;
    std::string path;
    int count = 0;
};

struct FindResult {
    std::vector<FindHit> hits;            // pages with at least one occurrence, in search order
    std::vector<std::string> unreadable;  // pages that could not be opened
    std::vector<std::string> notText;     // pages skipped: their bytes are no text (not an error)
    std::size_t pagesSearched = 0;
    std::uint64_t bytesSearched = 0;
    bool stopped = false;
    int occurrences() const;
};

// Whether a path names a page a search reads: it holds ".htm" or ".shtm"
// (letter case as written) anywhere, so "a.html.bak" is read and "A.HTM" is
// not.
bool isSearchablePage(std::string_view fullPath);

// The project's records in map order that the scope takes, that are not
// broken, are local files inside the site folder (CProject::isInsideSite)
// and are searchable pages. A page outside that a link reaches is not one;
// a page reached by two names through symbolic links is taken once.
std::vector<FindCandidate> findCandidates(const CProject& project, FindScope scope);

// Searches the pages; progress shows "Searching: PATH" and can stop the
// search between pages (the pages searched so far are the result). A page
// whose bytes are no text (looksLikeText) is not read as a page: it goes to
// notText.
FindResult searchPages(const PageFind& find, const std::vector<FindCandidate>& pages,
                       ProgressReporter* progress = nullptr, unsigned threads = 0);

class ReplaceUndo;

struct ReplaceResult {
    std::vector<FindHit> changed;  // pages rewritten, with their replacement counts
    // "Could not read document.", with the system's reason: skipped, the
    // rest go on.
    std::vector<FileFailure> unreadable;
    // Pages that could not be written, with the system's reason (also the
    // journal, when it could not be written), and pages that cannot take the
    // replacement text, with the character and place. Before the commit any one of
    // them leaves every page as it was; after it (committed set) the page
    // named could not be put in place and the rest were.
    std::vector<FileFailure> unwritable;
    bool stopped = false;    // Stop before the commit: no page was changed
    bool committed = false;  // the new pages were made durable and the journal committed
    // The journal is still there: the caller saves the link map and then
    // calls finishReplace, or leaves it so that the next open maps afresh.
    bool journalPending = false;
    int occurrences() const;
};

// Where a Replace All keeps its journal: the project's operation journal
// (OperationJournal::pathFor), and the folder below which the pages lie,
// where recovery looks for temporary files of ours. An empty path runs the
// replace without a journal (still all or nothing, but not across a crash).
struct ReplaceJournal {
    std::string path;
    std::string root;
};
ReplaceJournal replaceJournalFor(const CProject& project);

// Replaces every occurrence in the pages of a search result, reading each
// page afresh, as one transaction: the journal is begun, every page that
// changes is written to a temporary file beside it (permissions kept), all
// of them are made durable together, the journal is committed naming them,
// and only then does each replace its original. A page the system will not
// let us write (read-only, locked, a full disk, a folder refusing new files)
// or Stop before the commit leaves every page as it was. Files with no
// replacement are not written. With undo, each page's previous bytes are
// kept first (and dropped again when nothing was replaced). A kill at any
// point is finished or undone by the next open of the project
// (recoverInterruptedOperation).
ReplaceResult replaceInPages(const PageFind& find, const std::vector<FindHit>& pages,
                             ProgressReporter* progress = nullptr, ReplaceUndo* undo = nullptr,
                             const ReplaceJournal& journal = {});

// Ends a replace whose journal was left pending, once the link map shows
// the new pages (or when there is none to save).
void finishReplace(const ReplaceJournal& journal);

// "Could not read document.\n" and "Could not write file.\n", each with
// the pages and their reasons, and whether the rest were replaced; empty
// when every page was read and written.
std::string replaceFailureText(const ReplaceResult& result);

// The bytes a replace would write for one page, without writing; false
// when the page cannot be read. count is 0 when nothing matched, and for a
// file whose bytes are no text, which is never rewritten. When the page
// cannot take the replacement (PageFind::replace), *refusal says why, count
// is 0 and after is before: such a page is never rewritten.
bool replacedBytes(const PageFind& find, const std::string& path, std::string& before, std::string& after, int& count,
                   std::string* refusal = nullptr);

// Keeps the previous bytes of the pages the last Replace All rewrote, in a
// folder of its own (under the application directory), so that the replace
// can be undone until the project closes. A page is restored only while it
// still holds exactly what the replace wrote.
class ReplaceUndo {
public:
    explicit ReplaceUndo(std::filesystem::path folder);
    ~ReplaceUndo();
    ReplaceUndo(const ReplaceUndo&) = delete;
    ReplaceUndo& operator=(const ReplaceUndo&) = delete;

    // Starts keeping a new replace, dropping the previous one.
    void begin(std::string description);
    // Keeps a page's bytes before and after; false (and the page must not be
    // written) when they cannot be kept.
    bool keep(const std::string& path, std::string_view before, std::string_view after);
    // The page was not written after all.
    void forget(const std::string& path);

    bool available() const { return !m_entries.empty(); }
    const std::string& description() const { return m_description; }
    std::vector<std::string> pages() const;

    struct Outcome {
        std::vector<std::string> restored;
        std::vector<std::string> changedSince;  // not restored
        std::vector<std::string> failed;        // could not be written back
    };
    // Restores what can be restored and forgets the replace.
    Outcome undo();
    // Forgets the replace and removes the kept bytes.
    void clear();

    // "These pages changed after the replace and were not restored:" and
    // the pages, or empty when everything was restored.
    static std::string outcomeText(const Outcome& outcome);

private:
    struct Entry {
        std::string path;
        std::filesystem::path kept;
        std::string afterDigest;
    };
    std::filesystem::path m_folder;
    std::string m_description;
    std::vector<Entry> m_entries;
    unsigned m_next = 0;
};

}  // namespace corvell
