/*
 * Links nodes into a tree: an inserted child records its parent and its slot there, so stepping to
 * a sibling needs no search.
 */
#include "views/hyperbolic/StandardDataNode.h"

namespace corvell {

GraphDataNode* StandardDataNode::NextChild(const GraphDataNode* child) const {
    const auto* c = dynamic_cast<const StandardDataNode*>(child);
    if (!c || c->m_parent != this) return nullptr;
    // Slots stay valid because children are only appended. With three children, slot 1 leads to 2,
    // and slot 2 to 3, which gives null.
    const std::size_t next = static_cast<std::size_t>(c->m_indexInParent) + 1;
    return next < m_children.size() ? m_children[next] : nullptr;
}

bool StandardDataNode::InsertChild(StandardDataNode* child) {
    if (!child || child == this || child->m_parent) return false;
    // Refuse an ancestor of this node: it would close a cycle.
    for (const StandardDataNode* a = m_parent; a; a = a->m_parent)
        if (a == child) return false;
    child->m_parent = this;
    child->m_indexInParent = static_cast<int>(m_children.size());
    m_children.push_back(child);
    return true;
}

}  // namespace corvell
