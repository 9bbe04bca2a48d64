// corvell-cli: the headless front end. Parses arguments and hands the work to
// the core libraries: "map" makes a project beside a home page, "check"
// reports broken links and orphan files, "move" and "rename" move files
// rewriting the links to them, "find" and "replace" search the pages,
// "summary" lists the documents with their sizes and link counts,
// "notify-save" tells the running window of a saved file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/FindCommand.h"
#include "cli/NotifySave.h"
#include "cli/PublishCommand.h"
#include "cli/SiteCommand.h"
#include "cli/SummaryCommand.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/ExternalLinks.h"
#include "project/ExternalSiteMap.h"
#include "project/FileOperations.h"
#include "project/ProgressReporter.h"
#include "project/ProjectCommands.h"
#include "project/ProjectPaths.h"
#include "project/SiteChecks.h"
#include "project/UserPrompt.h"
#include "project/WebRootSetting.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"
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
    "Commands:\n"
    "  map [--yes] HOME_PAGE\n"
    "      Maps the site and writes the project (NAME.wsp) and its link map\n"
    "      (NAME.wsm) beside the home page. An existing project is replaced\n"
    "      only with --yes. Prints the counts of documents, links, site files,\n"
    "      orphans and broken links.\n"
    "      Exit status: 0 mapped, 2 usage or input error, or the project or link map\n"
    "      could not be written, 3 existing project kept.\n"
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
    "      Exit status: 0 nothing broken, 1 broken pages found, 2 usage error.\n"
    "  move [OPTIONS] SOURCE... DEST_FOLDER\n"
    "      Moves files and folders of a project into DEST_FOLDER and rewrites\n"
    "      every link to them, then saves the project.\n"
    "  rename [OPTIONS] PATH NEW_NAME\n"
    "      Renames a file or folder of a project, rewriting every link to it.\n"
    "      Options of move and rename:\n"
    "        --project FILE.wsp  the project (default: the one .wsp file in the\n"
    "                            first source's folder or the nearest folder above)\n"
    "        --no-fix            move or rename without rewriting links\n"
    "        --yes-to-all        rewrite read-only pages too, replace existing files\n"
    "        --skip-read-only    leave read-only pages as they are; each one left\n"
    "                            linking to the old place is named (exit status 1)\n"
    "      All or nothing: a file or page that could not be moved or written undoes\n"
    "      the whole operation, and each is named with the system's reason on\n"
    "      standard error. An operation cut short by a crash is finished or undone\n"
    "      by the next command that opens the project.\n"
    "      Exit status: 0 done, 1 refused, cancelled, partly done (the link map\n"
    "      could not be saved) or pages left linking to the old place, 2 usage or\n"
    "      input error, or nothing done because files could not be moved or written.\n";

constexpr const char* kOptionsUsage =
    "\n"
    "Options:\n"
    "  --root DIR  the folder the site is served from (at or above the home\n"
    "              page's folder): root-relative links (\"/x.html\") start there,\n"
    "              and its pages are read too. Without it: the folder map --root\n"
    "              stored for the project, else the home page's folder.\n"
    "  --version   print the version and exit\n"
    "  --help      print this help and exit\n";

void printCounts(const CProject& project, const SiteReport& report) {
    std::printf("Project: %s\nLink map: %s\n", project.projectFilePath().c_str(), project.linkMapPath().c_str());
    std::printf("Documents: %zu\nLinks: %zu\nSite files: %zu\nOrphans: %zu\nBroken links: %zu\n", report.documents,
                report.links, report.siteFiles, report.orphans.size(), report.brokenLinks);
}

void printReportText(const SiteReport& report) {
    std::printf("Documents: %zu\nLinks: %zu\n", report.documents, report.links);
    std::printf("Broken link targets: %zu\n", report.broken.size());
    for (const SiteReport::Broken& b : report.broken) {
        std::printf("  %s (%s)\n", b.target.c_str(), b.error.c_str());
        if (!b.caseDiffersFrom.empty()) std::printf("      letter case differs from %s\n", b.caseDiffersFrom.c_str());
        for (const std::string& r : b.referrers) std::printf("      linked from %s\n", r.c_str());
    }
    std::printf("Orphan files: %zu\n", report.orphans.size());
    for (const std::string& o : report.orphans) std::printf("  %s\n", o.c_str());
}

void printFragmentsText(const SiteReport& report) {
    std::printf("Broken fragments: %zu\n", report.fragments.size());
    for (const BrokenFragment& f : report.fragments) {
        std::printf("  %s#%s (no element has this id or name)\n", f.page.c_str(), f.fragment.c_str());
        for (const std::string& r : f.referrers) std::printf("      linked from %s\n", r.c_str());
    }
}

