/*
 * The main window creates the project session, the document that feeds the views, the command
 * table, the status line and the link to editors, and joins them together. Commands from menus,
 * toolbar and views pass through runCommand, which checks them against a fresh commandState and
 * either acts here or hands them to the command table. Opening, closing and remapping go to the
 * session, with this window as its listener; when the project changes, the window passes the new
 * one to the views through m_document. Much of the code depends on the session not being busy, and
 * on the order in which parts are made and taken down.
 */
#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <optional>

#include "app/AboutText.h"
#include "app/COptionsDlg.h"
#include "app/CommandMenus.h"
#include "app/EditorIntegration.h"
#include "app/FeatureCommands.h"
#include "app/FileOperationRunner.h"
#include "app/FrameViews.h"
#include "app/GuiPrompt.h"
#include "app/HelpManual.h"
#include "app/MainFrameServices.h"
#include "app/ProjectFileDialogs.h"
#include "app/RecentFileList.h"
#include "app/SplashCloser.h"
#include "app/StatusBarLine.h"
#include "app/WindowGeometry.h"
#include "app/panels/CBagView.h"
#include "app/panels/CTreeProjectView.h"
#include "app/panels/OperationUndo.h"
#include "find/SiteFind.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/WebRootSetting.h"
#include "support/Ascii.h"
#include "views/CHyperviewView.h"

namespace corvell {

using BusyScope = ProjectSession::BusyScope;

// No painting of a widget for the life of the object.
class PaintPause {
public:
    // A null widget is accepted and makes the pause do nothing. Pauses on one widget must not
    // overlap, since the first to end turns painting on again.
    explicit PaintPause(QWidget* w) : m_widget(w) {
        if (m_widget) m_widget->setUpdatesEnabled(false);
    }
    ~PaintPause() {
        if (m_widget) m_widget->setUpdatesEnabled(true);
    }
    // A copy would turn painting on again when it went, while the first object still meant to hold
    // it off.
    PaintPause(const PaintPause&) = delete;
    PaintPause& operator=(const PaintPause&) = delete;

private:
    // QPointer becomes null when the widget is deleted, so the destructor does not touch a widget
    // that went during the pause.
    QPointer<QWidget> m_widget;
};
CMainFrame::CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath,
                       QString pendingOpenPath, QWidget* parent)
    : QMainWindow(parent),
      m_loaded(loaded),
      m_flags(flags),
      m_settingsPath(std::move(settingsPath)),
      m_pendingOpenPath(std::move(pendingOpenPath)) {
    setWindowTitle(QStringLiteral("Corvell"));
    // m_boxes owns the built-in message boxes, while m_prompt only points at the prompt in use,
    // which setPrompt can exchange.
    m_boxes = std::make_unique<MessageBoxPrompt>(this);
    m_prompt = m_boxes.get();
    m_statusProgress = std::make_unique<StatusProgress>(this, this);
    m_recent = std::make_unique<RecentFileList>(m_settingsPath.toStdString());
    // The prompt is looked up through the lambda instead of being stored, so the session and the
    // editor integration, which get this object once, follow a later setPrompt.
    m_framePrompt = std::make_unique<ForwardingPrompt>([this] { return m_prompt; });
    // The session is given the raw pointer to the recent list, so the list has to exist first.
    m_session = std::make_unique<ProjectSession>(*m_framePrompt, m_settingsPath.toStdString(), m_recent.get());
    m_session->setListener(this);
    m_services = std::make_unique<MainFrameServices>(*this);
    // One folder per process, so that two windows never share kept pages.
    m_replaceUndo = std::make_unique<ReplaceUndo>(std::filesystem::path(m_services->applicationDirectory()) /
                                                  "replace-undo" / std::to_string(QCoreApplication::applicationPid()));
    registerFeatureCommands(m_commands, *m_services);
    // The actions share one handler, so a command from the menu or the toolbar meets the same
    // check in runCommand.
    m_actions = buildCommandActions(this, [this](int id) { runCommand(id); });
    m_fileMenu = buildCommandMenus(menuBar(), m_actions, [this] {
        if (m_session && !m_session->busy()) checkOperationUndo(project());
        updateCommands();
    });
    m_toolbar = buildCommandToolbar(this, m_actions);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_statusLine = std::make_unique<StatusBarLine>(statusBar());
    // This has to follow the commands, actions and status progress made above, because the views
    // are built from them.
    buildClientArea();
    placeWindow();
    updateRecentMenu();
    updateCommands();
    // A session that ends without closing the window still saves the project.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainFrame::closeProject);

    // The editor's save notices; a second Corvell of the same user leaves
    // them to the first, and says so in the status bar.
    m_integration = std::make_unique<EditorIntegration>(
        *m_framePrompt, [this](const std::string& path) { return editorSaveNotice(path); });
    // Needs m_integration, which was made just above; openOptions repeats the call when settings
    // change.
    editorSettingsChanged();
    // Help shows the manual in the browser the settings name.
    setManualOpener(
        [this](const std::string& address) { return m_integration->editorBrowser().openInBrowser(address); });
    std::string serviceError;
    if (!m_integration->startService(&serviceError))
        m_statusLine->showText(
            tr("Save notices from editors are not received: %1").arg(QString::fromStdString(serviceError)));
    // No Scaffolder library is shipped: its message goes to the status bar
    // instead of stopping every start with a box.
    if (const std::optional<std::string_view> problem = m_scaffolder.load()) {
        // A string_view need not end in a zero byte, so its length is passed along.
        m_scaffolderMessage = QString::fromUtf8(problem->data(), static_cast<qsizetype>(problem->size()));
        m_statusLine->showText(m_scaffolderMessage);
    }
    // Changes are looked for every 100 ms while the program is in front;
    // in the background the folder watcher notes them.
    m_changeTimer = new QTimer(this);
    m_changeTimer->setInterval(100);
    connect(m_changeTimer, &QTimer::timeout, this, &CMainFrame::checkForChanges);
    m_changeTimer->start();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationActivated(state == Qt::ApplicationActive); });
    // Menus and toolbar follow the state, as an idle update would.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::updateCommands);
    idle->start(250);
}

