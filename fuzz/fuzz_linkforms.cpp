// Arbitrary bytes as a style sheet, a srcset value, a meta refresh content
// and an attribute value: every span found lies inside the text, and
// decoding never grows a value by more than UTF-8 allows. The same bytes as
// a style sheet document go through the style sheet parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "weblib/LinkForms.h"
#include "weblib/WebScanner.h"

namespace {

void checkSpan(std::string_view text, const corvell::TextSpan& span) {
    if (span.offset > text.size() || span.length > text.size() - span.offset || span.length == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& span : corvell::findCssLinks(text)) checkSpan(text, span);
    for (const auto& span : corvell::findSrcsetLinks(text)) checkSpan(text, span);
    if (const auto span = corvell::findRefreshLink(text)) checkSpan(text, *span);
    if (corvell::decodeCharacterReferences(text).size() > size * 4 + 4) std::abort();

    corvell::WebScanner scanner;
    auto sheet = corvell::WebDocument::create(corvell::URL("file:///fuzz/site/css/site.css"), 0);
    sheet->setState(corvell::WebDocument::State::Scanned);
    scanner.addDocument(sheet);
    std::istringstream in{std::string(text)};
    corvell::CssScanParser parser;
    parser.parse(sheet, scanner, in, static_cast<std::int64_t>(size));
    return 0;
}
