#pragma once
// The link edits that one page or style sheet needs after a move: every link
// that reached a moved file reaches its new place, and the links of a page
// that moved itself still reach what they reached before. Everything else
// keeps its bytes: a link whose text is still right is not touched, and a
// rewritten link keeps its query, its fragment, the spaces around it and
// the path segments that still hold, as the page wrote them.
//
// Link forms: the link attributes of the element table and those the
// scanner maps (source, video, audio, track, object data, form action...),
// srcset candidates, the address of a meta refresh, url() and @import in
// style attributes, <style> blocks and style sheets. Attribute values are
// read with their character references decoded and written back in the
// page's own form; <style> blocks and style sheets are written raw.
//
// Absolute web addresses and protocol-relative links are never touched; in
// a page whose <base href> is absolute the relative links are left alone.
//
// Pure apart from looking at the disk as it is after the move; the caller
// writes the result.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class MovePlan;

struct MoveRewriteResult {
    bool changed = false;
    std::string bytes;  // the new content when changed
    // Old places of the moved files that rewritten links reached.
    std::vector<std::string> movedTargets;
};

// The attributes of an element whose values are single links: those of the
// link-attribute table and those the scanner also maps.
std::vector<std::string_view> rewritableLinkAttributes(std::string_view element);

// Whether a file is a style sheet (".css", any letter case).
bool isStyleSheetFile(std::string_view path);

// The edits of a page (element tree) or style sheet (span replacement) now
// at path now, which lay at before when the move started (the same path
// when it did not move).
MoveRewriteResult rewriteLinksForMove(std::string_view content, bool styleSheet, const std::string& now,
                                      const std::string& before, const MovePlan& plan);

}  // namespace corvell
