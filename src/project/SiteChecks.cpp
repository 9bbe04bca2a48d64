/*
 * Walks the scanner's documents, keeps the present ones whose record is marked broken, and looks
 * up the records of the pages linking to each; the orphan question goes to the folder tree. The
 * results hold plain record pointers, valid only until the project is cleared.
 */
#include "project/SiteChecks.h"

#include "project/CProject.h"

namespace corvell {

std::vector<BrokenTarget> findBrokenTargets(CProject& project, const std::function<void(const SiteFile*)>& visited) {
    std::vector<BrokenTarget> out;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent()) continue;
        SiteFile* record = project.recordForURL(doc->getURL());
        if (visited) visited(record);
        if (!record || !record->isBroken()) continue;
        BrokenTarget target;
        target.record = record;
        target.key = record->key();
        for (const auto& link : doc->getIncomingLinks()) {
            const URL& from = link->getURL();
            if (!from.isValid()) continue;
            // A linking page without a record is skipped; both lists grow together, so the same
            // index names the same page in each.
            if (SiteFile* referrer = project.recordForURL(from)) {
                target.referrers.push_back(referrer);
                target.referrerKeys.push_back(referrer->key());
            }
        }
        out.push_back(std::move(target));
    }
    return out;
}

std::vector<SiteFile*> findOrphanFiles(CProject& project) {
    ProjectFolderNode* root = project.folderTree();
    return root ? root->collectOrphans() : std::vector<SiteFile*>{};
}

}  // namespace corvell
