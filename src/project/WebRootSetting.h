#pragma once
// The web root a user names for a project: the folder the site is served
// from, at or above the home page's folder, where root-relative links
// start. Kept in the settings file (section "web-root", keyed by the project
// file's full path), so the project file keeps its layout; read by the window
// and corvell-cli alike.
#include <string>

#include "project/CProject.h"

namespace corvell {

// The folder stored for the project file, or empty.
std::string storedWebRoot(const std::string& projectFile);
// Stores folder for the project file (an empty folder forgets it). False
// when the settings file could not be written or the path cannot be a key.
bool storeWebRoot(const std::string& projectFile, const std::string& folder);
// context with the stored web root of the project file, unless the context
// names one already.
ProjectContext withStoredWebRoot(ProjectContext context, const std::string& projectFile);

}  // namespace corvell
