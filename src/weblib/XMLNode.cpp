/*
 * Edits a markup tree in memory and keeps track of which parts differ from the source they were
 * read from. Names, values and text set by an edit go into strings the node owns, and flags tell
 * them from the source text. An edit marks its node and then the ancestors as changed below, so
 * the topmost mark already tells whether anything in a branch changed. A parent owns its children,
 * while a child holds a plain pointer back and its own position. Sibling access and the text walk
 * rely on that position, so inserting or removing a child renumbers those after it.
 */
#include "weblib/XMLNode.h"

#include <algorithm>

#include "support/Ascii.h"
#include "weblib/ElementTreeNames.h"

namespace corvell {

namespace {}  // namespace

// ASCII case is ignored, so "DIV" matches "div"; element and attribute lookups both compare
// through here.
bool namesEqual(std::string_view a, std::string_view b) { return ascii::equalNoCase(a, b); }

// ---- XMLNode ----

XMLNode* XMLNode::previousSibling() const {
    if (!m_parent || m_index == 0) return nullptr;
    return m_parent->child(m_index - 1);
}

XMLNode* XMLNode::nextSibling() const { return m_parent ? m_parent->child(m_index + 1) : nullptr; }

// The climb stops at the first ancestor already marked, which relies on a rule: once a node is
// marked, all its ancestors are too. Clearing the mark on an ancestor alone would hide later edits
// below it.
void XMLNode::markEdited() {
    m_edited = true;
    m_changedBelow = true;
    for (XMLElement* p = m_parent; p && !p->m_changedBelow; p = p->m_parent) p->m_changedBelow = true;
}

// ---- XMLAttribute ----

XMLAttribute::XMLAttribute(std::string name, std::optional<std::string> value)
    : m_hasValue(value.has_value()),
      m_nameEdited(true),
      m_valueEdited(true),
      m_name(std::move(name)),
      m_value(value ? std::move(*value) : std::string()) {}

// No value and an empty value are different answers: nullopt for the first, an empty view for the
// second. A view of an edited value lasts only until that value is set again.
std::optional<std::string_view> XMLAttribute::value() const {
    if (!m_hasValue) return std::nullopt;
    return m_valueEdited ? std::string_view(m_value) : m_srcValue;
}

// ---- XMLElement ----

XMLElement::XMLElement(std::string name) : XMLNode(Kind::Element) {
    m_name = std::move(name);
    m_nameEdited = true;
    m_tagEdited = true;
    m_rawContent = elementnames::isRawContent(m_name);
    m_hasEndTag = !elementnames::isEmptyElement(m_name);
    markEdited();
}

// Unlike the constructor above, this one does not call markEdited(), so reading an element from
// source does not count as a change.
XMLElement::XMLElement(FromSource, std::string_view name) : XMLNode(Kind::Element), m_srcName(name) {
    m_rawContent = elementnames::isRawContent(name);
}

XMLElement::~XMLElement() {
    // Pull the whole subtree into one flat list so that every node is
    // destroyed with no children left to recurse into.
    std::vector<std::unique_ptr<XMLNode>> pending = std::move(m_children);
    m_children.clear();
    // A node's children join the list before the node dies at the end of its turn, so a chain of
    // 100,000 nested elements needs no deep call stack.
    while (!pending.empty()) {
        std::unique_ptr<XMLNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->isElement()) {
            auto& children = static_cast<XMLElement&>(*node).m_children;
            for (auto& c : children) pending.push_back(std::move(c));
            children.clear();
        }
    }
}

bool XMLElement::is(std::string_view name) const { return namesEqual(this->name(), name); }

void XMLElement::setName(std::string name) {
    m_name = std::move(name);
    m_nameEdited = true;
    markTagEdited();
}

// The pointer leads into the attribute list, so adding or removing an attribute can leave it
// dangling.
const XMLAttribute* XMLElement::attribute(std::string_view name) const {
    auto i = attributeIndex(name);
    return i ? &m_attributes[*i] : nullptr;
}

// With duplicate names the first one wins, so setAttribute() changes that one and leaves the later
// ones as they are.
std::optional<std::size_t> XMLElement::attributeIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        if (namesEqual(m_attributes[i].name(), name)) return i;
    }
    return std::nullopt;
}

void XMLElement::setAttributeValue(std::size_t index, std::optional<std::string> value) {
    if (index >= m_attributes.size()) return;
    XMLAttribute& a = m_attributes[index];
    a.m_hasValue = value.has_value();
    a.m_value = value ? std::move(*value) : std::string();
    a.m_valueEdited = true;
    markTagEdited();
}

void XMLElement::setAttributeName(std::size_t index, std::string name) {
    if (index >= m_attributes.size()) return;
    XMLAttribute& a = m_attributes[index];
    a.m_name = std::move(name);
    a.m_nameEdited = true;
    markTagEdited();
}

void XMLElement::setAttribute(std::string_view name, std::optional<std::string> value) {
    if (auto i = attributeIndex(name)) {
        setAttributeValue(*i, std::move(value));
    } else {
        appendAttribute(std::string(name), std::move(value));
    }
}

