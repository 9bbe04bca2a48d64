#pragma once
// What the site checks find, as plain data for the command line and the
// dialogs: broken targets with the pages that link to them, and orphan
// files. Both read the state the last mapping left; neither opens a file.
#include <functional>
#include <string>
#include <vector>

namespace corvell {

class CProject;
class SiteFile;

struct BrokenTarget {
    SiteFile* record = nullptr;
    std::string key;                     // full path, or address
    std::vector<SiteFile*> referrers;    // the pages that link to it
    std::vector<std::string> referrerKeys;
};

// Every record of the link map whose document failed to load, in link-map
// order. visited, when given, hears of each document's record (or none) as
// the walk goes, for "Current file: ..." and a progress count.
std::vector<BrokenTarget> findBrokenTargets(CProject& project,
                                            const std::function<void(const SiteFile*)>& visited = {});

// The records of the project folder's files that carry the orphan mark,
// leaving out the project's own ".wsp" and ".wsm" files, in tree order.
std::vector<SiteFile*> findOrphanFiles(CProject& project);

}  // namespace corvell
