#pragma once
// A private profile file in ini form: "[section]" headers and "key=value"
// lines. Section and key names compare without regard to case and keep the
// spelling they were first written with. Every operation reads the file
// afresh, so several objects on one file see each other's writes; writes
// replace the file atomically and keep unknown sections, keys, comments and
// their order. Reading never fails: a missing file or key gives the default.
// Not guarded: one thread at a time per file.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvell {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

    const std::filesystem::path& path() const { return m_path; }

    // The value with surrounding blanks removed and one pair of enclosing
    // quotes dropped; at most maxLength characters of it.
    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          size_t maxLength = 2047) const;
    // Leading decimal integer of the value (an optional sign, then digits);
    // 0 when the value does not start with a number, the default when the
    // key is missing.
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool hasKey(std::string_view section, std::string_view key) const;

    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInt(std::string_view section, std::string_view key, int value);
    bool removeKey(std::string_view section, std::string_view key);

private:
    std::filesystem::path m_path;
};

}  // namespace corvell
