#pragma once
// corvell-cli summary: the rows of the Project Summary dialog, headless.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kSummaryUsage;

ExitCode runSummary(const std::vector<std::string>& args);

}  // namespace corvell::cli
