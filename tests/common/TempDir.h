#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away. Tests write their sites and settings
// here, never into the developer's home.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvell::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

    // Writes a file below the folder (creating its parent folders) and
    // answers its full path.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path& path);

}  // namespace corvell::test
