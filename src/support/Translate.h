#pragma once
// Message translation from "kalang" in the configuration folder: a text file
// of line pairs, a key line and its translation on the next line. A key line
// beginning with "-" is skipped on its own, a pair whose translation begins
// with "-" is dropped, a later pair replaces an earlier one with the same
// key, and a line longer than 2047 characters ends the reading.
//
// Only texts that contain "($s)" are looked up; every other text, and any
// text without an entry, comes back unchanged. The table is loaded on the
// first lookup. Safe to call from several threads.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace corvell {

std::string translate(std::string_view text);

// Reads a translation file into a table; a missing file gives an empty one.
std::map<std::string, std::string, std::less<>> readTranslationFile(const std::filesystem::path& file);

// Forgets the loaded table, so the next lookup reads "kalang" again (after
// the library has been started on other folders).
void translationReset();

}  // namespace corvell
