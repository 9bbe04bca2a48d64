// corvell-cli: the headless front end. Parses arguments and hands the work to
// the core libraries.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "support/KestrelPaths.h"
#include "support/Version.h"

namespace {

constexpr const char* kUsage =
    "Usage: corvell-cli [--version] [--help] COMMAND [ARGS]\n"
    "\n"
    "Maps a web site kept as a folder of files, starting from its home page,\n"
    "and checks it without a window.\n"
    "\n"
    "Options:\n"
    "  --version   print the version and exit\n"
    "  --help      print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    corvell::supportStartup();
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string_view first = argv[1];
    if (first == "--version" || first == "-V") {
        std::printf("corvell-cli %s\n", corvell::kVersion);
        return 0;
    }
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fprintf(stderr, "corvell-cli: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
}