void XMLElement::appendAttribute(std::string name, std::optional<std::string> value) {
    m_attributes.emplace_back(std::move(name), std::move(value));
    markTagEdited();
}

// Attributes after the removed one move down by one, so indices obtained earlier must be looked up
// again.
void XMLElement::removeAttribute(std::size_t index) {
    if (index >= m_attributes.size()) return;
    m_attributes.erase(m_attributes.begin() + static_cast<std::ptrdiff_t>(index));
    markTagEdited();
}

// An index past the end appends: 9 with three children becomes 3. The node must not be null, and
// the returned reference stays good for as long as the node is in the tree.
XMLNode& XMLElement::insertChild(std::size_t index, std::unique_ptr<XMLNode> node) {
    index = std::min(index, m_children.size());
    node->m_parent = this;
    XMLNode& ref = *node;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
    // Inserting at 1 among three children gives the new node 1 and turns the old 1 and 2 into 2
    // and 3.
    renumberFrom(index);
    // The new node carries its own edited mark; this element's own bytes
    // are unchanged, only what lies below it.
    for (XMLElement* p = this; p && !p->m_changedBelow; p = p->m_parent) p->m_changedBelow = true;
    ref.m_changedBelow = true;
    ref.m_edited = true;
    return ref;
}

void XMLElement::removeChild(std::size_t index) {
    if (index >= m_children.size()) return;
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    renumberFrom(index);
    // The removed node takes its own mark with it, so the marks from here upward are what records
    // the removal.
    for (XMLElement* p = this; p && !p->m_changedBelow; p = p->m_parent) p->m_changedBelow = true;
}

void XMLElement::renumberFrom(std::size_t index) {
    for (std::size_t i = index; i < m_children.size(); ++i) m_children[i]->m_index = i;
}

// Collapsing turns each run of white space into one space, even across nodes: "a " followed by "
// b" in a nested element gives "a b". Space at either end shrinks to one but is not trimmed.
std::string XMLElement::textContent(bool collapseWhiteSpace) const {
    std::string out;
    bool lastWasSpace = false;
    const XMLElement* el = this;
    std::size_t i = 0;
    // Iterative depth-first walk: climb back up via parent links, stopping
    // when this element's children are exhausted.
    for (;;) {
        if (i < el->m_children.size()) {
            const XMLNode* n = el->m_children[i].get();
            if (n->isElement()) {
                el = static_cast<const XMLElement*>(n);
                i = 0;
                continue;
            }
            if (const XMLTextNode* t = n->asText()) {
                std::string_view s = t->text();
                if (!collapseWhiteSpace) {
                    out.append(s);
                } else {
                    for (char c : s) {
                        if (ascii::isSpace(c)) {
                            if (!lastWasSpace) out.push_back(' ');
                            lastWasSpace = true;
                        } else {
                            out.push_back(c);
                            lastWasSpace = false;
                        }
                    }
                }
            }
            ++i;
            continue;
        }
        if (el == this) break;
        // The position must be read before el moves up, as it tells where to go on in the parent.
        i = el->m_index + 1;
        el = el->m_parent;
    }
    return out;
}

// ---- XMLTextNode ----

XMLTextNode::XMLTextNode(std::string text, bool verbatim)
    : XMLNode(Kind::Text), m_decoded(true), m_verbatim(verbatim), m_text(std::move(text)) {
    markEdited();
}

// The answer depends on the current parent, so it can change when the node is moved.
bool XMLTextNode::isVerbatim() const { return m_verbatim || (parent() && parent()->isRawContent()); }

void XMLTextNode::setText(std::string text) {
    m_text = std::move(text);
    m_decoded = true;
    m_spliced = false;
    // Kept references are positions in the old text and mean nothing in the new one.
    m_raw.clear();
    m_keptReferences.clear();
    markEdited();
}

void XMLTextNode::replaceText(std::size_t pos, std::size_t length, std::string_view replacement) {
    if (!m_decoded) {
        m_text.assign(m_src);
        m_decoded = true;
    }
    pos = std::min(pos, m_text.size());
    // Clamped after pos, so the subtraction cannot wrap and an oversized length means up to the
    // end.
    length = std::min(length, m_text.size() - pos);
    m_text.replace(pos, length, replacement);
    // Kept references that overlap the replaced range are gone; those after
    // it move with the text.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    kept.reserve(m_keptReferences.size());
    // Replacing 3 characters at 4 with 5 others moves a reference at 10 to 12. One at 3 of length
    // 2 reaches into the range and is dropped, while one ending exactly at 4 stays.
    for (auto [at, len] : m_keptReferences) {
        if (at + len <= pos) {
            kept.emplace_back(at, len);
        } else if (at >= pos + length) {
            kept.emplace_back(at - length + replacement.size(), len);
        }
    }
    m_keptReferences = std::move(kept);
    m_spliced = false;
    m_raw.clear();
    markEdited();
}

// ---- XMLMarkupNode ----

XMLMarkupNode::XMLMarkupNode(std::string text) : XMLNode(Kind::Markup), m_replaced(true), m_text(std::move(text)) {
    markEdited();
}

void XMLMarkupNode::setText(std::string text) {
    m_text = std::move(text);
    m_replaced = true;
    markEdited();
}

}  // namespace corvell
