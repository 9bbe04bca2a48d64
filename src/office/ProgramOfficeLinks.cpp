#include "office/ProgramOfficeLinks.h"

#include <memory>
#include <mutex>

#include "office/LibreOfficeBackend.h"

namespace corvell {

OfficeLinks& programOfficeLinks() {
    static OfficeLinks links;
    static std::once_flag withLibreOffice;
    // The helper itself starts only when an old-format document is met.
    std::call_once(withLibreOffice, [] { links.addBackend(std::make_unique<LibreOfficeBackend>()); });
    return links;
}

}  // namespace corvell
