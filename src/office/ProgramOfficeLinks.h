#pragma once
// The program's one set of Office services: the package formats always, the
// old binary formats through LibreOffice when it is installed (its helper
// starts at the first use and stays until the program ends).
#include "office/OfficeLinks.h"

namespace corvell {

OfficeLinks& programOfficeLinks();

}  // namespace corvell
