#include "views/hyperbolic/HyperbolicProjection.h"

#include <algorithm>
#include <cmath>

namespace corvell {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// A point given outside the disk is taken back to a little inside the rim,
// where the plane is not yet compressed past what a mouse can steer.
constexpr double kMaxDragRadius = 0.98;
constexpr double kMargin = 2.0;
// The anchor is re-chosen once it drifts this far (squared disk radius).
constexpr double kReanchorNorm2 = 0.09;
// Where a drag grabs the plane: a grab nearer the rim is taken from here,
// because a few pixels there span a long way of the plane, and a short
// flick would throw the whole map to the far side of the disk.
constexpr double kMaxGrabRadius = 0.9;
// Drags stop when the node nearest the centre would go beyond this
// (squared): some node always stays within 0.6 of the disk's radius, so the
// map cannot be pushed into a corner.
constexpr double kMaxAnchorNorm2 = 0.36;
}  // namespace

void HyperbolicProjection::setTree(const FlatTree* tree, const TreeLayout* layout) {
    m_tree = tree;
    m_layout = layout;
    const int n = size();
    m_wedgeA.resize(n);
    m_wedgeB.resize(n);
    for (int i = 0; i < n; ++i) {
        m_wedgeA[i] = polar(1.0, layout->wedgeStart[i]);
        m_wedgeB[i] = polar(1.0, layout->wedgeStart[i] + layout->wedgeWidth[i]);
    }
    m_frames.assign(n, Mobius());
    m_x.assign(n, 0.0f);
    m_y.assign(n, 0.0f);
    m_scale.assign(n, 0.0f);
    m_radius.assign(n, 0.0f);
    m_baseRadius.assign(n, static_cast<float>(kDefaultRadius));
    m_reachStamp.assign(n, 0);
    m_labelStamp.assign(n, 0);
    m_label.assign(static_cast<std::size_t>(n) * 4, 0.0f);
    m_order.assign(n, 0);
    m_frontCounter = m_backCounter = 0;
    m_stamp = 1;
    for (std::vector<int>* v : {&m_reached, &m_visible, &m_paintOrder, &m_stack, &m_raised, &m_lowered}) {
        v->clear();
        v->reserve(n);
    }
    m_anchor = 0;
    m_focus = -1;
    m_frame = Mobius();
    m_transitionNode = -1;
    m_dirty = true;
}

void HyperbolicProjection::setViewport(double width, double height, double stretch) {
    m_width = std::max(1.0, width);
    m_height = std::max(1.0, height);
    stretch = stretch >= 0.0 ? std::min(stretch, 1.0) : 0.0;
    const double ex = std::max(1.0, m_width / 2.0 - kMargin);
    const double ey = std::max(1.0, m_height / 2.0 - kMargin);
    const double r = std::min(ex, ey);
    m_rx = r + stretch * (ex - r);
    m_ry = r + stretch * (ey - r);
    m_cx = m_width / 2.0;
    m_cy = m_height / 2.0;
    m_dirty = true;
}

Cx HyperbolicProjection::screenToDisk(double x, double y) const { return {(x - m_cx) / m_rx, (y - m_cy) / m_ry}; }

void HyperbolicProjection::diskToScreen(Cx z, double* x, double* y) const {
    *x = m_cx + m_rx * z.re;
    *y = m_cy + m_ry * z.im;
}

void HyperbolicProjection::setView(int anchor, const Mobius& frame) {
    if (anchor < 0 || anchor >= size()) return;
    m_anchor = anchor;
    m_focus = anchor;
    moveFrame(frame);
    reanchor();
}

