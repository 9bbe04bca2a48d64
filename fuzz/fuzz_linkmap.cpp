// Loads arbitrary bytes as a link map, saves what loaded and loads that
// again. Loading must never crash, hang or allocate from a garbled count;
// whatever loaded must save, and the saved map must load back whole and save
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "weblib/NVPStream.h"
#include "weblib/RAMCacheWebDocumentCollection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using corvell::NVPStreamReader;
    using corvell::NVPStreamWriter;
    using corvell::RAMCacheWebDocumentCollection;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // In memory and through an istream: the two readers must agree.
    RAMCacheWebDocumentCollection fromText;
    NVPStreamReader textReader(bytes);
    const bool textOk = fromText.loadDocuments(textReader);

    RAMCacheWebDocumentCollection fromStream;
    std::istringstream in{std::string(bytes)};
    const bool streamOk = fromStream.loadDocuments(in);
    if (textOk != streamOk || fromText.getDocumentCount() != fromStream.getDocumentCount()) std::abort();

    std::string saved;
    {
        NVPStreamWriter out(saved);
        if (!fromText.saveDocuments(out)) std::abort();
    }
    RAMCacheWebDocumentCollection again;
    NVPStreamReader againReader(saved);
    if (!again.loadDocuments(againReader)) std::abort();
    if (again.getDocumentCount() != fromText.getDocumentCount()) std::abort();

    std::string savedAgain;
    {
        NVPStreamWriter out(savedAgain);
        if (!again.saveDocuments(out)) std::abort();
    }
    if (savedAgain != saved) std::abort();
    return 0;
}
