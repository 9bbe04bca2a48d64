/*
 * Reads and writes single settings in an INI file. The two short forms fix the file to the one in
 * the configuration folder and hand over to the forms taking an explicit file, which hold the
 * length limit and make the folder.
 */
#include "support/KestrelSettings.h"

#include <system_error>

#include "support/IniFile.h"
#include "support/KestrelPaths.h"

namespace corvell {

std::string kestrelIniPath() { return MakeConfigName("kestrel.ini"); }

std::string GetKestrelSetting(std::string_view section, std::string_view key, std::string_view defaultValue) {
    return GetKestrelSettingFrom(kestrelIniPath(), section, key, defaultValue);
}

bool WriteKestrelSetting(std::string_view section, std::string_view key, std::string_view value) {
    return WriteKestrelSettingTo(kestrelIniPath(), section, key, value);
}

std::string GetKestrelSettingFrom(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                  std::string_view defaultValue) {
    std::string value = IniFile(file).getString(section, key, defaultValue, kKestrelSettingMax);
    // Cuts whatever came back, so a default longer than the limit is shortened too.
    if (value.size() > kKestrelSettingMax) value.resize(kKestrelSettingMax);
    return value;
}

bool WriteKestrelSettingTo(const std::filesystem::path& file, std::string_view section, std::string_view key,
                           std::string_view value) {
    if (file.has_parent_path()) {
        // With the error code a folder that cannot be made does not throw here; the result is
        // writeString's alone.
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    return IniFile(file).writeString(section, key, value);
}

}  // namespace corvell
