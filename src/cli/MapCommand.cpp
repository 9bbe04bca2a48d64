#include "cli/MapCommand.h"

#include <cstdio>
#include <filesystem>

#include "cli/ReportPrinters.h"
#include "doctor/SiteChecks.h"
#include "project/ProjectPaths.h"
#include "project/WebRootSetting.h"

namespace corvell::cli {

const char* const kMapUsage =
    "  map [--yes] HOME_PAGE\n"
    "      Maps the site and writes the project (NAME.wsp) and its link map\n"
    "      (NAME.wsm) beside the home page. An existing project is replaced\n"
    "      only with --yes. Prints the counts of documents, links, site files,\n"
    "      orphans and broken links.\n"
    "      Exit status: 0 mapped, 2 usage or input error, or the project or link map\n"
    "      could not be written, 3 existing project kept.\n";

ExitCode runMap(const std::vector<std::string>& args) {
    bool yes = false;
    std::string home;
    for (const std::string& a : args) {
        if (a == "--yes" || a == "-y") yes = true;
        else if (!a.empty() && a[0] == '-') return usageError("map: unknown option '" + a + "' (try --help)");
        else if (home.empty()) home = a;
        else return usageError("map: only one home page can be mapped");
    }
    if (home.empty()) return usageError("map: no home page given (try --help)");
    home = absolute(home);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(home, ec)) return usageError("map: no such file: " + home);
    if (hasProjectFileExtension(home) || projectFileForHomePage(home) == home || linkMapForHomePage(home) == home)
        return usageError("map: " + home + " is named like a project file or link map, not a home page");

    // Without --yes an existing project is left alone: Cancel, since No at
    // that question opens the existing project instead of mapping.
    CliPrompt prompt(yes ? Answer::Yes : Answer::Cancel);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ProjectSession session(prompt, settingsPath());
    const bool ok = session.createFromHomePage(home, context);
    progress.end();
    CProject* project = session.project();
    if (!ok || !project) {
        if (prompt.declined()) {
            std::fprintf(stderr, "corvell-cli: the existing project was kept (use --yes to replace it)\n");
            return ExitCode::NotReplaced;
        }
        return usageError("map: could not map " + home + " or write its project");
    }
    warnAboutWebRoot(*project);
    warnAboutPagesCutShort(*project);
    printCounts(*project, makeSiteReport(*project));
    // A web root named here holds for the project from now on, in the window too.
    if (!webRootOption().empty() && !storeWebRoot(project->projectFilePath(), project->webRootFolder()))
        std::fprintf(stderr, "corvell-cli: warning: the web root could not be kept in the settings file\n");
    // The project was saved when it was made; the session lets it go
    // without writing anything more.
    return ExitCode::Ok;
}

}  // namespace corvell::cli
