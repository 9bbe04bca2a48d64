/*
 * Carries out the check command along one of two paths. A web address is mapped over the network
 * and its pages reported; anything else must be a file, which is loaded into a project session and
 * examined there. Both paths gather the complete report first and then print it, as text or as
 * JSON, and the exit status is drawn from that same report. Usage and input errors return early,
 * before any report is printed.
 */
#include "cli/CheckCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/ReportPrinters.h"
#include "doctor/ExternalLinks.h"
#include "doctor/SiteChecks.h"
#include "external/ExternalSiteMap.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"

namespace corvell::cli {

const char* const kCheckUsage =
    "  check [--json] [--external] [--no-fragments] HOME_PAGE|PROJECT.wsp\n"
    "      Opens the project, or maps the home page without writing anything,\n"
    "      and lists every broken link target with the pages linking to it,\n"
    "      every link to a #fragment that its page does not hold (\"Broken\n"
    "      fragments\"; JSON: \"fragments\"; --no-fragments leaves them out) and\n"
    "      every orphan file. --json prints one JSON object instead. A broken\n"
    "      target that differs from a file on disk only in letter case names\n"
    "      that file (\"letter case differs from NAME\"; JSON: \"case_differs_from\").\n"
    "      --external also fetches every http and https address the site links\n"
    "      to (the status line and headers only, several at once, at most two\n"
    "      per host, as the settings say) and lists each with its state (ok or\n"
    "      broken), error and referring pages (JSON: \"external\").\n"
    "      Exit status: 0 nothing broken, 1 broken links or fragments found (local or\n"
    "      external), 2 usage or input error (a file that does not read as a\n"
    "      project is one).\n"
    "  check [--json] URL\n"
    "      Maps the site on a web server below URL (http:// or https://),\n"
    "      following only addresses below it and without a query, and lists\n"
    "      every page mapped with its\n"
    "      state (ok, redirected or broken) and the broken ones with their\n"
    "      error and referring pages. --json prints one JSON object.\n"
    "      Exit status: 0 nothing broken, 1 broken pages found, 2 usage error.\n";

namespace {

bool looksLikeWebAddress(std::string_view text) {
    return ascii::startsWithNoCase(text, "http://") || ascii::startsWithNoCase(text, "https://");
}

// Checks the project's external links with the limits of the settings
// file, showing each answer on the progress line.
ExternalReport checkExternalLinks(CProject& project, ProgressReporter& progress) {
    const Environment env = processEnvironment();
    const IniFile profile(settingsFilePath(env));
    // The limits come from the settings file, but the proxy values come from the project's
    // context.
    ExternalLinkChecker checker(
        readExternalCheckSettings(profile, project.context().proxyURL, project.context().noProxyPattern));
    ExternalReport report =
        checkExternalLinks(project, checker, [&](std::size_t answered, std::size_t total, const std::string& url) {
            progress.setStatus("Checked " + std::to_string(answered) + " / " + std::to_string(total) + ": " + url);
        });
    progress.end();
    return report;
}

// check URL: maps the remote site below the address and reports its pages.
ExitCode runRemoteCheck(const std::string& url, bool json) {
    CliProgress progress;
    const ProjectContext context = makeContext(nullptr, &progress);
    SiteMapOptions options;
    options.proxyURL = context.proxyURL;
    options.noProxyPattern = context.noProxyPattern;
    options.progress = [&](const std::string& page) { progress.setStatus("Now mapping: " + page); };
    const RemoteSiteReport report = mapRemoteSite(url, options);
    progress.end();
    // An error of the run as a whole ends here without a report; single broken pages are counted
    // in the report instead and lead to Found.
    if (!report.error.empty()) return usageError("check: " + report.error);

    if (json) printJson(remoteJson(report));
    else printRemoteText(report);
    return report.brokenCount() > 0 ? ExitCode::Found : ExitCode::Ok;
}

}  // namespace

ExitCode runCheck(const std::vector<std::string>& args) {
    bool json = false;
    bool external = false;
    bool fragments = true;
    std::string input;
    // Options and the input may come in any order. A second input is refused rather than replacing
    // the first, and a lone "-" counts as an unknown option.
    for (const std::string& a : args) {
        if (a == "--json") json = true;
        else if (a == "--external") external = true;
        else if (a == "--no-fragments") fragments = false;
        else if (!a.empty() && a[0] == '-') return usageError("check: unknown option '" + a + "' (try --help)");
        else if (input.empty()) input = a;
        else return usageError("check: only one home page or project can be checked");
    }
    if (input.empty()) return usageError("check: no home page or project given (try --help)");
    if (looksLikeWebAddress(input)) {
        if (external) return usageError("check: --external applies to a home page or project, not to an address");
        return runRemoteCheck(input, json);
    }
    input = absolute(input);
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined is treated like a missing
    // one, and so is a folder.
    if (!std::filesystem::is_regular_file(input, ec)) return usageError("check: no such file: " + input);

    CliPrompt prompt(Answer::No);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ProjectSession session(prompt, settingsPath());
    // The status returned when no project comes back; Usage stands unless the loader sets another.
    ExitCode failure = ExitCode::Usage;
    CProject* project = loadSiteInput(session, "check", input, context, failure);
    if (!project) {
        progress.end();
        return failure;
    }
    progress.end();

    // The local report first: the external check marks broken addresses
    // in the records, and they are listed on their own.
    SiteReport report = makeSiteReport(*project);
    if (fragments) report.fragments = findBrokenFragments(*project);
    // Stays without a value unless --external is given, which keeps "not asked" apart from "asked,
    // and nothing broken": only the second prints an external section.
    std::optional<ExternalReport> externalReport;
    if (external) externalReport = checkExternalLinks(*project, progress);
    if (json) {
        nlohmann::ordered_json out = reportJson(report);
        // With --no-fragments the key is absent from the JSON, not present with an empty list.
        if (fragments) out["fragments"] = fragmentsJson(report);
        if (externalReport) out["external"] = externalJson(*externalReport);
        printJson(out);
    } else {
        printReportText(report);
        if (fragments) printFragmentsText(report);
        if (externalReport) printExternalText(*externalReport);
    }
    // Checking never writes: the session drops the project without saving.
    const bool broken =
        !report.broken.empty() || !report.fragments.empty() || (externalReport && externalReport->broken > 0);
    // Orphan files do not count: a site with three orphans, no broken link and no broken fragment
    // gives Ok, while a single broken external address is enough for Found.
    return broken ? ExitCode::Found : ExitCode::Ok;
}

}  // namespace corvell::cli
