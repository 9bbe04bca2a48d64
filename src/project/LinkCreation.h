#pragma once
// Links made by dropping files on a page: the page gets one link to each
// dropped file at the start of its body (or right after its head), written
// through the element tree so that every other byte stays as it was, and
// atomically. The addresses are relative to the page where the two share a
// folder below "/", a file URL otherwise, and escaped as link paths are; a
// web address is used as it stands. The link text is the dropped page's
// title, or the dropped path.
//
// Used on the GUI thread; every question goes through the prompt.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class CProject;
class SiteFile;
class UserPrompt;

namespace link_creation_text {
inline constexpr std::string_view kTitle = "Zevo Vezaru";
inline constexpr std::string_view kNotHtml = "Unable to create link from non-html document";
inline constexpr std::string_view kQuestion = "Do you want the Zevo Vezaru to create new links?";
inline constexpr std::string_view kReadOnlyTitle = "Confirm read-only file";
inline constexpr std::string_view kAccessTitle = "File Access Problem";
// "This will create a link from PAGE to FILE." or "... to each of the N
// dropped files."
std::string sentence(std::string_view pageName, const std::vector<std::string>& dropped);
// "The file: P is read-only. \n Add links anyway?\n"
std::string readOnlyQuestion(std::string_view page);
// "Cannot access file P. \n\nThis document is probably open in the ..."
std::string accessQuestion(std::string_view page);
// "The file P lies outside the site folder F.\nLinks are added only to files inside it."
std::string outsideSiteText(std::string_view page, std::string_view folder);
}  // namespace link_creation_text

// The path from the folder of page to file ("../b/q.gif"), both absolute;
// none when they share no folder below "/".
std::optional<std::string> relativePathFromPage(std::string_view page, std::string_view file);
// The address a link from page to the dropped file is written with.
std::string linkAddressFor(std::string_view page, std::string_view dropped);
// The text of the first TITLE element of an HTML file; empty when it has
// none, cannot be read or its bytes are no text.
std::string pageTitleOf(const std::string& path);
// The text of a link added to an Office document for a dropped file: a
// dropped page's title, else its address as the reader sees it (a web
// address as it is, a local file by its path from the document's folder,
// unescaped), so that an untitled file reads as it would in a page's link
// map rather than as a path of this computer.
std::string officeLinkText(std::string_view document, const std::string& dropped);

// Whether files dropped on the record's document may become links there: a
// page, Word document or PowerPoint presentation that is not broken, is no
// web address and lies inside the project's site folder.
bool takesDroppedLinks(const SiteFile& record, const CProject& project);

enum class HtmlLinkResult { Added, NotAPage, NoBodyOrHead, Unreadable, NotText, NotWritten };
// Puts "<P><A HREF="address">text</A></P>" after two line ends at the start
// of page's BODY (or right after its HEAD). A file whose bytes are no text
// is left alone (NotText).
HtmlLinkResult insertHtmlLink(const std::string& page, const std::string& dropped);

enum class LinkCreationOutcome {
    NotAPage,     // the target is no page links can be added to (told)
    OutsideSite,  // the target lies outside the site folder (told); nothing changed
    Declined,     // the user said no, or the page could not be opened for writing
    Added,        // the links went in (those that could); the project is to be remapped
};
// Refuses a target outside the project's site folder; then asks, makes sure the page can be written (asking about a
// read-only page and a page an editor holds), inserts a link for each dropped file in order. A read-only page the user
// let us change is read-only again after. Word documents and presentations take their links through officeAdder
// (document, link text, address), which answers whether it could, or, when
// it cannot, why; without one they are refused like any other non-page.
using OfficeLinkAdder = std::function<bool(const std::string& document, const std::string& text,
                                           const std::string& address, std::string& why)>;
LinkCreationOutcome createLinks(const CProject& project, const std::vector<std::string>& dropped,
                                const SiteFile& target, UserPrompt& prompt, const OfficeLinkAdder& officeAdder = {});

}  // namespace corvell