CMainFrame::~CMainFrame() {
    // The opener captures this window and uses m_integration, so it is taken back before either
    // goes.
    setManualOpener(nullptr);
    m_integration->stopService();
    // The project goes without saving here; closing the window saved it.
    m_document.setProject(nullptr);
    // From here on m_session is null, which makes updateCommands and the menu callback return at
    // once if a signal still reaches them.
    m_session.reset();
    // The views leave the document while it is still there.
    m_panel = nullptr;
    m_bag = nullptr;
    m_views.reset();
}

void CMainFrame::placeWindow() {
    // Whether the settings file holds a placement is judged by one key, window_right, and passed
    // on with the loaded values.
    const bool kept = IniFile(m_settingsPath.toStdString()).hasKey("application", "window_right");
    // The namespace is needed: inside the class the bare name finds this member function and hides
    // the free one.
    corvell::placeWindow(*this, m_loaded.placement, kept);
}

QMenu* CMainFrame::buildPanelMenu(QWidget* parent) {
    // The right click has just changed the selection.
    updateCommands();
    auto* menu = new QMenu(parent);
    // The menu borrows the window's shared actions, so their enabled state and handler are the
    // same as in the menu bar. The menu itself is new on each call and belongs to parent.
    for (int id : {cmd::Cut, cmd::Copy, cmd::Paste, cmd::Delete, cmd::Rename}) menu->addAction(m_actions.value(id));
    return menu;
}

