#pragma once
// How the project tells its views that something changed: a hint number and
// an optional argument. The document of the GUI implements this and forwards
// to every view; the project holds it without owning it.
#include <variant>

namespace corvell {

class SiteFile;
class Pocket;

namespace hint {
inline constexpr int kProjectOpened = 0;  // opened or reset
inline constexpr int kCurrentRecord = 1;  // argument: the record, or none
inline constexpr int kPocketAdded = 2;    // argument: the pocket
inline constexpr int kPocketsChanged = 3;
inline constexpr int kRename = 4;
inline constexpr int kCut = 7;
inline constexpr int kCopy = 8;
inline constexpr int kPasteAfterCut = 9;
inline constexpr int kPasteAfterCopy = 10;
inline constexpr int kLinkMapRebuilt = 12;
inline constexpr int kRemapAboutToStart = 13;  // views remember their state
inline constexpr int kNewFolder = 14;
inline constexpr int kRepaint = 15;
// The switches carry their new value.
inline constexpr int kMarkSiteFiles = 16;
inline constexpr int kLegend = 17;
inline constexpr int kDuplicateLinks = 18;
inline constexpr int kFullView = 19;
}  // namespace hint

using HintArgument = std::variant<std::monostate, SiteFile*, Pocket*, bool>;

class ViewNotifier {
public:
    virtual ~ViewNotifier() = default;
    virtual void updateAllViews(int hint, const HintArgument& argument) = 0;
};

}  // namespace corvell
