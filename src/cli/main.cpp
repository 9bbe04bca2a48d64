// corvell-cli: the headless front end. Parses the global options and hands
// the command to its file: "map" makes a project beside a home page, "check"
// reports broken links and orphan files, "move" and "rename" move files
// rewriting the links to them, "find" and "replace" search the pages,
// "summary" lists the documents with their sizes and link counts,
// "publish" and "site" publish the site and keep its destinations,
// "notify-save" tells the running window of a saved file.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CheckCommand.h"
#include "cli/CliSupport.h"
#include "cli/FindCommand.h"
#include "cli/MapCommand.h"
#include "cli/MoveCommand.h"
#include "cli/NotifySave.h"
#include "cli/PublishCommand.h"
#include "cli/SiteCommand.h"
#include "cli/SummaryCommand.h"
#include "support/KestrelPaths.h"
#include "support/Version.h"
#include "weblib/HostNameCache.h"

namespace {

using namespace corvell;
using namespace corvell::cli;

constexpr const char* kUsage =
    "Usage: corvell-cli [--version] [--help] [--root DIR] COMMAND [ARGS]\n"
    "\n"
    "Maps a web site kept as a folder of files, starting from its home page,\n"
    "and checks it without a window.\n"
    "\n"
    "Commands:\n";

constexpr const char* kOptionsUsage =
    "\n"
    "Options:\n"
    "  --root DIR  the folder the site is served from (at or above the home\n"
    "              page's folder): root-relative links (\"/x.html\") start there,\n"
    "              and its pages are read too. Without it: the folder map --root\n"
    "              stored for the project, else the home page's folder.\n"
    "  --version   print the version and exit\n"
    "  --help      print this help and exit\n";

void printUsage(std::FILE* out) {
    for (const char* part : {kUsage, kMapUsage, kCheckUsage, kMoveUsage, kFindUsage, kSummaryUsage, kPublishUsage,
                             kSiteUsage, kNotifySaveUsage, kOptionsUsage})
        std::fputs(part, out);
}

// Takes "--root DIR" (or "--root=DIR") out of the arguments, wherever it
// stands, and makes DIR the web root of the command's project.
std::optional<ExitCode> takeRootOption(std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string folder;
        std::size_t taken = 1;
        if (args[i] == "--root") {
            if (i + 1 >= args.size()) return usageError("--root needs a folder");
            folder = args[i + 1];
            taken = 2;
        } else if (args[i].starts_with("--root=")) {
            folder = args[i].substr(std::string_view("--root=").size());
        } else {
            continue;
        }
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            return usageError("--root: no such folder: " + folder);
        setWebRootOption(absolute(folder));
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
        --i;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    corvell::supportStartup();
    if (argc < 2) {
        printUsage(stderr);
        return static_cast<int>(ExitCode::Usage);
    }
    std::string_view first = argv[1];
    if (first == "--version" || first == "-V") {
        std::printf("corvell-cli %s\n", corvell::kVersion);
        return static_cast<int>(ExitCode::Ok);
    }
    if (first == "--help" || first == "-h") {
        printUsage(stdout);
        return static_cast<int>(ExitCode::Ok);
    }
    std::vector<std::string> all(argv + 1, argv + argc);
    if (const std::optional<ExitCode> bad = takeRootOption(all)) return static_cast<int>(*bad);
    if (all.empty()) return static_cast<int>(usageError("no command given (try --help)"));
    first = all.front();
    const std::vector<std::string> rest(all.begin() + 1, all.end());
    std::optional<ExitCode> status;
    if (first == "map") status = runMap(rest);
    if (first == "check") status = runCheck(rest);
    if (first == "move") status = runMove(rest);
    if (first == "rename") status = runRename(rest);
    if (first == "find") status = runFind(false, rest);
    if (first == "replace") status = runFind(true, rest);
    if (first == "summary") status = runSummary(rest);
    if (first == "publish") status = runPublish(rest);
    if (first == "site") status = runSite(rest);
    if (first == "notify-save") status = runNotifySave(rest);
    if (status) {
        corvell::saveHostNameCache();
        return static_cast<int>(*status);
    }
    std::fprintf(stderr, "corvell-cli: unknown command '%s' (try --help)\n", all.front().c_str());
    return static_cast<int>(ExitCode::Usage);
}
