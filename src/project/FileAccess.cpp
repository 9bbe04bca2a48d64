/*
 * Answers permission and lock questions through stat, chmod and flock, keeping no state apart from
 * the mode a ModeKeeper remembers. Because stat follows symbolic links, the permissions are those
 * of the file a link points at.
 */
#include "project/FileAccess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace corvell {

ModeKeeper::ModeKeeper(const std::string& file) : m_file(file) {
    struct stat st {};
    // When stat fails here, m_known stays false and the destructor touches nothing.
    m_known = ::stat(file.c_str(), &st) == 0;
    m_mode = st.st_mode & 07777;
}

ModeKeeper::~ModeKeeper() {
    struct stat st {};
    // Stats again, so that chmod runs only when the mode differs and a file gone meanwhile is left
    // alone.
    if (m_known && ::stat(m_file.c_str(), &st) == 0 && (st.st_mode & 07777) != m_mode) ::chmod(m_file.c_str(), m_mode);
}

bool isReadOnlyFile(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool setOwnerWritable(const std::filesystem::path& path, bool writable) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // With writable set 0444 becomes 0644; without it 0644 becomes 0444, as the read bit stays.
    mode = writable ? (mode | S_IRUSR | S_IWUSR) : (mode & ~mode_t{S_IWUSR});
    return ::chmod(path.c_str(), mode) == 0;
}

bool canOpenExclusively(const std::filesystem::path& path, bool forWriting) {
    return probeExclusiveAccess(path, forWriting) == FileAccess::Free;
}

FileAccess probeExclusiveAccess(const std::filesystem::path& path, bool forWriting, std::string* reason) {
    // Linux has no share modes: an editor that keeps a file to itself does
    // so with a lock, which a non-blocking exclusive lock runs into.
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (reason) *reason = std::string("open: ") + std::strerror(errno);
        return FileAccess::Refused;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool free = rc == 0;
    // The lock was only a probe, so the answer holds for this moment alone.
    if (free) ::flock(fd, LOCK_UN);
    ::close(fd);
    return free ? FileAccess::Free : FileAccess::Locked;
}

}  // namespace corvell
