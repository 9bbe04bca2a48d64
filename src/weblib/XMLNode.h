#pragma once
// The nodes of the element tree of one HTML page (see ElementTree.h).
//
// Every node read from a page remembers the exact bytes it came from, as views
// into the tree's source buffer, so a node must not outlive its tree. A node
// that is never edited is written back as those bytes; an edit marks the node
// (and, as "something below changed", its ancestors) so that only what was
// edited is written anew. A parent owns its children; sibling and parent links
// are plain pointers. Nodes are not thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvell {

class XMLElement;
class XMLTextNode;
class XMLMarkupNode;

class XMLNode {
public:
    enum class Kind : std::uint8_t { Element, Markup, Text };

    virtual ~XMLNode() = default;
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

    Kind kind() const { return m_kind; }
    bool isElement() const { return m_kind == Kind::Element; }
    bool isMarkup() const { return m_kind == Kind::Markup; }
    bool isText() const { return m_kind == Kind::Text; }

    XMLElement* parent() const { return m_parent; }
    // The index of this node among its parent's children (0 without a parent).
    std::size_t indexInParent() const { return m_index; }
    XMLNode* previousSibling() const;
    XMLNode* nextSibling() const;

    XMLElement* asElement();
    XMLTextNode* asText();
    XMLMarkupNode* asMarkup();
    const XMLElement* asElement() const;
    const XMLTextNode* asText() const;
    const XMLMarkupNode* asMarkup() const;

    // The bytes this node and everything below it came from; empty for a node
    // made by an edit.
    std::string_view sourceExtent() const { return m_extent; }

protected:
    explicit XMLNode(Kind kind) : m_kind(kind) {}
    // Records that this node's own bytes must be written anew, and tells
    // every ancestor that something below it changed.
    void markEdited();

private:
    friend class XMLElement;
    friend class ElementTree;
    friend class ElementTreeParser;
    friend class ElementTreeWriter;

    Kind m_kind;
    bool m_edited = false;        // own bytes must be written anew
    bool m_changedBelow = false;  // this node or a descendant is edited
    XMLElement* m_parent = nullptr;
    std::size_t m_index = 0;
    std::string_view m_extent;  // source bytes of the whole subtree
};

// One attribute of a start tag, in source order. Mutated only through its
// element, so the element knows to rewrite its tag.
class XMLAttribute {
public:
    XMLAttribute(std::string name, std::optional<std::string> value);

    std::string_view name() const { return m_nameEdited ? std::string_view(m_name) : m_srcName; }
    // Absent when the source had no "="; the value is the bytes between the
    // quotes as written (character references are not decoded).
    std::optional<std::string_view> value() const;
    bool hasValue() const { return m_hasValue; }
    // '"', '\'' or 0 for an unquoted value.
    char quote() const { return m_quote; }

private:
    friend class XMLElement;
    friend class ElementTreeParser;
    friend class ElementTreeWriter;
    XMLAttribute() = default;

    bool m_hasValue = false;
    char m_quote = 0;
    bool m_fromSource = false;
    bool m_nameEdited = false;
    bool m_valueEdited = false;
    std::string m_name;   // when edited or new
    std::string m_value;  // when edited or new
    // Source bytes: what stood before the name (white space, stray junk),
    // the name, from the name's end up to the value (" = \""), the value
    // itself, and the closing quote if any.
    std::string_view m_srcLead;
    std::string_view m_srcName;
    std::string_view m_srcBetween;
    std::string_view m_srcValue;
    std::string_view m_srcClose;
};

class XMLElement : public XMLNode {
    struct FromSource {};

public:
    explicit XMLElement(std::string name);
    // Used by the parser only (the tag type is private).
    XMLElement(FromSource, std::string_view name);
    // Destroys the subtree without recursion, so a deeply nested page cannot
    // exhaust the stack.
    ~XMLElement() override;

    std::string_view name() const { return m_nameEdited ? std::string_view(m_name) : m_srcName; }
    // Case-insensitive comparison with the element's name.
    bool is(std::string_view name) const;
    void setName(std::string name);

    bool hasEndTag() const { return m_hasEndTag; }
    // SCRIPT and STYLE: their text is kept and written exactly as it stands.
    bool isRawContent() const { return m_rawContent; }
    // Running number of non-structural elements in document order, from 1;
    // 0 for structural elements and for elements made by edits.
    int ordinal() const { return m_ordinal; }

    const std::vector<XMLAttribute>& attributes() const { return m_attributes; }
    // First attribute whose name matches without regard to letter case.
    const XMLAttribute* attribute(std::string_view name) const;
    std::optional<std::size_t> attributeIndex(std::string_view name) const;
    void setAttributeValue(std::size_t index, std::optional<std::string> value);
    void setAttributeName(std::size_t index, std::string name);
    // Sets the first attribute of that name, or appends one.
    void setAttribute(std::string_view name, std::optional<std::string> value);
    void appendAttribute(std::string name, std::optional<std::string> value);
    void removeAttribute(std::size_t index);

