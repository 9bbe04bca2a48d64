#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include "app/COptionsDlg.h"

namespace corvell {
namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QWidget* placeholderView(const QString& what, QWidget* parent) {
    auto* label = new QLabel(what, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

}  // namespace

CMainFrame::CMainFrame(const LoadedSettings& loaded, const ViewFlags& flags, QString settingsPath,
                       QString pendingOpenPath, QWidget* parent)
    : QMainWindow(parent), m_loaded(loaded), m_flags(flags), m_settingsPath(std::move(settingsPath)),
      m_pendingOpenPath(std::move(pendingOpenPath)) {
    setWindowTitle(QStringLiteral("Corvell"));
    buildActions();
    buildMenus();
    buildToolbar();
    buildStatusBar();
    buildClientArea();
    const WindowPlacement& wp = m_loaded.placement;
    setGeometry(wp.left, wp.top, std::max(320, wp.right - wp.left), std::max(240, wp.bottom - wp.top));
    if (wp.showCommand == 3) setWindowState(Qt::WindowMaximized);
    updateCommands();
    // Menus and toolbar follow the state, as an idle update would.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::updateCommands);
    idle->start(250);
}

void CMainFrame::buildActions() {
    for (const CommandInfo& c : commandTable()) {
        auto* a = new QAction(c.menuText.empty() ? QString::number(c.id) : text(c.menuText), this);
        if (!c.shortcut.empty()) a->setShortcut(QKeySequence(text(c.shortcut)));
        a->setShortcutContext(Qt::WindowShortcut);
        if (commandChecked(c.id, CommandState{}).has_value()) a->setCheckable(true);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        m_actions.insert(c.id, a);
        if (c.menu == MenuId::None) addAction(a);
    }
}

void CMainFrame::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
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
                if (c.id == cmd::Exit) file->addSeparator();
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

void CMainFrame::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Corvell Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("CorvellToolbar"));
    m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    QStyle* st = style();
    const struct {
        int id;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {cmd::NewFromTemplate, QStyle::SP_FileIcon}, {cmd::OpenProject, QStyle::SP_DialogOpenButton}, {0, {}},
        {cmd::EditFile, QStyle::SP_FileDialogDetailedView}, {cmd::ViewInBrowser, QStyle::SP_ComputerIcon},
        {cmd::Properties, QStyle::SP_FileDialogInfoView}, {0, {}}, {cmd::Find, QStyle::SP_FileDialogContentsView},
        {cmd::Remap, QStyle::SP_BrowserReload}, {cmd::Publish, QStyle::SP_ArrowUp},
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
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    statusBar()->addWidget(m_message, 1);
    statusBar()->addWidget(m_progress);
}

void CMainFrame::buildClientArea() {
    m_outer = new QSplitter(Qt::Horizontal, this);
    m_left = new QSplitter(Qt::Vertical, m_outer);
    auto* projectPanel = new QTreeWidget(m_left);
    projectPanel->setObjectName(QStringLiteral("ProjectPanel"));
    projectPanel->setHeaderHidden(true);
    auto* pockets = new QTreeWidget(m_left);
    pockets->setObjectName(QStringLiteral("PocketView"));
    pockets->setHeaderHidden(true);
    m_left->addWidget(projectPanel);
    m_left->addWidget(pockets);
    m_left->setSizes({300, 300});
    m_tabs = new QTabWidget(m_outer);
    m_tabs->addTab(placeholderView(tr("Open a project or map a home page to see its links."), m_tabs), tr("Web View"));
    m_tabs->addTab(placeholderView(tr("No page selected."), m_tabs), tr("Single File View"));
    m_tabs->addTab(placeholderView(tr("No project open."), m_tabs), tr("Tree View"));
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
    s.project = false;
    s.activeTab = m_tabs ? m_tabs->currentIndex() : 3;
    s.clipboard = m_clipboard;
    s.conversionAvailable = conversionCommandsEnabled(IniFile(m_settingsPath.toStdString()));
    s.viewSiteFiles = m_flags.viewSiteFiles;
    s.showLegend = m_flags.showLegend;
    s.showDuplicateLinks = m_flags.showDuplicateLinks;
    s.fullView = m_flags.fullView;
    return s;
}

void CMainFrame::updateCommands() {
    const CommandState s = commandState();
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        it.value()->setEnabled(commandEnabled(it.key(), s));
        if (auto checked = commandChecked(it.key(), s)) it.value()->setChecked(*checked);
    }
    if (QAction* full = m_actions.value(cmd::FullView)) full->setText(text(fullViewMenuText(s.fullView)));
}

void CMainFrame::setActiveTab(int tab) {
    QWidget* focus = QApplication::focusWidget();
    m_tabs->setCurrentIndex(tab);
    if (focus) focus->setFocus();
}

void CMainFrame::runCommand(int id) {
    const CommandState s = commandState();
    if (!commandEnabled(id, s)) return;
    switch (id) {
        case cmd::Exit: close(); break;
        case cmd::Options: openOptions(); break;
        case cmd::WebView: setActiveTab(0); break;
        case cmd::SingleFileView: setActiveTab(1); break;
        case cmd::TreeView: setActiveTab(2); break;
        case cmd::NextTab: setActiveTab(nextTab(m_tabs->currentIndex())); break;
        case cmd::PreviousTab: setActiveTab(previousTab(m_tabs->currentIndex())); break;
        case cmd::NextPane: focusNextChild(); break;
        case cmd::PreviousPane: focusPreviousChild(); break;
        case cmd::About:
            QMessageBox::about(this, tr("About Tessaline Corvell"),
                               tr("Corvell %1\nA site manager for web authors.").arg(QApplication::applicationVersion()));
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
    m_loaded.settings = loadAppSettings(profile, m_loaded.settings.applicationDirectory, env, [this](const std::string& t) {
                            QMessageBox::information(this, QStringLiteral("Corvell"), QString::fromStdString(t));
                        }).settings;
}

void CMainFrame::showProgress(const QString& label, const QString& item, int value, int maximum) {
    m_message->setText(label + item);
    if (maximum > 0) {
        m_progress->setRange(0, maximum);
        m_progress->setValue(value);
        m_progress->show();
    }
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

void CMainFrame::firstActivation() {
    // The pending open is taken once; opening projects comes with the project panel.
    m_pendingOpenPath.clear();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    WindowPlacement p;
    const QRect r = normalGeometry();
    p.showCommand = isMaximized() ? 3 : 1;
    p.left = r.left();
    p.top = r.top();
    p.right = r.right() + 1;
    p.bottom = r.bottom() + 1;
    IniFile profile(m_settingsPath.toStdString());
    saveWindowPlacement(profile, p);
    event->accept();
}

}  // namespace corvell
