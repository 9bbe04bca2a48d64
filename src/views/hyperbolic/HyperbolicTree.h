#pragma once
// A hyperbolic tree browser: lays a tree of GraphDataNodes out on the
// hyperbolic plane, shows it in the Poincaré disk inside a client window, pans
// when the background is dragged and moves nodes to the centre, at once or in
// animated steps.
//
// The client window owns the tree's place on screen: it forwards its resize,
// paint and mouse events through DispatchEvent (or calls the matching
// functions), and answers display-info requests through NodeDispInfoSource.
// GUI thread only. The tree does not own the data nodes, the painter or the
// window; all must outlive it (the window is watched and may go first).
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "views/hyperbolic/GraphDataNode.h"
#include "views/hyperbolic/HyperbolicProjection.h"
#include "views/hyperbolic/NodeDispInfo.h"
#include "views/hyperbolic/StdPainter.h"
#include "views/hyperbolic/TreeLayout.h"

class QEvent;
class QPainter;
class QTimer;

namespace corvell {

class HyperbolicTree {
public:
    // An empty tree drawing into a width × height area with `painter`; the
    // root data, when given, is installed at once.
    HyperbolicTree(int width, int height, StdPainter* painter, GraphDataNode* rootData = nullptr);
    HyperbolicTree(const HyperbolicTree&) = delete;
    HyperbolicTree& operator=(const HyperbolicTree&) = delete;
    virtual ~HyperbolicTree();

    // 0 draws the disk as a circle; 1 stretches it to fill the area.
    void SetStretch(double stretch);
    // Binds the tree to the window it paints into. If the window implements
    // NodeDispInfoSource and no source was set, it answers display info.
    void SetClientWindow(QWidget* window);
    void SetNodeDispInfoSource(NodeDispInfoSource* source) { m_source = source; }

    // Handles a forwarded resize, paint or mouse event; returns whether it was used.
    bool DispatchEvent(QEvent* event);

    // Shows the nodes reachable from `root` by FirstChild/NextChild (each
    // node once, even if reached twice) and lays them out. Null empties the tree.
    void InstallTreeData(GraphDataNode* root);
    // Lays the tree out again for the orientation and shows its root.
    void SetOrientation(HTOrientation orientation);
    HTOrientation GetOrientation() const { return m_orientation; }

    // The node drawn at client point x, y, topmost first, or null.
    GraphDataNode* HitTest(int x, int y);
    void BringToFront(GraphDataNode* node);
    void SendToBack(GraphDataNode* node);

    // Hyperbolic distance of the node from the centre of the disk (0 for a node not shown).
    double DistanceFromCenter(GraphDataNode* node);
    // Animation steps a transition over that distance takes.
    int EstimateSteps(double distance) const { return HyperbolicProjection::estimateSteps(distance); }
    // Moves the node to the centre in `steps` animated frames (timer driven
    // when a client window is bound, otherwise all at once); ends exactly at the centre.
    void TransitionNodeToCenter(GraphDataNode* node, int steps);
    void MoveNodeToCenter(GraphDataNode* node);
    // Shows the root where it first showed (the centre, or left of it when
    // the tree grows to the right), in `steps` animated frames as above.
    void ShowRoot(int steps);
    // Client position of the node (-1, -1 for a node not shown); a node
    // moved to a point read from here stays there.
    QPoint GetNodePosition(GraphDataNode* node);
    // Moves the node to client point x, y; a point outside the disk is pulled
    // just inside it.
    void MoveNodeToPoint(GraphDataNode* node, int x, int y);

    // The event handlers behind DispatchEvent.
    void Resize(int width, int height);
    void Paint(QPainter& painter);
    void MousePress(QPointF point);
    void MouseMove(QPointF point);
    void MouseRelease(QPointF point);

    // Transition control: one step, all remaining steps, or whether one runs.
    bool AdvanceTransition();
    void FinishTransition();
    bool IsTransitionRunning() const { return m_projection.transitionRunning(); }

    int NodeCount() const { return static_cast<int>(m_nodes.size()); }
    int IndexOf(const GraphDataNode* node) const;
    GraphDataNode* NodeAt(int index) const { return m_nodes.at(index); }
    HyperbolicProjection& Projection() { return m_projection; }
    const FlatTree& Tree() const { return m_tree; }
    const TreeLayout& Layout() const { return m_layout; }

private:
    void relayout();
    Mobius rootFrame() const;
    void showRoot();
    void runTransition();
    void repaint();
    NodeDispInfoSource* source() const;

    StdPainter* m_painter;
    QPointer<QWidget> m_client;
    NodeDispInfoSource* m_source = nullptr;
    std::unique_ptr<QTimer> m_timer;

    std::vector<GraphDataNode*> m_nodes;
    std::unordered_map<const GraphDataNode*, int> m_index;
    std::vector<std::pair<int, int>> m_extraLinks;
    FlatTree m_tree;
    TreeLayout m_layout;
    HyperbolicProjection m_projection;

    HTOrientation m_orientation = HTCenter;
    double m_stretch = 1.0;
    int m_width;
    int m_height;
    bool m_panning = false;
    QPointF m_lastPoint;
};

}  // namespace corvell
