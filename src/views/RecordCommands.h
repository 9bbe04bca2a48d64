#pragma once
// Which record commands of a link view's context menu apply to the record
// under the pointer: shared by the Web View and the Tree View, so that both
// menus enable the same items for the same record.
namespace corvell {

class CProject;
class SiteFile;

struct RecordCommandsEnabled {
    bool editFile = false;
    bool viewInBrowser = false;
    bool fixBrokenLink = false;
    bool properties = false;
    bool showAllLinks = false;
};

// record may be null (no item under the pointer); project may be null.
// Properties also need the platform's properties sheet and a selection
// made of local files only.
RecordCommandsEnabled recordCommandsEnabled(const SiteFile* record, const CProject* project, bool propertiesAvailable);

}  // namespace corvell
