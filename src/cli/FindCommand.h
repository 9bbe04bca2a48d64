#pragma once
// corvell-cli find and replace: the site-wide search of the Find and Replace
// dialogs, headless.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

// Usage text of both commands, part of the program's help.
extern const char* const kFindUsage;

ExitCode runFind(bool replace, const std::vector<std::string>& args);

}  // namespace corvell::cli
