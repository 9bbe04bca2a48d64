#pragma once
// The engine that rewrites links inside the site's files when a file moves,
// gets a new name or a broken link is repaired: it makes sure a file may be
// written (asking about read-only files and files held by an editor),
// rewrites every link attribute of a page that points at a given target,
// rebases the relative links of a page that has moved, and writes the page
// back through a temporary file renamed over it, permissions kept.
//
// Pages (".htm", ".html", ".shtml") are edited through the element tree, so
// every byte except the rewritten attribute values stays as it was. Office
// documents go to an OfficeLinkWriter when one is given; without one they
// are left unchanged and count as not rewritten. Other files hold no links
// to rewrite: they are not rewritten and nothing is asked about them.
//
// Paths are POSIX absolute paths. A file is read-only when its owner has no
// write permission; making it writable adds that permission only, and a
// read-only file that the user lets a rewrite change is read-only again
// afterwards.
//
// Used on one thread at a time; every question goes through the UserPrompt.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class OfficeLinkWriter;
class UserPrompt;

// Texts of the engine's questions.
namespace rewrite_text {
inline constexpr std::string_view kReadOnlyTitle = "Confirm read-only file";
inline constexpr std::string_view kAccessTitle = "File Access Problem";
inline constexpr std::string_view kTessalineEditor = "the Tessaline editor.";
inline constexpr std::string_view kAnotherEditor = "another editor";
inline constexpr std::string_view kProbablyOpenIn = ". \n\nThis document is probably open in ";
inline constexpr std::string_view kFixLinkTail =
    " To fix its\nlinks, first close it in the editor and press Retry. To skip this\nfile without fixing its links, "
    "press Cancel.\n";
inline constexpr std::string_view kFixReadOnlyTitle = "Fix Link To Moved File";
// Why a file a link reaches is left as it is: only files inside the site
// folder are ever rewritten (CProject::isInsideSite).
inline constexpr std::string_view kOutsideSite = "it lies outside the site folder";
}  // namespace rewrite_text

// "The file F is read-only. \n Repair broken link anyway?\n"
std::string readOnlyRepairQuestion(std::string_view file);
// "Cannot access file F. \n\nThis document is probably open in ..." with the
// editor named by F's kind.
std::string fileAccessProblemText(std::string_view file);
// "Fix link in read-only file\n'F'?"
std::string fixReadOnlyQuestion(std::string_view file);

// ".htm", ".html" or ".shtml", in any letter case.
bool isPageFile(std::string_view path);
// The kind of Office document a path names, by its ending (lower case
// only): Word .doc .docx .odt; PowerPoint .ppt .pptx .odp; Excel .xls .xlsx
// .ods.
enum class OfficeKind { None, Word, PowerPoint, Excel };
OfficeKind officeKindOf(std::string_view path);
inline bool isOfficeDocument(std::string_view path) { return officeKindOf(path) != OfficeKind::None; }

// The pages of paths that have other names (more than one hard link): a
// rewrite gives such a name a file of its own, and its other names keep the
// old links.
std::vector<std::string> filesWithOtherNames(const std::vector<std::string>& paths);
// "The following files have other names (hard links)..." naming each.
std::string otherNamesWarningText(const std::vector<std::string>& files);

// Asks, while the file cannot be opened exclusively for reading (moving a
// file needs no write permission on it), text built as
// lead + file + ". \n\nThis document is probably open in " + editor + tail,
// with Retry and Cancel. False on Cancel.
bool waitForExclusiveAccess(const std::string& file, std::string_view lead, std::string_view tail, UserPrompt& prompt);

class LinkRewriter {
public:
    // The prompt (and the Office writer, when given) must outlive the rewriter.
    explicit LinkRewriter(UserPrompt& prompt, OfficeLinkWriter* office = nullptr)
        : m_prompt(prompt), m_office(office) {}
    // The folder root-relative links start from (the project's web root).
    void setWebRoot(std::string folder) { m_webRoot = std::move(folder); }

    UserPrompt& prompt() const { return m_prompt; }

    // Whether file may be written: a read-only file is asked about when
    // askAboutReadOnly is set (Yes makes it writable), and a file another
    // program holds is asked about with Retry / Cancel until it is free. A
    // file the system refuses is not asked about: the check fails with the
    // reason in lastError().
    bool checkWritable(const std::string& file, bool askAboutReadOnly);

    // The system's reason for the last failure to read, open or write a
    // file; empty when the last call failed because of an answer (No,
    // Cancel) or did not fail.
    const std::string& lastError() const { return m_lastError; }

    // Rewrites, in file, every link that resolves to oldTarget so that it
    // points at newTarget, keeping each link's own query and fragment. The
    // targets are absolute paths or links. Answers whether the file was
    // rewritten (also when no link needed a change).
    bool rewriteLinksToTarget(const std::string& file, std::string_view oldTarget, std::string_view newTarget,
                              bool askAboutReadOnly);

    // Rebases the links of a page or style sheet that moved from oldPath to
    // newPath, so that each still reaches what it reached before (links that
    // are still right keep their bytes). Read-only files are asked about.
    // Answers whether the file was rewritten (also when nothing needed a
    // change).
    bool rewriteMovedFileLinks(const std::string& newPath, const std::string& oldPath);

private:
    bool writeEdit(const std::string& file, const std::string& bytes);

    UserPrompt& m_prompt;
    OfficeLinkWriter* m_office;
    std::string m_webRoot;
    std::string m_lastError;
};

}  // namespace corvell
