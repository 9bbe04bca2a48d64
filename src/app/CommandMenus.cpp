/*
 * Turns the rows of the command table into QActions, places these in the menus and the toolbar,
 * and keeps them in step with the program's state. The map from id to action made by
 * buildCommandActions is what the other functions work on, so it has to be built first. Menu,
 * toolbar and shortcut share one action per command, so enabling, text or a check mark set by
 * showCommandState reaches each place at once.
 */
#include "app/CommandMenus.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "app/CommandTable.h"
#include "app/RecentFileList.h"

namespace corvell {
namespace {

// The size goes along because a string_view need not end in a zero byte.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

QMap<int, QAction*> buildCommandActions(QWidget* window, const std::function<void(int)>& run) {
    QMap<int, QAction*> actions;
    for (const CommandInfo& c : commandTable()) {
        // A command without menu text gets its id as text, such as "32880" for NextPane.
        auto* a = new QAction(c.menuText.empty() ? QString::number(c.id) : text(c.menuText), window);
        if (!c.shortcut.empty()) {
            QList<QKeySequence> keys{QKeySequence(text(c.shortcut))};
            if (!c.alternateShortcut.empty()) keys << QKeySequence(text(c.alternateShortcut));
            a->setShortcuts(keys);
        }
        a->setShortcutContext(Qt::WindowShortcut);
        // The default state serves to ask whether the command has a check mark at all;
        // showCommandState sets the mark itself.
        if (commandChecked(c.id, CommandState{}).has_value()) a->setCheckable(true);
        const int id = c.id;
        // The lambda holds run by copy because the action outlives this call. With window as
        // context the connection ends when the window does.
        QObject::connect(a, &QAction::triggered, window, [run, id] { run(id); });
        actions.insert(c.id, a);
        if (c.menu == MenuId::None) window->addAction(a);
    }
    // The recent-file ids have no rows in the table. commandEnabled knows 16 of them, 57616 to
    // 57631, so kMaxEntries must not exceed 16.
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        auto* a = new QAction(window);
        QObject::connect(a, &QAction::triggered, window, [run, i] { run(cmd::RecentFirst + i); });
        actions.insert(cmd::RecentFirst + i, a);
    }
    return actions;
}

// Submenus are created before the loop, so New Project and Zevo Vezaru head their menus and the
// other entries follow in table order. actions must hold the table's ids and the recent-file ids,
// since the pointers are used unchecked.
QMenu* buildCommandMenus(QMenuBar* bar, const QMap<int, QAction*>& actions, const std::function<void()>& aboutToShow) {
    QMenu* file = bar->addMenu(QObject::tr("&File"));
    QMenu* newProject = file->addMenu(QObject::tr("&New Project"));
    QMenu* edit = bar->addMenu(QObject::tr("&Edit"));
    QMenu* view = bar->addMenu(QObject::tr("&View"));
    QMenu* tools = bar->addMenu(QObject::tr("&Tools"));
    QMenu* doctor = tools->addMenu(QObject::tr("&Zevo Vezaru"));
    QMenu* help = bar->addMenu(QObject::tr("&Help"));
    for (const CommandInfo& c : commandTable()) {
        QAction* a = actions.value(c.id);
        switch (c.menu) {
            case MenuId::NewProject: newProject->addAction(a); break;
            case MenuId::File:
                // Recent files stand just above Exit. While all of them are hidden the two
                // separators meet, and QMenu by default shows them as one.
                if (c.id == cmd::Exit) {
                    file->addSeparator();
                    for (int i = 0; i < RecentFileList::kMaxEntries; ++i)
                        file->addAction(actions.value(cmd::RecentFirst + i));
                    file->addSeparator();
                }
                file->addAction(a);
                break;
            case MenuId::Edit: edit->addAction(a); break;
            case MenuId::View:
                if (c.id == cmd::Toolbar || c.id == cmd::MarkSiteFiles) view->addSeparator();
                view->addAction(a);
                break;
            case MenuId::Tools:
                if (c.id == cmd::Options) tools->addSeparator();
                tools->addAction(a);
                break;
            case MenuId::Doctor: doctor->addAction(a); break;
            case MenuId::Help: help->addAction(a); break;
            case MenuId::None: break;
        }
    }
    for (QMenu* m : {file, newProject, edit, view, tools, doctor, help})
        QObject::connect(m, &QMenu::aboutToShow, bar, aboutToShow);
    return file;
}

QToolBar* buildCommandToolbar(QWidget* parent, const QMap<int, QAction*>& actions) {
    auto* toolbar = new QToolBar(QStringLiteral("Corvell Toolbar"), parent);
    toolbar->setObjectName(QStringLiteral("CorvellToolbar"));
    toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    QStyle* st = toolbar->style();
    const struct {
        int id;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {cmd::NewFromTemplate, QStyle::SP_FileIcon},
        {cmd::OpenProject, QStyle::SP_DialogOpenButton},
        {0, {}},
        {cmd::EditFile, QStyle::SP_FileDialogDetailedView},
        {cmd::ViewInBrowser, QStyle::SP_ComputerIcon},
        {cmd::Properties, QStyle::SP_FileDialogInfoView},
        {0, {}},
        {cmd::Find, QStyle::SP_FileDialogContentsView},
        {cmd::Remap, QStyle::SP_BrowserReload},
        {cmd::Publish, QStyle::SP_ArrowUp},
    };
    for (const auto& b : buttons) {
        if (b.id == 0) {
            toolbar->addSeparator();
            continue;
        }
        QAction* a = actions.value(b.id);
        // The icon is set on the shared action, so the command's menu entry has it too.
        a->setIcon(st->standardIcon(b.icon));
        // text() answers a copy, so the menu keeps its mnemonic while the tip for "&Open
        // Project..." reads "Open Project".
        a->setToolTip(a->text().remove('&').remove(QStringLiteral("...")));
        toolbar->addAction(a);
    }
    return toolbar;
}

void showRecentFiles(const QMap<int, QAction*>& actions, const std::vector<std::string>& entries) {
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        QAction* a = actions.value(cmd::RecentFirst + i);
        if (!a) continue;
        const bool used = i < static_cast<int>(entries.size());
        // Entries that are not used are hidden and keep their old text until they are needed
        // again.
        a->setVisible(used);
        if (used) {
            QString shown = QString::fromStdString(entries[static_cast<size_t>(i)]);
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The path is filled in last, so that a "%2" within a file name is not taken for a
            // place to fill.
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        }
    }
}