nlohmann::ordered_json fragmentsJson(const SiteReport& report) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BrokenFragment& f : report.fragments) {
        nlohmann::ordered_json item;
        item["page"] = f.page;
        item["fragment"] = f.fragment;
        item["referrers"] = f.referrers;
        list.push_back(std::move(item));
    }
    return list;
}

nlohmann::ordered_json reportJson(const SiteReport& report) {
    nlohmann::ordered_json out;
    out["documents"] = report.documents;
    out["links"] = report.links;
    out["broken"] = nlohmann::ordered_json::array();
    for (const SiteReport::Broken& b : report.broken) {
        nlohmann::ordered_json item;
        item["target"] = b.target;
        item["error"] = b.error;
        if (!b.caseDiffersFrom.empty()) item["case_differs_from"] = b.caseDiffersFrom;
        item["referrers"] = b.referrers;
        out["broken"].push_back(std::move(item));
    }
    out["orphans"] = report.orphans;
    return out;
}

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
    std::unique_ptr<CProject> project;
    NoRecentFiles recent;
    const bool ok = runCreateProjectFromFile(home, project, context, &recent);
    progress.end();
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
    // The project was saved when it was made; nothing more is written here.
    project->clear();
    return ExitCode::Ok;
}

// The external links of a check, sorted by address, each with its
// referring pages in byte order.
struct ExternalReport {
    struct Item {
        std::string url;
        std::string state;  // "ok", "broken" or "unchecked"
        std::string error;
        std::vector<std::string> referrers;
    };
    std::vector<Item> items;
    std::size_t broken = 0;
};

ExternalReport checkExternalLinks(CProject& project, ProgressReporter& progress) {
    const std::vector<ExternalLink> links = collectExternalLinks(project);
    const Environment env = processEnvironment();
    const IniFile profile(settingsFilePath(env));
    ExternalLinkChecker checker(
        readExternalCheckSettings(profile, project.context().proxyURL, project.context().noProxyPattern));
    std::size_t answered = 0;
    validateExternalLinks(links, checker, [&](std::size_t i, ScanPhase phase) {
        if (phase == ScanPhase::Connected || phase == ScanPhase::FailedForGood) ++answered;
        progress.setStatus("Checked " + std::to_string(answered) + " / " + std::to_string(links.size()) + ": " +
                           links[i].url);
        return true;
    });
    progress.end();

    ExternalReport report;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const ExternalCheckResult& result = checker.results()[i];
        ExternalReport::Item item{links[i].url, std::string(externalStateName(result)), result.error, {}};
        if (links[i].record) {
            for (const SiteFile* r : findReferrers(project, *links[i].record)) item.referrers.push_back(r->key());
        } else if (links[i].document) {
            for (const WebLinkPtr& l : links[i].document->getIncomingLinks())
                item.referrers.push_back(l->getURL().toString());
        } else {
            item.referrers = links[i].referringPages;
        }
        std::sort(item.referrers.begin(), item.referrers.end());
        item.referrers.erase(std::unique(item.referrers.begin(), item.referrers.end()), item.referrers.end());
        if (item.state == "broken") ++report.broken;
        report.items.push_back(std::move(item));
    }
    std::sort(report.items.begin(), report.items.end(),
              [](const ExternalReport::Item& a, const ExternalReport::Item& b) { return a.url < b.url; });
    return report;
}

void printExternalText(const ExternalReport& report) {
    std::printf("External links: %zu\nBroken external links: %zu\n", report.items.size(), report.broken);
    for (const ExternalReport::Item& item : report.items) {
        if (item.state == "broken") std::printf("  %s: broken (%s)\n", item.url.c_str(), item.error.c_str());
        else std::printf("  %s: %s\n", item.url.c_str(), item.state.c_str());
        if (item.state != "broken") continue;
        for (const std::string& r : item.referrers) std::printf("      linked from %s\n", r.c_str());
    }
}

nlohmann::ordered_json externalJson(const ExternalReport& report) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ExternalReport::Item& item : report.items) {
        nlohmann::ordered_json entry;
        entry["url"] = item.url;
        entry["state"] = item.state;
        entry["error"] = item.error;
        entry["referrers"] = item.referrers;
        list.push_back(std::move(entry));
    }
    return list;
}

bool looksLikeWebAddress(std::string_view text) {
    return ascii::startsWithNoCase(text, "http://") || ascii::startsWithNoCase(text, "https://");
}

