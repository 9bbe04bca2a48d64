#pragma once
// The view of a laid-out tree: where the plane is, what is on screen and what
// lies under a point. No Qt, so it can be tested and measured without a window.
//
// The whole view is one Möbius transformation, the frame of an anchor node:
// it maps the anchor's own coordinates to the screen disk. Every other node's
// frame is composed from it along the tree edges at projection time. The
// anchor follows the node nearest the centre, so the transformation that is
// kept is always well conditioned, however deep the tree and however many
// drags have been composed into it.
#include <cstdint>
#include <vector>

#include "views/hyperbolic/Mobius.h"
#include "views/hyperbolic/TreeLayout.h"

namespace corvell {

class HyperbolicProjection {
public:
    // Below this radius in pixels a node is not drawn and cannot be hit.
    static constexpr double kMinVisibleRadius = 0.5;
    // Below this radius the link to a node is not drawn either.
    static constexpr double kMinLinkRadius = 0.25;
    static constexpr double kDefaultRadius = 5.0;
    static constexpr int kMaxSteps = 40;

    // The tree and layout must outlive the projection or be replaced with setTree.
    void setTree(const FlatTree* tree, const TreeLayout* layout);
    int size() const { return m_tree ? m_tree->size() : 0; }

    // Drawing area in pixels; stretch 0 draws the disk as a circle, 1 stretches
    // it to an ellipse filling the area, values between blend the two.
    void setViewport(double width, double height, double stretch);
    double width() const { return m_width; }
    double height() const { return m_height; }

    // Screen mapping between pixels and disk points.
    Cx screenToDisk(double x, double y) const;
    void diskToScreen(Cx z, double* x, double* y) const;

    int anchor() const { return m_anchor; }
    const Mobius& anchorFrame() const { return m_frame; }
    // Shows `anchor` with `frame`; the anchor becomes the focus.
    void setView(int anchor, const Mobius& frame);

    // The node the user last brought forward: the one shown by setView,
    // moved or sent to the centre. A drag leaves no chosen node, and the
    // node nearest the centre is the focus until one is chosen again.
    int focus() const { return m_focus >= 0 ? m_focus : m_anchor; }

    // A node's frame composed along the tree path from the anchor.
    Mobius frameOf(int node) const;
    Cx diskPosition(int node) const { return frameOf(node).p(); }
    double distanceFromCenter(int node) const { return distanceFromOrigin(diskPosition(node)); }
    static int estimateSteps(double distance);

    // Pans so that the plane point under disk point `from` moves to `to`,
    // keeping the anchor's orientation. Points are pulled to within 0.9 of
    // the disk's radius, and a drag that would leave no node within 0.6 of
    // it (and no nearer than before) is refused.
    void drag(Cx from, Cx to);
    void moveNodeToCenter(int node);
    void moveNodeToDiskPoint(int node, Cx z);

    // Animated move of a node to the centre along the diameter through it.
    void startTransition(int node, int steps);
    // Animated move that ends with the node's frame equal to `target`: the
    // node travels along the geodesic to target.p() in equal hyperbolic
    // steps while its orientation turns evenly to target.theta().
    void startTransitionTo(int node, const Mobius& target, int steps);
    bool transitionRunning() const { return m_transitionNode >= 0; }
    int transitionNode() const { return m_transitionNode; }
    // Advances one step; the last step puts the node exactly at the centre.
    // Returns whether steps remain.
    bool stepTransition();
    void cancelTransition() { m_transitionNode = -1; }

    // Drawing order: BringToFront puts a node above all others, SendToBack below.
    void bringToFront(int node);
    void sendToBack(int node);
    bool isRaised(int node) const { return m_order[node] > 0; }

    // Pixel radius of a node at the focus. The painter records what it drew;
    // a node not drawn yet is culled at kDefaultRadius.
    void setBaseRadius(int node, float radius);
    float baseRadius(int node) const { return m_baseRadius[node]; }

    // Computes positions of every node that can show, the visible set and the
    // paint order. Cheap to call again: does nothing unless the view changed.
    void project();
    void invalidate() { m_dirty = true; }
    bool dirty() const { return m_dirty; }

    // Valid after project(): nodes reached by the projection (positions known)
    // and, among them, the visible ones in paint order (bottom first).
    const std::vector<int>& reached() const { return m_reached; }
    const std::vector<int>& paintOrder() const { return m_paintOrder; }
    bool isReached(int node) const { return m_reachStamp[node] == m_stamp; }
    bool isVisible(int node) const { return isReached(node) && m_radius[node] >= kMinVisibleRadius; }
    float screenX(int node) const { return m_x[node]; }
    float screenY(int node) const { return m_y[node]; }
    // Conformal scale at the node: 1 at the centre, falling to 0 at the rim.
    float scale(int node) const { return m_scale[node]; }
    float radius(int node) const { return m_radius[node]; }

    // The label box the painter drew for a node in the current projection.
    void setLabelRect(int node, float x0, float y0, float x1, float y1);
    // Whether the painter drew a label for the node in the current
    // projection; if so, its box as x0, y0, x1, y1.
    bool hasLabel(int node) const { return isReached(node) && m_labelStamp[node] == m_stamp; }
    const float* labelRect(int node) const { return &m_label[static_cast<std::size_t>(node) * 4]; }

    // The topmost visible node whose disc or label contains the pixel, or -1.
    int hitTest(double x, double y);

private:
    void reanchor();
    void moveNodeToFrame(int node, const Mobius& frame);
    void visit(int node);
    bool wedgeIsTiny(int node, bool complement) const;
    void moveFrame(const Mobius& frame) {
        m_frame = frame;
        m_dirty = true;
    }

    const FlatTree* m_tree = nullptr;
    const TreeLayout* m_layout = nullptr;
    std::vector<Cx> m_wedgeA;  // unit vectors of the wedge edges, in the node's frame
    std::vector<Cx> m_wedgeB;

    double m_width = 1.0, m_height = 1.0;
    double m_cx = 0.5, m_cy = 0.5, m_rx = 1.0, m_ry = 1.0;

    int m_anchor = 0;
    int m_focus = -1;
    Mobius m_frame;
    bool m_dirty = true;

    int m_transitionNode = -1;
    int m_transitionStepsLeft = 0;
    Mobius m_transitionTarget;

    // Per-node data of the current projection, allocated once per tree.
    std::vector<Mobius> m_frames;
    std::vector<float> m_x, m_y, m_scale, m_radius, m_baseRadius;
    std::vector<std::uint32_t> m_reachStamp, m_labelStamp;
    std::vector<float> m_label;         // x0, y0, x1, y1 per node
    std::vector<std::int64_t> m_order;  // >0 front, <0 back, 0 normal
    std::int64_t m_frontCounter = 0, m_backCounter = 0;
    std::uint32_t m_stamp = 1;

    std::vector<int> m_reached, m_visible, m_paintOrder, m_stack, m_raised, m_lowered;
    mutable std::vector<int> m_path;
};

}  // namespace corvell
