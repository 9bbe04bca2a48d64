/*
 * Builds the window's split area, with the project panel and bag on the left and three tabbed link
 * views on the right, and wires them to the document and the commands. Project hints travel from
 * the document through a small adapter to each link view; user actions travel back through hooks
 * to the command registry or the window's own callbacks. The view flags are shared with the
 * window, and the hooks keep them in step with what the views show. Teardown order matters, since
 * the views use the document and the settings profile until they are deleted.
 */
#include "app/FrameViews.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

#include "app/CCorvellDoc.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/Icons.h"
#include "app/ViewFont.h"
#include "app/panels/CBagView.h"
#include "app/panels/CTreeProjectView.h"
#include "project/CProject.h"
#include "support/AppSettings.h"
#include "views/CHyperviewView.h"
#include "views/CSingleView.h"
#include "views/CTreeLinkView.h"
#include "views/ReadableColour.h"

namespace corvell {
namespace {

// Hands the project's hints to a link view (the Web View, the Tree View),
// which fetches the project itself through its hooks.
template <class View>
class LinkViewLink : public ProjectView {
public:
    explicit LinkViewLink(View* view) : m_view(view) {}
    // The project passed in is ignored: the view asks its project hook instead, so that hook must
    // already answer with the new project when this is called.
    void setProject(CProject*) override {
        if (m_view) m_view->onUpdate(ViewHint::ProjectOpened);
    }
    void onUpdate(ViewHint hint, const HintArgument& argument) override {
        if (m_view) m_view->onUpdate(hint, argument);
    }

private:
    // Becomes null when the view is deleted, so a hint that comes later is dropped.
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
    // Qt deletes the drag object once it is done, and the drag owns its data, so neither is freed
    // here.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Blocks until the drop or its cancelling. Move is not offered, so a target is not invited to
    // take the files away from the project.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

}  // namespace

FrameViews::FrameViews(CCorvellDoc& document, const QString& settingsPath, ViewFlags& flags, CommandRegistry& commands,
                       ProgressReporter* progress, FrameViewHooks hooks, QWidget* parent)
    : m_document(document), m_flags(flags), m_commands(commands), m_hooks(std::move(hooks)) {
    m_outer = new QSplitter(Qt::Horizontal, parent);
    m_left = new QSplitter(Qt::Vertical, m_outer);
    buildPanels(settingsPath, progress);
    // Needs the panel that buildPanels() has just made.
    connectPanelCommands();
    m_left->addWidget(m_panel);
    m_left->addWidget(m_bag);
    m_left->setSizes({300, 300});
    m_tabs = new QTabWidget(m_outer);
    buildLinkViews(settingsPath);
    const TabFont tabFont = readTabFont(IniFile(settingsPath.toStdString()));
    QFont f = m_tabs->tabBar()->font();
    // Only the weight is taken over: 700 gives bold tabs, 400 plain ones.
    f.setBold(tabFont.weight >= 600);
    m_tabs->tabBar()->setFont(f);
    m_outer->addWidget(m_left);
    m_outer->addWidget(m_tabs);
    // Shares rather than fixed widths: the tabs get about three times the room of the left side.
    m_outer->setSizes({200, 600});
    m_outer->setCollapsible(0, true);
}

FrameViews::~FrameViews() {
    // The links leave the document before their views are deleted, so the document keeps no
    // pointer to an adapter that is about to go.
    if (m_webViewLink) m_document.removeView(m_webViewLink.get());
    if (m_treeViewLink) m_document.removeView(m_treeViewLink.get());
    if (m_singleViewLink) m_document.removeView(m_singleViewLink.get());
    // The link views write their flags to m_profile when they go.
    delete m_webView;
    delete m_treeView;
    delete m_singleView;
    // The panels leave the document as they go, so they go while it is
    // still there (child widgets would otherwise go after the window's
    // members).
    delete m_panel;
    delete m_bag;
}

void FrameViews::buildPanels(const QString& settingsPath, ProgressReporter* progress) {
    m_panel = new CTreeProjectView(&m_document, m_left);
    m_panel->setViewSiteFiles(m_flags.viewSiteFiles);
    m_panel->setProgress(progress);
    {
        const IniFile profile(settingsPath.toStdString());
        const FontRecord font = readFontRecord(profile, "projecttree-font");
        m_panel->setFont(viewFontFromRecord(font, QApplication::font()));
        QPalette pal = m_panel->palette();
        // The settings' colour is adjusted against this palette's base, so the palette is fetched
        // first.
        pal.setColor(QPalette::Text, readableOnBase(viewColourFromRecord(font), pal));
        m_panel->setPalette(pal);
    }
    m_bag = new CBagView(&m_document, settingsPath, m_left);
    m_bag->setFixBrokenLink([this](SiteFile* record) {
        // Looked up at each click instead of stored, so a feature may set its action after the
        // views are built; an unset one does nothing.
        if (const auto& fix = m_commands.recordActions().fixBrokenLink) fix(record);
    });
    m_bag->setRunPocketCommand([this](SiteFile* record, const std::string& command) {
        if (const auto& run = m_commands.recordActions().pocketCommand) run(record, command);
    });
    m_bag->setFileCommands([this] { m_hooks.runCommand(cmd::EditFile); },
                           [this] { m_hooks.runCommand(cmd::ViewInBrowser); });
}

void FrameViews::buildLinkViews(const QString& settingsPath) {
    // One profile is lent to all three link views as a plain pointer, so it has to outlive them.
    m_profile = std::make_unique<IniFile>(settingsPath.toStdString());
    const std::string profilePath = settingsPath.toStdString();
    const auto dropFiles = [this](SiteFile* page, const std::vector<std::string>& files) {
        if (const auto& create = m_commands.recordActions().createLinks) create(page, files);
    };
    WebViewHooks hooks;
    // Asked anew at each call, so the views follow a project being opened or closed.
    hooks.project = [this] { return m_document.project(); };
    hooks.status = m_hooks.status;
    hooks.statusDone = m_hooks.statusDone;
    hooks.legendChanged = [this](bool shown) { m_flags.showLegend = shown; };
    hooks.fullViewChanged = [this, profilePath](bool full) {
        // An unchanged value ends here, so a view that reports the flag back while being told of
        // it causes no second write or round of hints. The flag is therefore set before the views
        // are notified.
        if (m_flags.fullView == full) return;
        m_flags.fullView = full;
        IniFile(profilePath).writeInt("options", "full view", full ? 1 : 0);
        if (CProject* p = m_document.project()) p->notifyViews(ViewHint::FullView, full);
    };
    hooks.fixBrokenLink = [this](SiteFile* record) {
        if (const auto& fix = m_commands.recordActions().fixBrokenLink) fix(record);
    };
    hooks.editFile = [this] { m_hooks.runCommand(cmd::EditFile); };
    hooks.viewInBrowser = [this] { m_hooks.runCommand(cmd::ViewInBrowser); };
    hooks.propertiesAvailable = true;
    hooks.properties = [this] { (void)m_commands.run(cmd::Properties); };
    // The shell takes the files themselves (text/uri-list).
    hooks.startFileDrag = [this](const std::vector<SiteFile*>& records) { dragRecordFiles(m_webView, records); };
    hooks.dropFiles = dropFiles;
    // Passed by copy, not moved: the other two views' hooks are derived from the same set below.
    m_webView = new CHyperviewView(m_profile.get(), hooks, m_tabs);
    m_webView->setObjectName(QStringLiteral("WebView"));
    m_webViewLink = std::make_unique<LinkViewLink<CHyperviewView>>(m_webView);
    m_document.addView(m_webViewLink.get());
    m_tabs->addTab(m_webView, QObject::tr("Web View"));
    WebViewHooks singleHooks = hooks;
    // Replaced so that the drag's source is the view it began in, not the Web View.
    singleHooks.startFileDrag = [this](const std::vector<SiteFile*>& records) {
        dragRecordFiles(m_singleView, records);
    };
    m_singleView = new CSingleView(m_profile.get(), std::move(singleHooks), m_tabs);
    m_singleView->setObjectName(QStringLiteral("SingleFileView"));
    m_singleView->setDropFiles(dropFiles);
    m_singleViewLink = std::make_unique<LinkViewLink<CSingleView>>(m_singleView);
    m_document.addView(m_singleViewLink.get());
    m_tabs->addTab(m_singleView, QObject::tr("Single File View"));
    TreeViewHooks treeHooks;
    // Copies only the part common to all link views; the hooks particular to the tree are filled
    // in after it.
    static_cast<LinkViewHooks&>(treeHooks) = hooks;
    treeHooks.showDuplicatesChanged = [this](bool shown) {
        // Unlike the full view switch, this hook writes nothing to the settings itself; it updates
        // the flag, then tells the views.
        m_flags.showDuplicateLinks = shown;
        if (CProject* p = m_document.project()) p->notifyViews(ViewHint::DuplicateLinks, shown);
    };
    treeHooks.startFileDrag = [this](const std::vector<SiteFile*>& records) { dragRecordFiles(m_treeView, records); };
    treeHooks.icon = [](const QString& name) { return programIcon(name); };
    m_treeView = new CTreeLinkView(m_profile.get(), std::move(treeHooks), m_tabs);
    m_treeView->setObjectName(QStringLiteral("TreeView"));
    m_treeViewLink = std::make_unique<LinkViewLink<CTreeLinkView>>(m_treeView);
    m_document.addView(m_treeViewLink.get());
    m_tabs->addTab(m_treeView, QObject::tr("Tree View"));
}

void FrameViews::connectPanelCommands() {
    if (QAction* del = m_hooks.deleteAction) {
        // Limits the shortcut to times when the panel or a child of it has the focus, so the key
        // keeps its own meaning elsewhere. It takes effect through the action being added to the
        // panel.
        del->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_panel->addAction(del);
    }
    m_panel->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_panel, &QWidget::customContextMenuRequested, m_panel, [this](const QPoint& at) {
        if (!m_hooks.panelMenu) return;
        std::unique_ptr<QMenu> menu(m_hooks.panelMenu());
        // The position comes in viewport coordinates, as for any Qt scroll area, so it is mapped
        // from the viewport. exec() returns when the menu closes, and the menu is then deleted.
        menu->exec(m_panel->viewport()->mapToGlobal(at));
    });
}

ViewTab FrameViews::currentTab() const {
    const int index = m_tabs ? m_tabs->currentIndex() : -1;
    // The cast relies on the tabs being added in the order of ViewTab's values: Web View 0, Single
    // File View 1, Tree View 2. With no tab current the index is -1, which gives None.
    return index >= 0 && index < 3 ? static_cast<ViewTab>(index) : ViewTab::None;
}

void FrameViews::setActiveTab(ViewTab tab) {
    // Noted before the switch, as changing tabs can move the focus; it is handed back afterwards.
    QWidget* focus = QApplication::focusWidget();
    m_tabs->setCurrentIndex(static_cast<int>(tab));
    if (focus) focus->setFocus();
}

void FrameViews::centreHomePage() {
    if (m_webView) m_webView->onCommand(webview_command::kCentreHomePage);
}

}  // namespace corvell
