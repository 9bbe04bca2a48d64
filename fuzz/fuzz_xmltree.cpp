// Property: any bytes parsed into an element tree and written back come out
// exactly as they went in. Also walks the tree, reads every text, and runs
// the link matcher over it so that link parsing sees arbitrary values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "weblib/ElementTree.h"
#include "weblib/LinkTargetMatcher.h"

namespace {

struct Reader : corvell::XMLVisitor {
    std::size_t bytes = 0;
    Action enterElement(corvell::XMLElement& e) override {
        for (const corvell::XMLAttribute& a : e.attributes()) bytes += a.name().size() + (a.value() ? a.value()->size() : 0);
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
    return 0;
}
