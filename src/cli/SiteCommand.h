#pragma once
// corvell-cli site: the destination sites of the window's Publish dialog,
// added, listed and removed without a window, in the same publish.wph.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kSiteUsage;

ExitCode runSite(const std::vector<std::string>& args);

}  // namespace corvell::cli
