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
#include "app/MainFrameServices.h"
#include "app/ProjectFileDialogs.h"
#include "app/RecentFileList.h"
#include "app/SplashCloser.h"
#include "app/StatusBarLine.h"
#include "app/WindowGeometry.h"
#include "app/panels/CBagView.h"
#include "app/panels/CTreeProjectView.h"
#include "find/SiteFind.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/WebRootSetting.h"
#include "support/Ascii.h"
#include "views/CHyperviewView.h"

namespace corvell {
CMainFrame::CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath,
                       QString pendingOpenPath, QWidget* parent)
    : QMainWindow(parent),
      m_loaded(loaded),
      m_flags(flags),
      m_settingsPath(std::move(settingsPath)),
      m_pendingOpenPath(std::move(pendingOpenPath)) {
    setWindowTitle(QStringLiteral("Corvell"));
    m_boxes = std::make_unique<MessageBoxPrompt>(this);
    m_prompt = m_boxes.get();
    m_statusProgress = std::make_unique<StatusProgress>(this);
    m_recent = std::make_unique<RecentFileList>(m_settingsPath.toStdString());
    m_services = std::make_unique<MainFrameServices>(*this);
    // One folder per process, so that two windows never share kept pages.
    m_replaceUndo = std::make_unique<ReplaceUndo>(std::filesystem::path(m_services->applicationDirectory()) /
                                                  "replace-undo" / std::to_string(QCoreApplication::applicationPid()));
    registerFeatureCommands(m_commands, *m_services);
    m_actions = buildCommandActions(this, [this](int id) { runCommand(id); });
    m_fileMenu = buildCommandMenus(menuBar(), m_actions, [this] { updateCommands(); });
    m_toolbar = buildCommandToolbar(this, m_actions);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_statusLine = std::make_unique<StatusBarLine>(statusBar());
    buildClientArea();
    placeWindow();
    updateRecentMenu();
    updateCommands();
    // A session that ends without closing the window still saves the project.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainFrame::closeProject);

    // The editor's save notices; a second Corvell of the same user leaves
    // them to the first, and says so in the status bar.
    m_framePrompt = std::make_unique<ForwardingPrompt>([this] { return m_prompt; });
    m_integration = std::make_unique<EditorIntegration>(
        *m_framePrompt, [this](const std::string& path) { return editorSaveNotice(path); });
    editorSettingsChanged();
    std::string serviceError;
    if (!m_integration->startService(&serviceError))
        m_statusLine->showText(
            tr("Save notices from editors are not received: %1").arg(QString::fromStdString(serviceError)));
    // No Scaffolder library is shipped: its message goes to the status bar
    // instead of stopping every start with a box.
    if (const std::optional<std::string_view> problem = m_scaffolder.load()) {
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
    m_integration->stopService();
    m_watcher.reset();
    // The project goes without saving here; closing the window saved it.
    m_document.setProject(nullptr);
    m_project.reset();
    // The views leave the document while it is still there.
    m_panel = nullptr;
    m_bag = nullptr;
    m_views.reset();
}

void CMainFrame::placeWindow() {
    const bool kept = IniFile(m_settingsPath.toStdString()).hasKey("application", "window_right");
    corvell::placeWindow(*this, m_loaded.placement, kept);
}

QMenu* CMainFrame::buildPanelMenu(QWidget* parent) {
    // The right click has just changed the selection.
    updateCommands();
    auto* menu = new QMenu(parent);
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
    m_views = std::make_unique<FrameViews>(m_document, m_settingsPath, m_flags, m_commands, m_statusProgress.get(),
                                           std::move(hooks), this);
    m_panel = m_views->panel();
    m_bag = m_views->pockets();
    m_tabs = m_views->tabs();
    m_webView = m_views->webView();
    m_singleView = m_views->singleView();
    m_treeView = m_views->treeView();
    m_bag->setPrompt(m_prompt);
    m_panel->setPrompt(m_prompt);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainFrame::updateCommands);
    setCentralWidget(m_views->outer());
}

CommandState CMainFrame::commandState() const {
    CommandState s;
    s.project = m_project != nullptr;
    if (m_project) {
        // Folders chosen in the panel are not in the shared selection, yet
        // cut, copy, delete and rename work on them.
        s.selection = m_project->hasSelection() || (m_panel && m_panel->hasSelectedItems());
        s.selectionEditable = m_project->selectionEditable();
        for (const SiteFile* r : m_project->selection()) s.selectionHasLocalFile |= r->isLocalFileURL();
        s.selectionHasProperties = m_project->selectionHasProperties();
    }
    s.recentFiles = m_recent ? static_cast<int>(m_recent->entries().size()) : 0;
    s.activeTab = currentTab();
    s.clipboard = m_clipboard;
    s.conversionAvailable = conversionCommandsEnabled(IniFile(m_settingsPath.toStdString()));
    s.replaceUndoAvailable = m_replaceUndo && m_replaceUndo->available();
    s.viewSiteFiles = m_flags.viewSiteFiles;
    s.showLegend = m_flags.showLegend;
    s.showDuplicateLinks = m_flags.showDuplicateLinks;
    s.fullView = m_flags.fullView;
    return s;
}

