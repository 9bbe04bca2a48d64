#include "views/hyperbolic/StdPainter.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "views/hyperbolic/GraphDataNode.h"
#include "views/hyperbolic/HyperbolicProjection.h"

namespace corvell {

StdPainter::StdPainter() {
    m_lines.reserve(1024);
    m_pen.setCosmetic(true);
    m_linkPen.setCosmetic(true);
    m_extraLinkPen.setCosmetic(true);
}

double StdPainter::labelFactor(int level) {
    // From 1 at the focus down to 0.55 at the rim.
    return 0.55 + 0.45 * level / kFontLevels;
}

const StdPainter::ScaledFont& StdPainter::scaledFont(const QFont& base, double basePixels, int level) {
    if (!(base == m_cachedBase) || basePixels != m_cachedPixels) {
        m_cachedBase = base;
        m_cachedPixels = basePixels;
        for (ScaledFont& s : m_scaled) s.metrics.reset();
    }
    ScaledFont& s = m_scaled[level];
    if (!s.metrics) {
        s.font = base;
        s.font.setPixelSize(std::max(1, static_cast<int>(std::lround(basePixels * labelFactor(level)))));
        s.metrics.emplace(s.font);
    }
    return s;
}

void StdPainter::paintLabels(QPainter& painter, HyperbolicProjection& projection, HTOrientation orientation) {
    // Nodes brought to the front first, then the focus, then the labels the
    // client wants shown wherever they lie, then the nodes nearest the
    // centre: a label that would overlap one already placed is left out, so
    // the focus and its neighbourhood keep theirs and the crowd near the rim
    // gives way.
    const int focus = projection.focus();
    const auto before = [focus](const LabelCandidate& a, const LabelCandidate& b) {
        if (a.raised != b.raised) return a.raised;
        if ((a.node == focus) != (b.node == focus)) return a.node == focus;
        if (a.wanted != b.wanted) return a.wanted;
        return a.scale > b.scale;
    };
    std::stable_sort(m_candidates.begin(), m_candidates.end(), before);
    m_placed.clear();
    const int maxLength = m_longText ? kMaxTextLength : kShortTextLength;
    for (LabelCandidate& c : m_candidates) {
        const ScaledFont& scaled = scaledFont(c.font, c.basePixels, c.level);
        QString& text = c.text;
        if (text.size() > maxLength) text = text.left(maxLength - 1) + QChar(0x2026);
        const QFontMetricsF& fm = *scaled.metrics;
        const double w = fm.horizontalAdvance(text);
        const double h = fm.height();
        double left;
        double top;
        if (orientation == HTRight) {
            left = c.x + c.rw + 2.0;
            top = c.y - h / 2.0;
        } else {
            left = c.x - w / 2.0;
            top = c.y + c.rh + 1.0;
        }
        const QRectF box(left - 1.0, top, w + 2.0, h);
        const bool overlaps =
            std::any_of(m_placed.begin(), m_placed.end(), [&](const QRectF& r) { return r.intersects(box); });
        if (overlaps) continue;
        m_placed.push_back(box);
        if (m_labelBackground) painter.fillRect(box, c.brush);
        painter.setFont(scaled.font);
        painter.setPen(c.pen);
        painter.drawText(QPointF(left, top + fm.ascent()), text);
        projection.setLabelRect(c.node, static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + w),
                                static_cast<float>(top + h));
    }
}

void StdPainter::Paint(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
                       const std::vector<GraphDataNode*>& nodes, const std::vector<std::pair<int, int>>& extraLinks,
                       NodeDispInfoSource* source, HTOrientation orientation) {
    // Node sizes come from the display info, known only while painting. When
    // one differs from what the projection culled with (the first frame of a
    // tree, or a client that changed its sizes), cull again and repaint, so
    // that what shows and what can be hit agree.
    if (paintOnce(painter, projection, tree, nodes, extraLinks, source, orientation)) {
        projection.invalidate();
        paintOnce(painter, projection, tree, nodes, extraLinks, source, orientation);
    }
}

bool StdPainter::paintOnce(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
                           const std::vector<GraphDataNode*>& nodes, const std::vector<std::pair<int, int>>& extraLinks,
                           NodeDispInfoSource* source, HTOrientation orientation) {
    projection.project();
    const QRectF area(0.0, 0.0, projection.width(), projection.height());
    if (m_background.style() != Qt::NoBrush) painter.fillRect(area, m_background);
    if (projection.size() == 0 || nodes.size() != static_cast<std::size_t>(projection.size()) ||
        tree.size() != projection.size())
        return false;
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintParentLinks(painter, projection, tree, nodes, source);
    paintExtraLinks(painter, projection, extraLinks);
    // Nodes bottom first, then their labels.
    const bool sizesChanged = paintNodes(painter, projection, nodes, source);
    paintLabels(painter, projection, orientation);
    painter.restore();
    return sizesChanged;
}

void StdPainter::paintParentLinks(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
                                  const std::vector<GraphDataNode*>& nodes, NodeDispInfoSource* source) {
    // Links to the parent, batched into one call unless the client styles them.
    constexpr double kLinkRadius = HyperbolicProjection::kMinLinkRadius;
    m_lines.clear();
    m_customLinks.clear();
    for (int node : projection.reached()) {
        const int parent = tree.parent[node];
        if (parent < 0 || !projection.isReached(parent)) continue;
        if (projection.radius(node) < kLinkRadius && projection.radius(parent) < kLinkRadius) continue;
        if (source) {
            const LinkDispInfo* info = source->GetLinkDispInfo(*nodes[node]);
            if (info && !info->visible) continue;
            if (info && (info->color.isValid() || info->width > 0)) {
                m_customLinks.emplace_back(node, info);
                continue;
            }
        }
        m_lines.append(QLineF(projection.screenX(parent), projection.screenY(parent), projection.screenX(node),
                              projection.screenY(node)));
    }
    painter.setPen(m_linkPen);
    if (!m_lines.isEmpty()) painter.drawLines(m_lines);
    for (const auto& [node, info] : m_customLinks) {
        QPen pen = m_linkPen;
        if (info->color.isValid()) pen.setColor(info->color);
        if (info->width > 0) pen.setWidth(info->width);
        painter.setPen(pen);
        const int parent = tree.parent[node];
        painter.drawLine(QLineF(projection.screenX(parent), projection.screenY(parent), projection.screenX(node),
                                projection.screenY(node)));
    }
}

