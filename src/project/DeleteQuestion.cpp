/*
 * Builds the text that asks for confirmation of a deletion, along with the facts behind it. The
 * items are first checked for the home page; then one pass over the scanner's documents collects,
 * for each file that goes, the distinct pages that stay and link to it. The text is put together
 * last, because its closing lines depend on both results. Paths are shortened against the folder
 * that holds the home page.
 */
#include "project/DeleteQuestion.h"

#include <map>
#include <set>

#include "project/CProject.h"
#include "project/ItemPaths.h"
#include "project/ProjectPaths.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"

namespace corvell {

namespace {

// Names listed in the question before the rest are only counted.
constexpr std::size_t kNamesShown = 10;

// The character after the prefix must be a slash, so "/w/site2/a" is not within "/w/site". The
// folder must come without a trailing slash, or paths below it fail this test.
bool sameOrWithin(std::string_view path, std::string_view folder) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string siteFolder(const CProject& project) {
    return std::string(folderOf(localPathForURL(URL(project.homePage()))));
}

// With site "/w/site", "/w/site/img/a.png" shows as "img/a.png". The site folder itself, or a path
// outside it, shows only its last part.
std::string shownName(const std::string& path, const std::string& site) {
    if (!site.empty() && sameOrWithin(path, site) && path.size() > site.size()) return path.substr(site.size() + 1);
    return lastPathPart(path);
}

std::string pagesLinkText(const LinkedDeletion& linked) {
    const std::size_t n = linked.referringPages;
    return std::to_string(n) + (n == 1 ? " page links to " : " pages link to ") + linked.shownName +
           "; those links will be broken.";
}

}  // namespace

DeleteQuestion deleteQuestion(const CProject& project, const std::vector<std::string>& items) {
    DeleteQuestion q;
    const ItemPaths doomed(items);
    const std::string site = siteFolder(project);
    const std::string home = localPathForURL(URL(project.homePage()));
    q.homePageGoes = !home.empty() && doomed.contains(home);

    // One walk over the link map: each document that goes, with the pages
    // that stay and link to it.
    std::map<std::string, std::set<const SiteFile*>> referrers;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent() || doc->getIncomingLinks().empty()) continue;
        const std::string path = localPathForURL(doc->getURL());
        if (path.empty() || !doomed.contains(path)) continue;
        for (const auto& link : doc->getIncomingLinks()) {
            const URL& from = link->getURL();
            if (!from.isValid()) continue;
            const SiteFile* page = project.recordForURL(from);
            if (!page) continue;
            const std::string pagePath = localPathForURL(from);
            if (!pagePath.empty() && doomed.contains(pagePath)) continue;
            // A set, so a page with three links to the same file counts once. Documents that share
            // a local path are merged under one key.
            referrers[path].insert(page);
        }
    }
    for (const auto& [path, pages] : referrers)
        if (!pages.empty()) q.linked.push_back({path, shownName(path, site), pages.size()});

    const auto& all = doomed.items();
    if (all.size() == 1) {
        q.text = "Move '" + lastPathPart(*all.begin()) + "' to the trash?";
    } else {
        q.text = "Move " + std::to_string(all.size()) + " items to the trash?\n";
        std::size_t shown = 0;
        for (const std::string& item : all) {
            // With 12 items, ten names are listed; the eleventh pass finds shown at 10 and adds
            // "... and 2 more".
            if (shown++ == kNamesShown) {
                q.text += "\n... and " + std::to_string(all.size() - kNamesShown) + " more";
                break;
            }
            q.text += '\n';
            q.text += shownName(item, site);
        }
    }
    if (q.homePageGoes || !q.linked.empty()) q.text += "\n";
    if (q.homePageGoes) q.text += "\nThe site's home page " + shownName(home, site) + " goes to the trash too.";
    for (std::size_t i = 0; i < q.linked.size(); ++i) {
        if (i == kNamesShown) {
            q.text += "\n... and " + std::to_string(q.linked.size() - kNamesShown) + " more files that pages link to.";
            break;
        }
        q.text += '\n';
        q.text += pagesLinkText(q.linked[i]);
    }
    return q;
}

}  // namespace corvell
