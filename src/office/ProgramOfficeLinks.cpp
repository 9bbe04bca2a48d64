#include "office/ProgramOfficeLinks.h"

namespace corvell {

OfficeLinks& programOfficeLinks() {
    static OfficeLinks links;
    return links;
}

}  // namespace corvell