void CMainFrame::buildClientArea() {
    FrameViewHooks hooks;
    hooks.status = [this](const QString& t) { m_statusLine->showText(t); };
    hooks.statusDone = [this] { m_statusLine->showDone(); };
    hooks.runCommand = [this](int id) { runCommand(id); };
    hooks.panelMenu = [this] { return buildPanelMenu(this); };
    hooks.deleteAction = m_actions.value(cmd::Delete);
    // The hooks are moved into FrameViews, so they must be complete by now. Their lambdas use the
    // window's members when called, not the values of this moment.
    m_views = std::make_unique<FrameViews>(m_document, m_settingsPath, m_flags, m_commands, m_statusProgress.get(),
                                           std::move(hooks), this);
    // These pointers do not own anything: the widgets come from m_views, and the destructor drops
    // m_panel and m_bag before it resets m_views.
    m_panel = m_views->panel();
    m_bag = m_views->pockets();
    m_tabs = m_views->tabs();
    m_webView = m_views->webView();
    m_singleView = m_views->singleView();
    m_treeView = m_views->treeView();
    // The pockets and the panel are handed the prompt pointer itself, not the forwarding one, so
    // setPrompt has to pass each new prompt to them.
    m_bag->setPrompt(m_prompt);
    m_panel->setPrompt(m_prompt);
    connect(m_panel, &CTreeProjectView::fileActivated, this, [this](const QString& path) {
        if (!m_session->busy()) (void)m_services->editPath(path.toStdString());
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainFrame::updateCommands);
    setCentralWidget(m_views->outer());
}

// Takes a snapshot of everything that decides whether a command is enabled. Without a project the
// selection fields keep their defaults, while recent files, tab, clipboard and view flags are
// filled in regardless.
CommandState CMainFrame::commandState() const {
    CommandState s;
    s.project = project() != nullptr;
    if (project()) {
        // Folders chosen in the panel are not in the shared selection, yet
        // cut, copy, delete and rename work on them.
        s.selection = project()->hasSelection() || (m_panel && m_panel->hasSelectedItems());
        s.selectionEditable = project()->selectionEditable();
        // One local file is enough: a selection of a web address and a page on disk gives true.
        for (const SiteFile* r : project()->selection()) s.selectionHasLocalFile |= r->isLocalFileURL();
        s.selectionHasProperties = project()->selectionHasProperties();
    }
    s.recentFiles = m_recent ? static_cast<int>(m_recent->entries().size()) : 0;
    s.activeTab = currentTab();
    s.clipboard = m_clipboard;
    // The settings file is opened anew for each snapshot instead of using m_loaded, so this runs
    // with each idle update as well.
    s.conversionAvailable = conversionCommandsEnabled(IniFile(m_settingsPath.toStdString()));
    s.replaceUndoAvailable = m_replaceUndo && m_replaceUndo->available();
    describeOperationUndo(project(), s);
    s.viewSiteFiles = m_flags.viewSiteFiles;
    s.showLegend = m_flags.showLegend;
    s.showDuplicateLinks = m_flags.showDuplicateLinks;
    s.fullView = m_flags.fullView;
    return s;
}

// Called every 250 ms by the idle timer, and directly after steps that change the state, so that
// the user need not wait for the next tick.
void CMainFrame::updateCommands() {
    // While a project is read or mapped, or a file operation runs on its
    // worker, its records come and go.
    // Without a session the window is going.
    if (!m_session || m_session->busy() || FileOperationRunner::isRunning()) return;
    showCommandState(m_actions, commandState());
}

// None is the answer until buildClientArea has stored the views, and again after the destructor
// has dropped them.
ViewTab CMainFrame::currentTab() const { return m_views ? m_views->currentTab() : ViewTab::None; }

void CMainFrame::runCommand(int id) {
    // The state is taken anew because the actions may lag behind by up to one idle tick, and
    // because ids also come from view hooks and from the start view, with no action checked first.
    const CommandState s = commandState();
    if (!commandEnabled(id, s)) return;
    // Recent files use a block of consecutive ids, and the offset is the index in the list:
    // RecentFirst + 2 opens the entry at index 2.
    if (id >= cmd::RecentFirst && id <= cmd::RecentLast) {
        openRecent(id - cmd::RecentFirst);
        updateCommands();
        return;
    }
    switch (id) {
        case cmd::Exit: close(); break;
        case cmd::OpenProject: chooseAndOpenProject(); break;
        case cmd::CloseProject: runCloseProject(); break;
        case cmd::NewFromFile: chooseAndCreateProject(); break;
        case cmd::Remap: remapProject(); break;
        case cmd::WebRoot: chooseWebRoot(); break;
        case cmd::Options: openOptions(); break;
        case cmd::EditFile: editSelection(); break;
        case cmd::ViewInBrowser: viewSelectionInBrowser(); break;
        case cmd::NewFromScaffolder: newProjectFromScaffolder(); break;
        case cmd::ContextMenu: openFocusedContextMenu(); break;
        case cmd::CentreHomePage: m_views->centreHomePage(); break;
        case cmd::WebView: m_views->setActiveTab(ViewTab::WebView); break;
        case cmd::SingleFileView: m_views->setActiveTab(ViewTab::SingleFileView); break;
        case cmd::TreeView: m_views->setActiveTab(ViewTab::TreeView); break;
        case cmd::NextTab: m_views->setActiveTab(nextTab(currentTab())); break;
        case cmd::PreviousTab: m_views->setActiveTab(previousTab(currentTab())); break;
        case cmd::NextPane: focusNextChild(); break;
        case cmd::PreviousPane: focusPreviousChild(); break;
        case cmd::About: showAboutBox(this, QString::fromStdString(m_loaded.settings.applicationDirectory)); break;
        case cmd::HelpContents:
        case cmd::HelpSearch:
        case cmd::HelpOnHelp: showManual(*m_framePrompt); break;
        // Ids without a case here belong to the registered commands, such as those added by
        // registerFeatureCommands.
        default: (void)m_commands.run(id); break;
    }
    updateCommands();
}

void CMainFrame::openOptions() {
    // When the dialog answers false nothing is passed on. Otherwise the steps below push the
    // settings to the parts that already hold older values; a project opened later gets them from
    // projectContext.
    if (!runOptionsDialog(m_settingsPath.toStdString(), m_loaded.settings, this)) return;
    editorSettingsChanged();
    // Smooth Scroll takes effect in the open Web View at once.
    if (m_webView) m_webView->setSmoothScroll(m_loaded.settings.smoothScroll);
    // The proxy and the Office flag reach the scanner of the next remap too.
    if (project())
        project()->setNetworkSettings(m_loaded.settings.proxyUrl, m_loaded.settings.noProxyPattern,
                                      m_loaded.settings.mapOfficeDocuments);
}

void CMainFrame::showProgress(const QString& label, const QString& item, int value, int maximum) {
    m_statusLine->showProgress(label, item, value, maximum);
}

void CMainFrame::showMappingProgress(const QString& text, int pages) { m_statusLine->showMappingProgress(text, pages); }

void CMainFrame::endProgress() { m_statusLine->endProgress(); }

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window gets a show event each time it is shown again, but the start work may run only
    // once. The zero timer puts it off until this event is done and the event loop runs.
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &CMainFrame::firstActivation);
    }
}

