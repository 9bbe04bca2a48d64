// Arbitrary bytes as an HTML page: the places a "#fragment" can name are
// read without reading past the page, each one a value the page holds (as
// written or decoded), and every place read is found again by its name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weblib/AnchorNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const auto names = corvell::anchorNamesOf(page);
    if (names.size() > size) std::abort();
    for (const std::string& name : names) {
        if (name.size() > size * 4 + 4) std::abort();
        if (!corvell::fragmentFound(name, names)) std::abort();
    }
    (void)corvell::fragmentFound(page, names);
    return 0;
}
