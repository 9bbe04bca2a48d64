#pragma once
// What a node and its link look like, answered by the tree's client for each
// node drawn (see NodeDispInfoSource).
#include <QColor>
#include <QString>

class QPainter;

namespace corvell {

class GraphDataNode;

struct NodeDispInfo {
    // Size of the node at the focus in pixels; -1 takes the painter's default.
    // Culling uses the size a node was last drawn with.
    int width = -1;
    int height = -1;
    // Added to the node's diameter at the focus, in quarter pixels: busier
    // nodes can be drawn bigger.
    int growth = 0;
    // 0 draws a disc, 1 a square, 2 only the label.
    short shape = 0;
    // The label; empty draws no label.
    QString text;
    // The label is offered wherever the node is drawn at all, not only where
    // it is drawn big enough, and it is placed before the ordinary labels
    // (after the raised nodes' and the focus's): for the few nodes the user
    // must find wherever they lie. It still never covers another label.
    bool labelWanted = false;
};

struct LinkDispInfo {
    // An invalid colour takes the painter's link pen.
    QColor color;
    int width = 0;
    bool visible = true;
};

// The client's answer to "how do I draw this node". Called on the GUI thread
// while painting, for each node drawn, in paint order. The source may set the
// painter's brush (the node's fill), pen (the label's colour) and font (the
// label's font at the focus); the tree uses what it finds. The returned info
// must stay valid until the next call; one object may be reused for every node.
class NodeDispInfoSource {
public:
    virtual ~NodeDispInfoSource() = default;
    virtual const NodeDispInfo* GetNodeDispInfo(QPainter& painter, GraphDataNode& node) = 0;
    // The link from `node` to its parent; null takes the painter's link pen.
    virtual const LinkDispInfo* GetLinkDispInfo(GraphDataNode& node) { return nullptr; }
};

}  // namespace corvell
