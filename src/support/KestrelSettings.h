#pragma once
// The support library's own settings, "kestrel.ini" in its configuration
// folder (or an explicit file), read and written through IniFile. Values
// read are at most 2047 characters; a missing file or key gives the default.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvell {

inline constexpr size_t kKestrelSettingMax = 2047;

// Full name of "kestrel.ini" in the configuration folder.
std::string kestrelIniPath();

std::string GetKestrelSetting(std::string_view section, std::string_view key, std::string_view defaultValue);
// Creates the configuration folder when it is missing.
bool WriteKestrelSetting(std::string_view section, std::string_view key, std::string_view value);

std::string GetKestrelSettingFrom(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                  std::string_view defaultValue);
bool WriteKestrelSettingTo(const std::filesystem::path& file, std::string_view section, std::string_view key,
                           std::string_view value);

}  // namespace corvell
