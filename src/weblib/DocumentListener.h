#pragma once
// Told about every document a scan finishes, and about every document of a
// collection when it is replayed. Listeners are shared through
// std::shared_ptr and called on the thread that drives the collection.
#include <optional>
#include <string_view>

#include "weblib/WebDocument.h"

namespace corvell {

class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    // content is the fetched text when the scanner has it, none on replay.
    // False asks the caller to stop.
    virtual bool documentProcessed(const WebDocumentPtr& document, std::optional<std::string_view> content) = 0;
};

using DocumentListenerPtr = std::shared_ptr<DocumentListener>;

}  // namespace corvell
