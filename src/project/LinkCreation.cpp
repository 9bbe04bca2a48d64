/*
 * Adds links to dropped files or web addresses to a page or office document of the site.
 * createLinks runs the whole job: it checks the target, asks the user, waits until the file can be
 * written, and only then adds the links. An HTML page is read, parsed and written anew for each
 * link by insertHtmlLink, while Word and PowerPoint files go through the caller's adder. Both ways
 * take the address from linkAddressFor and prefer the dropped page's own title as the visible
 * text.
 */
#include "project/LinkCreation.h"

#include <algorithm>
#include <filesystem>

#include "project/CProject.h"
#include "project/FileAccess.h"
#include "project/LinkRewriter.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"
#include "support/SitePaths.h"
#include "weblib/ElementTree.h"
#include "weblib/PathEscape.h"
#include "weblib/XMLNode.h"

namespace corvell {
namespace {

// Decides for the functions below whether a dropped text is kept as an address or treated as a
// file path. The match is on lower-case prefixes; a text shorter than a scheme just fails to
// match, as substr stops at its end.
bool isWebAddress(std::string_view text) {
    for (std::string_view scheme : {"http:", "https:", "mailto:", "news:"})
        if (text.substr(0, scheme.size()) == scheme) return true;
    return false;
}

bool namesPage(std::string_view path) {
    return path.find(".htm") != std::string_view::npos || path.find(".shtml") != std::string_view::npos;
}

// The first element of that name in document order.
XMLElement* firstElement(XMLElement& from, std::string_view name) {
    // Testing a child before going down into it gives document order. The starting element itself
    // is not tested, so a result lies below it.
    for (std::size_t i = 0; i < from.childCount(); ++i) {
        XMLElement* child = from.child(i)->asElement();
        if (!child) continue;
        if (child->is(name)) return child;
        if (XMLElement* found = firstElement(*child, name)) return found;
    }
    return nullptr;
}

std::string fileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string link_creation_text::sentence(std::string_view pageName, const std::vector<std::string>& dropped) {
    std::string text = "This will create a link from ";
    text += pageName;
    if (dropped.size() == 1) {
        text += " to ";
        text += dropped.front();
        text += ".";
    } else {
        text += " to each of the " + std::to_string(dropped.size()) + " dropped files.";
    }
    return text;
}

std::string link_creation_text::readOnlyQuestion(std::string_view page) {
    std::string text = "The file: ";
    text += page;
    text += " is read-only. \n Add links anyway?\n";
    return text;
}

std::string link_creation_text::accessQuestion(std::string_view page) {
    std::string text = "Cannot access file ";
    text += page;
    text +=
        ". \n\nThis document is probably open in the Tessaline editor. To fix its\nlinks, first close it in the "
        "editor and press Retry. To skip this\nfile without fixing its links, press Cancel.\n";
    return text;
}

std::string link_creation_text::outsideSiteText(std::string_view page, std::string_view folder) {
    std::string text = "The file ";
    text += page;
    text += " lies outside the site folder ";
    text += folder;
    text += ".\nLinks are added only to files inside it.";
    return text;
}

// Goes by the MIME type of the record's document and does not look into the file; createLinks does
// that later with fileIsNotText. Broken records, failed documents and web addresses are refused
// whatever their type.
bool takesDroppedLinks(const SiteFile& record, const CProject& project) {
    const WebDocumentPtr& doc = record.document();
    if (!doc || record.isBroken() || doc->getState() == WebDocument::State::Failed) return false;
    const std::string& type = doc->getMimeType();
    const bool office = type == "application/msword" || type == "application/powerpoint" ||
                        type == "application/vnd.openxmlformats-officedocument.wordprocessingml.document" ||
                        type == "application/vnd.openxmlformats-officedocument.presentationml.presentation" ||
                        type == "application/vnd.oasis.opendocument.text" ||
                        type == "application/vnd.oasis.opendocument.presentation";
    if (type != "text/html" && !office) return false;
    if (record.isWebAddress() || !record.isLocalFileURL()) return false;
    return project.isInsideSite(record.fullPath());
}

// The page's own name is dropped and each folder left on its side becomes one "../": from
// "/site/a/x.html" to "/site/b/y.html" the rest of the page is "a/x.html" with one slash, which
// gives "../b/y.html".
std::optional<std::string> relativePathFromPage(std::string_view page, std::string_view file) {
    if (page.empty() || file.empty() || page.front() != '/' || file.front() != '/') return std::nullopt;
    page.remove_prefix(1);
    file.remove_prefix(1);
    // The common beginning, back to just after its last "/"; names are
    // compared exactly, as the file system does.
    std::size_t common = 0;
    while (common < page.size() && common < file.size() && page[common] == file[common]) ++common;
    // Equal letters may end inside a name: "/site/ab.html" and "/site/ac.html" agree up to
    // "site/a", and cutting back to the slash leaves "ac.html" whole.
    const std::size_t slash = page.substr(0, common).rfind('/');
    // Without a shared top folder there is no relative path, and linkAddressFor falls back to a
    // file address.
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view pageRest = page.substr(slash + 1);
    std::string out;
    for (char c : pageRest)
        if (c == '/') out += "../";
    out += file.substr(slash + 1);
    return out;
}

std::string linkAddressFor(std::string_view page, std::string_view dropped) {
    if (isWebAddress(dropped)) return std::string(dropped);
    if (const std::optional<std::string> relative = relativePathFromPage(page, dropped)) return escapePath(*relative);
    return "file://" + escapePath(dropped);
}

// An empty result stands for every case without a usable title: another kind of file, unreadable
// or non-text content, or no TITLE element. Callers then choose their own text.
std::string pageTitleOf(const std::string& path) {
    if (!namesPage(path)) return {};
    std::string bytes;
    if (!readWholeFile(path, bytes) || !looksLikeText(bytes)) return {};
    ElementTree tree;
    tree.parse(std::move(bytes));
    const XMLElement* title = firstElement(tree.root(), "TITLE");
    return title ? title->textContent(true) : std::string();
}

std::string officeLinkText(std::string_view document, const std::string& dropped) {
    if (isWebAddress(dropped)) return dropped;
    if (std::string title = pageTitleOf(dropped); !title.empty()) return title;
    // The address as a reader writes it, without the escapes of the link.
    if (std::optional<std::string> relative = relativePathFromPage(document, dropped)) return *std::move(relative);
    return dropped;
}

// Every check comes before the tree is changed, and the file is written only at the end, so a page
// that is not suitable keeps its content.
HtmlLinkResult insertHtmlLink(const std::string& page, const std::string& dropped) {
    if (!namesPage(page)) return HtmlLinkResult::NotAPage;
    std::string bytes;
    if (!readWholeFile(page, bytes)) return HtmlLinkResult::Unreadable;
    if (!looksLikeText(bytes)) return HtmlLinkResult::NotText;
    ElementTree tree;
    tree.parse(std::move(bytes));
    XMLElement* body = firstElement(tree.root(), "BODY");
    // HEAD is looked up only when there is no BODY; the paragraph then goes right behind it as a
    // sibling.
    XMLElement* head = body ? nullptr : firstElement(tree.root(), "HEAD");
    if (!body && !head) return HtmlLinkResult::NoBodyOrHead;

    std::string text = isWebAddress(dropped) ? std::string() : pageTitleOf(dropped);
    // Here the fallback is the dropped path or address as given, not the relative path
    // officeLinkText would use.
    if (text.empty()) text = dropped;
    auto paragraph = std::make_unique<XMLElement>("P");
    auto anchor = std::make_unique<XMLElement>("A");
    anchor->appendAttribute("HREF", linkAddressFor(page, dropped));
    anchor->appendChild(std::make_unique<XMLTextNode>(std::move(text)));
    paragraph->appendChild(std::move(anchor));
    // The line ends of the page itself.
    auto lines = std::make_unique<XMLTextNode>(tree.withPageLineEnds("\n\n"));
    if (body) {
        // Both inserts use position 0, so the line ends added second land in front of the
        // paragraph, and the old content follows it.
        body->insertChild(0, std::move(paragraph));
        body->insertChild(0, std::move(lines));
    } else {
        XMLElement& parent = *head->parent();
        // The position is worked out once and used twice: with HEAD at 0, the paragraph goes to 1
        // and moves to 2 when the line ends take its place.
        const std::size_t after = head->indexInParent() + 1;
        parent.insertChild(after, std::move(paragraph));
        parent.insertChild(after, std::move(lines));
    }
    AtomicFile out(page);
    if (!out.write(tree.toString()) || !out.commit()) return HtmlLinkResult::NotWritten;
    return HtmlLinkResult::Added;
}

LinkCreationOutcome createLinks(const CProject& project, const std::vector<std::string>& dropped,
                                const SiteFile& target, UserPrompt& prompt, const OfficeLinkAdder& officeAdder) {
    namespace text = link_creation_text;
    const WebDocumentPtr& doc = target.document();
    const std::string page = target.fullPath();
    // Word documents and presentations (not workbooks) through the adder.
    const OfficeKind kind = officeKindOf(page);
    // Without an adder, an office document is refused like any other file that is not a page. With
    // one, it is let past the HTML type and text tests below.
    const bool office = officeAdder && (kind == OfficeKind::Word || kind == OfficeKind::PowerPoint);
    // A page named .html that holds compressed bytes is no page either.
    if (!doc || (doc->getMimeType() != "text/html" && !office) || page.empty() || (!office && fileIsNotText(page))) {
        prompt.message(text::kNotHtml, text::kTitle);
        return LinkCreationOutcome::NotAPage;
    }
    if (!project.isInsideSite(page)) {
        prompt.message(text::outsideSiteText(page, project.siteFolder()), text::kTitle);
        return LinkCreationOutcome::OutsideSite;
    }
    if (dropped.empty()) return LinkCreationOutcome::Declined;
    const std::string question = std::string(text::kQuestion) + "\n\n" + text::sentence(fileName(page), dropped);
    if (prompt.ask(Question::CreateLinks, question, text::kTitle, AnswerSet::yesNo()) != Answer::Yes)
        return LinkCreationOutcome::Declined;
    // Made before the loop can change the write permission, and alive until the function returns,
    // so it spans the writing and every early return.
    const ModeKeeper keeper(page);
    // Only free access leads on to the writing. Each retry starts again at the read-only test,
    // since the file may have changed while the question was open.
    for (;;) {
        if (isReadOnlyFile(page)) {
            if (prompt.ask(Question::AddLinksToReadOnly, text::readOnlyQuestion(page), text::kReadOnlyTitle,
                           AnswerSet::yesNo()) != Answer::Yes)
                return LinkCreationOutcome::Declined;
            if (setOwnerWritable(page, true)) continue;
        }
        std::string reason;
        const FileAccess access = probeExclusiveAccess(page, true, &reason);
        if (access == FileAccess::Free) break;
        // Reached when the user agreed but the page could not be made writable; ending here avoids
        // putting the same question again and again.
        if (access == FileAccess::Refused && isReadOnlyFile(page)) return LinkCreationOutcome::Declined;
        if (prompt.ask(Question::RetryFileAccess, text::accessQuestion(page), text::kAccessTitle,
                       {Answer::Retry, Answer::Cancel}) != Answer::Retry)
            return LinkCreationOutcome::Declined;
    }
    if (!office) {
        for (const std::string& file : dropped) (void)insertHtmlLink(page, file);
        return LinkCreationOutcome::Added;
    }
    // A document's link goes first in it, a presentation's after the first
    // slide's others: the order of adding makes them read as dropped.
    std::vector<std::string> order = dropped;
    // For a, b, c dropped on a Word document the adder is called with c, b, a, each going in front
    // of the one before; a presentation gets a, b, c.
    if (kind != OfficeKind::PowerPoint) std::reverse(order.begin(), order.end());
    bool any = false;
    for (const std::string& file : order) {
        std::string why;
        // The first failure is shown and ends the run, but links already added stay: if the second
        // of three fails, the third is not tried and the result is Added. If the first fails, it
        // is Declined.
        if (officeAdder(page, officeLinkText(page, file), linkAddressFor(page, file), why)) {
            any = true;
        } else {
            prompt.warning(why, text::kTitle);
            break;
        }
    }
    return any ? LinkCreationOutcome::Added : LinkCreationOutcome::Declined;
}

}  // namespace corvell
