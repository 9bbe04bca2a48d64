#pragma once
// The window's menus, toolbar and shortcuts, built from the command table:
// one action per command, placed as the table says.
#include <QMap>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace corvell {

struct CommandState;

// An action per command of the table, and one per recent-file entry, each
// running its id through run. Commands without a menu are added to window,
// so that their shortcuts work; window owns the actions.
QMap<int, QAction*> buildCommandActions(QWidget* window, const std::function<void(int)>& run);
// The File, Edit, View, Tools (with Zevo Vezaru) and Help menus of bar;
// aboutToShow is called as each opens. Answers the File menu.
QMenu* buildCommandMenus(QMenuBar* bar, const QMap<int, QAction*>& actions, const std::function<void()>& aboutToShow);
// The "Corvell Toolbar", owned by parent, for the caller to place.
QToolBar* buildCommandToolbar(QWidget* parent, const QMap<int, QAction*>& actions);
// Each action enabled and checked as state says; Full View's text follows its flag.
void showCommandState(const QMap<int, QAction*>& actions, const CommandState& state);
// The context menu of the pane that has the focus, as the Menu key opens it.
void openFocusedContextMenu();
// The recent-file entries as "&1 path" ..., those beyond entries hidden.
void showRecentFiles(const QMap<int, QAction*>& actions, const std::vector<std::string>& entries);

}  // namespace corvell
