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
#include <string>
#include <vector>

#include "project/LinkRewriter.h"

namespace corvell {

class CProject;
class LinkRewriter;
class MovePlan;

struct MovedFileLinksResult {
    // Every site file (not an orphan) that needed a change was rewritten.
    bool allSiteFilesRewritten = true;
    // The user answered Cancel: no further file was rewritten.
    bool cancelled = false;
    // Files that needed a change and could not be read or written, with the
    // system's reason (a file the user chose to leave is not one).
    std::vector<FileFailure> failures;
};

// askAboutReadOnly is the caller's flag, shared across the batch: "Yes To
// All" clears it so later read-only files are rewritten without asking. A
// read-only file that is rewritten is read-only again afterwards.
//
// Pages with other names (hard links) that need a change are named in one
// warning before any page is written. Files that cannot be read or written
// are named, with the reason, in one message at the end.
//
// A site page left unrewritten keeps its link to the old place in the link
// map, where the old place becomes a document that failed to load ("File
// does not exist"), so the link shows as broken.
MovedFileLinksResult fixLinksAfterMoves(CProject& project, LinkRewriter& rewriter, const MovePlan& plan,
                                        bool& askAboutReadOnly);

// The same for one file already moved on disk from oldPath to newPath. The
// index files of its folders were not noted before the move, so a link to
// the folder it served is not followed: a move that may take an index file
// notes its folders in a MovePlan first and calls fixLinksAfterMoves.
MovedFileLinksResult fixLinksToMovedFile(CProject& project, LinkRewriter& rewriter, const std::string& oldPath,
                                         const std::string& newPath, bool& askAboutReadOnly);

}  // namespace corvell
