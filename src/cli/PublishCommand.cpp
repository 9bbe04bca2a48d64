/*
 * Publishes a project's files to one destination site without a window. The arguments give the
 * project and perhaps a site; the sites, their publish records and the filters come from the
 * settings profile and the application directory. From these come a list of files and a list of
 * folders, which the engine sends while a listener reports progress and records each file that
 * arrives. The records have to be loaded before the files are marked, because the default
 * selection depends on them. An interrupt or termination signal reaches the engine through a
 * global pointer and asks it to stop.
 */
#include "cli/PublishCommand.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "project/CProject.h"
#include "project/ProjectFolderNode.h"
#include "publish/PublishEngine.h"
#include "publish/PublishMarks.h"
#include "publish/PublishRecords.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

namespace corvell::cli {

const char* const kPublishUsage =
    "  publish [--site NAME] [--changed|--all] [--dry-run] [--key FILE] HOME_PAGE|PROJECT.wsp\n"
    "      Sends the project's files to a destination site of the window's\n"
    "      Publish dialog (the one named, else the last used, else the first):\n"
    "      --changed (the default) the files that pass the dialog's filters and\n"
    "      changed since their last publish there, --all every file of the\n"
    "      project folder. --dry-run lists what would go and sends nothing.\n"
    "      --key logs in to an SFTP site with that private key this time.\n"
    "      Progress goes to standard error; each file's record is kept as soon\n"
    "      as it has arrived, so a run cut short sends only the rest next time.\n"
    "      Exit status: 0 all sent, 1 some failed (listed), 2 usage or input error.\n";

namespace {

// Points at the engine on the stack of runPublish while run() is under way, so that the signal
// handler can reach it. Before and after that it is null and the handler does nothing.
std::atomic<PublishEngine*> g_engine{nullptr};

extern "C" void stopOnSignal(int) {
    if (PublishEngine* engine = g_engine.load()) engine->stop();
}

// Holds the chosen site by reference, so the SiteList it comes from must outlive the listener and
// must not have its sites moved about during the run.
class CliPublishListener : public PublishListener {
public:
    CliPublishListener(DestinationSite& site, std::string recordFile, std::size_t total)
        : m_site(site), m_recordFile(std::move(recordFile)), m_total(total) {}
    void started(std::size_t index, const std::string& path) override {
        // The index counts from zero, so the first of 12 files shows as [1/12].
        std::fprintf(stderr, "[%zu/%zu] %s\n", index + 1, m_total, path.c_str());
    }
    void status(const std::string&) override {}
    void published(const PublishItem& item, std::int64_t when, const PublishedContent& sent) override {
        // The record goes into the site in memory and, with the next statement, onto the end of
        // the record file. A run that ends early therefore still has the records of what was sent.
        notePublished(m_site, item.localPath, when, sent);
        (void)appendPublishRecord(m_recordFile, m_site.name, {item.localPath, when, sent});
    }
    bool createMissingFolder(std::string_view) override {
        std::fprintf(stderr, "corvell-cli: publish: the site's folder is missing; making it\n");
        return true;
    }

private:
    DestinationSite& m_site;
    std::string m_recordFile;
    std::size_t m_total;
};

std::string relativeTo(const std::string& path, const std::string& folder) {
    // The added slash makes the match stop at a folder boundary: with folder /site, the path
    // /site/a/b.html gives a/b.html, while /site2/b.html is outside and comes back whole. So does
    // /site itself.
    std::string root = folder;
    if (!root.empty() && root.back() != '/') root += '/';
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

struct PublishArguments {
    std::string siteName, input, keyFile;
    // The named flag tells --site with an empty name from no --site at all; chooseSite falls back
    // to another site just in the second case.
    bool all = false, dryRun = false, named = false;
};

// The arguments, or the usage error's text.
std::optional<std::string> readArguments(const std::vector<std::string>& args, PublishArguments& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--site" && i + 1 < args.size()) {
            out.siteName = args[++i];
            out.named = true;
        } else if (a == "--all" || a == "--changed") {
            // When both options are given, the later one wins.
            out.all = a == "--all";
        } else if (a == "--key" && i + 1 < args.size()) {
            out.keyFile = args[++i];
        } else if (a == "--dry-run") {
            out.dryRun = true;
        } else if (!a.empty() && a[0] == '-') {
            return "publish: unknown option '" + a + "' (try --help)";
        } else if (!out.input.empty()) {
            return std::string("publish: give one project");
        } else {
            out.input = a;
        }
    }
    if (out.input.empty()) return std::string("publish: no home page or project given (try --help)");
    return std::nullopt;
}

// The site named, else the one last used in the window, else the first.
DestinationSite* chooseSite(SiteList& sites, const PublishArguments& a, const IniFile& profile) {
    const std::string wanted = a.named ? a.siteName : profile.getString("publisher", "last_site_name", "");
    for (DestinationSite& s : sites.sites())
        if (s.name == wanted) return &s;
    // A name given with --site must match, or the result is null. A remembered name that matches
    // no site falls back to the first one, and null then means an empty list. The pointer leads
    // into sites.
    return a.named || sites.sites().empty() ? nullptr : &sites.sites().front();
}

ExitCode report(const PublishOutcome& out, const DestinationSite& site, std::size_t total) {
    std::fprintf(stderr, "corvell-cli: publish: %zu of %zu files sent to %s\n", out.published.size(), total,
                 site.name.c_str());
    // A stopped run gives status 1 even when no failure was recorded, since files may be left
    // unsent.
    if (out.stopped) return ExitCode::Found;
    if (out.failures.empty() && out.message.empty()) return ExitCode::Ok;
    if (!out.message.empty()) std::fprintf(stderr, "corvell-cli: %s\n", out.message.c_str());
    // A failure without a path is listed under the site's name.
    for (const PublishFailure& f : out.failures)
        std::fprintf(stderr, "  %s: %s\n", f.path.empty() ? site.name.c_str() : f.path.c_str(), f.reason.c_str());
    return ExitCode::Found;
}

}  // namespace

