/*
 * Keeps one settings entry for each project file, opening the settings file anew in each call; a
 * path that cannot serve as a key reads as empty and is refused on writing.
 */
#include "project/WebRootSetting.h"

#include "support/AppSettings.h"
#include "support/IniFile.h"

namespace corvell {

namespace {

constexpr std::string_view kSection = "web-root";

// A key of the settings file ends at its first "=" and at the line's end.
bool usableKey(const std::string& path) { return !path.empty() && path.find_first_of("=\r\n[]") == std::string::npos; }

}  // namespace

std::string storedWebRoot(const std::string& projectFile) {
    if (!usableKey(projectFile)) return {};
    const IniFile settings(settingsFilePath());
    return settings.getString(kSection, projectFile, "");
}

bool storeWebRoot(const std::string& projectFile, const std::string& folder) {
    if (!usableKey(projectFile) || folder.find_first_of("\r\n") != std::string::npos) return false;
    IniFile settings(settingsFilePath());
    // Forgetting a folder that was not stored counts as success, so false here means that a stored
    // entry could not be removed.
    if (folder.empty()) return !settings.hasKey(kSection, projectFile) || settings.removeKey(kSection, projectFile);
    return settings.writeString(kSection, projectFile, folder);
}

ProjectContext withStoredWebRoot(ProjectContext context, const std::string& projectFile) {
    if (context.webRoot.empty()) context.webRoot = storedWebRoot(projectFile);
    return context;
}

}  // namespace corvell
