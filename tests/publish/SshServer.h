#pragma once
// An OpenSSH server for the SFTP tests, started on a free port of
// 127.0.0.1 by the test itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TempDir.h"

namespace corvell::test {

namespace fs = std::filesystem;

// An OpenSSH server on a free port of 127.0.0.1 with its own host key,
// taking this user's test key.
class SshServer {
public:
    explicit SshServer(const fs::path& folder) : m_folder(folder) {
        if (!fs::exists("/usr/sbin/sshd")) return;
        const std::string d = folder.string();
        // Ed25519 keys: the SSH library reading an ECDSA key file loses memory.
        if (std::system(("cd '" + d + "' && ssh-keygen -q -t ed25519 -N '' -f host_key && ssh-keygen -q -t ed25519 " +
                         "-N '' -f user_key && cp user_key.pub authorized_keys && chmod 600 authorized_keys")
                            .c_str()) != 0)
            return;
        // A free port: the kernel's choice, let go just before the server takes it.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        ::close(probe);
        dir().write("sshd_config", "Port " + std::to_string(m_port) + "\nListenAddress 127.0.0.1\nHostKey " + d +
                                       "/host_key\nPidFile " + d + "/sshd.pid\nAuthorizedKeysFile " + d +
                                       "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication "
                                       "no\nPermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                                       "Subsystem sftp internal-sftp\n");
        fs::create_directories("/run/sshd");
        m_pid = ::fork();
        if (m_pid == 0) {
            // sshd starts itself again by the path it was given.
            ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (d + "/sshd_config").c_str(), nullptr);
            ::_exit(127);
        }
        std::string hostKey = readFile(folder / "host_key.pub");
        hostKey = hostKey.substr(0, hostKey.find(' ', hostKey.find(' ') + 1));
        dir().write("known_hosts", "[127.0.0.1]:" + std::to_string(m_port) + " " + hostKey + "\n");
        // Up when it answers.
        for (int i = 0; i < 100; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            if (up) {
                m_ready = true;
                break;
            }
            ::usleep(50000);
        }
    }
    ~SshServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    // The server goes away: its sessions end and it takes no more.
    void goAway() {
        if (m_pid <= 0) return;
        std::system(("pkill -KILL -P " + std::to_string(m_pid)).c_str());
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string knownHosts() const { return (m_folder / "known_hosts").string(); }
    std::string key() const { return (m_folder / "user_key").string(); }
    // Lets the public key in too (the server reads the list at each login).
    void authorize(const fs::path& publicKey) const {
        std::FILE* f = std::fopen((m_folder / "authorized_keys").c_str(), "a");
        if (!f) return;
        std::fputs(readFile(publicKey).c_str(), f);
        std::fclose(f);
    }

private:
    struct Writer {
        fs::path root;
        void write(const std::string& name, const std::string& text) const {
            std::FILE* f = std::fopen((root / name).c_str(), "w");
            if (!f) return;
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    };
    Writer dir() const { return Writer{m_folder}; }
    fs::path m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};

}  // namespace corvell::test