void CMainFrame::updateCommands() {
    // While a project is read or mapped, or a file operation runs on its
    // worker, its records come and go.
    if (m_busy || FileOperationRunner::isRunning()) return;
    showCommandState(m_actions, commandState());
}

ViewTab CMainFrame::currentTab() const { return m_views ? m_views->currentTab() : ViewTab::None; }

void CMainFrame::runCommand(int id) {
    const CommandState s = commandState();
    if (!commandEnabled(id, s)) return;
    if (id >= cmd::RecentFirst && id <= cmd::RecentLast) {
        openRecent(id - cmd::RecentFirst);
        updateCommands();
        return;
    }
    switch (id) {
        case cmd::Exit: close(); break;
        case cmd::OpenProject: chooseAndOpenProject(); break;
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
        case cmd::HelpOnHelp: showHelpNotice(this); break;
        default: (void)m_commands.run(id); break;
    }
    updateCommands();
}

void CMainFrame::openOptions() {
    if (!runOptionsDialog(m_settingsPath.toStdString(), m_loaded.settings, this)) return;
    editorSettingsChanged();
    // Smooth Scroll takes effect in the open Web View at once.
    if (m_webView) m_webView->setSmoothScroll(m_loaded.settings.smoothScroll);
    // The proxy and the Office flag reach the scanner of the next remap too.
    if (m_project)
        m_project->setNetworkSettings(m_loaded.settings.proxyUrl, m_loaded.settings.noProxyPattern,
                                      m_loaded.settings.mapOfficeDocuments);
}

void CMainFrame::showProgress(const QString& label, const QString& item, int value, int maximum) {
    m_statusLine->showProgress(label, item, value, maximum);
}

void CMainFrame::showMappingProgress(const QString& text, int pages) { m_statusLine->showMappingProgress(text, pages); }

void CMainFrame::endProgress() { m_statusLine->endProgress(); }

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &CMainFrame::firstActivation);
    }
}

void CMainFrame::setSplash(QWidget* splash) { m_splash = std::make_unique<SplashCloser>(splash, *this); }

