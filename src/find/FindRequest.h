#pragma once
// A search over the project's pages: the query (text, tag or meta), its
// options and, for Replace, what replaces each occurrence. A request is also
// stored as the pocket command of a pocket entry, in the one-line text form
// written and read here.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

enum class FindKind { Text = 0, Tag = 1, Meta = 2, None = 3 };

// Which pages a search reads. The codes are those of the dialog's scope
// list read backwards (its "Selected files only" is index 0).
enum class FindScope { Project = 0, Site = 1, Selected = 2 };
FindScope scopeForListIndex(int index);
int listIndexForScope(FindScope scope);

struct FindOptions {
    bool usePattern = false;  // the query is a regular expression
    bool wholeWords = false;
    bool matchCase = false;
    bool operator==(const FindOptions&) const = default;
};

// The strings of one side (find or replace) of a request.
struct FindStrings {
    std::string text;
    std::string element, attribute, value;  // tag
    std::string metaName, metaContent;      // meta
    bool operator==(const FindStrings&) const = default;
};

namespace find_text {
inline constexpr std::string_view kInvalidRequest = "Invalid Request";
inline constexpr std::string_view kInvalidPocketCommand = "Internal Error : Invalid pocket command";
inline constexpr std::string_view kNothingFound = "Could not find any files for search :";
inline constexpr std::string_view kCannotOpen = "Could not open document for reading.\n";
inline constexpr std::string_view kCannotRead = "Could not read document.\n";
inline constexpr std::string_view kCannotWrite = "Could not write file.\n";
inline constexpr std::string_view kReplaceAllQuestion =
    "Are you sure that you want to replace ALL occurrences in ALL files?";
inline constexpr std::string_view kSearchingLabel = "Searching: ";
inline constexpr std::string_view kReplacingLabel = "Replacing: ";
inline constexpr std::string_view kFindCaption = "Find";
inline constexpr std::string_view kReplaceCaption = "Replace";
inline constexpr std::string_view kFindResultsCaption = "Find Results";
inline constexpr std::string_view kReplaceResultsCaption = "Find and Replace Results";
}  // namespace find_text

class FindRequest {
public:
    FindKind kind = FindKind::Text;
    FindOptions options;
    FindStrings find;
    FindStrings replace;
    bool replaceMode = false;
    // Set on a pocket command: running it opens its file in the editor and
    // sets the same search up there.
    bool rerunInEditor = false;
    // A pocket command's page (full path); may be empty.
    std::string fileName;
    FindScope scope = FindScope::Project;

    // The copy an entry of a Replace pocket keeps: the query, options and
    // mode, marked to re-run in the editor, without a file name.
    FindRequest pocketCommandCopy() const;

    std::string findDisplay() const { return display(find); }
    std::string replaceDisplay() const { return display(replace); }
    // "TEXT=" or "TAG=" before the display; nothing before a meta display.
    std::string labelledFindDisplay() const { return label() + findDisplay(); }
    std::string labelledReplaceDisplay() const { return label() + replaceDisplay(); }

    // The one-line text form ("0 0 1 1 1 FIND_TEXT old\"null\"").
    std::string toText() const;
    void write(std::ostream& out) const;
    // Reads the text form. None when the kind word is not one of the three
    // query kinds (the caller shows kInvalidPocketCommand) or the flags do
    // not read.
    static std::optional<FindRequest> fromText(std::string_view in);

    bool operator==(const FindRequest&) const = default;

private:
    std::string display(const FindStrings& strings) const;
    std::string label() const;
};

std::string_view kindWord(FindKind kind);

}  // namespace corvell