std::string_view remoteStateName(const RemotePage& page) {
    if (page.broken()) return "broken";
    return page.state == WebDocument::State::Redirected ? "redirected" : "ok";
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
    if (!report.error.empty()) return usageError("check: " + report.error);

    if (json) {
        nlohmann::ordered_json out;
        out["site"] = report.startURL;
        out["pages"] = nlohmann::ordered_json::array();
        for (const RemotePage& page : report.pages) {
            if (!page.mapped()) continue;
            nlohmann::ordered_json item;
            item["url"] = page.url;
            item["state"] = remoteStateName(page);
            item["error"] = page.error;
            if (!page.redirectURL.empty()) item["redirect"] = page.redirectURL;
            item["referrers"] = page.referrers;
            out["pages"].push_back(std::move(item));
        }
        std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        std::printf("Site: %s\nPages mapped: %zu\nBroken pages: %zu\n", report.startURL.c_str(), report.mappedCount(),
                    report.brokenCount());
        for (const RemotePage& page : report.pages) {
            if (!page.mapped()) continue;
            const std::string state(remoteStateName(page));
            if (page.broken()) std::printf("  %s: broken (%s)\n", page.url.c_str(), page.error.c_str());
            else if (!page.redirectURL.empty())
                std::printf("  %s: redirected to %s\n", page.url.c_str(), page.redirectURL.c_str());
            else std::printf("  %s: %s\n", page.url.c_str(), state.c_str());
            if (!page.broken()) continue;
            for (const std::string& r : page.referrers) std::printf("      linked from %s\n", r.c_str());
        }
    }
    return report.brokenCount() > 0 ? ExitCode::Found : ExitCode::Ok;
}

ExitCode runCheck(const std::vector<std::string>& args) {
    bool json = false;
    bool external = false;
    bool fragments = true;
    std::string input;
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
    if (!std::filesystem::is_regular_file(input, ec)) return usageError("check: no such file: " + input);

    CliPrompt prompt(Answer::No);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ExitCode failure = ExitCode::Usage;
    std::unique_ptr<CProject> project = loadSiteInput("check", input, context, failure);
    if (!project) {
        progress.end();
        return failure;
    }
    progress.end();

    // The local report first: the external check marks broken addresses
    // in the records, and they are listed on their own.
    SiteReport report = makeSiteReport(*project);
    if (fragments) report.fragments = findBrokenFragments(*project);
    std::optional<ExternalReport> externalReport;
    if (external) externalReport = checkExternalLinks(*project, progress);
    if (json) {
        nlohmann::ordered_json out = reportJson(report);
        if (fragments) out["fragments"] = fragmentsJson(report);
        if (externalReport) out["external"] = externalJson(*externalReport);
        std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        printReportText(report);
        if (fragments) printFragmentsText(report);
        if (externalReport) printExternalText(*externalReport);
    }
    // Checking never writes: the project is dropped without saving.
    project->clear();
    const bool broken =
        !report.broken.empty() || !report.fragments.empty() || (externalReport && externalReport->broken > 0);
    return broken ? ExitCode::Found : ExitCode::Ok;
}

// Answers the questions of a move or rename the way the flags say.
class FileOpPrompt : public CliPrompt {
public:
    FileOpPrompt(bool fix, bool yesToAll, bool skipReadOnly)
        : CliPrompt(Answer::No), m_fix(fix), m_yesToAll(yesToAll), m_skipReadOnly(skipReadOnly) {}
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        Answer a = Answer::Cancel;
        if (id == Question::RepairLinks) a = m_fix ? Answer::Yes : Answer::No;
        else if (m_yesToAll) a = allowed.contains(Answer::YesToAll) ? Answer::YesToAll : Answer::Yes;
        else if (m_skipReadOnly) a = Answer::No;
        if (!allowed.contains(a)) a = allowed.contains(Answer::Cancel) ? Answer::Cancel : Answer::No;
        if (a == Answer::Cancel) {
            CliPrompt::message(text, title);
            std::fprintf(stderr, "corvell-cli: answered Cancel (use --yes-to-all or --skip-read-only)\n");
            m_cancelled = true;
        }
        return a;
    }
    // Every message of a move or rename says that something was refused.
    void message(std::string_view text, std::string_view title) override {
        CliPrompt::message(text, title);
        m_refused = true;
    }
    bool cancelled() const { return m_cancelled; }
    bool refused() const { return m_refused; }

private:
    bool m_fix, m_yesToAll, m_skipReadOnly;
    bool m_cancelled = false;
    bool m_refused = false;
};

// The one project file in the folder of start or the nearest folder above.
std::string findProjectFor(const std::string& start) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::is_directory(start, ec) ? std::filesystem::path(start)
                                                                         : std::filesystem::path(start).parent_path();
    for (; !dir.empty(); dir = dir.parent_path()) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".wsp") found.push_back(e.path().string());
        if (found.size() == 1) return found.front();
        if (found.size() > 1 || dir == dir.root_path()) break;
    }
    return {};
}

