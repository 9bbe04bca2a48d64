/*
 * Holds the fixed list of commands and answers questions about them: whether one is enabled or
 * checked, what its text is, and which tab or view comes next. The rules read nothing but the id
 * and the CommandState they are given and change nothing, so the caller has to ask again with a
 * new snapshot when the state changes. A command needs its row here before commandEnabled can
 * allow it; the recent-file ids are the exception, as they are known by their range.
 */
#include "app/CommandTable.h"

#include <algorithm>

namespace corvell {

// Row order matters: the menu builder adds entries as it meets them, and it puts the recent files
// and the separators before certain ids. Exit therefore has to stay the last File row if it is to
// end that menu.
const std::vector<CommandInfo>& commandTable() {
    using M = MenuId;
    // Built at the first call and kept until the program ends, so references and pointers into it
    // stay valid. The string_views point at literals, which live as long.
    static const std::vector<CommandInfo> table = {
        {cmd::NewFromFile, "From &File...", "", M::NewProject, true},
        {cmd::NewFromScaffolder, "From Scaffolder...", "", M::NewProject, true},
        {cmd::NewFromTemplate, "From &Template...", "Ctrl+N", M::NewProject, false},
        {cmd::OpenProject, "&Open Project...", "Ctrl+O", M::File, true},
        {cmd::CloseProject, "&Close Project", "Ctrl+W", M::File, true},
        {cmd::ImportSite, "&Import Site...", "", M::File, true},
        {cmd::NewFolder, "N&ew Folder", "", M::File, true},
        {cmd::Properties, "P&roperties", "Alt+Return", M::File, true},
        {cmd::Publish, "&Publish...", "Ctrl+Shift+P", M::File, true},
        {cmd::Exit, "E&xit", "Ctrl+Q", M::File, true},
        {cmd::Undo, "&Undo", "Ctrl+Z", M::Edit, true},
        {cmd::Redo, "Red&o", "Ctrl+Y", M::Edit, true, "Ctrl+Shift+Z"},
        {cmd::Cut, "Cu&t", "Ctrl+X", M::Edit, true, "Shift+Del"},
        {cmd::Copy, "&Copy", "Ctrl+C", M::Edit, true, "Ctrl+Ins"},
        {cmd::Paste, "&Paste", "Ctrl+V", M::Edit, true, "Shift+Ins"},
        {cmd::Delete, "&Delete", "Del", M::Edit, true},
        {cmd::Rename, "R&ename", "F2", M::Edit, true},
        {cmd::Find, "&Find...", "Ctrl+F", M::Edit, true},
        {cmd::Replace, "&Replace...", "Ctrl+H", M::Edit, true},
        {cmd::UndoReplace, "Undo Rep&lace", "", M::Edit, true},
        {cmd::WebView, "&Web View", "Ctrl+Alt+W", M::View, true},
        {cmd::SingleFileView, "&Single File View", "Ctrl+Alt+F", M::View, true},
        {cmd::TreeView, "&Tree View", "Ctrl+Alt+T", M::View, true},
        {cmd::Toolbar, "Tool&bar", "", M::View, false},
        {cmd::MarkSiteFiles, "&Mark Site Files", "", M::View, true},
        {cmd::Legend, "&Legend", "", M::View, true},
        {cmd::ShowDuplicateLinks, "Show &Duplicate Links", "", M::View, true},
        {cmd::FullView, "Mi&nimal View", "", M::View, true},
        {cmd::CentreHomePage, "&Centre Home Page", "", M::View, true},
        {cmd::Remap, "&Remap links", "F5", M::Tools, true},
        {cmd::WebRoot, "Si&te Root Folder...", "", M::Tools, true},
        {cmd::BrokenLinks, "&Broken Links", "", M::Doctor, true},
        {cmd::ExternalLinks, "&External Links", "", M::Doctor, true},
        {cmd::OrphanFiles, "&Orphan Files", "", M::Doctor, true},
        {cmd::Summary, "&Summary", "", M::Tools, true},
        {cmd::EditFile, "&Edit File", "", M::Tools, true},
        {cmd::ViewInBrowser, "&View in Browser", "", M::Tools, true},
        {cmd::StyleSheets, "Cascading &Style Sheets...", "", M::Tools, true},
        {cmd::ChangeLivery, "Change &Livery...", "", M::Tools, true},
        {cmd::ConvertDocuments, "&Convert Documents...", "", M::Tools, true},
        {cmd::CharacterPalette, "Character &Palette", "Ctrl+T", M::Tools, false},
        {cmd::ConversionOptions, "Docu&ment Conversion Options...", "", M::Tools, true},
        {cmd::Options, "&Options...", "", M::Tools, true},
        {cmd::HelpContents, "&Contents...", "F1", M::Help, true},
        {cmd::HelpSearch, "&Search for Help on...", "", M::Help, true},
        {cmd::HelpOnHelp, "&How to use Help...", "", M::Help, true},
        {cmd::About, "&About Tessaline Corvell", "", M::Help, true},
        {cmd::NewKindZero, "", "", M::None, true},
        {cmd::ViewSite, "", "", M::None, true},
        {cmd::NextPane, "", "Tab", M::None, true},
        {cmd::PreviousPane, "", "Shift+Tab", M::None, true},
        {cmd::NextTab, "", "Ctrl+Tab", M::None, true},
        {cmd::PreviousTab, "", "Ctrl+Shift+Tab", M::None, true},
        {cmd::ContextMenu, "", "Shift+F10", M::None, true},
    };
    return table;
}

// Null for an id without a row, which includes the recent-file ids.
const CommandInfo* findCommand(int id) {
    const auto& t = commandTable();
    auto it = std::find_if(t.begin(), t.end(), [id](const CommandInfo& c) { return c.id == id; });
    return it == t.end() ? nullptr : &*it;
}

bool commandEnabled(int id, const CommandState& s) {
    // Tested before the lookup, which would not find these ids. With three recent files, 57616 to
    // 57618 are enabled and 57619 is not.
    if (id >= cmd::RecentFirst && id <= cmd::RecentLast) return id - cmd::RecentFirst < s.recentFiles;
    const CommandInfo* info = findCommand(id);
    // An unknown id or a feature marked as not available is disabled whatever the state says.
    if (!info || !info->available) return false;
    const bool selection = s.project && s.selection;
    switch (id) {
        // These three are refused here as well as by their flag in the table, so setting the flag
        // alone does not enable them.
        case cmd::NewFromTemplate:
        case cmd::Toolbar:
        case cmd::CharacterPalette: return false;
        case cmd::CloseProject:
        case cmd::ImportSite:
        case cmd::NewFolder:
        case cmd::Publish:
        case cmd::Find:
        case cmd::Replace:
        case cmd::MarkSiteFiles:
        case cmd::FullView:
        case cmd::Remap:
        case cmd::WebRoot:
        case cmd::BrokenLinks:
        case cmd::ExternalLinks:
        case cmd::OrphanFiles:
        case cmd::Summary: return s.project;
        case cmd::Properties: return s.project && s.selectionHasProperties;
        case cmd::UndoReplace: return s.project && s.replaceUndoAvailable;
        // Both strings count: a name says there is a step to undo, and a refusal blocks it. "Move
        // 'site.css'" with an empty refusal enables Undo; with a reason given, the entry keeps its
        // name but is disabled.
        case cmd::Undo: return s.project && !s.undoName.empty() && s.undoRefusal.empty();
        case cmd::Redo: return s.project && !s.redoName.empty() && s.redoRefusal.empty();
        case cmd::Cut:
        case cmd::Copy:
        case cmd::Delete:
        case cmd::Rename:
        case cmd::ViewInBrowser:
        case cmd::ChangeLivery: return selection;
        // Cut and Copied both allow Paste; the difference between them is no matter here.
        case cmd::Paste: return s.project && s.clipboard != ClipboardState::Empty;
        case cmd::WebView:
        case cmd::SingleFileView:
        case cmd::TreeView: return s.project;
        case cmd::Legend:
        case cmd::CentreHomePage: return s.project && s.activeTab == ViewTab::WebView;
        case cmd::ShowDuplicateLinks:
            return s.project && (s.activeTab == ViewTab::SingleFileView || s.activeTab == ViewTab::TreeView);
        case cmd::EditFile: return s.project && s.selectionHasLocalFile;
        case cmd::ConvertDocuments:
        case cmd::ConversionOptions: return s.conversionAvailable;
        // Commands without a case of their own, such as Open Project, Exit and Options, work
        // without a project. A new row lands here too and is enabled in any state until it gets a
        // case.
        default: return true;
    }
}

// Whether there is a value depends on the id alone, not on the state. buildCommandActions relies
// on this when it asks once, with a default state, which actions to make checkable.
std::optional<bool> commandChecked(int id, const CommandState& s) {
    switch (id) {
        // The tab is compared only while a project is open, so without one none of the three views
        // is marked.
        case cmd::WebView: return s.project && s.activeTab == ViewTab::WebView;
        case cmd::SingleFileView: return s.project && s.activeTab == ViewTab::SingleFileView;
        case cmd::TreeView: return s.project && s.activeTab == ViewTab::TreeView;
        case cmd::MarkSiteFiles: return s.viewSiteFiles;
        case cmd::Legend: return s.showLegend;
        case cmd::ShowDuplicateLinks: return s.showDuplicateLinks;
        default: return std::nullopt;
    }
}

// The text names the view that choosing the command leads to, so it is the opposite of the flag.
// The default flag is true, which matches the "Mi&nimal View" in the table.
std::string_view fullViewMenuText(bool fullView) { return fullView ? "Mi&nimal View" : "&Full View"; }

// An id other than Redo gives the Undo text.
std::string undoMenuText(int id, std::string_view operationName) {
    std::string text = id == cmd::Redo ? "Red&o" : "&Undo";
    if (operationName.empty()) return text;
    text += ' ';
    for (const char c : operationName) {
        // Qt takes a single "&" as the mark of a mnemonic and shows "&&" as one, so "Move
        // 'a&b.html'" becomes "&Undo Move 'a&&b.html'".
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

// From TreeView, (2 + 1) % 3 gives 0, WebView. None, which is 3, goes to SingleFileView.
ViewTab nextTab(ViewTab tab) { return static_cast<ViewTab>((static_cast<int>(tab) + 1) % 3); }
// Adding 2 steps back by one without a negative remainder: WebView gives (0 + 2) % 3 = 2,
// TreeView, where 0 - 1 would give -1. None goes to TreeView as well.
ViewTab previousTab(ViewTab tab) { return static_cast<ViewTab>((static_cast<int>(tab) + 2) % 3); }

int startViewCommand(std::string_view view) {
    const struct {
        std::string_view name;
        int id;
    } views[] = {
        {"web", cmd::WebView}, {"single", cmd::SingleFileView}, {"tree", cmd::TreeView}, {"summary", cmd::Summary}};
    // Names must match exactly, including case: "tree" is found, "Tree" gives 0. No row of the
    // table has the id 0, so it cannot be mistaken for a command.
    for (const auto& v : views)
        if (v.name == view) return v.id;
    return 0;
}

}  // namespace corvell
