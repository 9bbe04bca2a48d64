#pragma once
// Runs the real corvell-cli binary in a child process with its settings
// kept inside a test's temporary folder, optionally with a file-size limit
// (a nearly full disk), extra environment variables and text on its
// standard input.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "common/TempDir.h"

namespace corvell::test {

struct CliResult {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it, else 0
    std::string out, err;
};

// Runs corvell-cli with args; fileSizeLimit > 0 limits every file it writes.
inline CliResult cli(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileSizeLimit = 0,
                     const std::vector<std::pair<std::string, std::string>>& env = {}, const std::string& input = {}) {
    const std::string outPath = dir.str() + "/.cli-out", errPath = dir.str() + "/.cli-err";
    const std::string inPath = dir.str() + "/.cli-in";
    if (!input.empty()) {
        const int in = ::open(inPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) {
            (void)!::write(in, input.data(), input.size());
            ::close(in);
        }
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!input.empty()) {
            const int in = ::open(inPath.c_str(), O_RDONLY);
            ::dup2(in, 0);
        }
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write past the limit fails with EFBIG
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const std::string home = dir.str() + "/.home";
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(CORVELL_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CORVELL_CLI, argv.data());
        ::_exit(127);
    }
    CliResult r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

}  // namespace corvell::test
