#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <optional>

#include "app/AboutText.h"
#include "app/CBagView.h"
#include "app/COptionsDlg.h"
#include "app/CTreeProjectView.h"
#include "app/EditorIntegration.h"
#include "app/ExternalLinksDialog.h"
#include "app/FileOperationRunner.h"
#include "app/FindCommand.h"
#include "app/FixBrokenLinksDialog.h"
#include "app/GuiPrompt.h"
#include "app/Icons.h"
#include "app/ImportSiteDialog.h"
#include "app/PropertiesDialog.h"
#include "app/PublishDialog.h"
#include "app/RecentFileList.h"
#include "app/SiteSearchDialog.h"
#include "app/SummaryDialogs.h"
#include "app/ViewFont.h"
#include "app/ViewSiteDialog.h"
#include "find/SiteFind.h"
#include "integration/EditorBrowser.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/FileKinds.h"
#include "project/LinkCreation.h"
#include "views/CHyperviewView.h"
#include "views/CSingleView.h"
#include "views/CTreeLinkView.h"

namespace corvell {

using BusyScope = ProjectSession::BusyScope;

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Hands the project's hints to a link view (the Web View, the Tree View),
// which fetches the project itself through its hooks.
template <class View>
class LinkViewLink : public ProjectView {
public:
    explicit LinkViewLink(View* view) : m_view(view) {}
    void setProject(CProject*) override {
        if (m_view) m_view->onUpdate(ViewHint::ProjectOpened);
    }
    void onUpdate(ViewHint hint, const HintArgument& argument) override {
        if (m_view) m_view->onUpdate(hint, argument);
    }

private:
    QPointer<View> m_view;
};

// The files of the records, as a drag of file URLs (text/uri-list) from
// one of the link views.
void dragRecordFiles(QWidget* source, const std::vector<SiteFile*>& records) {
    QList<QUrl> urls;
    for (const SiteFile* r : records)
        if (r && r->isLocalFileURL()) urls << QUrl::fromLocalFile(QString::fromStdString(r->fullPath()));
    if (urls.isEmpty()) return;
    auto* data = new QMimeData;
    data->setUrls(urls);
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace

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

// The frame's prompt as it is at each call (tests put their own in place).
class FramePrompt : public UserPrompt {
public:
    explicit FramePrompt(CMainFrame* frame) : m_frame(frame) {}
    void message(std::string_view text, std::string_view title) override { m_frame->prompt()->message(text, title); }
    void warning(std::string_view text, std::string_view title) override { m_frame->prompt()->warning(text, title); }
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        return m_frame->prompt()->ask(id, text, title, allowed);
    }

private:
    CMainFrame* m_frame;
};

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
    m_framePrompt = std::make_unique<FramePrompt>(this);
    m_session = std::make_unique<ProjectSession>(*m_framePrompt, m_settingsPath.toStdString(), m_recent.get());
    m_session->setListener(this);
    // One folder per process, so that two windows never share kept pages.
    const std::filesystem::path appDir = m_loaded.settings.applicationDirectory.empty()
                                             ? defaultApplicationDirectory()
                                             : std::filesystem::path(m_loaded.settings.applicationDirectory);
    m_replaceUndo =
        std::make_unique<ReplaceUndo>(appDir / "replace-undo" / std::to_string(QCoreApplication::applicationPid()));
    buildActions();
    buildMenus();
    buildToolbar();
    buildStatusBar();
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
    editorSettingsChanged();
    std::string serviceError;
    if (!m_integration->startService(&serviceError))
        m_message->setText(tr("Save notices from editors are not received: %1").arg(text(serviceError)));
    // No Scaffolder library is shipped: its message goes to the status bar
    // instead of stopping every start with a box.
    if (const std::optional<std::string_view> problem = m_scaffolder.load()) {
        m_scaffolderMessage = text(*problem);
        m_message->setText(m_scaffolderMessage);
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
    // The project goes without saving here; closing the window saved it.
    m_document.setProject(nullptr);
    m_session.reset();
    if (m_webViewLink) m_document.removeView(m_webViewLink.get());
    if (m_treeViewLink) m_document.removeView(m_treeViewLink.get());
    if (m_singleViewLink) m_document.removeView(m_singleViewLink.get());
    // The link views write their flags to m_profile when they go.
    delete m_webView;
    delete m_treeView;
    delete m_singleView;
    // The panels leave the document as they go, so they go while it is
    // still there (child widgets would otherwise go after the members).
    delete m_panel;
    m_panel = nullptr;
    delete m_bag;
    m_bag = nullptr;
}

void CMainFrame::placeWindow() {
    const WindowPlacement& wp = m_loaded.placement;
    // Until a placement has been kept, the window takes three quarters of
    // the screen, centred.
    if (!IniFile(m_settingsPath.toStdString()).hasKey("application", "window_right")) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            QRect r(0, 0, available.width() * 3 / 4, available.height() * 3 / 4);
            r.moveCenter(available.center());
            setGeometry(r);
            return;
        }
    }
    setGeometry(wp.left, wp.top, std::max(320, wp.right - wp.left), std::max(240, wp.bottom - wp.top));
    if (wp.showCommand == 3) setWindowState(Qt::WindowMaximized);
}

