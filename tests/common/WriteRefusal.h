#pragma once
// Makes the system refuse writes to a file or folder for as long as the
// object lives. An ordinary user loses the write permission (chmod a-w); a
// process running as root ignores permission bits, so there the file is made
// immutable (chattr +i), which only works on file systems that support it.
// When neither refuses, active() is false and the test says why it skips.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvell::test {

class WriteRefusal {
public:
    explicit WriteRefusal(std::filesystem::path path) : m_path(std::move(path)) {
        if (::geteuid() != 0) {
            struct stat st {};
            if (::stat(m_path.c_str(), &st) != 0) return;
            m_mode = st.st_mode & 07777;
            m_active = ::chmod(m_path.c_str(), m_mode & ~mode_t{0222}) == 0;
            m_chmod = m_active;
            return;
        }
        m_active = std::system(("chattr +i '" + m_path.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~WriteRefusal() { lift(); }
    WriteRefusal(const WriteRefusal&) = delete;
    WriteRefusal& operator=(const WriteRefusal&) = delete;

    bool active() const { return m_active; }
    static constexpr const char* kSkipReason =
        "running as root, where permission bits do not stop writes, and chattr +i does not work here";

    void lift() {
        if (!m_active) return;
        if (m_chmod) ::chmod(m_path.c_str(), m_mode);
        else (void)std::system(("chattr -i '" + m_path.string() + "' 2>/dev/null").c_str());
        m_active = false;
    }

private:
    std::filesystem::path m_path;
    bool m_active = false;
    bool m_chmod = false;
    mode_t m_mode = 0;
};

}  // namespace corvell::test
