#pragma once
// Every rewrite of a user's file goes through AtomicFile: the bytes go to a
// temporary file in the same folder, which is renamed over the original on
// commit, so an interrupted write leaves the old file whole. The original's
// permissions are kept. The destructor removes the temporary file when commit
// was not reached. Not thread-safe; one writer per object.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvell {

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    [[nodiscard]] bool write(std::string_view bytes);
    [[nodiscard]] bool commit();
    // Closes the temporary file without making it durable or renaming it,
    // and hands it over to the caller: the destructor leaves it, and the
    // caller renames it over the target (or removes it) later, after making
    // a batch of such files durable together.
    [[nodiscard]] bool stage();
    const std::filesystem::path& temporaryPath() const { return m_temp; }
    // System error text of the first failure, empty when none.
    const std::string& error() const { return m_error; }

private:
    bool fail(const char* what);

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_failed = false;
    bool m_staged = false;
    std::string m_error;
};

// Whether a file name is that of an AtomicFile's temporary file
// (".NAME.corvell-XXXXXX"), left behind only when a write was cut short.
bool isAtomicFileTemporary(std::string_view fileName);

// Writes the whole file at once through AtomicFile.
[[nodiscard]] bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                       std::string* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
[[nodiscard]] bool readWholeFile(const std::filesystem::path& path, std::string& out);

}  // namespace corvell
