#pragma once
// Whether a file of the site may be written or opened now: its owner's
// write permission, and whether another program (an editor) holds a lock on
// it. Paths are POSIX absolute paths. A file is read-only when its owner has
// no write permission; making it writable adds that permission only.
// Answered from the file system alone; thread-safe.
#include <filesystem>
#include <string>

namespace corvell {

// Gives a file back the permissions it had when the object was made, when
// they changed meanwhile (a read-only file that the user let us rewrite).
class ModeKeeper {
public:
    explicit ModeKeeper(const std::string& file);
    ~ModeKeeper();
    ModeKeeper(const ModeKeeper&) = delete;
    ModeKeeper& operator=(const ModeKeeper&) = delete;

private:
    std::string m_file;
    bool m_known = false;
    unsigned m_mode = 0;
};

// The owner has no write permission (false when the file cannot be read).
bool isReadOnlyFile(const std::filesystem::path& path);
// Adds (or takes away) the owner's read and write permission. False when the
// permissions cannot be changed.
bool setOwnerWritable(const std::filesystem::path& path, bool writable);
// Whether the existing file opens (for reading and writing when forWriting
// is set, else for reading) while no other program holds a lock on it.
bool canOpenExclusively(const std::filesystem::path& path, bool forWriting);

// How a file may be opened: free, held by another program's lock (waiting
// may help), or refused by the system (permissions, an immutable file, a
// read-only file system; waiting does not help). A refusal fills reason
// with the system's text.
enum class FileAccess { Free, Locked, Refused };
FileAccess probeExclusiveAccess(const std::filesystem::path& path, bool forWriting, std::string* reason = nullptr);

}  // namespace corvell