Mobius HyperbolicProjection::frameOf(int node) const {
    if (node < 0 || node >= size()) return Mobius();
    const FlatTree& t = *m_tree;
    const std::vector<Cx>& pos = m_layout->localPos;
    Mobius f = m_frame;
    int a = m_anchor;
    int b = node;
    m_path.clear();
    while (t.depth[b] > t.depth[a]) {
        m_path.push_back(b);
        b = t.parent[b];
    }
    while (t.depth[a] > t.depth[b]) {
        f = f.thenTranslate(-pos[a]);
        a = t.parent[a];
    }
    while (a != b) {
        f = f.thenTranslate(-pos[a]);
        a = t.parent[a];
        m_path.push_back(b);
        b = t.parent[b];
    }
    for (auto it = m_path.rbegin(); it != m_path.rend(); ++it) f = f.thenTranslate(pos[*it]);
    return f;
}

int HyperbolicProjection::estimateSteps(double distance) {
    if (!(distance > 0.0)) return 1;
    // About a quarter of a unit per step: short hops stay quick, long ones
    // stay readable, and no transition takes more than kMaxSteps frames.
    const double steps = std::ceil(distance * 4.0);
    return static_cast<int>(std::clamp(steps, 1.0, static_cast<double>(kMaxSteps)));
}

void HyperbolicProjection::drag(Cx from, Cx to) {
    if (size() == 0) return;
    from = clampToDisk(from, kMaxGrabRadius);
    to = clampToDisk(to, kMaxGrabRadius);
    const int anchorBefore = m_anchor;
    const Mobius frameBefore = m_frame;
    const double before = norm2(m_frame.p());
    moveFrame(orientationPreservingDrag(m_frame, from, to));
    reanchor();
    // A drag that would leave the centre in empty plane, far from every node,
    // is refused: there is nothing to see there, and a view anchored that far
    // out would lose precision.
    const double after = norm2(m_frame.p());
    if (after > kMaxAnchorNorm2 && after > before) {
        m_anchor = anchorBefore;
        m_frame = frameBefore;
        return;
    }
    m_focus = -1;
}

void HyperbolicProjection::moveNodeToCenter(int node) {
    if (node < 0 || node >= size()) return;
    const Mobius f = frameOf(node);
    m_anchor = node;
    m_focus = node;
    moveFrame(Mobius(f.theta(), Cx{}));
}

void HyperbolicProjection::moveNodeToDiskPoint(int node, Cx z) {
    if (node < 0 || node >= size()) return;
    const Mobius f = frameOf(node);
    m_anchor = node;
    m_focus = node;
    // A point read from a node is kept exactly, however near the rim; a point
    // outside the disk is taken back to where dragging stops.
    z = norm2(z) < 1.0 ? clampToDisk(z) : clampToDisk(z, kMaxDragRadius);
    moveFrame(Mobius(f.theta(), z));
    reanchor();
}

void HyperbolicProjection::startTransition(int node, int steps) {
    if (node < 0 || node >= size()) return;
    startTransitionTo(node, Mobius(frameOf(node).theta(), Cx{}), steps);
}

void HyperbolicProjection::startTransitionTo(int node, const Mobius& target, int steps) {
    if (node < 0 || node >= size()) return;
    m_transitionTarget = target;
    m_focus = node;
    if (steps <= 1) {
        m_transitionNode = -1;
        moveNodeToFrame(node, target);
        return;
    }
    m_transitionNode = node;
    m_transitionStepsLeft = steps;
}

void HyperbolicProjection::moveNodeToFrame(int node, const Mobius& frame) {
    m_anchor = node;
    m_focus = node;
    moveFrame(frame);
    reanchor();
}

