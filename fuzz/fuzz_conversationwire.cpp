// Feeds arbitrary bytes, cut at points the input itself chooses, to the
// conversation wire's frame reader, as a peer on the local socket could.
// Reading never crashes; every frame read re-encodes to exactly the bytes it
// came from, so the frames read are a prefix of the stream; a spoilt stream
// stays spoilt.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "integration/ConversationWire.h"
#include "integration/CorvellService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the chunk size, the rest is the stream.
    const std::size_t step = 1 + data[0] % 17;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    corvell::FrameReader reader;
    std::string again;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        const std::size_t n = std::min(step, stream.size() - at);
        reader.feed(stream.data() + at, n);
        while (auto frame = reader.next()) {
            again += corvell::encodeFrame(*frame);
            (void)corvell::savedPathOf(frame->body);
        }
    }
    if (stream.compare(0, again.size(), again) != 0) std::abort();
    if (reader.failed() && reader.next()) std::abort();
    return 0;
}
