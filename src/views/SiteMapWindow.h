#pragma once
// A small hyperbolic site map of a collection that belongs to no project:
// the child window of the import and external-site dialogs. The records
// shown belong to the dialog; their selected flags are the map's selection.
// GUI thread only.
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "project/CProject.h"
#include "views/NodePainter.h"
#include "views/WebViewTree.h"

class QMenu;

namespace corvell {

class RAMCacheWebDocumentCollection;
class SiteFile;

class SiteMapWindow : public QWidget {
    Q_OBJECT
public:
    // selectionChanged is called after each change of the selection by the
    // mouse; a selectable map also offers "View in Browser" on the right button.
    SiteMapWindow(std::function<void()> selectionChanged, bool selectable, QWidget* parent = nullptr);
    ~SiteMapWindow() override;

    // Shows the breadth-first tree from startURL in Full View, right aligned,
    // long text and file names on. With selectAll every record of the index
    // is marked selected. The index and collection must outlive the tree
    // (until the next build or clear).
    void build(const CProject::Records& records, const RAMCacheWebDocumentCollection& collection,
               const std::string& startURL, bool selectAll);
    void clear();

    void setViewInBrowser(std::function<void(SiteFile* record)> hook) { m_viewInBrowser = std::move(hook); }
    WebViewTree* tree() const { return m_tree.get(); }
    NodePainter& painter() { return m_painter; }
    // The menu for the node at a client point.
    std::unique_ptr<QMenu> contextMenu(QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool hasNodes() const { return m_tree && m_tree->nodeCount() > 0; }
    void selectOnly(WebViewNode* node);

    std::function<void()> m_selectionChanged;
    std::function<void(SiteFile*)> m_viewInBrowser;
    bool m_selectable;
    NodePainter m_painter;
    std::unique_ptr<WebViewTree> m_tree;
    QPoint m_lastClick{-1, -1};
};

}  // namespace corvell