bool HyperbolicProjection::stepTransition() {
    const int node = m_transitionNode;
    if (node < 0) return false;
    const Mobius f = frameOf(node);
    const Mobius& target = m_transitionTarget;
    // The node's place seen from the target point, where the rest of the
    // way is a diameter.
    const Mobius toTarget = Mobius::translation(target.p());
    const Cx q = toTarget.inverse().apply(f.p());
    const double r = abs(q);
    const double turn = arg(target.theta() * conj(f.theta()));
    if (m_transitionStepsLeft <= 1 || (r < 1e-15 && std::abs(turn) < 1e-15)) {
        m_transitionNode = -1;
        moveNodeToFrame(node, target);
        return false;
    }
    // Equal steps, recomputed from where the node is now so that rounding
    // cannot accumulate.
    const double k = m_transitionStepsLeft;
    Cx next{};
    if (r >= 1e-15) next = q * (std::tanh(distanceFromOrigin(q) * (k - 1.0) / (2.0 * k)) / r);
    moveNodeToFrame(node, Mobius(f.theta() * polar(1.0, turn / k), toTarget.apply(next)));
    --m_transitionStepsLeft;
    return true;
}

void HyperbolicProjection::reanchor() {
    const FlatTree& t = *m_tree;
    const std::vector<Cx>& pos = m_layout->localPos;
    // Greedy walk to the neighbour nearest the centre until none is nearer.
    for (int guard = 0; guard < size(); ++guard) {
        double best = norm2(m_frame.p());
        if (best < kReanchorNorm2) return;
        int bestNode = -1;
        Mobius bestFrame;
        const int a = m_anchor;
        if (t.parent[a] >= 0) {
            const Mobius f = m_frame.thenTranslate(-pos[a]);
            if (norm2(f.p()) < best) {
                best = norm2(f.p());
                bestNode = t.parent[a];
                bestFrame = f;
            }
        }
        const int first = t.firstChild[a];
        for (int c = first; c < first + t.childCount[a]; ++c) {
            const Mobius f = m_frame.thenTranslate(pos[c]);
            if (norm2(f.p()) < best) {
                best = norm2(f.p());
                bestNode = c;
                bestFrame = f;
            }
        }
        if (bestNode < 0) return;
        m_anchor = bestNode;
        m_frame = bestFrame;
    }
}

void HyperbolicProjection::bringToFront(int node) {
    if (node < 0 || node >= size()) return;
    m_order[node] = ++m_frontCounter;
    m_dirty = true;
}

void HyperbolicProjection::sendToBack(int node) {
    if (node < 0 || node >= size()) return;
    m_order[node] = -(++m_backCounter);
    m_dirty = true;
}

void HyperbolicProjection::setBaseRadius(int node, float radius) {
    // Takes effect at once for hit testing; culling follows at the next projection.
    m_baseRadius[node] = radius;
    if (isReached(node)) m_radius[node] = radius * m_scale[node];
}

void HyperbolicProjection::setLabelRect(int node, float x0, float y0, float x1, float y1) {
    float* r = &m_label[static_cast<std::size_t>(node) * 4];
    r[0] = x0;
    r[1] = y0;
    r[2] = x1;
    r[3] = y1;
    m_labelStamp[node] = m_stamp;
}

void HyperbolicProjection::visit(int node) {
    const Cx p = m_frames[node].p();
    const double s = 1.0 - norm2(p);
    m_x[node] = static_cast<float>(m_cx + m_rx * p.re);
    m_y[node] = static_cast<float>(m_cy + m_ry * p.im);
    m_scale[node] = static_cast<float>(s);
    m_radius[node] = static_cast<float>(m_baseRadius[node] * s);
    m_reachStamp[node] = m_stamp;
    m_reached.push_back(node);
    if (m_radius[node] >= kMinVisibleRadius) m_visible.push_back(node);
}

// Whether the node's wedge (or, with `complement`, everything outside it) is
// smaller than a pixel on screen: the region lies within the node and the
// two ideal points that end its edges.
bool HyperbolicProjection::wedgeIsTiny(int node, bool complement) const {
    const bool full = m_layout->wedgeWidth[node] >= kTwoPi - 1e-9;
    if (full) return complement;
    const Mobius& f = m_frames[node];
    const Cx p = f.p();
    const Cx q1 = f.apply(m_wedgeA[node]);
    const Cx q2 = f.apply(m_wedgeB[node]);
    double angle = arg(q2 * conj(q1));
    if (angle < 0.0) angle += kTwoPi;
    if (complement) angle = kTwoPi - angle;
    const double rmax = std::max(m_rx, m_ry);
    const double d1 = std::hypot((q1.re - p.re) * m_rx, (q1.im - p.im) * m_ry);
    const double d2 = std::hypot((q2.re - p.re) * m_rx, (q2.im - p.im) * m_ry);
    return d1 < 1.0 && d2 < 1.0 && angle * rmax < 1.0;
}

