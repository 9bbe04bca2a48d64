#include "support/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace corvell {
namespace {

constexpr std::string_view kTemporaryMark = ".corvell-";
constexpr std::size_t kTemporaryRandom = 6;  // the XXXXXX of mkstemp

}  // namespace

bool isAtomicFileTemporary(std::string_view fileName) {
    const std::size_t tail = kTemporaryMark.size() + kTemporaryRandom;
    if (fileName.size() < 1 + 1 + tail || fileName.front() != '.') return false;
    if (fileName.substr(fileName.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
    for (char c : fileName.substr(fileName.size() - kTemporaryRandom)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return false;
    }
    return true;
}

AtomicFile::AtomicFile(std::filesystem::path target) : m_target(std::move(target)) {
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    std::string name = ".";
    name += m_target.filename().string();
    name += kTemporaryMark;
    name += "XXXXXX";
    std::string pattern = (dir / name).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    m_fd = mkstemp(buf.data());
    if (m_fd < 0) {
        fail("create temporary file");
        return;
    }
    m_temp = buf.data();
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(m_target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // The new file takes the old one's owner and group where the process
        // may give them (root may; an ordinary user may set a group it
        // belongs to). Not being allowed is no error: the file is then ours.
        // The owner goes first, since a change of owner clears the
        // set-user-ID and set-group-ID bits that fchmod sets below.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) (void)::fchown(m_fd, static_cast<uid_t>(-1), st.st_gid);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temp.empty() && !m_staged) ::unlink(m_temp.c_str());
}

bool AtomicFile::fail(const char* what) {
    if (!m_failed) m_error = std::string(what) + ": " + std::strerror(errno);
    m_failed = true;
    return false;
}

bool AtomicFile::write(std::string_view bytes) {
    if (m_failed || m_fd < 0) return false;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_failed || m_fd < 0) return false;
    if (::fsync(m_fd) != 0) return fail("fsync");
    if (::close(m_fd) != 0) {
        m_fd = -1;
        return fail("close");
    }
    m_fd = -1;
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return fail("rename");
    m_temp.clear();
    return true;
}

bool AtomicFile::stage() {
    if (m_failed || m_fd < 0) return false;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail("close");
    m_staged = true;
    return true;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
    AtomicFile out(target);
    bool ok = out.write(bytes) && out.commit();
    if (!ok && error) *error = out.error();
    return ok;
}

bool readWholeFile(const std::filesystem::path& path, std::string& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read to the end rather than trusting a size: files can grow, shrink or
    // report none (pipes, /proc).
    out.clear();
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.append(buffer, static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace corvell