void CMainFrame::buildActions() {
    for (const CommandInfo& c : commandTable()) {
        auto* a = new QAction(c.menuText.empty() ? QString::number(c.id) : text(c.menuText), this);
        if (!c.shortcut.empty()) {
            QList<QKeySequence> keys{QKeySequence(text(c.shortcut))};
            if (!c.alternateShortcut.empty()) keys << QKeySequence(text(c.alternateShortcut));
            a->setShortcuts(keys);
        }
        a->setShortcutContext(Qt::WindowShortcut);
        if (commandChecked(c.id, CommandState{}).has_value()) a->setCheckable(true);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        m_actions.insert(c.id, a);
        if (c.menu == MenuId::None) addAction(a);
    }
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        auto* a = new QAction(this);
        connect(a, &QAction::triggered, this, [this, i] { runCommand(cmd::RecentFirst + i); });
        m_actions.insert(cmd::RecentFirst + i, a);
    }
}

void CMainFrame::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    m_fileMenu = file;
    QMenu* newProject = file->addMenu(tr("&New Project"));
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    QMenu* doctor = tools->addMenu(tr("&Zevo Vezaru"));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    for (const CommandInfo& c : commandTable()) {
        QAction* a = m_actions.value(c.id);
        switch (c.menu) {
            case MenuId::NewProject: newProject->addAction(a); break;
            case MenuId::File:
                if (c.id == cmd::Exit) {
                    file->addSeparator();
                    for (int i = 0; i < RecentFileList::kMaxEntries; ++i)
                        file->addAction(m_actions.value(cmd::RecentFirst + i));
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
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
}

QMenu* CMainFrame::buildPanelMenu(QWidget* parent) {
    // The right click has just changed the selection.
    updateCommands();
    auto* menu = new QMenu(parent);
    for (int id : {cmd::Cut, cmd::Copy, cmd::Paste, cmd::Delete, cmd::Rename}) menu->addAction(m_actions.value(id));
    return menu;
}

void CMainFrame::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Corvell Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("CorvellToolbar"));
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    QStyle* st = style();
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
            m_toolbar->addSeparator();
            continue;
        }
        QAction* a = m_actions.value(b.id);
        a->setIcon(st->standardIcon(b.icon));
        a->setToolTip(a->text().remove('&').remove(QStringLiteral("...")));
        m_toolbar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void CMainFrame::buildStatusBar() {
    m_message = new QLabel(tr("Ready"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("StatusProgress"));
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    statusBar()->addWidget(m_message, 1);
    statusBar()->addWidget(m_progress);
}

void CMainFrame::buildClientArea() {
    m_outer = new QSplitter(Qt::Horizontal, this);
    m_left = new QSplitter(Qt::Vertical, m_outer);
    m_panel = new CTreeProjectView(&m_document, m_left);
    m_panel->setViewSiteFiles(m_flags.viewSiteFiles);
    m_panel->setProgress(m_statusProgress.get());
    {
        const IniFile profile(m_settingsPath.toStdString());
        const FontRecord font = readFontRecord(profile, "projecttree-font");
        m_panel->setFont(viewFontFromRecord(font, QApplication::font()));
        QPalette pal = m_panel->palette();
        pal.setColor(QPalette::Text, viewColourFromRecord(font));
        m_panel->setPalette(pal);
    }
    m_bag = new CBagView(&m_document, m_settingsPath, m_left);
    m_bag->setPrompt(m_prompt);
    m_bag->setFixBrokenLink([this](SiteFile* record) { fixBrokenLink(record); });
    m_bag->setRunPocketCommand(
        [this](SiteFile* record, const std::string& command) { runPocketCommand(record, command); });
    m_bag->setFileCommands([this] { runCommand(cmd::EditFile); }, [this] { runCommand(cmd::ViewInBrowser); });
    m_panel->setPrompt(m_prompt);
    // Delete works on the panel's files and folders, with the panel focused.
    if (QAction* del = m_actions.value(cmd::Delete)) {
        del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_panel->addAction(del);
    }
    m_panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_panel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu(buildPanelMenu(this));
        menu->exec(m_panel->viewport()->mapToGlobal(at));
    });
    m_left->addWidget(m_panel);
    m_left->addWidget(m_bag);
    m_left->setSizes({300, 300});
    m_tabs = new QTabWidget(m_outer);
    m_profile = std::make_unique<IniFile>(m_settingsPath.toStdString());
    WebViewHooks hooks;
    hooks.project = [this] { return m_document.project(); };
    hooks.status = [this](const QString& t) { m_message->setText(t); };
    hooks.statusDone = [this] {
        if (m_progress->isHidden()) m_message->setText(tr("Ready"));
    };
    hooks.legendChanged = [this](bool shown) { m_flags.showLegend = shown; };
    hooks.fullViewChanged = [this](bool full) {
        if (m_flags.fullView == full) return;
        m_flags.fullView = full;
        IniFile(m_settingsPath.toStdString()).writeInt("options", "full view", full ? 1 : 0);
        if (CProject* p = m_document.project()) p->notifyViews(ViewHint::FullView, full);
    };
    hooks.fixBrokenLink = [this](SiteFile* record) { fixBrokenLink(record); };
    hooks.editFile = [this] { runCommand(cmd::EditFile); };
    hooks.viewInBrowser = [this] { runCommand(cmd::ViewInBrowser); };
    hooks.propertiesAvailable = true;
    hooks.properties = [this] { showProperties(); };
    // The shell takes the files themselves (text/uri-list).
    hooks.startFileDrag = [this](const std::vector<SiteFile*>& records) { dragRecordFiles(m_webView, records); };
    hooks.dropFiles = [this](SiteFile* page, const std::vector<std::string>& files) { createLinksTo(page, files); };
    m_webView = new CHyperviewView(m_profile.get(), hooks, m_tabs);
    m_webView->setObjectName(QStringLiteral("WebView"));
    m_webViewLink = std::make_unique<LinkViewLink<CHyperviewView>>(m_webView);
    m_document.addView(m_webViewLink.get());
    m_tabs->addTab(m_webView, tr("Web View"));
    WebViewHooks singleHooks = hooks;
    singleHooks.startFileDrag = [this](const std::vector<SiteFile*>& records) {
        dragRecordFiles(m_singleView, records);
    };
    m_singleView = new CSingleView(m_profile.get(), std::move(singleHooks), m_tabs);
    m_singleView->setObjectName(QStringLiteral("SingleFileView"));
    m_singleView->setDropFiles(
        [this](SiteFile* page, const std::vector<std::string>& files) { createLinksTo(page, files); });
    m_singleViewLink = std::make_unique<LinkViewLink<CSingleView>>(m_singleView);
    m_document.addView(m_singleViewLink.get());
    m_tabs->addTab(m_singleView, tr("Single File View"));
    TreeViewHooks treeHooks;
    static_cast<LinkViewHooks&>(treeHooks) = hooks;
    treeHooks.showDuplicatesChanged = [this](bool shown) {
        m_flags.showDuplicateLinks = shown;
        if (CProject* p = m_document.project()) p->notifyViews(ViewHint::DuplicateLinks, shown);
    };
    treeHooks.startFileDrag = [this](const std::vector<SiteFile*>& records) { dragRecordFiles(m_treeView, records); };
    treeHooks.icon = [](const QString& name) { return programIcon(name); };
    m_treeView = new CTreeLinkView(m_profile.get(), std::move(treeHooks), m_tabs);
    m_treeView->setObjectName(QStringLiteral("TreeView"));
    m_treeViewLink = std::make_unique<LinkViewLink<CTreeLinkView>>(m_treeView);
    m_document.addView(m_treeViewLink.get());
    m_tabs->addTab(m_treeView, tr("Tree View"));
    const TabFont tabFont = readTabFont(IniFile(m_settingsPath.toStdString()));
    QFont f = m_tabs->tabBar()->font();
    f.setBold(tabFont.weight >= 600);
    m_tabs->tabBar()->setFont(f);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainFrame::updateCommands);
    m_outer->addWidget(m_left);
    m_outer->addWidget(m_tabs);
    m_outer->setSizes({200, 600});
    m_outer->setCollapsible(0, true);
    setCentralWidget(m_outer);
}

