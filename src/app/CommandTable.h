#pragma once
// Every command of the main window: its id, menu text, shortcut and the rule
// that enables it. The rules are evaluated against a CommandState snapshot,
// so they can be checked without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

namespace cmd {
inline constexpr int NewFromFile = 32862;
inline constexpr int NewFromScaffolder = 32854;
inline constexpr int NewFromTemplate = 32780;
inline constexpr int NewKindZero = 32778;
inline constexpr int ViewSite = 32886;
inline constexpr int OpenProject = 32820;
// Saves and closes the project, leaving the window empty.
inline constexpr int CloseProject = 32896;
inline constexpr int ImportSite = 32784;
inline constexpr int NewFolder = 32781;
inline constexpr int Properties = 32788;
inline constexpr int Publish = 32803;
inline constexpr int RecentFirst = 57616;
inline constexpr int RecentLast = 57631;
inline constexpr int Exit = 57665;
inline constexpr int Cut = 57635;
inline constexpr int Copy = 57634;
inline constexpr int Paste = 57637;
inline constexpr int Delete = 32810;
inline constexpr int Rename = 32811;
inline constexpr int Find = 32812;
inline constexpr int Replace = 32813;
// Undo and Redo of the last move, rename, copy or delete.
inline constexpr int Undo = 57643;
inline constexpr int Redo = 57644;
// Undoes the last Replace All while its pages are as it left them.
inline constexpr int UndoReplace = 32890;
inline constexpr int WebView = 32855;
inline constexpr int SingleFileView = 32856;
inline constexpr int TreeView = 32793;
inline constexpr int Toolbar = 59392;
inline constexpr int MarkSiteFiles = 32871;
inline constexpr int Legend = 32874;
inline constexpr int ShowDuplicateLinks = 32875;
inline constexpr int FullView = 32885;
inline constexpr int CentreHomePage = 32887;
inline constexpr int Remap = 32805;
// Names the folder the site is served from (root-relative links start there).
inline constexpr int WebRoot = 32891;
inline constexpr int BrokenLinks = 32796;
inline constexpr int ExternalLinks = 32864;
inline constexpr int OrphanFiles = 32797;
inline constexpr int Summary = 32868;
inline constexpr int EditFile = 32857;
inline constexpr int ViewInBrowser = 32858;
inline constexpr int StyleSheets = 32802;
inline constexpr int ChangeLivery = 32867;
inline constexpr int ConvertDocuments = 32804;
inline constexpr int CharacterPalette = 32870;
inline constexpr int ConversionOptions = 32872;
inline constexpr int Options = 32806;
inline constexpr int HelpContents = 32877;
inline constexpr int HelpSearch = 32878;
inline constexpr int HelpOnHelp = 32879;
inline constexpr int About = 57664;
inline constexpr int NextPane = 32880;
inline constexpr int PreviousPane = 32881;
inline constexpr int NextTab = 32882;
inline constexpr int PreviousTab = 32883;
inline constexpr int ContextMenu = 32884;
}  // namespace cmd

// The main window's tabs, by their index in the tab bar.
enum class ViewTab : int { WebView = 0, SingleFileView = 1, TreeView = 2, None = 3 };
// What Cut or Copy left for Paste.
enum class ClipboardState : int { Empty = 0, Cut = 1, Copied = 2 };

// What the enabling rules look at.
struct CommandState {
    bool project = false;
    bool selection = false;  // a project is open and something is selected
    bool selectionEditable = false;
    bool selectionHasLocalFile = false;  // some selected record is a local file
    bool selectionHasProperties = false;
    ViewTab activeTab = ViewTab::None;
    ClipboardState clipboard = ClipboardState::Empty;
    bool conversionAvailable = false;   // the editor's conversion filters are set up
    bool replaceUndoAvailable = false;  // a Replace All can be undone
    // What Undo and Redo would do ("Move 'site.css'"; empty for nothing) and
    // why they cannot (empty when they can).
    std::string undoName, redoName, undoRefusal, redoRefusal;
    int recentFiles = 0;
    bool viewSiteFiles = true, showLegend = true, showDuplicateLinks = true, fullView = true;
};

enum class MenuId { File, NewProject, Edit, View, Tools, Doctor, Help, None };

struct CommandInfo {
    int id;
    std::string_view menuText;  // empty for commands without a menu entry
    std::string_view shortcut;  // Qt key sequence text; empty for none
    MenuId menu;
    // Whether the command's own feature exists in this build; commands that
    // are not built yet stay in their menu, disabled.
    bool available;
    // A second key sequence for the same command (Shift+Del beside Ctrl+X).
    std::string_view alternateShortcut = {};
};

// In menu order within each menu.
const std::vector<CommandInfo>& commandTable();
const CommandInfo* findCommand(int id);

bool commandEnabled(int id, const CommandState& state);
// Check mark of toggle and view commands; none for the others.
std::optional<bool> commandChecked(int id, const CommandState& state);
// The Full View command's text follows the flag.
std::string_view fullViewMenuText(bool fullView);
// "&Undo Move 'site.css'", "Red&o Rename 'a.html'"; "&Undo" or "Red&o"
// with nothing to name. An "&" in the name is shown as itself.
std::string undoMenuText(int id, std::string_view operationName);

// The command that shows a start view named on the command line ("web",
// "single", "tree" or "summary"); 0 for any other name.
int startViewCommand(std::string_view view);

// Tab after Ctrl+Tab / Ctrl+Shift+Tab from the given one (three tabs, wrapping).
ViewTab nextTab(ViewTab tab);
ViewTab previousTab(ViewTab tab);

}  // namespace corvell
