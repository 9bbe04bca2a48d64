#pragma once
// corvell-cli move and rename: moves or renames files and folders of a
// project, rewriting every link to them, and saves the project.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

// The help of both commands and of the options they share.
extern const char* const kMoveUsage;

ExitCode runMove(const std::vector<std::string>& args);
ExitCode runRename(const std::vector<std::string>& args);

}  // namespace corvell::cli
