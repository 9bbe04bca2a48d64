#pragma once
// How the project tells its views that something changed: a hint and an
// optional argument. The document of the GUI implements this and forwards
// to every view; the project holds it without owning it.
#include <variant>

namespace corvell {

class SiteFile;
class Pocket;

// Each hint keeps the number it has always had.
enum class ViewHint : int {
    ProjectOpened = 0,  // opened or reset
    CurrentRecord = 1,  // argument: the record, or none
    PocketAdded = 2,    // argument: the pocket
    PocketsChanged = 3,
    Rename = 4,
    // 5, 6 and 11 are sent by nothing yet; the views that know them rebuild
    // (5 the lists, 6 and 11 the map, keeping the expanded branches).
    ListsChanged = 5,
    MapChanged = 6,
    Cut = 7,
    Copy = 8,
    PasteAfterCut = 9,
    PasteAfterCopy = 10,
    MapReloaded = 11,
    LinkMapRebuilt = 12,
    RemapAboutToStart = 13,  // views remember their state
    NewFolder = 14,
    Repaint = 15,
    // The switches carry their new value.
    MarkSiteFiles = 16,
    Legend = 17,
    DuplicateLinks = 18,
    FullView = 19,
};

using HintArgument = std::variant<std::monostate, SiteFile*, Pocket*, bool>;

class ViewNotifier {
public:
    virtual ~ViewNotifier() = default;
    virtual void updateAllViews(ViewHint hint, const HintArgument& argument) = 0;
};

}  // namespace corvell