CommandState CMainFrame::commandState() const {
    CommandState s;
    s.project = project() != nullptr;
    if (project()) {
        // Folders chosen in the panel are not in the shared selection, yet
        // cut, copy, delete and rename work on them.
        s.selection = project()->hasSelection() || (m_panel && m_panel->hasSelectedItems());
        s.selectionEditable = project()->selectionEditable();
        for (const SiteFile* r : project()->selection()) s.selectionHasLocalFile |= r->isLocalFileURL();
        s.selectionHasProperties = project()->selectionHasProperties();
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
    // Without a session the window is going.
    if (!m_session || m_session->busy() || FileOperationRunner::isRunning()) return;
    const CommandState s = commandState();
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        it.value()->setEnabled(commandEnabled(it.key(), s));
        if (auto checked = commandChecked(it.key(), s)) it.value()->setChecked(*checked);
    }
    if (QAction* full = m_actions.value(cmd::FullView)) full->setText(text(fullViewMenuText(s.fullView)));
}

ViewTab CMainFrame::currentTab() const {
    const int index = m_tabs ? m_tabs->currentIndex() : -1;
    return index >= 0 && index < 3 ? static_cast<ViewTab>(index) : ViewTab::None;
}

void CMainFrame::setActiveTab(ViewTab tab) {
    QWidget* focus = QApplication::focusWidget();
    m_tabs->setCurrentIndex(static_cast<int>(tab));
    if (focus) focus->setFocus();
}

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
        case cmd::Find: findCommand(false); break;
        case cmd::Replace: findCommand(true); break;
        case cmd::UndoReplace: undoReplace(); break;
        case cmd::BrokenLinks:
        case cmd::ExternalLinks:
        case cmd::OrphanFiles: searchCommand(id); break;
        case cmd::NewFolder:
        case cmd::Cut:
        case cmd::Copy:
        case cmd::Paste:
        case cmd::Delete:
        case cmd::Rename: fileCommand(id); break;
        case cmd::MarkSiteFiles:
        case cmd::Legend:
        case cmd::ShowDuplicateLinks:
        case cmd::FullView: toggleViewFlag(id); break;
        case cmd::Options: openOptions(); break;
        case cmd::ViewSite:
            ViewSiteDialog::run(
                m_settingsPath.toStdString(), m_loaded.settings.proxyUrl, m_loaded.settings.noProxyPattern, this,
                [this](const std::string& address) { (void)m_integration->editorBrowser().openInBrowser(address); });
            break;
        case cmd::Properties: showProperties(); break;
        case cmd::ImportSite: importSite(); break;
        case cmd::Summary: summary(); break;
        case cmd::Publish: publish(); break;
        case cmd::EditFile: editSelection(); break;
        case cmd::ViewInBrowser: viewSelectionInBrowser(); break;
        case cmd::StyleSheets:
        case cmd::ConvertDocuments:
        case cmd::ConversionOptions: toolCommand(id); break;
        case cmd::ChangeLivery: changeLivery(); break;
        case cmd::NewFromScaffolder: newProjectFromScaffolder(); break;
        case cmd::ContextMenu: {
            // The context menu of the pane that has the focus, as the Menu
            // key opens it.
            QWidget* pane = QApplication::focusWidget();
            if (!pane) break;
            const QPoint centre = pane->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, pane->mapToGlobal(centre));
            QApplication::sendEvent(pane, &event);
            break;
        }
        case cmd::CentreHomePage:
            if (m_webView) m_webView->onCommand(webview_command::kCentreHomePage);
            break;
        case cmd::WebView: setActiveTab(ViewTab::WebView); break;
        case cmd::SingleFileView: setActiveTab(ViewTab::SingleFileView); break;
        case cmd::TreeView: setActiveTab(ViewTab::TreeView); break;
        case cmd::NextTab: setActiveTab(nextTab(currentTab())); break;
        case cmd::PreviousTab: setActiveTab(previousTab(currentTab())); break;
        case cmd::NextPane: focusNextChild(); break;
        case cmd::PreviousPane: focusPreviousChild(); break;
        case cmd::About:
            QMessageBox::about(
                this, tr("About Tessaline Corvell"),
                aboutText(QString::fromStdString(m_loaded.settings.applicationDirectory),
                          tr("Corvell %1\nA site manager for web authors.").arg(QApplication::applicationVersion())));
            break;
        case cmd::HelpContents:
        case cmd::HelpSearch:
        case cmd::HelpOnHelp:
            QMessageBox::information(this, QStringLiteral("Corvell"),
                                     tr("Corvell's help is the README that comes with the program."));
            break;
        default: break;
    }
    updateCommands();
}

