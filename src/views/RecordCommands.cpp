/*
 * Sets the flags from the record first, then withdraws properties unless the platform and the
 * whole selection allow it.
 */
#include "views/RecordCommands.h"

#include "project/CProject.h"
#include "project/SiteFile.h"

namespace corvell {

RecordCommandsEnabled recordCommandsEnabled(const SiteFile* record, const CProject* project, bool propertiesAvailable) {
    RecordCommandsEnabled on;
    if (record && record->isBroken()) {
        on.fixBrokenLink = true;
    } else if (record) {
        on.viewInBrowser = true;
        const bool localPage = !record->isWebAddress();
        on.editFile = on.properties = on.showAllLinks = localPage;
    }
    // Starting from hasSelection keeps an empty selection from passing the loop unchecked; a
    // single record that is not a local file clears the flag.
    bool allFiles = project && project->hasSelection();
    if (project) {
        for (const SiteFile* s : project->selection()) allFiles = allFiles && s->isLocalFileURL();
    }
    on.properties = on.properties && propertiesAvailable && allFiles;
    return on;
}

}  // namespace corvell