    std::size_t childCount() const { return m_children.size(); }
    XMLNode* child(std::size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }
    XMLNode* firstChild() const { return child(0); }
    XMLNode* lastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    // Inserts before the child at index (appends when index is past the end).
    XMLNode& insertChild(std::size_t index, std::unique_ptr<XMLNode> node);
    XMLNode& appendChild(std::unique_ptr<XMLNode> node) { return insertChild(m_children.size(), std::move(node)); }
    void removeChild(std::size_t index);

    // Concatenated text of the text nodes below this element, raw or with
    // every run of white space reduced to one space.
    std::string textContent(bool collapseWhiteSpace = false) const;

private:
    friend class ElementTree;
    friend class ElementTreeParser;
    friend class ElementTreeWriter;
    void renumberFrom(std::size_t index);
    void markTagEdited() {
        m_tagEdited = true;
        markEdited();
    }

    std::string_view m_srcName;
    std::string m_name;
    bool m_nameEdited = false;
    bool m_tagEdited = false;  // the start tag must be composed anew
    bool m_hasEndTag = false;
    bool m_rawContent = false;
    bool m_selfClosed = false;  // the start tag ended with "/>"
    int m_ordinal = 0;
    std::vector<XMLAttribute> m_attributes;
    std::vector<std::unique_ptr<XMLNode>> m_children;
    std::string_view m_srcStartTag;  // "<name ...>" as written
    std::string_view m_srcTagTail;   // after the last attribute: " /", ">"
    std::string_view m_srcEndTag;    // "</name >" as written
    std::size_t m_endTagNameLength = 0;
};

// Text between markup. text() is decoded: character references the page's
// encoding can hold are replaced by their characters; the others stay as
// written and are written back as written.
class XMLTextNode : public XMLNode {
    struct FromSource {};

public:
    explicit XMLTextNode(std::string text, bool verbatim = false);
    XMLTextNode(FromSource, std::string_view src) : XMLNode(Kind::Text), m_src(src) {}

    std::string_view text() const { return m_decoded ? std::string_view(m_text) : m_src; }
    // Replaces the whole text; it is written with references for "&", "<",
    // ">" and the double quote (verbatim text is written as it stands).
    void setText(std::string text);
    // Replaces [pos, pos + length) of text(); references outside that range
    // that were kept as written stay so.
    void replaceText(std::size_t pos, std::size_t length, std::string_view replacement);
    // Text inside SCRIPT or STYLE, or made verbatim: written exactly as held.
    bool isVerbatim() const;

private:
    friend class ElementTreeParser;
    friend class ElementTreeWriter;

    friend class ElementTree;

    std::string_view m_src;
    bool m_decoded = false;  // m_text holds the text
    bool m_verbatim = false;
    bool m_spliced = false;  // m_raw holds the bytes to write; m_text is decoded from them
    std::string m_text;
    std::string m_raw;
    // Ranges of m_text holding references kept as written.
    std::vector<std::pair<std::size_t, std::size_t>> m_keptReferences;
};

// A comment, declaration ("<!"), processing instruction ("<?") or stray end
// tag: the text between "<" and ">", kept verbatim.
class XMLMarkupNode : public XMLNode {
    struct FromSource {};

public:
    explicit XMLMarkupNode(std::string text);
    XMLMarkupNode(FromSource, std::string_view inner) : XMLNode(Kind::Markup), m_src(inner) {}
    std::string_view text() const { return m_replaced ? std::string_view(m_text) : m_src; }
    void setText(std::string text);

private:
    friend class ElementTreeParser;
    friend class ElementTreeWriter;

    std::string_view m_src;  // between "<" and ">"
    bool m_replaced = false;
    std::string m_text;
};

// A walk over the tree (ElementTree::walk). Every callback but begin and end
// answers whether the walk goes on; enterElement may also skip the children.
class XMLVisitor {
public:
    enum class Action { Continue, Stop, SkipChildren };
    virtual ~XMLVisitor() = default;
    // false ends the walk at once (end is still called).
    virtual bool begin(XMLNode& start, std::size_t childIndex) { return true; }
    virtual Action enterElement(XMLElement& element) { return Action::Continue; }
    virtual Action leaveElement(XMLElement& element) { return Action::Continue; }
    virtual Action text(XMLTextNode& node) { return Action::Continue; }
    virtual Action markup(XMLMarkupNode& node) { return Action::Continue; }
    // The walk's result.
    virtual bool end() { return true; }
};

inline XMLElement* XMLNode::asElement() { return isElement() ? static_cast<XMLElement*>(this) : nullptr; }
inline XMLTextNode* XMLNode::asText() { return isText() ? static_cast<XMLTextNode*>(this) : nullptr; }
inline XMLMarkupNode* XMLNode::asMarkup() { return isMarkup() ? static_cast<XMLMarkupNode*>(this) : nullptr; }
inline const XMLElement* XMLNode::asElement() const {
    return isElement() ? static_cast<const XMLElement*>(this) : nullptr;
}
inline const XMLTextNode* XMLNode::asText() const { return isText() ? static_cast<const XMLTextNode*>(this) : nullptr; }
inline const XMLMarkupNode* XMLNode::asMarkup() const {
    return isMarkup() ? static_cast<const XMLMarkupNode*>(this) : nullptr;
}

// Case-insensitive (ASCII) comparison used for element and attribute names.
bool namesEqual(std::string_view a, std::string_view b);

}  // namespace corvell
