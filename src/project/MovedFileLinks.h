#pragma once
// Keeps the links of a site true after files moved or got new names: the
// link map names each moved file by its new place, every page and style
// sheet of the project folder (mapped or not) is rewritten so that its links
// reach what they reached before the move (read-only files only when the
// user agrees), and Office documents that the map knows go to the Office
// writer.
//
// Used on the GUI thread by the file operations, once per move or rename,
// after every file of it has moved on disk.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "project/FileFailure.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"

namespace corvell {

class CProject;
class LinkRewriter;
class MovePlan;
struct MoveRewriteResult;

struct MovedFileLinksResult {
    // Every site file (not an orphan) that needed a change was rewritten.
    bool allSiteFilesRewritten = true;
    // The user answered Cancel: no further file was rewritten.
    bool cancelled = false;
    // The Cancel came from the progress (stop between pages).
    bool stopped = false;
    // Files that needed a change and could not be read or written, with the
    // system's reason (a file the user chose to leave is not one).
    std::vector<FileFailure> failures;
    // Files that needed a change and were left as they were because the
    // user chose so (a read-only page answered No, or any after Cancel):
    // once placed, they still link to the old places.
    std::vector<std::string> leftLinkingToOldPlace;
};

// The two halves of keeping links true inside a file operation. After
// every file moved, stage() works out the edits of every page and style
// sheet, asks about read-only ones (askAboutReadOnly is the caller's flag,
// shared across the batch: "Yes To All" clears it) and writes each new file
// to a temporary file beside it, nothing yet in place. Pages with other
// names (hard links) that need a change are named in one warning before
// any page is staged. After the operation is committed, place() puts every
// staged file in place and makes the link map name the moved files by
// their new places; discard() instead removes what was staged.
//
// A site page left as it was (the user said No, or it could not be put in
// place) keeps its link to the old place in the link map, where the old
// place becomes a document that failed to load ("File does not exist"),
// so the link shows as broken.
class LinkRepair {
public:
    struct StagedPage {
        std::string target;     // the file the staged one replaces
        std::string temporary;  // the staged file beside it
        std::string path;       // the page as the site names it (may be a symbolic link)
        std::vector<std::string> movedTargets;
    };

    LinkRepair(CProject& project, LinkRewriter& rewriter, const MovePlan& plan, bool& askAboutReadOnly);
    ~LinkRepair();
    LinkRepair(const LinkRepair&) = delete;
    LinkRepair& operator=(const LinkRepair&) = delete;

    // False when the user answered Cancel or a file that needs a change
    // could not be staged (named in result().failures with the reason). A
    // file that cannot be read is named too, but does not stop the rest.
    // Without stopAtFailure, such files are left as they were instead and
    // staging goes on (after Cancel without asking).
    bool stage(bool stopAtFailure = true);
    const std::vector<StagedPage>& staged() const { return m_staged; }
    // The folders holding staged files, to be made durable together.
    std::vector<std::string> stagedFolders() const;
    // Renames each staged file over its target, then brings the link map
    // up to date. stepHook runs after each rename.
    void place(const std::function<void()>& stepHook = {});
    void discard();
    // The old pages that place() replaced, each still under a temporary
    // name of ours, for the caller to free.
    std::vector<std::string> takeOldCopies();

    MovedFileLinksResult& result() { return m_result; }
    // Pages and style sheets looked at so far, of how many.
    std::size_t filesDone() const { return m_filesDone; }
    std::size_t filesTotal() const { return m_filesTotal; }

private:
    struct LeftAlone {
        std::string file;
        std::vector<std::string> movedTargets;
    };
    void warnAboutOtherNames(const std::vector<std::string>& files);
    bool stageFile(const std::string& file);
    bool stageBytes(const std::string& file, MoveRewriteResult& edit);
    bool mayWrite(const std::string& file, bool movedItself, bool& skip);
    void moveDocuments();
    void leftAsItWas(const std::string& file, const std::vector<std::string>& movedTargets);
    void rewriteOfficeDocuments();

    CProject& m_project;
    LinkRewriter& m_rewriter;
    const MovePlan& m_plan;
    bool& m_ask;
    bool m_stopAtFailure = true;
    std::size_t m_filesDone = 0;
    std::size_t m_filesTotal = 0;
    MovedFileLinksResult m_result;
    std::vector<StagedPage> m_staged;
    std::vector<LeftAlone> m_leftAlone;
    std::vector<std::string> m_oldCopies;
    struct MovedDocument {
        URL oldURL;
        URL newURL;
        WebDocumentPtr document;  // null when the map does not know the file
    };
    std::map<std::string, MovedDocument> m_moved;
};

// stage(), place() (or discard()) in one go, outside any journal; the
// failures are named in one message at the end.
MovedFileLinksResult fixLinksAfterMoves(CProject& project, LinkRewriter& rewriter, const MovePlan& plan,
                                        bool& askAboutReadOnly);

// The same for one file already moved on disk from oldPath to newPath. The
// index files of its folders were not noted before the move, so a link to
// the folder it served is not followed: a move that may take an index file
// notes its folders in a MovePlan first and calls fixLinksAfterMoves.
MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly);

}  // namespace corvell