void CMainFrame::openOptions() {
    IniFile profile(m_settingsPath.toStdString());
    COptionsDlg dlg(readOptionsValues(profile, m_loaded.settings), this);
    if (dlg.exec() != QDialog::Accepted) return;
    writeOptionsValues(profile, dlg.values());
    const Environment env = processEnvironment();
    m_loaded.settings =
        loadAppSettings(profile, m_loaded.settings.applicationDirectory, env, [this](const std::string& t) {
            QMessageBox::information(this, QStringLiteral("Corvell"), QString::fromStdString(t));
        }).settings;
    editorSettingsChanged();
    // Smooth Scroll takes effect in the open Web View at once.
    if (m_webView) m_webView->setSmoothScroll(m_loaded.settings.smoothScroll);
    // The proxy and the Office flag reach the scanner of the next remap too.
    if (project())
        project()->setNetworkSettings(m_loaded.settings.proxyUrl, m_loaded.settings.noProxyPattern,
                                      m_loaded.settings.mapOfficeDocuments);
}

void CMainFrame::showProgress(const QString& label, const QString& item, int value, int maximum) {
    m_message->setText(label + item);
    if (maximum > 0) {
        m_progress->setRange(0, maximum);
        m_progress->setValue(value);
        m_progress->setTextVisible(true);
        m_progress->setFormat(QStringLiteral("%p%"));
        m_progress->show();
    }
}

