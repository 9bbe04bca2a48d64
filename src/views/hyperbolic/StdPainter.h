#pragma once
// Paints a projected hyperbolic tree with QPainter: links, extra links, nodes
// and labels. Owns only drawing settings and per-frame scratch buffers; the
// tree passes everything else in for each frame.
#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QVector>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "views/hyperbolic/NodeDispInfo.h"

class QPainter;

namespace corvell {

class GraphDataNode;
class HyperbolicProjection;
struct FlatTree;

// 0: the root's children surround it and labels sit centred below their
// nodes. 1 (right): the tree grows to the right from a root left of the
// centre, and labels start just right of their nodes.
enum HTOrientation : int { HTCenter = 0, HTRight = 1 };

class StdPainter {
public:
    StdPainter();

    void SetBackgroundBrush(const QBrush& brush) { m_background = brush; }
    QBrush GetBackgroundBrush() const { return m_background; }
    // Outline of the node shapes.
    void SetPen(const QPen& pen) { m_pen = pen; }
    QPen GetPen() const { return m_pen; }
    void SetLinkPen(const QPen& pen) { m_linkPen = pen; }
    void SetExtraLinkPen(const QPen& pen) { m_extraLinkPen = pen; }
    // Fill, label colour and font used when the client gives none.
    void SetNodeBrush(const QBrush& brush) { m_nodeBrush = brush; }
    void SetTextColor(const QColor& color) { m_textPen = QPen(color); }
    void SetFont(const QFont& font) { m_font = font; }
    // Long text on: labels show their whole text (up to kMaxTextLength
    // characters). Off: labels longer than kShortTextLength characters are
    // cut and end with an ellipsis.
    void SetLongText(bool on) { m_longText = on; }
    bool GetLongText() const { return m_longText; }
    // Labels drawn on a box of the node's fill (off: on the background).
    void SetLabelBackground(bool on) { m_labelBackground = on; }
    // Node diameter at the focus when the display info asks for the default.
    void SetNodeSize(int pixels) { m_nodeSize = pixels > 0 ? pixels : 1; }

    static constexpr int kShortTextLength = 14;
    // Even long text stops here: a label is a name, not a page.
    static constexpr int kMaxTextLength = 256;
    // Labels whose font would be smaller than this many pixels are left out.
    static constexpr double kMinLabelPixels = 6.0;
    // Only nodes drawn with at least this radius in pixels are labelled.
    static constexpr double kMinLabelNodeRadius = 2.0;

    // Draws one frame into the area 0,0 to the projection's width and height.
    // Every node drawn with a radius of kMinLabelNodeRadius or more, and
    // every drawn node whose label is wanted, gets its label unless the label
    // would overlap one already placed; labels are placed for nodes brought
    // to the front first, then for the projection's focus, then the wanted
    // ones, then from the centre out.
    // `nodes` maps the tree's node indices to data nodes; `source` may be null.
    void Paint(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
               const std::vector<GraphDataNode*>& nodes, const std::vector<std::pair<int, int>>& extraLinks,
               NodeDispInfoSource* source, HTOrientation orientation);

private:
    // Returns whether a node's size differed from the one it was culled with.
    bool paintOnce(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
                   const std::vector<GraphDataNode*>& nodes, const std::vector<std::pair<int, int>>& extraLinks,
                   NodeDispInfoSource* source, HTOrientation orientation);

    struct ScaledFont {
        QFont font;
        std::optional<QFontMetricsF> metrics;
    };
    static constexpr int kFontLevels = 8;
    // The label font's size at a level, as a fraction of the size at the focus.
    static double labelFactor(int level);
    const ScaledFont& scaledFont(const QFont& base, double basePixels, int level);

    // A label offered while the nodes are drawn, placed once all are known.
    struct LabelCandidate {
        int node = -1;
        int level = 0;
        double scale = 0.0;
        bool raised = false;
        bool wanted = false;
        double x = 0.0, y = 0.0, rw = 0.0, rh = 0.0;
        double basePixels = 0.0;
        QString text;
        QFont font;
        QPen pen;
        QBrush brush;
    };
    void paintLabels(QPainter& painter, HyperbolicProjection& projection, HTOrientation orientation);

    // The steps of a frame.
    void paintParentLinks(QPainter& painter, HyperbolicProjection& projection, const FlatTree& tree,
                          const std::vector<GraphDataNode*>& nodes, NodeDispInfoSource* source);
    void paintExtraLinks(QPainter& painter, HyperbolicProjection& projection,
                         const std::vector<std::pair<int, int>>& extraLinks);
    // Draws the nodes and offers their labels; whether a node's size
    // differed from the one it was culled with.
    bool paintNodes(QPainter& painter, HyperbolicProjection& projection, const std::vector<GraphDataNode*>& nodes,
                    NodeDispInfoSource* source);
    // The client's display info for a node, or the default with its short name.
    const NodeDispInfo& nodeInfo(QPainter& painter, GraphDataNode& node, NodeDispInfoSource* source);
    // Where a node is drawn: its centre and radii in pixels, at its scale.
    struct NodePlace {
        int node = -1;
        double scale = 0.0;
        double x = 0.0, y = 0.0, rw = 0.0, rh = 0.0;
    };
    void paintNodeShape(QPainter& painter, int shape, const NodePlace& place);
    // Offers the node's label when it is drawn big enough to read, or
    // wherever it is drawn when the label is wanted.
    void offerLabel(const QPainter& painter, const HyperbolicProjection& projection, const NodePlace& place,
                    const NodeDispInfo& info, double dpiScale);

    QBrush m_background{Qt::white};
    QPen m_pen{Qt::white, 0};
    QPen m_linkPen{QColor(128, 128, 128), 0};
    QPen m_extraLinkPen{QColor(128, 128, 255), 0, Qt::DotLine};
    QBrush m_nodeBrush{Qt::black};
    QPen m_textPen{Qt::black};
    QFont m_font;
    bool m_longText = true;
    bool m_labelBackground = false;
    int m_nodeSize = 10;

    NodeDispInfo m_defaultInfo;
    QFont m_cachedBase;
    double m_cachedPixels = 0.0;
    std::vector<LabelCandidate> m_candidates;
    std::vector<QRectF> m_placed;
    std::array<ScaledFont, kFontLevels + 1> m_scaled;
    QVector<QLineF> m_lines;
    std::vector<std::pair<int, const LinkDispInfo*>> m_customLinks;
};

}  // namespace corvell
