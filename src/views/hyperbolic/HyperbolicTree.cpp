/*
 * Flattens a graph of data nodes into indexed arrays, has them laid out, and steers the projection
 * that the painter draws from. One index stands for the same node in m_nodes, m_tree and the
 * projection, with the root at 0, so the arrays are rebuilt together in InstallTreeData. Moves,
 * drags and transition steps end in repaint, which marks the projection stale and asks the window
 * for a paint event; the window forwards that to DispatchEvent, which hands it to the painter.
 */
#include "views/hyperbolic/HyperbolicTree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace corvell {

namespace {
// Where the root sits when the tree grows to the right: left of the centre,
// so that its half of the plane fills the disk. A root with more than
// kFewRootChildren children sits nearer the centre, up to
// kBusyRightRootOffset from kManyRootChildren on: its children stand one
// under another, and the column must stay clear of the rim, where nodes are
// too small to label.
constexpr double kRightRootOffset = -0.5;
constexpr double kBusyRightRootOffset = -0.1;
constexpr int kFewRootChildren = 12;
constexpr int kManyRootChildren = 24;
// About 60 frames a second: 1000 / 16 = 62.5.
constexpr int kFrameIntervalMs = 16;
}  // namespace

HyperbolicTree::HyperbolicTree(int width, int height, StdPainter* painter, GraphDataNode* rootData)
    : m_painter(painter), m_width(width), m_height(height) {
    m_projection.setViewport(width, height, m_stretch);
    InstallTreeData(rootData);
}

// Defined here, not in the header, because unique_ptr needs the complete QTimer type to delete it
// and the header only declares it.
HyperbolicTree::~HyperbolicTree() = default;

void HyperbolicTree::SetStretch(double stretch) {
    m_stretch = stretch;
    m_projection.setViewport(m_width, m_height, m_stretch);
}

void HyperbolicTree::SetClientWindow(QWidget* window) { m_client = window; }

// A source set explicitly wins over the window. Once the window is destroyed the QPointer reads
// null, the cast yields null too, and the painter falls back to its defaults.
NodeDispInfoSource* HyperbolicTree::source() const {
    if (m_source) return m_source;
    return dynamic_cast<NodeDispInfoSource*>(m_client.data());
}

bool HyperbolicTree::DispatchEvent(QEvent* event) {
    if (!event) return false;
    switch (event->type()) {
        case QEvent::Resize: {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            Resize(size.width(), size.height());
            return true;
        }
        case QEvent::Paint: {
            if (!m_client) return false;
            // Qt lets a widget be painted only while it handles its paint event, so this painter
            // must end with the case.
            QPainter painter(m_client.data());
            Paint(painter);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            MousePress(e->position());
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_panning) return false;
            MouseMove(static_cast<QMouseEvent*>(event)->position());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton) return false;
            MouseRelease(e->position());
            return true;
        }
        default: return false;
    }
}

void HyperbolicTree::InstallTreeData(GraphDataNode* root) {
    if (m_timer) m_timer->stop();
    m_nodes.clear();
    m_index.clear();
    m_extraLinks.clear();
    m_tree.clear();
    if (root) {
        m_nodes.push_back(root);
        m_index.emplace(root, 0);
        m_tree.add(-1);
        // Breadth-first, so that each node's children are contiguous. A node
        // reached a second time is shown only where it was reached first. A
        // child met twice in one child list means the list loops: stop there.
        std::vector<std::size_t> seenInList(1, 0);
        // m_nodes is also the queue and grows inside the loop, so its size must be read afresh
        // each time.
        for (std::size_t q = 0; q < m_nodes.size(); ++q) {
            GraphDataNode* node = m_nodes[q];
            // Marks start at 1 because 0 means "not yet met in a list". If the root's list runs B,
            // C, B, the mark is 1: B is stamped 1 when added, and meeting it again with that stamp
            // ends the list.
            const std::size_t mark = q + 1;
            for (GraphDataNode* c = node->FirstChild(); c; c = node->NextChild(c)) {
                // The size before the push is the slot a new child will take; for a known child,
                // emplace changes nothing and returns its existing index.
                const auto [it, added] = m_index.emplace(c, static_cast<int>(m_nodes.size()));
                if (added) {
                    m_nodes.push_back(c);
                    seenInList.push_back(mark);
                    m_tree.add(static_cast<int>(q));
                    continue;
                }
                if (seenInList[it->second] == mark) break;
                // Stamps a node first reached from another list. Without this, a list looping only
                // among known nodes would never end.
                seenInList[it->second] = mark;
            }
        }
        // Needs the complete index, since a link may point to a node later in the order. Links to
        // the node itself or to nodes not shown are dropped.
        for (std::size_t i = 0; i < m_nodes.size(); ++i)
            for (GraphDataNode* target : m_nodes[i]->Extra()) {
                const auto it = m_index.find(target);
                if (it != m_index.end() && it->second != static_cast<int>(i))
                    m_extraLinks.emplace_back(static_cast<int>(i), it->second);
            }
    }
    relayout();
    showRoot();
    repaint();
}

void HyperbolicTree::relayout() {
    LayoutParams params;
    params.direction = m_orientation == HTRight ? LayoutDirection::Right : LayoutDirection::Around;
    m_layout.compute(m_tree, params);
    m_projection.setTree(&m_tree, &m_layout);
    m_projection.setViewport(m_width, m_height, m_stretch);
}