void openFocusedContextMenu() {
    QWidget* pane = QApplication::focusWidget();
    if (!pane) return;
    const QPoint centre = pane->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, pane->mapToGlobal(centre));
    // sendEvent delivers the event before it returns, which lets the event live on the stack; a
    // posted one would have to be on the heap.
    QApplication::sendEvent(pane, &event);
}

void showCommandState(const QMap<int, QAction*>& actions, const CommandState& state) {
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        it.value()->setEnabled(commandEnabled(it.key(), state));
        // setChecked does not emit triggered, so bringing the mark up to date does not run the
        // command. Actions without a mark are passed over.
        if (auto checked = commandChecked(it.key(), state)) it.value()->setChecked(*checked);
    }
    if (QAction* full = actions.value(cmd::FullView)) full->setText(text(fullViewMenuText(state.fullView)));
    const struct {
        int id;
        const std::string& name;
        const std::string& refusal;
    } steps[] = {{cmd::Undo, state.undoName, state.undoRefusal}, {cmd::Redo, state.redoName, state.redoRefusal}};
    for (const auto& step : steps) {
        QAction* a = actions.value(step.id);
        if (!a) continue;
        a->setText(QString::fromStdString(undoMenuText(step.id, step.name)));
        // A disabled entry says why on the status line and in its tip.
        const QString why = QString::fromStdString(step.refusal);
        a->setStatusTip(why);
        a->setToolTip(why.isEmpty() ? a->text().remove(QLatin1Char('&')) : why);
    }
}

}  // namespace corvell
