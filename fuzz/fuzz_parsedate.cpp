// Date texts come from HTTP reply headers, so any bytes at all may arrive.
// The parser must answer every input without crashing, and every answer is
// either -1 or a time between years 1 and 9999.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/DateParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const corvell::DT_Time got = corvell::DT_parsedate(text, 784111777);
    if (got != -1 && (got < -62135596800LL || got > 253402300800LL)) std::abort();
    return 0;
}
