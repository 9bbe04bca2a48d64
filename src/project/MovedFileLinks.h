#pragma once
// Keeps the links to a file true after it moved or got a new name: the link
// map names the file by its new place, every page that links to it is
// rewritten (read-only pages only when the user agrees), and the moved
// file's own relative links are rebased.
//
// Used on the GUI thread by the file operations, one move at a time.
#include <string>

namespace corvell {

class CProject;
class LinkRewriter;

struct MovedFileLinksResult {
    // Every site file (not an orphan) that linked to the old place was rewritten.
    bool allSiteFilesRewritten = true;
    // The user answered Cancel: the batch of moves ends here.
    bool cancelled = false;
};

// For a file already moved on disk from oldPath to newPath (absolute paths).
// askAboutReadOnly is the caller's flag, shared across a batch of moves:
// "Yes To All" clears it so later read-only pages are rewritten without
// asking. A read-only page that is rewritten is made read-only again.
//
// A page left unrewritten keeps its link to the old place in the link map,
// where the old place becomes a document that failed to load ("File does not
// exist"), so the link shows as broken.
MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly);

}  // namespace corvell