Mobius HyperbolicTree::rootFrame() const {
    if (m_orientation != HTRight || m_tree.size() == 0) return Mobius::identity();
    // A busy of 0 puts the root at -0.5, 0.5 at -0.5 + 0.5 * 0.4 = -0.3, and 1 at -0.1.
    const double busy = busyness(m_tree.childCount[0], kFewRootChildren, kManyRootChildren);
    return Mobius::translation(Cx{kRightRootOffset + busy * (kBusyRightRootOffset - kRightRootOffset), 0.0});
}

void HyperbolicTree::showRoot() {
    if (m_nodes.empty()) return;
    m_projection.setView(0, rootFrame());
}

void HyperbolicTree::ShowRoot(int steps) {
    if (m_nodes.empty()) return;
    if (m_timer) m_timer->stop();
    m_projection.startTransitionTo(0, rootFrame(), steps);
    runTransition();
}

void HyperbolicTree::SetOrientation(HTOrientation orientation) {
    if (orientation != HTRight) orientation = HTCenter;
    // Setting the same orientation again keeps the current view, including any panning.
    if (orientation == m_orientation) return;
    m_orientation = orientation;
    if (m_timer) m_timer->stop();
    relayout();
    showRoot();
    repaint();
}

int HyperbolicTree::IndexOf(const GraphDataNode* node) const {
    const auto it = m_index.find(node);
    return it == m_index.end() ? -1 : it->second;
}

GraphDataNode* HyperbolicTree::HitTest(int x, int y) {
    const int node = m_projection.hitTest(x, y);
    return node < 0 ? nullptr : m_nodes[node];
}

void HyperbolicTree::BringToFront(GraphDataNode* node) { m_projection.bringToFront(IndexOf(node)); }

void HyperbolicTree::SendToBack(GraphDataNode* node) { m_projection.sendToBack(IndexOf(node)); }

double HyperbolicTree::DistanceFromCenter(GraphDataNode* node) {
    const int index = IndexOf(node);
    return index < 0 ? 0.0 : m_projection.distanceFromCenter(index);
}

void HyperbolicTree::TransitionNodeToCenter(GraphDataNode* node, int steps) {
    const int index = IndexOf(node);
    if (index < 0) return;
    m_projection.startTransition(index, steps);
    runTransition();
}

// Expects the transition to have been started in the projection. If none is running there, one
// repaint is enough; without a window there is nothing to animate, so the steps run at once.
void HyperbolicTree::runTransition() {
    if (!m_projection.transitionRunning()) {
        repaint();
        return;
    }
    if (!m_client) {
        FinishTransition();
        return;
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kFrameIntervalMs);
        // Capturing this is sound because the tree owns the timer, which therefore can't fire
        // after the tree is gone.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            if (!AdvanceTransition()) m_timer->stop();
        });
    }
    m_timer->start();
}

bool HyperbolicTree::AdvanceTransition() {
    const bool more = m_projection.stepTransition();
    repaint();
    return more;
}

void HyperbolicTree::FinishTransition() {
    if (m_timer) m_timer->stop();
    // Steps without painting in between, so only the final view is requested.
    while (m_projection.stepTransition()) {}
    repaint();
}

void HyperbolicTree::MoveNodeToCenter(GraphDataNode* node) {
    const int index = IndexOf(node);
    if (index < 0) return;
    if (m_timer) m_timer->stop();
    // A transition left running would overwrite the new position at its next step.
    m_projection.cancelTransition();
    m_projection.moveNodeToCenter(index);
    repaint();
}

QPoint HyperbolicTree::GetNodePosition(GraphDataNode* node) {
    const int index = IndexOf(node);
    if (index < 0) return QPoint(-1, -1);
    double x = 0.0;
    double y = 0.0;
    m_projection.diskToScreen(m_projection.diskPosition(index), &x, &y);
    return QPointF(x, y).toPoint();
}

void HyperbolicTree::MoveNodeToPoint(GraphDataNode* node, int x, int y) {
    const int index = IndexOf(node);
    if (index < 0) return;
    if (m_timer) m_timer->stop();
    m_projection.cancelTransition();
    m_projection.moveNodeToDiskPoint(index, m_projection.screenToDisk(x, y));
    repaint();
}

void HyperbolicTree::Resize(int width, int height) {
    // A window collapsed to 0 × 0 becomes 1 × 1, so the projection gets no empty viewport from
    // here.
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_projection.setViewport(m_width, m_height, m_stretch);
    repaint();
}

void HyperbolicTree::Paint(QPainter& painter) {
    if (!m_painter) return;
    m_painter->Paint(painter, m_projection, m_tree, m_nodes, m_extraLinks, source(), m_orientation);
}

void HyperbolicTree::MousePress(QPointF point) {
    // Grabbing the background halts an animation where it stands, so the drag starts from the view
    // on screen.
    if (m_timer) m_timer->stop();
    m_projection.cancelTransition();
    m_panning = !m_nodes.empty();
    m_lastPoint = point;
}

void HyperbolicTree::MouseMove(QPointF point) {
    if (!m_panning || point == m_lastPoint) return;
    // Each move drags only from the previous point to this one, which is why m_lastPoint must
    // advance afterwards.
    m_projection.drag(m_projection.screenToDisk(m_lastPoint.x(), m_lastPoint.y()),
                      m_projection.screenToDisk(point.x(), point.y()));
    m_lastPoint = point;
    repaint();
}

void HyperbolicTree::MouseRelease(QPointF point) {
    // Applies the last stretch, in case no move event arrived for the release point.
    if (m_panning) MouseMove(point);
    m_panning = false;
}

void HyperbolicTree::repaint() {
    // Invalidates even without a window, so a direct Paint call also sees the change. update()
    // only schedules a paint, so several calls can merge into one.
    m_projection.invalidate();
    if (m_client) m_client->update();
}

}  // namespace corvell
