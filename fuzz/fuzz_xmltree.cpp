// Property: any bytes parsed into an element tree and written back come out
// exactly as they went in. Also walks the tree, reads every text, and runs
// the link matcher over it so that link parsing sees arbitrary values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "weblib/ElementTree.h"
#include "weblib/LinkTargetMatcher.h"

namespace {

struct Reader : corvell::XMLVisitor {
    std::size_t bytes = 0;
    Action enterElement(corvell::XMLElement& e) override {
        for (const corvell::XMLAttribute& a : e.attributes())
            bytes += a.name().size() + (a.value() ? a.value()->size() : 0);
        return Action::Continue;
    }
    Action text(corvell::XMLTextNode& n) override {
        bytes += n.text().size();
        return Action::Continue;
    }
    Action markup(corvell::XMLMarkupNode& n) override {
        bytes += n.text().size();
        return Action::Continue;
    }
};

// A value holding both quote characters and white space or ">" (or starting
// with a quote) has no written form that reads back as the same bytes: its
// double quotes are written as references.
bool writableAsHeld(std::string_view v) {
    if (v.find('"') == std::string_view::npos || v.find('\'') == std::string_view::npos) return true;
    if (v.front() == '"' || v.front() == '\'') return false;
    return v.find_first_of(" \t\n\r\f\v>") == std::string_view::npos;
}

// Every text and attribute value in document order.
struct Collector : corvell::XMLVisitor {
    std::vector<std::string> items;
    std::vector<corvell::XMLElement*> elements;
    std::vector<corvell::XMLTextNode*> texts;
    Action enterElement(corvell::XMLElement& e) override {
        elements.push_back(&e);
        for (const corvell::XMLAttribute& a : e.attributes())
            items.push_back(a.value() ? std::string(*a.value()) : "-");
        return Action::Continue;
    }
    Action text(corvell::XMLTextNode& n) override {
        texts.push_back(&n);
        items.emplace_back(n.text());
        return Action::Continue;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    corvell::ElementTree tree;
    tree.parse(input);
    if (tree.toString() != input) std::abort();

    Reader reader;
    tree.walk(reader);
    (void)tree.root().textContent(true);

    corvell::LinkTargetMatcher matcher(true);
    if (matcher.setTarget(std::string_view("file:///home/site/a.htm"), std::string_view("file:///home/site/x/p.htm"))) {
        corvell::XMLNode* start = nullptr;
        int stops = 0;
        while (tree.walk(matcher, start, 0) && stops++ < 10000) start = matcher.matchedElement();
    }

    // Rewriting every text and value as it is must read back the same:
    // references and quotes are written so that they decode to what was held.
    Collector before;
    tree.walk(before);
    for (corvell::XMLTextNode* t : before.texts) t->setText(std::string(t->text()));
    for (corvell::XMLElement* e : before.elements) {
        for (std::size_t i = 0; i < e->attributes().size(); ++i) {
            auto v = e->attributes()[i].value();
            if (v && !writableAsHeld(*v)) continue;
            e->setAttributeValue(i, v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
        }
    }
    corvell::ElementTree again;
    again.parse(tree.toString());
    Collector after;
    again.walk(after);
    if (before.items != after.items) std::abort();
    return 0;
}
