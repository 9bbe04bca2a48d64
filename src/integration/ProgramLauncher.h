#pragma once
// Starts the external programs the user has set up (editor, browser, style
// sheet editor, conversion tools, the desktop's opener) directly with an
// argument vector, never through a shell, so that a file name is always one
// argument whatever characters it holds. The started program runs on by
// itself; a reaper thread collects it when it ends.
//
// Thread safety: launch may be called from any thread.
#include <string>
#include <vector>

namespace corvell {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts program (a path, or a bare name looked up on PATH) with the
    // arguments. True when the program was found and started.
    virtual bool launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The launcher of the running process: posix_spawnp with the process's own
// environment.
class SpawnLauncher : public ProgramLauncher {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override;
};

// The process-wide launcher (a SpawnLauncher).
ProgramLauncher& defaultLauncher();

// The opener of the desktop ("xdg-open"), which shows a file or an address
// in the program the user chose for its kind.
inline constexpr const char* kDesktopOpener = "xdg-open";

}  // namespace corvell
