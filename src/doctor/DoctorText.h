/*
 * Fixed wording held as compile-time views, each with at most one placeholder: %d for a count or
 * %s for a path, name or address. The searches fill them through formatText, which swaps the first
 * matching token for the value and understands no other printf syntax, so a second placeholder or
 * a width such as %5d would reach the user as typed.
 */
#pragma once
// The texts of the broken-link and orphan searches and of the broken-link
// repair, shared by the core and the dialogs.
#include <string_view>

namespace corvell::doctor_text {

inline constexpr std::string_view kTitle = "Zevo Vezaru";
inline constexpr std::string_view kBrokenSearchCaption = "Zevo Vezaru - Find Broken Links";
inline constexpr std::string_view kOrphanSearchCaption = "Zevo Vezaru - Find Orphan Files";
inline constexpr std::string_view kFixCaption = "Zevo Vezaru - Fix Broken Links";
// In button captions the ampersand is not shown as such: it marks the letter after it as the
// access key, here P.
inline constexpr std::string_view kPutInPocket = "Put in &Pocket";
inline constexpr std::string_view kFixButton = "&Fix";
inline constexpr std::string_view kBrowseButton = "&Browse...";

inline constexpr std::string_view kBrokenSearching = "Searching for broken links...";
inline constexpr std::string_view kBrokenFound = "Found %d broken links.";
inline constexpr std::string_view kBrokenFoundDetail = "Double-click the individual broken links to fix them.";
inline constexpr std::string_view kBrokenNone = "There were no broken links found.";

inline constexpr std::string_view kOrphanSearching = "Searching your project for orphan files.";
inline constexpr std::string_view kOrphanFound = "Found %d orphan files.";
// The pocket name is plain text inside this sentence. Nothing ties it to the name handed to
// putInPocket, so the two have to be changed together.
inline constexpr std::string_view kOrphanFoundDetail = "They will be placed in the pocket named \"Orphan Files\"";
inline constexpr std::string_view kOrphanNone = "There were no orphan files found.";

// Shared by both searches, which put the listed path in place of %s for each file they visit.
inline constexpr std::string_view kCurrentFile = "Current file: %s";

inline constexpr std::string_view kReferencedBy = "The Broken Link \"%s\" is referenced by the following files:";
inline constexpr std::string_view kFileDoesNotExist = "The file %s does not exist\n";
inline constexpr std::string_view kValidateQuestion = "Do you want to validate this link?";
inline constexpr std::string_view kUrlNotFound = "The URL %s could not found.\n\n Do you want to apply the fix anyway?";
inline constexpr std::string_view kNoneRepaired = "No files were repaired.";
inline constexpr std::string_view kOneRepaired = "The selected referencing file has been repaired.";
inline constexpr std::string_view kSomeRepaired = "The selected referencing files have been repaired.";
inline constexpr std::string_view kAllRepaired = "All references to the broken link have been repaired.";

}  // namespace corvell::doctor_text