void CMainFrame::showMappingProgress(const QString& text, int pages) {
    m_message->setText(text);
    // The number of pages to come is not known while mapping: the bar
    // counts the pages mapped so far.
    m_progress->setRange(0, pages + 1);
    m_progress->setValue(pages);
    m_progress->setFormat(pages == 1 ? tr("1 page") : tr("%1 pages").arg(pages));
    m_progress->setTextVisible(true);
    m_progress->show();
}

void CMainFrame::endProgress() {
    m_progress->hide();
    m_message->setText(tr("Ready"));
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &CMainFrame::firstActivation);
    }
}

void CMainFrame::setSplash(QWidget* splash) {
    m_splash = splash;
    if (!splash) return;
    QRect r = splash->frameGeometry();
    r.moveCenter(frameGeometry().center());
    splash->move(r.topLeft());
    qApp->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            if (m_splash) m_splash->close();
            qApp->removeEventFilter(this);
            break;
        default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::firstActivation() {
    if (m_splash) m_splash->close();
    qApp->removeEventFilter(this);
    const QString path = m_pendingOpenPath;
    m_pendingOpenPath.clear();
    if (path.isEmpty()) return;
    switch (pendingOpenAction(path.toStdString())) {
        case PendingOpenAction::OpenProject: openProject(path); break;
        case PendingOpenAction::NewProjectFromFile: newProjectFromFile(path); break;
        case PendingOpenAction::None: break;
    }
    const QMap<QString, int> views = {{QStringLiteral("web"), cmd::WebView},
                                      {QStringLiteral("single"), cmd::SingleFileView},
                                      {QStringLiteral("tree"), cmd::TreeView},
                                      {QStringLiteral("summary"), cmd::Summary}};
    if (const int id = views.value(m_startView, 0); id != 0 && project())
        QTimer::singleShot(0, this, [this, id] { runCommand(id); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_session->busy()) {
        event->ignore();
        return;
    }
    WindowPlacement p;
    const QRect r = normalGeometry();
    p.showCommand = isMaximized() ? 3 : 1;
    p.left = r.left();
    p.top = r.top();
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    IniFile profile(m_settingsPath.toStdString());
    saveWindowPlacement(profile, p);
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
    if (project()) project()->setPrompt(m_prompt);
}

bool CMainFrame::openProject(const QString& path) {
    if (m_session->busy()) return false;
    WaitCursor wait;
    return m_session->open(path.toStdString(), projectContext());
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
    m_document.setProject(project());
    setWindowTitle(windowTitleFor(project() ? QString::fromStdString(project()->projectFilePath()) : QString()));
    endProgress();
    updateRecentMenu();
    updateCommands();
}

void CMainFrame::remapStarting() {
    m_remapWait = std::make_unique<WaitCursor>();
    m_remapPause = std::make_unique<PaintPause>(m_webView);
}

void CMainFrame::remapFinished() {
    // A remap that failed half way leaves the views waiting for the
    // rebuilt link map: show them what the project holds now.
    if (m_document.lastHint() == ViewHint::RemapAboutToStart) m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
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
    text += QString::fromStdString(pages.front());
    if (pages.size() > 1) text += tr(" and %n more", nullptr, static_cast<int>(pages.size() - 1));
    m_message->setText(text);
}

void CMainFrame::callLater(const std::function<void()>& call) { QTimer::singleShot(0, this, call); }

bool CMainFrame::inFront() const { return isActiveWindow(); }

void CMainFrame::closeProject() {
    // A replace can be undone only while its project is open.
    m_replaceUndo->clear();
    m_session->close();
}

void CMainFrame::remapProject() { (void)m_session->runRemap(); }

void CMainFrame::chooseWebRoot() {
    if (!project() || m_session->busy()) return;
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Folder the site is served from (root-relative links start here)"),
                                          QString::fromStdString(project()->webRootFolder()));
    if (folder.isEmpty()) return;
    (void)setWebRoot(folder);
}

bool CMainFrame::setWebRoot(const QString& folder) {
    const std::string wanted = folder.isEmpty() ? std::string() : QDir::cleanPath(folder).toStdString();
    return m_session->setWebRoot(wanted);
}

void CMainFrame::findCommand(bool replace) {
    if (!project() || m_session->busy()) return;
    {
        BusyScope busy(*m_session);
        FindCommandHost host;
        host.project = project();
        host.prompt = m_prompt;
        host.undo = m_replaceUndo.get();
        host.profilePath = m_settingsPath.toStdString();
        host.applicationDirectory = m_loaded.settings.applicationDirectory;
        host.parent = this;
        host.status = [this](const QString& text) { showProgress(text, QString()); };
        host.ready = [this] { endProgress(); };
        host.remap = [this] { m_session->remap(); };
        host.editor = [this](const FindRequest& request) { openInEditor(request); };
        runFindCommand(host, replace);
    }
    endProgress();
    updateCommands();
}

void CMainFrame::undoReplace() {
    if (!project() || m_session->busy() || !m_replaceUndo->available()) return;
    {
        BusyScope busy(*m_session);
        if (corvell::undoReplace(*m_replaceUndo, *m_prompt)) m_session->remap();
    }
    endProgress();
    updateCommands();
}

void CMainFrame::runPocketCommand(SiteFile* record, const std::string& command) {
    if (!record) return;
    corvell::runPocketCommand(*m_prompt, command, record->fullPath(),
                              [this](const FindRequest& request) { openInEditor(request); });
}

void CMainFrame::openInEditor(const FindRequest& request) {
    std::vector<std::string> paths;
    if (request.fileName.empty()) {
        if (project())
            for (const SiteFile* r : project()->selection())
                if (r->isLocalFileURL()) paths.push_back(r->fullPath());
    } else if (request.fileName.front() == '/' || !project()) {
        paths.push_back(request.fileName);
    } else {
        std::string folder = project()->rootFolder();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        paths.push_back(folder + request.fileName);
    }
    const std::vector<std::string> commands =
        editorFindCommands(request.findDisplay(), request.replaceDisplay(), request.options.wholeWords,
                           request.options.usePattern, request.options.matchCase);
    for (const std::string& path : paths)
        if (editPath(path)) (void)m_integration->editorBrowser().sendEditorSearch(commands);
}

void CMainFrame::publish() {
    if (!project() || m_session->busy()) return;
    // Each run pauses the change watch itself (a local site may lie inside
    // the project); changes made outside meanwhile are the dialog's to take.
    BusyScope busy(*m_session, false);
    const std::string appDir = m_loaded.settings.applicationDirectory.empty() ? defaultApplicationDirectory().string()
                                                                              : m_loaded.settings.applicationDirectory;
    // Changes made outside while the dialog is open are taken up by the
    // dialog's own timer, between runs.
    PublishDialog::run(*project(), *m_prompt, m_settingsPath.toStdString(), appDir, this,
                       [this] { return takeOutsideChanges(); });
}

void CMainFrame::summary() {
    if (!project() || m_session->busy()) return;
    // The worker reads the project while its progress dialog is up: nothing
    // may remap it meanwhile.
    BusyScope busy(*m_session);
    runSummaryCommand(*project(), *m_prompt, this);
}

void CMainFrame::importSite() {
    if (!project() || m_session->busy()) return;
    {
        BusyScope busy(*m_session);
        ImportSiteDialog::run(
            *project(), *m_prompt, [this] { m_session->remap(); }, m_loaded.settings.proxyUrl,
            m_loaded.settings.noProxyPattern, this);
        m_session->saveAfterChange();
    }
    endProgress();
    updateCommands();
}

void CMainFrame::createLinksTo(SiteFile* page, const std::vector<std::string>& files) {
    if (!project() || m_session->busy() || !page) return;
    bool added = false;
    {
        BusyScope busy(*m_session);
        const OfficeLinkAdder office = [](const std::string& document, const std::string& text,
                                          const std::string& address, std::string& why) {
            OfficeLinks& links = programOfficeLinks();
            if (links.addLink(document, text, address, {}) == 1) return true;
            why = links.lastError();
            return false;
        };
        added = createLinks(*project(), files, *page, *m_prompt, office) == LinkCreationOutcome::Added;
    }
    // The views show the new links once the site is mapped again.
    if (added) QTimer::singleShot(0, this, &CMainFrame::remapProject);
}

void CMainFrame::editorSettingsChanged() {
    const AppSettings& a = m_loaded.settings;
    m_integration->editorBrowser().setSettings(
        {a.htmlEditor, a.htmlBrowser, a.cssEditor, a.editorDdeName.empty() ? std::string("nvkor") : a.editorDdeName});
}

bool CMainFrame::editPath(const std::string& path) { return m_integration->editorBrowser().editFile(path); }

void CMainFrame::editSelection() {
    if (!project()) return;
    // The selection may change while an editor is waited for.
    const std::vector<SiteFile*> chosen = project()->selection();
    std::vector<std::string> paths;
    for (const SiteFile* r : chosen)
        if (r->isLocalFileURL()) paths.push_back(r->fullPath());
    for (const std::string& path : paths) (void)editPath(path);
}

void CMainFrame::viewSelectionInBrowser() {
    if (!project()) return;
    std::vector<std::string> addresses;
    for (const SiteFile* r : project()->selection())
        addresses.push_back(r->isWebAddress() ? r->url().toString() : r->fullPath());
    for (const std::string& a : addresses)
        if (!a.empty()) (void)m_integration->editorBrowser().viewInBrowser(a);
}

void CMainFrame::toolCommand(int id) const {
    runToolCommand(static_cast<ToolCommand>(id), m_loaded.settings, defaultLauncher());
}

void CMainFrame::changeLivery() {
    if (m_session->busy()) return;
    // The library rewrites pages while the program waits in front: the
    // watcher notes what it changed, as it would for any other program.
    std::unique_ptr<ChangeWatcher> watch;
    if (project() && !m_session->watcher() && !project()->rootFolder().empty()) {
        watch = std::make_unique<ChangeWatcher>(*project(), project()->rootFolder());
        if (!watch->start()) watch.reset();
    }
    {
        BusyScope busy(*m_session, false);
        ChangeLivery command(*m_prompt);
        (void)command.run(project(), this);
    }
    if (watch) watch->stop();
}

void CMainFrame::newProjectFromScaffolder() {
    if (m_session->busy() || !m_scaffolder.available()) return;
    const std::string home = m_scaffolder.run(this, m_loaded.settings.htmlBrowser);
    if (home.empty()) return;
    QCoreApplication::processEvents();
    newProjectFromFile(QString::fromStdString(home));
}

SaveNoticeOutcome CMainFrame::editorSaveNotice(const std::string& path) {
    switch (m_session->editorSaveNotice(path)) {
        case EditorSaveOutcome::Recorded: return SaveNoticeOutcome::Recorded;
        case EditorSaveOutcome::NoProject: return SaveNoticeOutcome::NoProject;
        case EditorSaveOutcome::OutsideProject: return SaveNoticeOutcome::OutsideProject;
    }
    return SaveNoticeOutcome::Unavailable;
}

bool CMainFrame::changeTimerRunning() const { return m_changeTimer && m_changeTimer->isActive(); }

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

void CMainFrame::showProperties() {
    if (!project()) return;
    for (const SiteFile* record : project()->selection()) {
        if (!record->isLocalFileURL()) continue;
        PropertiesDialog dialog(QString::fromStdString(record->fullPath()),
                                QString::fromStdString(displayKind(*record)), this);
        dialog.exec();
        return;
    }
}

void CMainFrame::fixBrokenLink(SiteFile* record) {
    if (!project() || m_session->busy() || !record) return;
    {
        BusyScope busy(*m_session);
        // The fix remaps; the Web View lets go of the old records when the
        // remap starts and draws the new ones after it, so it stays painted
        // under the dialog.
        project()->setCurrentRecord(record);
        FixBrokenLinksDialog dialog(*project(), *m_prompt, true, this);
        dialog.exec();
        if (m_document.lastHint() == ViewHint::RemapAboutToStart)
            m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
        m_session->saveAfterChange();
    }
    endProgress();
    updateCommands();
}

void CMainFrame::searchCommand(int id) {
    if (!project() || m_session->busy()) return;
    {
        BusyScope busy(*m_session);
        // A fix remaps; the Web View follows the remap's hints and stays
        // painted under the dialogs.
        if (id == cmd::BrokenLinks) {
            BrokenLinksDialog::run(*project(), *m_prompt, this);
        } else if (id == cmd::ExternalLinks) {
            const IniFile profile(m_settingsPath.toStdString());
            ExternalLinksDialog::run(
                *project(), *m_prompt,
                readExternalCheckSettings(profile, m_loaded.settings.proxyUrl, m_loaded.settings.noProxyPattern), this);
        } else {
            OrphanFilesDialog::run(*project(), *m_prompt, this);
        }
        if (m_document.lastHint() == ViewHint::RemapAboutToStart)
            m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
        // Fixed links and the search's pocket are kept at once.
        m_session->saveAfterChange();
    }
    endProgress();
    updateCommands();
}

void CMainFrame::fileCommand(int id) {
    if (!project() || m_session->busy()) return;
    BusyScope busy(*m_session);
    switch (id) {
        case cmd::NewFolder: project()->notifyViews(ViewHint::NewFolder); break;
        case cmd::Cut:
            project()->notifyViews(ViewHint::Cut);
            m_clipboard = ClipboardState::Cut;
            break;
        case cmd::Copy:
            project()->notifyViews(ViewHint::Copy);
            m_clipboard = ClipboardState::Copied;
            break;
        case cmd::Paste:
            if (m_clipboard == ClipboardState::Cut) {
                project()->notifyViews(ViewHint::PasteAfterCut);
                m_clipboard = ClipboardState::Empty;
            } else if (m_clipboard == ClipboardState::Copied) {
                project()->notifyViews(ViewHint::PasteAfterCopy);
            }
            break;
        case cmd::Delete: {
            WaitCursor wait;
            (void)m_panel->deleteSelected();
            // A remap that failed half way leaves the views waiting.
            if (m_document.lastHint() == ViewHint::RemapAboutToStart)
                m_document.updateAllViews(ViewHint::LinkMapRebuilt, {});
            endProgress();
            break;
        }
        case cmd::Rename: project()->notifyViews(ViewHint::Rename); break;
        default: break;
    }
}

void CMainFrame::toggleViewFlag(int id) {
    if (!project()) return;
    IniFile profile(m_settingsPath.toStdString());
    switch (id) {
        case cmd::MarkSiteFiles:
            m_flags.viewSiteFiles = !m_flags.viewSiteFiles;
            project()->notifyViews(ViewHint::RemapAboutToStart);
            project()->notifyViews(ViewHint::MarkSiteFiles, m_flags.viewSiteFiles);
            (void)profile.writeInt("options", "view site files", m_flags.viewSiteFiles ? 1 : 0);
            break;
        case cmd::Legend:
            m_flags.showLegend = !m_flags.showLegend;
            project()->notifyViews(ViewHint::Legend, m_flags.showLegend);
            break;
        case cmd::ShowDuplicateLinks:
            m_flags.showDuplicateLinks = !m_flags.showDuplicateLinks;
            project()->notifyViews(ViewHint::DuplicateLinks, m_flags.showDuplicateLinks);
            break;
        case cmd::FullView:
            m_flags.fullView = !m_flags.fullView;
            project()->notifyViews(ViewHint::FullView, m_flags.fullView);
            (void)profile.writeInt("options", "full view", m_flags.fullView ? 1 : 0);
            break;
        default: break;
    }
}

void CMainFrame::chooseAndOpenProject() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose existing project"), QString(),
                                                      QStringLiteral("Project Files (*.wsp)"));
    if (path.isEmpty()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    openProject(path);
}

void CMainFrame::chooseAndCreateProject() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Choose root page for project"), QString(),
        QStringLiteral("HTML Files (*.htm *.html *.shtml);;Word Documents (*.doc);;All Files (*)"));
    if (path.isEmpty()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    newProjectFromFile(path);
}

void CMainFrame::openRecent(int index) {
    const auto& entries = m_recent->entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // A copy: opening changes the list.
    const QString path = QString::fromStdString(entries[static_cast<size_t>(index)]);
    openProject(path);
}

void CMainFrame::updateRecentMenu() {
    const auto& entries = m_recent->entries();
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i) {
        QAction* a = m_actions.value(cmd::RecentFirst + i);
        if (!a) continue;
        const bool used = i < static_cast<int>(entries.size());
        a->setVisible(used);
        if (used) {
            QString shown = QString::fromStdString(entries[static_cast<size_t>(i)]);
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        }
    }
}

}  // namespace corvell
