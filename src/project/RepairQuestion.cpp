/*
 * Words the question put to the user before files are moved or renamed: how many links on how many
 * pages would need repair, and what is about to happen. The counts come from the project's link
 * map, by finding the pages that link into the moving set and then counting their links. Paths are
 * shortened to names below the home page's folder. Whether an item is called a file or a folder is
 * read from the disk, so the texts must be made while the items are still at their old paths.
 */
#include "project/RepairQuestion.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "project/CProject.h"
#include "project/ItemPaths.h"
#include "project/ProjectPaths.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"
#include "weblib/WebScanner.h"

namespace corvell {

namespace {

// Names listed in a question before the rest are only counted.
constexpr std::size_t kNamesShown = 10;

// The error_code form does not throw; a path that is missing or cannot be examined counts as no
// folder.
bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// A path as the author knows it: below the site's folder, or by its name
// when it lies elsewhere.
class Namer {
public:
    explicit Namer(const CProject& project) : m_site(folderOf(localPathForURL(URL(project.homePage())))) {}
    std::string operator()(const std::string& path) const {
        // With the site at "/w/site", "/w/site/a/b.html" becomes "a/b.html". "/w/site2/b.html"
        // fails the slash test and is named by its last part, "b.html".
        if (!m_site.empty() && path.size() > m_site.size() + 1 && path.compare(0, m_site.size(), m_site) == 0 &&
            path[m_site.size()] == '/')
            return path.substr(m_site.size() + 1);
        return lastPathPart(path);
    }
    std::string folder(const std::string& path) const {
        // Trailing slashes are dropped so that the site's folder is recognised in either spelling;
        // a lone "/" is kept.
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p == m_site) return "the site's top folder";
        return "the folder " + (*this)(p);
    }

private:
    std::string m_site;
};

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What the links point at: one file by its name, otherwise what moves.
std::string subjectOf(const std::vector<std::string>& items, const Namer& name) {
    // A single item is named, and a folder stands for the files in it. Several items are only
    // counted, and one folder among them is enough for the wording to mention folders.
    if (items.size() == 1)
        return isFolder(items.front()) ? "the files in " + name.folder(items.front()) : name(items.front());
    bool folders = false;
    for (const std::string& item : items) folders = folders || isFolder(item);
    return "the " + std::to_string(items.size()) + (folders ? " moved files and folders" : " moved files");
}

std::string repairLine(const LinksInto& count, const std::string& subject) {
    // With nothing to repair the line becomes a statement, not a question.
    if (count.links == 0) return "No page links to " + subject + ".";
    const std::string links = count.links == 1 ? "the link" : "the " + std::to_string(count.links) + " links";
    return "Repair " + links + " to " + subject + " in " + counted(count.pages, "page", "pages") + "?";
}

std::string namesOf(const std::vector<std::string>& items, const Namer& name) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Twelve items give ten names joined by commas and then " and 2 more". With ten or fewer,
        // the last name is joined by " and " instead.
        if (i == kNamesShown) {
            out += " and " + std::to_string(items.size() - kNamesShown) + " more";
            break;
        }
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += isFolder(items[i]) ? name.folder(items[i]) : name(items[i]);
    }
    return out;
}

}  // namespace

std::string siteName(const CProject& project, const std::string& path) { return Namer(project)(path); }

std::string siteFolderName(const CProject& project, const std::string& folder) { return Namer(project).folder(folder); }

// Works in two passes: incoming links find the pages concerned, then those pages' own outgoing
// links are counted. A page with three links into the set adds 3 to links and 1 to pages.
LinksInto linksInto(const CProject& project, const std::vector<std::string>& items) {
    const ItemPaths moving(items);
    // The pages outside the set that link into it, from the incoming lists
    // of the documents inside it.
    std::set<const WebDocument*> referrers;
    std::vector<WebDocumentPtr> pages;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent() || doc->getIncomingLinks().empty()) continue;
        const std::string path = localPathForURL(doc->getURL());
        if (path.empty() || !moving.contains(path)) continue;
        for (const auto& link : doc->getIncomingLinks()) {
            const URL& from = link->getURL();
            // Pages for which the project has no record are left out of the count.
            if (!from.isValid() || !project.recordForURL(from)) continue;
            const std::string fromPath = localPathForURL(from);
            // A page that moves along with the set is not counted, even when it links to another
            // item in it.
            if (!fromPath.empty() && moving.contains(fromPath)) continue;
            const WebDocumentPtr page = project.scanner().findDocument(from);
            // The set lets a page in once, however many of its links or targets lead here; without
            // it the second pass would count its links again.
            if (page && page->isPresent() && referrers.insert(page.get()).second) pages.push_back(page);
        }
    }
    // Each of those pages' links into the set, every occurrence counted.
    LinksInto out;
    for (const WebDocumentPtr& page : pages) {
        std::size_t links = 0;
        for (const WebLinkPtr& link : page->getOutgoingLinks()) {
            const std::string target = localPathForURL(link->getURL());
            if (!target.empty() && moving.contains(target)) ++links;
        }
        // A page whose outgoing list shows no link into the set must not raise the page count.
        if (links == 0) continue;
        out.links += links;
        ++out.pages;
    }
    return out;
}

std::string moveRepairDetails(const CProject& project, const std::vector<std::string>& items,
                              const std::string& targetFolder) {
    // Without items there is nothing to ask, and the wording below would speak of 0 moved files.
    if (items.empty()) return {};
    const Namer name(project);
    std::string out = repairLine(linksInto(project, items), subjectOf(items, name));
    out += "\nMoving " + namesOf(items, name) + " into " + name.folder(targetFolder) + ".";
    return out;
}

// Uses the same count and wording as a move, with a set of one item, so renaming a folder covers
// the links to the files in it. newName is shown as given.
std::string renameRepairDetails(const CProject& project, const std::string& item, const std::string& newName) {
    const Namer name(project);
    const std::vector<std::string> items{item};
    std::string out = repairLine(linksInto(project, items), subjectOf(items, name));
    out += "\nRenaming " + (isFolder(item) ? name.folder(item) : name(item)) + " to " + newName + ".";
    return out;
}

}  // namespace corvell