ExitCode runPublish(const std::vector<std::string>& args) {
    PublishArguments a;
    if (const std::optional<std::string> problem = readArguments(args, a)) return usageError(*problem);
    const std::string& input = a.input;
    const bool all = a.all, dryRun = a.dryRun;

    CliPrompt prompt(Answer::No);
    ProjectSession session(prompt, settingsPath());
    // Preset so that there is a status to return whenever the project comes back null.
    ExitCode failure = ExitCode::Usage;
    CProject* project = loadSiteInput(session, "publish", input, makeContext(&prompt, nullptr), failure);
    if (!project) return failure;
    if (!project->folderTree()) return usageError("publish: the project has no folder on disk");

    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    const std::string appDir =
        loadAppSettings(profile, std::filesystem::current_path().string(), env, [](const std::string&) {
        }).settings.applicationDirectory;
    const std::string siteFile = (std::filesystem::path(appDir) / "publish.wph").string();
    const std::string recordFile = (std::filesystem::path(appDir) / "publish.wpf").string();
    SiteList sites;
    sites.load(siteFile, passwordKey(profile));
    loadPublishRecords(sites, recordFile);
    if (sites.sites().empty()) return usageError("publish: no destination sites in " + siteFile);
    DestinationSite* site = chooseSite(sites, a, profile);
    if (!site) return usageError("publish: no destination site named " + a.siteName + " in " + siteFile);

    PublishMarks marks(*project->folderTree());
    if (!all) {
        PublishFilters filters = readPublishFilters(profile);
        // Switched on whatever the saved filter settings say, because --changed is measured
        // against the last publish to this very site. With --all no filters are applied.
        filters.checkLastPublishDate = true;
        marks.useFilters(filters, site);
    }
    const std::string root = project->rootFolder();
    std::vector<PublishItem> files;
    // The project's own files (its project file, link map and journal) are
    // the author's, not the site's.
    const auto ownFile = [&](const std::string& path) {
        return path == project->projectFilePath() || path == project->linkMapPath() ||
               path == project->projectFilePath() + ".journal";
    };
    for (ProjectFolderNode* node : marks.markedFiles())
        if (!ownFile(node->path())) files.push_back({node->path(), relativeTo(node->path(), root)});
    std::vector<std::string> folders;
    // The top folder is left out. relativeTo strips the root together with a slash, so a path
    // equal to the root would come back as a full local path.
    for (ProjectFolderNode* node : marks.markedFolders())
        if (node != project->folderTree()) folders.push_back(relativeTo(node->path(), root));
    if (dryRun) {
        // The list goes to standard output, apart from the messages on standard error. Returning
        // here comes before the engine exists, so no record changes.
        for (const PublishItem& f : files) std::printf("%s\n", f.relativePath.c_str());
        return ExitCode::Ok;
    }

    PublishOptions options;
    options.transfers = profile.getInt("publisher", "transfers", 1);
    options.proxy = publishProxy(profile);
    options.privateKey = a.keyFile;
    if (profile.getInt("publisher", "pub_trace_file", 0) != 0)
        options.traceFile = (std::filesystem::path(appDir) / "pubtrace.txt").string();
    if (const char* ca = std::getenv("SSL_CERT_FILE")) options.caFile = ca;
    // Built once the file list is complete, because the total it shows is fixed here, and before
    // the engine, which is given a reference to it.
    CliPublishListener listener(*site, recordFile, files.size());
    PublishEngine engine(*site, options, listener);
    // Stored before the handlers are installed, so that the first signal finds the engine, and
    // cleared after run() while the engine still exists, so that a late signal does not follow a
    // dangling pointer.
    g_engine.store(&engine);
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    const PublishOutcome out = engine.run(files, folders);
    g_engine.store(nullptr);
    (void)savePublishRecords(sites, recordFile);
    return report(out, *site, files.size());
}

}  // namespace corvell::cli