void HyperbolicProjection::project() {
    if (!m_dirty) return;
    m_dirty = false;
    if (++m_stamp == 0) {
        std::fill(m_reachStamp.begin(), m_reachStamp.end(), 0);
        std::fill(m_labelStamp.begin(), m_labelStamp.end(), 0);
        m_stamp = 1;
    }
    m_reached.clear();
    m_visible.clear();
    m_paintOrder.clear();
    m_stack.clear();
    if (size() == 0) return;
    const FlatTree& t = *m_tree;
    const std::vector<Cx>& pos = m_layout->localPos;

    auto pushChildren = [&](int node, int skip) {
        const int first = t.firstChild[node];
        for (int c = first + t.childCount[node] - 1; c >= first; --c)
            if (c != skip) m_stack.push_back(c);
    };
    auto descend = [&](int node) {
        return t.childCount[node] > 0 && (m_radius[node] >= kMinVisibleRadius || !wedgeIsTiny(node, false));
    };

    m_frames[m_anchor] = m_frame;
    visit(m_anchor);
    if (descend(m_anchor)) pushChildren(m_anchor, -1);
    // Up the path to the root, taking in each ancestor's other subtrees, until
    // everything further up fits in less than a pixel.
    for (int cur = m_anchor; t.parent[cur] >= 0;) {
        const int up = t.parent[cur];
        m_frames[up] = m_frames[cur].thenTranslate(-pos[cur]);
        visit(up);
        pushChildren(up, cur);
        if (m_radius[up] < kMinVisibleRadius && wedgeIsTiny(up, true)) break;
        cur = up;
    }
    while (!m_stack.empty()) {
        const int node = m_stack.back();
        m_stack.pop_back();
        m_frames[node] = m_frames[t.parent[node]].thenTranslate(pos[node]);
        visit(node);
        if (descend(node)) pushChildren(node, -1);
    }

    // Paint order: nodes sent to the back, then the rest with nodes nearer the
    // anchor in the tree on top, then nodes brought to the front.
    m_raised.clear();
    m_lowered.clear();
    for (int node : m_visible) {
        if (m_order[node] > 0) m_raised.push_back(node);
        else if (m_order[node] < 0) m_lowered.push_back(node);
    }
    auto byOrder = [this](int a, int b) { return m_order[a] < m_order[b]; };
    std::sort(m_raised.begin(), m_raised.end(), byOrder);
    std::sort(m_lowered.begin(), m_lowered.end(), byOrder);
    m_paintOrder.insert(m_paintOrder.end(), m_lowered.begin(), m_lowered.end());
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it)
        if (m_order[*it] == 0) m_paintOrder.push_back(*it);
    m_paintOrder.insert(m_paintOrder.end(), m_raised.begin(), m_raised.end());
}

int HyperbolicProjection::hitTest(double x, double y) {
    project();
    for (auto it = m_paintOrder.rbegin(); it != m_paintOrder.rend(); ++it) {
        const int node = *it;
        const double dx = x - m_x[node];
        const double dy = y - m_y[node];
        const double r = std::max(static_cast<double>(m_radius[node]), 2.0) + 1.0;
        if (dx * dx + dy * dy <= r * r) return node;
        if (m_labelStamp[node] == m_stamp) {
            const float* l = &m_label[static_cast<std::size_t>(node) * 4];
            if (x >= l[0] && x <= l[2] && y >= l[1] && y <= l[3]) return node;
        }
    }
    return -1;
}

}  // namespace corvell
