// Reads arbitrary bytes as a path file "kapath" in either layout and
// expands them as a path-file value. Nothing may crash, hang or give a
// folder longer than the limit from the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/KestrelPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool env = [] {
        unsetenv("TMPDIR");
        setenv("KESTRELLOC", "/loc", 1);
        return true;
    }();
    (void)env;
    // Fresh temporary names without claiming files: the input chooses the
    // temporary folder, and fuzzing must not create files anywhere.
    const corvell::TempNameMaker tempName = [](const std::string& folder) { return folder + "/nv_t0001"; };
    const std::string text(reinterpret_cast<const char*>(data), size);
    const corvell::KestrelFolders defaults = corvell::KestrelFolders::defaults("/nonexistent-corvell-fuzz");

    corvell::KestrelFolders folders = defaults;
    std::istringstream in(text);
    corvell::readPathFile(in, folders, tempName);
    for (size_t i = 0; i < corvell::kKestrelFolderCount; ++i) {
        const std::string& p = folders.path[i];
        if (p != defaults.path[i] && (p.size() > corvell::kKestrelFolderMaxLength || p.find('\0') != std::string::npos))
            std::abort();
    }

    // Sectioned form of the same bytes, so both layouts get the input.
    corvell::KestrelFolders sectioned = defaults;
    std::istringstream in2("[KestrelAlert]\n[Windows]\n" + text);
    corvell::readPathFile(in2, sectioned, tempName);

    const std::string expanded = corvell::expandPathReferences(text, defaults, tempName);
    // Each reference adds at most one folder and "/": a bounded growth.
    if (expanded.size() > text.size() * 64 + 64) std::abort();
    return 0;
}
