#pragma once
// corvell-cli check: reports the broken links, broken fragments, orphan
// files and, when asked, the external links of a project or home page; or
// maps a site on a web server and reports its pages.
#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace corvell::cli {

extern const char* const kCheckUsage;

ExitCode runCheck(const std::vector<std::string>& args);

}  // namespace corvell::cli
