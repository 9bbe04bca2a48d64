#pragma once
// The main window: the project panel over the pocket view on the left, the
// Web View, Single File View and Tree View in tabs on the right, the
// "Corvell Toolbar" and a status bar with a progress indicator. Every menu,
// toolbar and shortcut command goes through the command table, whose rules
// decide what is enabled. The window runs the shell's commands itself and
// every feature's through the command registry, which the features fill
// (FeatureCommands) and which reach the window through FrameServices.
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/CCorvellDoc.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/StatusLine.h"
#include "integration/CorvellService.h"
#include "integration/ExternalTools.h"
#include "project/ProjectCommands.h"
#include "project/ProjectSession.h"
#include "support/AppSettings.h"
#include "views/CHyperviewView.h"
#include "views/CSingleView.h"
#include "views/CTreeLinkView.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;

namespace corvell {

class CBagView;
class ChangeWatcher;
class EditorIntegration;
class ForwardingPrompt;
class FrameViews;
class MainFrameServices;
class PaintPause;
class WaitCursor;
class SplashCloser;
class StatusBarLine;

class CProject;
class CTreeProjectView;
class MessageBoxPrompt;
class ReplaceUndo;
class RecentFileList;
class StatusProgress;
class UserPrompt;

// "Corvell - site/index.wsp": the project file with its folder's name;
// "Corvell" without a project.
QString windowTitleFor(const QString& projectFile);

// The window holds the project session and listens to it: the session owns
// the project, its remaps, the busy flag and the change watch; the window
// keeps its views, timers, cursors, title and menus.
class CMainFrame : public QMainWindow, public StatusLine, private SessionListener {
    Q_OBJECT
public:
    CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath, QString pendingOpenPath,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    QAction* action(int id) const { return m_actions.value(id); }
    // The project panel's context menu: Cut, Copy, Paste, Delete and Rename
    // for the files and folders chosen there. The caller owns it.
    QMenu* buildPanelMenu(QWidget* parent);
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
    void showProgress(const QString& label, const QString& item, int value = -1, int maximum = -1) override;
    // While a site is mapped: the current file, and a bar with the pages so far.
    void showMappingProgress(const QString& text, int pages) override;
    void endProgress() override;

    // --- The open project ----------------------------------------------
    CProject* project() const { return m_session ? m_session->project() : nullptr; }
    ProjectSession& session() const { return *m_session; }
    CCorvellDoc& document() { return m_document; }
    CTreeProjectView* projectPanel() const { return m_panel; }
    CHyperviewView* webView() const { return m_webView; }
    CTreeLinkView* treeView() const { return m_treeView; }
    CSingleView* singleView() const { return m_singleView; }
    // Files dropped on a page of a view: links to them go into the page
    // (after the question), then the site is mapped again.
    void createLinksTo(SiteFile* page, const std::vector<std::string>& files);
    // Every feature's commands, by their ids.
    CommandRegistry& commands() { return m_commands; }
    CBagView* pocketView() const { return m_bag; }
    RecentFileList& recentFiles() const { return *m_recent; }
    // Where the core's messages and questions go; message boxes by default.
    void setPrompt(UserPrompt* prompt);
    UserPrompt* prompt() const { return m_prompt; }

    // Open Project and New Project From File for a chosen path, as after
    // their file dialogs; the project in place is saved and replaced.
    bool openProject(const QString& path);
    bool newProjectFromFile(const QString& homePage);
    // Open Project for what its dialog gave: a project file, or a web page,
    // which opens its project or, asked first, makes one from it. A file that
    // cannot be opened leaves the project in place open.
    bool openProjectOrPage(const QString& path);
    // The Remap command.
    void remapProject();
    // Makes folder the open project's web root (kept for the project in the
    // settings file; an empty folder goes back to the home page's folder) and
    // maps the site again. False, with a message, for a folder that does not
    // hold the home page's folder.
    bool setWebRoot(const QString& folder);
    // Broken Links, External Links and Orphan Files searches with their dialogs.
    void searchCommand(int id) { (void)m_commands.run(id); }
    // Saves and closes the project (window close).
    void closeProject();
    // The Close Project command: saves and closes the project and leaves the
    // window empty.
    void runCloseProject();

    // What the last Replace All keeps for Undo Replace; kept until the
    // project closes or another opens.
    ReplaceUndo& replaceUndo() const { return *m_replaceUndo; }
    // A pocket entry's command, run for the entry's record.
    void runPocketCommand(SiteFile* record, const std::string& command);