// Has to be called before firstActivation runs, since that is where the splash is closed, once.
void CMainFrame::setSplash(QWidget* splash) { m_splash = std::make_unique<SplashCloser>(splash, *this); }

void CMainFrame::firstActivation() {
    if (m_splash) m_splash->close();
    const QString path = m_pendingOpenPath;
    // The path is cleared before it is used, so the same request cannot be taken twice.
    m_pendingOpenPath.clear();
    // Without a pending path the start view below is not applied either.
    if (path.isEmpty()) return;
    switch (pendingOpenAction(path.toStdString())) {
        case PendingOpenAction::OpenProject: openProject(path); break;
        case PendingOpenAction::NewProjectFromFile: newProjectFromFile(path); break;
        case PendingOpenAction::None: break;
    }
    // An id of 0 means that no view was asked for. The command waits for another turn of the event
    // loop, and is queued only if the opening above left a project.
    if (const int id = startViewCommand(m_startView.toStdString()); id != 0 && project())
        QTimer::singleShot(0, this, [this, id] { runCommand(id); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // While the session is busy the window refuses to close, because closing the project would
    // pull its records from under the running work. The Exit command ends up here too, through
    // close().
    if (m_session->busy()) {
        event->ignore();
        return;
    }
    IniFile profile(m_settingsPath.toStdString());
    saveWindowPlacement(profile, placementOf(*this));
    closeProject();
    event->accept();
}

// Made afresh for each opening, so the next project gets the prompt and settings of that moment. A
// project already open has to be told of changes, as setPrompt and openOptions do.
ProjectContext CMainFrame::projectContext() const {
    ProjectContext c;
    c.prompt = m_prompt;
    c.progress = m_statusProgress.get();
    c.proxyURL = m_loaded.settings.proxyUrl;
    c.noProxyPattern = m_loaded.settings.noProxyPattern;
    c.mapOfficeDocuments = m_loaded.settings.mapOfficeDocuments;
    c.registerOfficeReaders = [](WebScanner& scanner) { programOfficeLinks().registerReaders(scanner); };
    return c;
}

void CMainFrame::setPrompt(UserPrompt* prompt) {
    // Null goes back to the built-in message boxes. Another prompt stays owned by the caller and
    // must live as long as it is set here.
    m_prompt = prompt ? prompt : m_boxes.get();
    if (m_bag) m_bag->setPrompt(m_prompt);
    if (m_panel) m_panel->setPrompt(m_prompt);
    if (project()) project()->setPrompt(m_prompt);
}

bool CMainFrame::openProject(const QString& path) {
    // False can mean that the session was busy and nothing was tried, as well as that the opening
    // failed.
    if (m_session->busy()) return false;
    WaitCursor wait;
    return m_session->open(path.toStdString(), projectContext());
}

bool CMainFrame::openProjectOrPage(const QString& path) {
    if (m_session->busy()) return false;
    WaitCursor wait;
    return m_session->openProjectOrPage(path.toStdString(), projectContext());
}

bool CMainFrame::newProjectFromFile(const QString& homePage) {
    if (m_session->busy()) return false;
    WaitCursor wait;
    return m_session->createFromHomePage(homePage.toStdString(), projectContext());
}

QString windowTitleFor(const QString& projectFile) {
    QString title = QStringLiteral("Corvell");
    if (projectFile.isEmpty()) return title;
    const QFileInfo info(projectFile);
    const QString folder = info.dir().dirName();
    title += QStringLiteral(" - ");
    // The folder's name tells apart projects whose files are named alike: "/home/ann/site/web.prj"
    // gives "Corvell - site/web.prj". A file directly in the root folder is shown without a
    // folder.
    if (!folder.isEmpty() && info.dir().absolutePath() != QDir::rootPath()) title += folder + QLatin1Char('/');
    return title + info.fileName();
}

void CMainFrame::projectClosing() {
    // The views let go of the old records before the project goes, and a
    // replace can be undone only while its project is open.
    m_document.setProject(nullptr);
    m_replaceUndo->clear();
}

void CMainFrame::projectReplaced() {
    // The document comes first, so that the views already show the new project when title, menu
    // and commands follow. The project may be null, and the title is then just "Corvell".
    m_document.setProject(project());
    setWindowTitle(windowTitleFor(project() ? QString::fromStdString(project()->projectFilePath()) : QString()));
    endProgress();
    updateRecentMenu();
    updateCommands();
}

void CMainFrame::remapStarting() {
    m_remapWait = std::make_unique<WaitCursor>();
    // Only the Web View stops painting; both this and the wait cursor last until remapFinished.
    m_remapPause = std::make_unique<PaintPause>(m_webView);
}

void CMainFrame::remapFinished() {
    // A remap that failed half way leaves the views waiting for the
    // rebuilt link map: show them what the project holds now.
    if (m_document.lastHint() == ViewHint::RemapAboutToStart) m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
    // Painting resumes only after the hint above has gone out, so the Web View is not painted from
    // a half-finished state.
    m_remapPause.reset();
    m_remapWait.reset();
}

void CMainFrame::remapEnded() {
    endProgress();
    updateCommands();
}

void CMainFrame::pagesCutShort(const std::vector<std::string>& pages) {
    QString text = tr("%n page(s) could not be read to the end; their later links are not mapped: ", nullptr,
                      static_cast<int>(pages.size()));
    // The list must not be empty, since its first page is named. With three pages the text counts
    // 3, names the first and ends in "and 2 more".
    text += QString::fromStdString(pages.front());
    if (pages.size() > 1) text += tr(" and %n more", nullptr, static_cast<int>(pages.size() - 1));
    m_statusLine->showText(text);
}

// The window is the timer's context object, so a call still waiting when the window is destroyed
// is dropped.
void CMainFrame::callLater(const std::function<void()>& call) { QTimer::singleShot(0, this, call); }

bool CMainFrame::inFront() const { return isActiveWindow(); }

// Runs from closeEvent and again from aboutToQuit, so a normal exit can reach it twice.
void CMainFrame::closeProject() {
    // A replace can be undone only while its project is open.
    m_replaceUndo->clear();
    m_session->close();
}

void CMainFrame::runCloseProject() {
    // A replace can be undone only while its project is open.
    m_replaceUndo->clear();
    (void)m_session->runClose();
}

void CMainFrame::remapProject() { (void)m_session->runRemap(); }

void CMainFrame::chooseWebRoot() {
    if (!project() || m_session->busy()) return;
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Folder the site is served from (root-relative links start here)"),
                                          QString::fromStdString(project()->webRootFolder()));
    // An empty answer means the dialog was cancelled. It must not go on to setWebRoot, where an
    // empty folder is a value of its own.
    if (folder.isEmpty()) return;
    (void)setWebRoot(folder);
}

bool CMainFrame::setWebRoot(const QString& folder) {
    // Cleaning gives a folder one spelling: "/srv/www/../site/" becomes "/srv/site". An empty text
    // is passed on as empty.
    const std::string wanted = folder.isEmpty() ? std::string() : QDir::cleanPath(folder).toStdString();
    return m_session->setWebRoot(wanted);
}

void CMainFrame::editorSettingsChanged() { m_integration->applySettings(m_loaded.settings); }

bool CMainFrame::editPath(const std::string& path) { return m_integration->editorBrowser().editFile(path); }

void CMainFrame::editSelection() {
    if (project()) m_integration->editRecords(project()->selection());
}

void CMainFrame::viewSelectionInBrowser() {
    if (project()) m_integration->viewRecordsInBrowser(project()->selection());
}

void CMainFrame::newProjectFromScaffolder() {
    if (m_session->busy() || !m_scaffolder.available()) return;
    const std::string home = m_scaffolder.run(this, m_loaded.settings.htmlBrowser);
    if (home.empty()) return;
    // Lets waiting events, such as repaints after the Scaffolder's window, be handled before the
    // long read. They may start other work, and newProjectFromFile checks for a busy session
    // again.
    QCoreApplication::processEvents();
    newProjectFromFile(QString::fromStdString(home));
}

SaveNoticeOutcome CMainFrame::editorSaveNotice(const std::string& path) {
    switch (m_session->editorSaveNotice(path)) {
        case EditorSaveOutcome::Recorded: return SaveNoticeOutcome::Recorded;
        case EditorSaveOutcome::NoProject: return SaveNoticeOutcome::NoProject;
        case EditorSaveOutcome::OutsideProject: return SaveNoticeOutcome::OutsideProject;
    }
    // Reached for any outcome not named above, so the sender gets an answer in that case too.
    return SaveNoticeOutcome::Unavailable;
}

bool CMainFrame::changeTimerRunning() const { return m_changeTimer && m_changeTimer->isActive(); }

// The two directions mirror each other: the session hears of activation before the timer starts,
// and the timer stops before the session hears that the program went to the background.
void CMainFrame::applicationActivated(bool active) {
    if (active) {
        m_session->applicationActivated(true);
        m_changeTimer->start();
        return;
    }
    m_changeTimer->stop();
    m_session->applicationActivated(false);
}

void CMainFrame::checkForChanges() { m_session->lookForChanges(); }

bool CMainFrame::takeOutsideChanges() { return m_session->takeOutsideChanges(); }

void CMainFrame::chooseAndOpenProject() {
    if (const QString path = chooseProjectFile(this); !path.isEmpty()) openProjectOrPage(path);
}

void CMainFrame::chooseAndCreateProject() {
    if (const QString path = chooseHomePage(this); !path.isEmpty()) newProjectFromFile(path);
}

void CMainFrame::openRecent(int index) {
    const auto& entries = m_recent->entries();
    // The index comes from a menu id and may lie past the end of a list that is shorter than the
    // block of ids.
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // A copy: opening changes the list.
    const QString path = QString::fromStdString(entries[static_cast<size_t>(index)]);
    openProject(path);
}

void CMainFrame::updateRecentMenu() { showRecentFiles(m_actions, m_recent->entries()); }

void CMainFrame::createLinksTo(SiteFile* page, const std::vector<std::string>& files) {
    // The action is an optional hook: if none has been set, the request is dropped silently.
    if (const auto& create = m_commands.recordActions().createLinks) create(page, files);
}

void CMainFrame::runPocketCommand(SiteFile* record, const std::string& command) {
    if (const auto& run = m_commands.recordActions().pocketCommand) run(record, command);
}

void CMainFrame::runBusy(const std::function<void()>& work, bool ownChanges) {
    // The scope ends in its destructor, so it is also released when work throws.
    BusyScope busy(*m_session, ownChanges);
    work();
}

}  // namespace corvell
