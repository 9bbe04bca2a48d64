#pragma once
// corvell-cli map: maps a site from its home page and writes its project
// and link map beside it.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kMapUsage;

ExitCode runMap(const std::vector<std::string>& args);

}  // namespace corvell::cli
