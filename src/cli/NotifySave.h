#pragma once
// corvell-cli notify-save: tells the running program that a file was saved,
// as the companion editor does, so that any editor's save hook can.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kNotifySaveUsage;

ExitCode runNotifySave(const std::vector<std::string>& args);

}  // namespace corvell::cli
