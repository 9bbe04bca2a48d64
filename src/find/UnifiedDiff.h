#pragma once
// A line diff of two versions of a file in the unified format ("---", "+++",
// "@@ -a,b +c,d @@" hunks with three lines of context), for showing what a
// replace would change. Line ends are kept as they are in the files; a last
// line without one is marked "\ No newline at end of file".
#include <string>
#include <string_view>

namespace corvell {

// Empty when before and after are equal.
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view oldName,
                        std::string_view newName, int context = 3);

}  // namespace corvell
