#pragma once
// The main window: the project panel over the pocket view on the left, the
// Web View, Single File View and Tree View in tabs on the right, the
// "Corvell Toolbar" and a status bar with a progress indicator. Every menu,
// toolbar and shortcut command goes through the command table, whose rules
// decide what is enabled.
#include <QMainWindow>
#include <QMap>
#include <QString>

#include "app/CommandTable.h"
#include "support/AppSettings.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace corvell {

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath, QString pendingOpenPath,
               QWidget* parent = nullptr);

    QAction* action(int id) const { return m_actions.value(id); }
    QTabWidget* tabs() const { return m_tabs; }
    const QString& pendingOpenPath() const { return m_pendingOpenPath; }
    const ViewFlags& viewFlags() const { return m_flags; }
    CommandState commandState() const;
    // Runs a command as its menu entry would; a disabled command does nothing.
    void runCommand(int id);
    // Re-evaluates every command's enabling and check mark.
    void updateCommands();

    // Progress in the status bar: a label such as "Mapping File: " and the
    // current file; endProgress shows "Ready" again.
    void showProgress(const QString& label, const QString& item, int value = -1, int maximum = -1);
    void endProgress();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildClientArea();
    void firstActivation();
    void openOptions();
    void setActiveTab(int tab);

    LoadedSettings m_loaded;
    ViewFlags m_flags;
    QString m_settingsPath;
    QString m_pendingOpenPath;
    bool m_activated = false;
    int m_clipboard = 0;

    QMap<int, QAction*> m_actions;
    QSplitter* m_outer = nullptr;
    QSplitter* m_left = nullptr;
    QTabWidget* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace corvell