    // --- Editor, browser, outside changes -------------------------------
    // Edit File for every selected local file, in selection order.
    void editSelection();
    // Edit File for one path: pages to the HTML editor, style sheets to the
    // style sheet editor, other files to the desktop's opener. Answers
    // whether the page went to the HTML editor.
    bool editPath(const std::string& path);
    // View in Browser for every selected record.
    void viewSelectionInBrowser();
    EditorIntegration& integration() const { return *m_integration; }
    // The editor saved path (on the GUI thread): the project takes the
    // notice, and the remap follows as the settings say.
    SaveNoticeOutcome editorSaveNotice(const std::string& path);
    // The program came to the front (active) or went to the background:
    // the change timer runs while it is in front, the folder watcher while
    // it is not.
    void applicationActivated(bool active);
    // The change timer's work: when files changed, the message (unless the
    // editor's saves remap at once) and the remap.
    void checkForChanges();
    // Tells of outside or editor changes and remaps; false when there were
    // none (or a notice of them is already up).
    bool takeOutsideChanges();
    ChangeWatcher* changeWatcher() const { return m_session->watcher(); }
    bool changeTimerRunning() const;
    // The Scaffolder library's start-up message, if it could not be loaded.
    const QString& scaffolderMessage() const { return m_scaffolderMessage; }

    // What to show once the file of the command line is open: "web",
    // "single", "tree" or "summary"; empty leaves the Web View.
    void setStartView(const QString& view) { m_startView = view; }

    // The start-up splash: centred on the window, closed by the first key
    // or mouse press and at the window's first activation.
    void setSplash(QWidget* splash);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class MainFrameServices;

    void placeWindow();
    void buildClientArea();
    void firstActivation();
    void openOptions();
    ViewTab currentTab() const;
    void chooseAndOpenProject();
    void chooseAndCreateProject();
    void openRecent(int index);
    void updateRecentMenu();
    // Runs work with the window busy; ownChanges: what it does to the
    // project's files is not an outside change.
    void runBusy(const std::function<void()>& work, bool ownChanges);
    void chooseWebRoot();
    void newProjectFromScaffolder();
    void editorSettingsChanged();
    ProjectContext projectContext() const;

    // --- What the session tells the window ---------------------------------
    void projectClosing() override;
    void projectReplaced() override;
    void remapStarting() override;
    void remapFinished() override;
    void remapEnded() override;
    // Names in the status bar the pages the last mapping could not read to their end.
    void pagesCutShort(const std::vector<std::string>& pages) override;
    void callLater(const std::function<void()>& call) override;
    bool inFront() const override;

    LoadedSettings m_loaded;
    ViewFlags m_flags;
    QString m_settingsPath;
    QString m_pendingOpenPath;
    QString m_startView;
    bool m_activated = false;
    ClipboardState m_clipboard = ClipboardState::Empty;

    QMap<int, QAction*> m_actions;
    QTabWidget* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    std::unique_ptr<StatusBarLine> m_statusLine;  // its widgets belong to the status bar
    QMenu* m_fileMenu = nullptr;
    std::unique_ptr<SplashCloser> m_splash;
    CTreeProjectView* m_panel = nullptr;
    CBagView* m_bag = nullptr;
    QPointer<CHyperviewView> m_webView;
    QPointer<CTreeLinkView> m_treeView;
    QPointer<CSingleView> m_singleView;
    std::unique_ptr<FrameViews> m_views;  // the panels and the link views

    std::unique_ptr<MessageBoxPrompt> m_boxes;
    UserPrompt* m_prompt = nullptr;
    std::unique_ptr<StatusProgress> m_statusProgress;
    std::unique_ptr<RecentFileList> m_recent;
    std::unique_ptr<ReplaceUndo> m_replaceUndo;
    std::unique_ptr<ForwardingPrompt> m_framePrompt;  // forwards to m_prompt, whatever it is then
    std::unique_ptr<EditorIntegration> m_integration;
    CommandRegistry m_commands;
    std::unique_ptr<MainFrameServices> m_services;  // what the features reach
    ScaffolderLibrary m_scaffolder;
    QString m_scaffolderMessage;
    QTimer* m_changeTimer = nullptr;
    CCorvellDoc m_document;
    // While a remap runs: the wait cursor, and the Web View left unpainted
    // (its tree points at records the remap replaces).
    std::unique_ptr<WaitCursor> m_remapWait;
    std::unique_ptr<PaintPause> m_remapPause;
    // Late, so it goes early: its project points at the prompt, progress
    // and document. Reset first in the destructor.
    std::unique_ptr<ProjectSession> m_session;
};

}  // namespace corvell
