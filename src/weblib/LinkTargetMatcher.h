#pragma once
// A walk over an element tree that stops at each element with a link
// attribute (see linkAttributesFor) pointing at a given target. Used to
// repair links in a page: after each stop the caller rewrites the matching
// attributes and walks again from the matched element, until a walk ends
// without a match.
//
// Values are resolved against the page's own link when one is set, and
// compared in normal form: scheme and host without regard to letter case,
// paths exactly (file names are case-sensitive).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weblib/ParsedLink.h"
#include "weblib/XMLNode.h"

namespace corvell {

class LinkTargetMatcher : public XMLVisitor {
public:
    static constexpr std::size_t kMaxMatchingAttributes = 16;

    // With dropQueryAndFragment, links are compared without query and
    // fragment.
    explicit LinkTargetMatcher(bool dropQueryAndFragment) : m_drop(dropQueryAndFragment) {}

    // Sets the target and the base against which relative values resolve.
    // False when a given base does not parse (the target is then left as it
    // was) or when a given target does not parse.
    bool setTarget(std::optional<std::string_view> target, std::optional<std::string_view> base);

    const std::optional<std::string>& target() const { return m_target; }
    const std::optional<std::string>& base() const { return m_base; }

    // The element at which the last walk stopped, or null, and the names of
    // its attributes that matched, in table order.
    XMLElement* matchedElement() const { return m_matched; }
    const std::vector<std::string_view>& matchingAttributes() const { return m_names; }

    bool begin(XMLNode& start, std::size_t childIndex) override;
    Action enterElement(XMLElement& element) override;
    // Whether the walk stopped at a match.
    bool end() override { return m_matched != nullptr; }

private:
    bool m_drop;
    std::optional<std::string> m_target;
    std::optional<std::string> m_base;
    XMLElement* m_matched = nullptr;
    std::vector<std::string_view> m_names;
};

}  // namespace corvell