void StdPainter::paintExtraLinks(QPainter& painter, HyperbolicProjection& projection,
                                 const std::vector<std::pair<int, int>>& extraLinks) {
    // Extra links: both ends must have a place on screen and one must show.
    m_lines.clear();
    for (const auto& [a, b] : extraLinks) {
        if (!projection.isReached(a) || !projection.isReached(b)) continue;
        if (!projection.isVisible(a) && !projection.isVisible(b)) continue;
        m_lines.append(
            QLineF(projection.screenX(a), projection.screenY(a), projection.screenX(b), projection.screenY(b)));
    }
    if (!m_lines.isEmpty()) {
        painter.setPen(m_extraLinkPen);
        painter.drawLines(m_lines);
    }
}

const NodeDispInfo& StdPainter::nodeInfo(QPainter& painter, GraphDataNode& node, NodeDispInfoSource* source) {
    const NodeDispInfo* info = nullptr;
    if (source) info = source->GetNodeDispInfo(painter, node);
    if (info) return *info;
    m_defaultInfo.text = node.GetShortName();
    return m_defaultInfo;
}

bool StdPainter::paintNodes(QPainter& painter, HyperbolicProjection& projection,
                            const std::vector<GraphDataNode*>& nodes, NodeDispInfoSource* source) {
    bool sizesChanged = false;
    m_candidates.clear();
    painter.setBrush(m_nodeBrush);
    painter.setPen(m_textPen);
    painter.setFont(m_font);
    const double dpiScale = painter.device() ? painter.device()->logicalDpiY() / 72.0 : 96.0 / 72.0;
    for (int node : projection.paintOrder()) {
        const NodeDispInfo& info = nodeInfo(painter, *nodes[node], source);
        const double grow = std::max(0, info.growth) / 8.0;
        const double baseW = (info.width >= 0 ? info.width : m_nodeSize) / 2.0 + grow;
        const double baseH = (info.height >= 0 ? info.height : m_nodeSize) / 2.0 + grow;
        const float baseRadius = static_cast<float>(std::max(baseW, baseH));
        if (baseRadius != projection.baseRadius(node)) {
            projection.setBaseRadius(node, baseRadius);
            sizesChanged = true;
        }
        NodePlace place;
        place.node = node;
        place.scale = projection.scale(node);
        place.x = projection.screenX(node);
        place.y = projection.screenY(node);
        place.rw = baseW * place.scale;
        place.rh = baseH * place.scale;
        paintNodeShape(painter, info.shape, place);
        offerLabel(painter, projection, place, info, dpiScale);
    }
    return sizesChanged;
}

void StdPainter::paintNodeShape(QPainter& painter, int shape, const NodePlace& place) {
    const double x = place.x;
    const double y = place.y;
    const double rw = place.rw;
    const double rh = place.rh;
    const bool shown = shape != 2 && std::max(rw, rh) >= HyperbolicProjection::kMinVisibleRadius;
    if (!shown) return;
    if (rw < 1.5 && rh < 1.5) {
        painter.fillRect(QRectF(x - rw, y - rh, 2 * rw, 2 * rh), painter.brush());
        return;
    }
    const QPen textPen = painter.pen();
    painter.setPen(m_pen);
    if (shape == 1) painter.drawRect(QRectF(x - rw, y - rh, 2 * rw, 2 * rh));
    else painter.drawEllipse(QPointF(x, y), rw, rh);
    painter.setPen(textPen);
}

void StdPainter::offerLabel(const QPainter& painter, const HyperbolicProjection& projection, const NodePlace& place,
                            const NodeDispInfo& info, double dpiScale) {
    // A label is offered for every node drawn big enough to tell apart, and
    // for every drawn node whose label is wanted; which labels show is
    // decided once all nodes are known.
    const QString& text = info.text;
    if (text.isEmpty()) return;
    if (!info.labelWanted && std::max(place.rw, place.rh) < kMinLabelNodeRadius) return;
    const QFont& base = painter.font();
    const double basePixels = base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * dpiScale;
    // Labels shrink towards the rim more slowly than the plane does, in a
    // few steps, so that the scaled fonts and their metrics can be kept
    // from frame to frame. A wanted label stays at the smallest size that
    // can still be read.
    int level = std::clamp(static_cast<int>(std::lround(place.scale * kFontLevels)), 0, kFontLevels);
    if (info.labelWanted)
        while (level < kFontLevels && basePixels * labelFactor(level) < kMinLabelPixels) ++level;
    if (basePixels * labelFactor(level) < kMinLabelPixels) return;
    LabelCandidate c;
    c.node = place.node;
    c.level = level;
    c.scale = place.scale;
    c.raised = projection.isRaised(place.node);
    c.wanted = info.labelWanted;
    c.x = place.x;
    c.y = place.y;
    c.rw = place.rw;
    c.rh = place.rh;
    c.basePixels = basePixels;
    c.text = text;
    c.font = base;
    c.pen = painter.pen();
    c.brush = painter.brush();
    m_candidates.push_back(std::move(c));
}

}  // namespace corvell
