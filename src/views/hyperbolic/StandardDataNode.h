#pragma once
// A ready-made node: names, children in insertion order, extra links.
// Nodes do not own each other: whoever builds the tree keeps every node alive
// for as long as a HyperbolicTree shows it.
#include <vector>

#include "views/hyperbolic/GraphDataNode.h"

namespace corvell {

class StandardDataNode : public GraphDataNode {
public:
    StandardDataNode() = default;
    explicit StandardDataNode(const QString& name) : m_name(name), m_shortName(name) {}
    StandardDataNode(const StandardDataNode&) = delete;
    StandardDataNode& operator=(const StandardDataNode&) = delete;
    ~StandardDataNode() override = default;

    void SetName(const QString& name) override { m_name = name; }
    QString GetName() const override { return m_name; }
    void SetShortName(const QString& name) override { m_shortName = name; }
    QString GetShortName() const override { return m_shortName; }

    int ChildrenCount() const override { return static_cast<int>(m_children.size()); }
    GraphDataNode* FirstChild() const override { return m_children.empty() ? nullptr : m_children.front(); }
    GraphDataNode* NextChild(const GraphDataNode* child) const override;
    GraphDataNode* SearchParentNode() const override { return m_parent; }
    std::span<GraphDataNode* const> Extra() const override { return m_extra; }

    // Appends `child` as the last child. A node that already has a parent, or
    // this node itself, is refused (returns false), so no cycle can be built.
    bool InsertChild(StandardDataNode* child);
    void AddExtraLink(GraphDataNode* target) {
        if (target) m_extra.push_back(target);
    }

private:
    QString m_name;
    QString m_shortName;
    StandardDataNode* m_parent = nullptr;
    int m_indexInParent = -1;
    std::vector<StandardDataNode*> m_children;
    std::vector<GraphDataNode*> m_extra;
};

}  // namespace corvell
