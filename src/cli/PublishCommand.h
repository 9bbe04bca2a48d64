#pragma once
// corvell-cli publish: the window's Publish run, headless.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kPublishUsage;

ExitCode runPublish(const std::vector<std::string>& args);

}  // namespace corvell::cli
