// Arbitrary bytes as one HTML page: the markup tokenizer and the link
// extractor run over it, resolving every link against a file URL.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "weblib/WebScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvell::WebScanner scanner;
    auto page = corvell::WebDocument::create(corvell::URL("file:///fuzz/site/dir/page.html"), 0);
    page->setState(corvell::WebDocument::State::Scanned);
    scanner.addDocument(page);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    corvell::WebScanParser parser;
    parser.parse(page, scanner, in, static_cast<std::int64_t>(size));
    for (const auto& [key, doc] : scanner.documents()) (void)doc->getURL().toString();
    return 0;
}