void CMainFrame::firstActivation() {
    if (m_splash) m_splash->close();
    const QString path = m_pendingOpenPath;
    m_pendingOpenPath.clear();
    if (path.isEmpty()) return;
    switch (pendingOpenAction(path.toStdString())) {
        case PendingOpenAction::OpenProject: openProject(path); break;
        case PendingOpenAction::NewProjectFromFile: newProjectFromFile(path); break;
        case PendingOpenAction::None: break;
    }
    if (const int id = startViewCommand(m_startView.toStdString()); id != 0 && m_project)
        QTimer::singleShot(0, this, [this, id] { runCommand(id); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    IniFile profile(m_settingsPath.toStdString());
    saveWindowPlacement(profile, placementOf(*this));
    closeProject();
    event->accept();
}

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
    m_prompt = prompt ? prompt : m_boxes.get();
    if (m_bag) m_bag->setPrompt(m_prompt);
    if (m_panel) m_panel->setPrompt(m_prompt);
    if (m_project) m_project->setPrompt(m_prompt);
}

namespace {
// Marks the frame busy for the life of the object; what the program itself
// does to the project's files meanwhile is not an outside change.
class BusyScope {
public:
    explicit BusyScope(bool& flag, bool ownChanges = true) : m_flag(flag), m_was(flag) {
        m_flag = true;
        if (ownChanges) m_pause.emplace();
    }
    ~BusyScope() { m_flag = m_was; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
    std::optional<ChangeWatchPause> m_pause;
};
}  // namespace

namespace {
// No painting of a widget for the life of the object.
class PaintPause {
public:
    explicit PaintPause(QWidget* w) : m_widget(w) {
        if (m_widget) m_widget->setUpdatesEnabled(false);
    }
    ~PaintPause() {
        if (m_widget) m_widget->setUpdatesEnabled(true);
    }
    PaintPause(const PaintPause&) = delete;
    PaintPause& operator=(const PaintPause&) = delete;

private:
    QPointer<QWidget> m_widget;
};
}  // namespace

bool CMainFrame::openProject(const QString& path) {
    if (m_busy) return false;
    stopWatcher();
    bool ok = false;
    {
        BusyScope busy(m_busy);
        // The views let go of the old records before the project is replaced.
        m_document.setProject(nullptr);
        m_replaceUndo->clear();
        WaitCursor wait;
        ok = runOpenProject(path.toStdString(), m_project, projectContext(), m_recent.get());
    }
    projectReplaced();
    return ok;
}

bool CMainFrame::newProjectFromFile(const QString& homePage) {
    if (m_busy) return false;
    stopWatcher();
    bool ok = false;
    {
        BusyScope busy(m_busy);
        m_document.setProject(nullptr);
        m_replaceUndo->clear();
        WaitCursor wait;
        ok = runCreateProjectFromFile(homePage.toStdString(), m_project, projectContext(), m_recent.get());
    }
    projectReplaced();
    return ok;
}

QString windowTitleFor(const QString& projectFile) {
    QString title = QStringLiteral("Corvell");
    if (projectFile.isEmpty()) return title;
    const QFileInfo info(projectFile);
    const QString folder = info.dir().dirName();
    title += QStringLiteral(" - ");
    if (!folder.isEmpty() && info.dir().absolutePath() != QDir::rootPath()) title += folder + QLatin1Char('/');
    return title + info.fileName();
}

void CMainFrame::projectReplaced() {
    m_document.setProject(m_project.get());
    setWindowTitle(windowTitleFor(m_project ? QString::fromStdString(m_project->projectFilePath()) : QString()));
    endProgress();
    showPagesCutShort();
    updateRecentMenu();
    updateCommands();
}

void CMainFrame::showPagesCutShort() {
    if (!m_project) return;
    const std::vector<std::string>& pages = m_project->scanner().documentsCutShort();
    if (pages.empty()) return;
    QString text = tr("%n page(s) could not be read to the end; their later links are not mapped: ", nullptr,
                      static_cast<int>(pages.size()));
    text += QString::fromStdString(pages.front());
    if (pages.size() > 1) text += tr(" and %n more", nullptr, static_cast<int>(pages.size() - 1));
    m_statusLine->showText(text);
}

void CMainFrame::closeProject() {
    stopWatcher();
    // A replace can be undone only while its project is open.
    m_replaceUndo->clear();
    if (!m_project) return;
    BusyScope busy(m_busy);
    m_document.setProject(nullptr);
    // A failed save has told the user; the window closes all the same.
    (void)m_project->close();
    m_project.reset();
}

void CMainFrame::remapProject() {
    if (!m_project || m_busy) return;
    {
        BusyScope busy(m_busy);
        remapNow();
    }
    endProgress();
    showPagesCutShort();
    updateCommands();
}

void CMainFrame::chooseWebRoot() {
    if (!m_project || m_busy) return;
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Folder the site is served from (root-relative links start here)"),
                                          QString::fromStdString(m_project->webRootFolder()));
    if (folder.isEmpty()) return;
    (void)setWebRoot(folder);
}

bool CMainFrame::setWebRoot(const QString& folder) {
    if (!m_project || m_busy) return false;
    const std::string wanted = folder.isEmpty() ? std::string() : QDir::cleanPath(folder).toStdString();
    m_project->setWebRoot(wanted);
    if (!wanted.empty() && m_project->webRootFolder() != wanted) {
        m_project->setWebRoot({});
        if (m_prompt)
            m_prompt->message("The folder \"" + wanted + "\" does not hold the home page's folder \"" +
                                  m_project->webRootFolder() +
                                  "\".\nThe site root must be that folder or one above it.",
                              kAppTitle);
        return false;
    }
    if (!storeWebRoot(m_project->projectFilePath(), wanted) && m_prompt)
        m_prompt->message("The site root could not be kept in the settings file; it holds until the project closes.",
                          kAppTitle);
    remapProject();
    return true;
}

void CMainFrame::remapNow() {
    if (!m_project) return;
    WaitCursor wait;
    // Its tree points at records the remap replaces; it repaints after hint 12.
    PaintPause pause(m_webView);
    (void)m_project->takeChangedFiles();
    m_project->setEditorSaveFlag(false);
    m_project->remap();
    // A remap that failed half way leaves the views waiting for the
    // rebuilt link map: show them what the project holds now.
    if (m_document.lastHint() == ViewHint::RemapAboutToStart) m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
}

void CMainFrame::editorSettingsChanged() { m_integration->applySettings(m_loaded.settings); }

bool CMainFrame::editPath(const std::string& path) { return m_integration->editorBrowser().editFile(path); }

void CMainFrame::editSelection() {
    if (m_project) m_integration->editRecords(m_project->selection());
}

void CMainFrame::viewSelectionInBrowser() {
    if (m_project) m_integration->viewRecordsInBrowser(m_project->selection());
}

void CMainFrame::newProjectFromScaffolder() {
    if (m_busy || !m_scaffolder.available()) return;
    const std::string home = m_scaffolder.run(this, m_loaded.settings.htmlBrowser);
    if (home.empty()) return;
    QCoreApplication::processEvents();
    newProjectFromFile(QString::fromStdString(home));
}

SaveNoticeOutcome CMainFrame::editorSaveNotice(const std::string& path) {
    if (!m_project || m_project->projectFilePath().empty()) return SaveNoticeOutcome::NoProject;
    if (!m_project->editorSaved(path)) return SaveNoticeOutcome::OutsideProject;
    QTimer::singleShot(0, this, &CMainFrame::afterEditorSave);
    return SaveNoticeOutcome::Recorded;
}

void CMainFrame::afterEditorSave() {
    if (!m_project || m_busy || m_changeBusy) return;
    if (!m_project->editorSaveFlag() && !m_project->fullRemapFlag()) return;
    const std::string immediate =
        IniFile(m_settingsPath.toStdString()).getString("options", "remap_immediate", "false");
    if (ascii::equalNoCase(immediate, "true")) {
        m_changeBusy = true;
        remapChanges();
        m_changeBusy = false;
    } else if (isActiveWindow()) {
        checkForChanges();
    }
    // In the background the change timer takes it up on the way back.
}

bool CMainFrame::changeTimerRunning() const { return m_changeTimer && m_changeTimer->isActive(); }

void CMainFrame::applicationActivated(bool active) {
    if (active) {
        stopWatcher();
        m_changeTimer->start();
        return;
    }
    m_changeTimer->stop();
    if (!m_project || m_watcher) return;
    const std::string folder = m_project->rootFolder();
    if (folder.empty()) return;
    m_watcher = std::make_unique<ChangeWatcher>(*m_project, folder);
    if (!m_watcher->start()) m_watcher.reset();
}

void CMainFrame::stopWatcher() {
    if (!m_watcher) return;
    m_watcher->stop();
    const bool limit = m_watcher->limitReached();
    m_watcher.reset();
    if (limit && !m_watchLimitTold) {
        m_watchLimitTold = true;
        QTimer::singleShot(0, this, [this] { m_prompt->warning(watcher_text::kWatchLimit, kAppTitle); });
    }
}

void CMainFrame::checkForChanges() {
    if (!m_project || m_busy) return;
    (void)takeOutsideChanges();
}

bool CMainFrame::takeOutsideChanges() {
    if (!m_project || m_changeBusy) return false;
    const bool editor = m_project->editorSaveFlag();
    const bool full = m_project->fullRemapFlag();
    // Pages changed in the background reach the list without a flag.
    const bool pages = !editor && !full && m_project->hasChangedFiles();
    if (!editor && !full && !pages) return false;
    m_changeBusy = true;
    if (full || pages) {
        m_prompt->message(watcher_text::kOutsideChanges, kAppTitle);
    } else if (remapAsksFirst(IniFile(m_settingsPath.toStdString()).getString("options", "remap_immediate", "false"))) {
        m_prompt->message(watcher_text::kEditorChanges, kAppTitle);
    }
    remapChanges();
    m_changeBusy = false;
    return true;
}

void CMainFrame::remapChanges() {
    if (!m_project) return;
    {
        BusyScope busy(m_busy);
        WaitCursor wait;
        PaintPause pause(m_webView);
        m_project->remap();
        if (m_document.lastHint() == ViewHint::RemapAboutToStart)
            m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
        if (m_project && !m_project->projectFilePath().empty()) (void)m_project->save();
    }
    endProgress();
    updateCommands();
}

void CMainFrame::chooseAndOpenProject() {
    if (const QString path = chooseProjectFile(this); !path.isEmpty()) openProject(path);
}

void CMainFrame::chooseAndCreateProject() {
    if (const QString path = chooseHomePage(this); !path.isEmpty()) newProjectFromFile(path);
}

void CMainFrame::openRecent(int index) {
    const auto& entries = m_recent->entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // A copy: opening changes the list.
    const QString path = QString::fromStdString(entries[static_cast<size_t>(index)]);
    openProject(path);
}

void CMainFrame::updateRecentMenu() { showRecentFiles(m_actions, m_recent->entries()); }

void CMainFrame::createLinksTo(SiteFile* page, const std::vector<std::string>& files) {
    if (const auto& create = m_commands.recordActions().createLinks) create(page, files);
}

void CMainFrame::runPocketCommand(SiteFile* record, const std::string& command) {
    if (const auto& run = m_commands.recordActions().pocketCommand) run(record, command);
}

void CMainFrame::runBusy(const std::function<void()>& work, bool ownChanges) {
    BusyScope busy(m_busy, ownChanges);
    work();
}

}  // namespace corvell
