/*
 * Compares the link attributes of each element entered with one target and stops the walk at the
 * first element that has a match. setTarget must succeed with a target before a walk, since begin
 * refuses to start without one. Both sides of the comparison go through normaliseLink with the
 * same m_drop.
 */
#include "weblib/LinkTargetMatcher.h"

#include "weblib/LinkText.h"

namespace corvell {

bool LinkTargetMatcher::setTarget(std::optional<std::string_view> target, std::optional<std::string_view> base) {
    m_base.reset();
    if (base) {
        m_base = normaliseLink(base, m_drop);
        if (!m_base) return false;
    }
    if (!target) {
        m_target.reset();
        return true;
    }
    m_target = normaliseLink(target, m_drop);
    return m_target.has_value();
}

bool LinkTargetMatcher::begin(XMLNode&, std::size_t) {
    m_matched = nullptr;
    m_names.clear();
    return m_target.has_value();
}

XMLVisitor::Action LinkTargetMatcher::enterElement(XMLElement& element) {
    for (std::string_view name : linkAttributesFor(element.name())) {
        const XMLAttribute* attribute = element.attribute(name);
        if (!attribute || !attribute->value()) continue;
        const std::string_view value = *attribute->value();
        std::optional<std::string> normal;
        if (m_base) {
            if (auto resolved = resolveIfRelative(*m_base, value)) normal = normaliseLink(*resolved, m_drop);
        }
        // Absolute values, and relative ones the base cannot resolve, are compared as written.
        if (!normal) normal = normaliseLink(value, m_drop);
        if (!normal) continue;
        if (sameLinkTarget(*normal, *m_target)) {
            if (m_names.size() < kMaxMatchingAttributes) m_names.push_back(name);
            m_matched = &element;
        }
    }
    // Decided after the loop, so one stop reports all matching attributes of the element.
    return m_matched ? Action::Stop : Action::Continue;
}

}  // namespace corvell
