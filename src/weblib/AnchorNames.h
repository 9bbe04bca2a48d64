#pragma once
// The places a "#fragment" can name in an HTML page: the id of any element
// and the name of an <a> element, read from the markup as a browser reads
// it (comments, script and style bodies skipped; character references in
// the values decoded).
#include <string>
#include <string_view>
#include <unordered_set>

namespace corvell {

std::unordered_set<std::string> anchorNamesOf(std::string_view html);

// Whether a fragment (as written in a link, percent escapes and all) names
// a place of the page: one of names, or the top of the page ("", "top" in
// any letter case). Text fragments (":~:text=") are not checked.
bool fragmentFound(std::string_view fragment, const std::unordered_set<std::string>& names);

}  // namespace corvell