// The exit status of a move or rename that ran; done when it went through
// without a refusal, a Cancel or a message.
ExitCode fileOperationStatus(const OperationReport& report, bool saved, bool done) {
    // Files that could not be moved or written undo the whole operation;
    // a link map that could not be saved after it leaves it partly done.
    if (!report.failures.empty()) return report.filesDone == 0 ? ExitCode::Usage : ExitCode::Found;
    if (!saved) return ExitCode::Found;
    // Pages left as they were (named by the operation's message) keep links
    // to places that are gone: the site is not whole.
    if (!report.pagesLeftLinkingToOldPlace.empty()) return ExitCode::Found;
    return done ? ExitCode::Ok : ExitCode::Found;
}

ExitCode runFileOperation(bool isMove, const std::vector<std::string>& args) {
    const char* name = isMove ? "move" : "rename";
    bool fix = true, yesToAll = false, skipReadOnly = false;
    std::string projectPath;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-fix") fix = false;
        else if (a == "--yes-to-all") yesToAll = true;
        else if (a == "--skip-read-only") skipReadOnly = true;
        else if (a == "--project" && i + 1 < args.size()) projectPath = args[++i];
        else if (!a.empty() && a[0] == '-')
            return usageError(std::string(name) + ": unknown option '" + a + "' (try --help)");
        else operands.push_back(a);
    }
    if (operands.size() < 2 || (!isMove && operands.size() != 2))
        return usageError(std::string(name) + (isMove ? ": give SOURCE... DEST_FOLDER" : ": give PATH NEW_NAME"));
    std::vector<std::string> sources(operands.begin(), operands.end() - 1);
    for (std::string& s : sources) s = absolute(s);
    std::error_code ec;
    for (const std::string& s : sources)
        if (!std::filesystem::exists(s, ec)) return usageError(std::string(name) + ": no such file: " + s);
    if (projectPath.empty()) projectPath = findProjectFor(sources.front());
    if (projectPath.empty())
        return usageError(std::string(name) + ": no project found beside " + sources.front() + " (use --project)");
    projectPath = absolute(projectPath);

    FileOpPrompt prompt(fix, yesToAll, skipReadOnly);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    std::unique_ptr<CProject> project;
    if (!openProject(projectPath, project, context)) {
        progress.end();
        return ExitCode::Usage;
    }
    FileOperations operations(*project, prompt, &programOfficeLinks());
    bool ok;
    if (isMove) {
        const std::string dest = absolute(operands.back());
        if (!std::filesystem::is_directory(dest, ec)) {
            progress.end();
            return usageError("move: not a folder: " + dest);
        }
        ok = operations.move(sources, dest);
    } else {
        ok = operations.rename(sources.front(), operands.back());
    }
    progress.end();
    const OperationReport& report = operations.lastReport();
    const bool saved = report.saveAttempted ? report.saved : project->save();
    project->clear();
    if (!saved)
        std::fprintf(stderr, "corvell-cli: %s: could not save the project %s; run map --yes to map the site again\n",
                     name, projectPath.c_str());
    if (!report.failures.empty()) {
        std::fprintf(stderr, "corvell-cli: %s: %s; these files failed:\n", name,
                     report.filesDone > 0 ? "partly done" : "nothing was done");
        for (const FileFailure& f : report.failures)
            std::fprintf(stderr, "  %s: %s\n", f.path.c_str(), f.reason.c_str());
    }
    return fileOperationStatus(report, saved, ok && !prompt.cancelled() && !prompt.refused());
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
        std::fputs(kUsage, stderr);
        std::fputs(kFindUsage, stderr);
        std::fputs(kSummaryUsage, stderr);
        std::fputs(kPublishUsage, stderr);
        std::fputs(kSiteUsage, stderr);
        std::fputs(kNotifySaveUsage, stderr);
        std::fputs(kOptionsUsage, stderr);
        return static_cast<int>(ExitCode::Usage);
    }
    std::string_view first = argv[1];
    if (first == "--version" || first == "-V") {
        std::printf("corvell-cli %s\n", corvell::kVersion);
        return static_cast<int>(ExitCode::Ok);
    }
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs(kFindUsage, stdout);
        std::fputs(kSummaryUsage, stdout);
        std::fputs(kPublishUsage, stdout);
        std::fputs(kSiteUsage, stdout);
        std::fputs(kNotifySaveUsage, stdout);
        std::fputs(kOptionsUsage, stdout);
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
    if (first == "move") status = runFileOperation(true, rest);
    if (first == "rename") status = runFileOperation(false, rest);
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
