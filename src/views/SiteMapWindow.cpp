/*
 * Shows a collection as a hyperbolic tree and lets the mouse select its records. build() replaces
 * the tree, whose nodes point at the caller's records; the selected flag on those records decides
 * the node colours, so a click sets flags, tells the owner and then repaints. Left presses and
 * releases and all mouse moves also go on to the tree, while the right button on a selectable map
 * selects and offers a menu. Without nodes, mouse input is ignored and only the background is
 * painted.
 */
#include "views/SiteMapWindow.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "project/SiteFile.h"

namespace corvell {

SiteMapWindow::SiteMapWindow(std::function<void()> selectionChanged, bool selectable, QWidget* parent)
    : QWidget(parent), m_selectionChanged(std::move(selectionChanged)), m_selectable(selectable) {
    // Replaces the Base brush set by NodePainter, so the map matches the dialog around it and the
    // fill used when it is empty.
    m_painter.standardPainter().SetBackgroundBrush(palette().brush(QPalette::Window));
    setMouseTracking(true);
}

SiteMapWindow::~SiteMapWindow() = default;

void SiteMapWindow::clear() {
    m_tree.reset();
    update();
}

void SiteMapWindow::build(const CProject::Records& records, const RAMCacheWebDocumentCollection& collection,
                          const std::string& startURL, bool selectAll) {
    m_tree.reset();
    // A widget without a size yet still gives the tree at least one pixel each way.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    m_tree = std::make_unique<WebViewTree>(w, h, &m_painter.standardPainter());
    m_tree->SetClientWindow(this);
    m_tree->SetNodeDispInfoSource(&m_painter);
    WebViewBuild input;
    input.records = &records;
    input.collection = &collection;
    input.startURL = startURL;
    input.fullView = true;
    m_tree->build(input);
    m_tree->SetOrientation(HTRight);
    m_painter.standardPainter().SetLongText(true);
    m_painter.setDisplayFilenames(true);
    if (selectAll) {
        for (const auto& [key, record] : records) {
            if (record) record->setSelected(true);
        }
    }
    m_tree->Resize(w, h);
    update();
}

void SiteMapWindow::selectOnly(WebViewNode* node) {
    // Needs a built tree and one of its nodes. Nodes are created only for records that were found,
    // so record() is not null here.
    for (const auto& n : m_tree->allNodes()) n->record()->setSelected(false);
    m_tree->selectedNodes().clear();
    node->record()->setSelected(true);
    m_tree->selectedNodes().push_back(node);
    m_tree->BringToFront(node);
}

void SiteMapWindow::mousePressEvent(QMouseEvent* event) {
    if (!hasNodes()) return;
    const QPoint point = event->position().toPoint();
    WebViewNode* node = m_tree->nodeAt(point.x(), point.y());
    if (event->button() == Qt::LeftButton) {
        if (node) {
            if (event->modifiers() & Qt::ControlModifier) node->record()->setSelected(!node->record()->isSelected());
            else selectOnly(node);
            if (m_selectionChanged) m_selectionChanged();
            update();
        }
        m_tree->MousePress(event->position());
    } else if (event->button() == Qt::RightButton && m_selectable) {
        m_lastClick = point;
        // A right click on a node already selected leaves a multiple selection as it is.
        if (node && !node->record()->isSelected()) {
            selectOnly(node);
            if (m_selectionChanged) m_selectionChanged();
            update();
        }
    }
}

void SiteMapWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasNodes()) return;
    if (event->button() == Qt::LeftButton) {
        m_tree->MouseRelease(event->position());
    } else if (event->button() == Qt::RightButton && m_selectable) {
        const QPoint point = event->position().toPoint();
        m_lastClick = point;
        std::unique_ptr<QMenu> menu = contextMenu(point);
        // The menu runs its own event loop, in which the tree may be cleared or rebuilt, so the
        // node is looked up afresh afterwards. Dismissing the menu answers null.
        if (menu->exec(mapToGlobal(point))) {
            WebViewNode* node = m_tree ? m_tree->nodeAt(point.x(), point.y()) : nullptr;
            if (node && m_viewInBrowser) m_viewInBrowser(node->record());
        }
    }
}

void SiteMapWindow::mouseMoveEvent(QMouseEvent* event) {
    if (hasNodes()) m_tree->MouseMove(event->position());
}

std::unique_ptr<QMenu> SiteMapWindow::contextMenu(QPoint point) {
    auto menu = std::make_unique<QMenu>();
    QAction* browse = menu->addAction(QStringLiteral("&View in Browser"));
    // The same id as webview_command::kViewInBrowser.
    browse->setData(32822);
    WebViewNode* node = hasNodes() ? m_tree->nodeAt(point.x(), point.y()) : nullptr;
    browse->setEnabled(node && !node->record()->isBroken());
    return menu;
}

void SiteMapWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hasNodes()) m_tree->Paint(painter);
    else painter.fillRect(rect(), palette().brush(QPalette::Window));
}

void SiteMapWindow::resizeEvent(QResizeEvent*) {
    if (hasNodes()) m_tree->Resize(std::max(1, width()), std::max(1, height()));
}

}  // namespace corvell
