#pragma once
// The data a hyperbolic tree shows: a tree of nodes reached from the root by
// FirstChild/NextChild, each with a name, plus optional extra links to other
// nodes that are drawn but play no part in the layout.
#include <QString>

#include <span>

namespace corvell {

class GraphDataNode {
public:
    virtual ~GraphDataNode() = default;

    virtual void SetName(const QString& name) = 0;
    virtual QString GetName() const = 0;
    virtual void SetShortName(const QString& name) = 0;
    virtual QString GetShortName() const = 0;

    virtual int ChildrenCount() const = 0;
    // First child, or null.
    virtual GraphDataNode* FirstChild() const = 0;
    // The child after `child` among this node's children, or null.
    virtual GraphDataNode* NextChild(const GraphDataNode* child) const = 0;
    // The parent, or null for a root.
    virtual GraphDataNode* SearchParentNode() const = 0;
    // Extra links from this node to others of the same tree.
    virtual std::span<GraphDataNode* const> Extra() const = 0;
};

}  // namespace corvell
