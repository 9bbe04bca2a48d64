/*
 * Turns the path a command was given into a mapped CProject held by a ProjectSession, with the
 * proxy, Office and web root settings the mapping needs. loadSiteInput sends a project file
 * through openProject and maps a bare home page in memory; both routes end in the same warnings on
 * standard error. The --root folder is state shared by the whole process, so setWebRootOption has
 * to run before makeContext reads it.
 */
#include "cli/CliSupport.h"

#include <filesystem>
#include <vector>

#include "office/ProgramOfficeLinks.h"
#include "project/OperationJournal.h"
#include "project/ProjectPaths.h"
#include "project/WebRootSetting.h"
#include "support/AppSettings.h"
#include "weblib/URL.h"

namespace corvell::cli {

namespace {
std::string& webRootSlot() {
    static std::string folder;
    return folder;
}
}  // namespace

void setWebRootOption(std::string folder) { webRootSlot() = std::move(folder); }
const std::string& webRootOption() { return webRootSlot(); }

std::string settingsPath() { return settingsFilePath(processEnvironment()); }

ProjectContext makeContext(UserPrompt* prompt, ProgressReporter* progress) {
    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    ProjectContext context;
    context.prompt = prompt;
    context.progress = progress;
    const ProxySettings proxy = deriveProxy(profile, env, [](const std::string&) {});
    context.proxyURL = proxy.proxyUrl;
    context.noProxyPattern = proxy.noProxyPattern;
    // "scan_office_97" maps the links of Office documents, as the window does.
    context.mapOfficeDocuments = officeFlagIsSet(profile.getString("options", "scan_office_97", "false"));
    context.registerOfficeReaders = [](WebScanner& scanner) { programOfficeLinks().registerReaders(scanner); };
    context.webRoot = webRootOption();
    return context;
}

// Resolves against the current folder and tidies the text without following links: from /s,
// "./a/../index.htm" gives "/s/index.htm". If the path cannot be made absolute, it comes back
// unchanged.
std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

void warnAboutWebRoot(const CProject& project) {
    if (webRootOption().empty() || project.webRootFolder() == webRootOption()) return;
    std::fprintf(stderr,
                 "corvell-cli: warning: --root %s does not hold the home page's folder; root-relative links start "
                 "from %s\n",
                 webRootOption().c_str(), project.webRootFolder().c_str());
}

void warnAboutPagesCutShort(const CProject& project) {
    for (const std::string& page : project.scanner().documentsCutShort())
        std::fprintf(stderr, "corvell-cli: warning: %s could not be read to its end; its later links are not mapped\n",
                     page.c_str());
}

bool openProject(ProjectSession& session, const std::string& path, const ProjectContext& context) {
    // Both conditions are needed because the warnings below dereference session.project().
    const bool ok = session.open(path, context) && session.project();
    if (ok) warnAboutWebRoot(*session.project());
    if (ok) warnAboutPagesCutShort(*session.project());
    return ok;
}

bool isHomePage(std::string_view path) { return pendingOpenAction(path) == PendingOpenAction::NewProjectFromFile; }

ExitCode usageError(const std::string& text) {
    std::fprintf(stderr, "corvell-cli: %s\n", text.c_str());
    return ExitCode::Usage;
}

std::string findProjectFor(const std::string& start) {
    std::error_code ec;
    // A start that does not exist is not a directory either, so the search then begins in its
    // parent.
    std::filesystem::path dir = std::filesystem::is_directory(start, ec) ? std::filesystem::path(start)
                                                                         : std::filesystem::path(start).parent_path();
    // A relative path runs out to an empty one; an absolute path would stay at the root for ever,
    // since the root is its own parent, hence the root test below.
    for (; !dir.empty(); dir = dir.parent_path()) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".wsp") found.push_back(e.path().string());
        if (found.size() == 1) return found.front();
        // Several project files end the search instead of letting a folder above decide: with
        // x.wsp and y.wsp in /s/a, a lone z.wsp in /s is not considered.
        if (found.size() > 1 || dir == dir.root_path()) break;
    }
    return {};
}

CProject* loadSiteInput(ProjectSession& session, std::string_view command, const std::string& input,
                        const ProjectContext& context, ExitCode& failure) {
    // Set before any work so that each null return below already carries a status.
    failure = ExitCode::Usage;
    const std::string name(command);
    if (hasProjectFileExtension(input)) return openProject(session, input, context) ? session.project() : nullptr;
    if (!isHomePage(input)) {
        usageError(name + ": " + input + " is neither a project file (.wsp) nor a web page (.htm, .html, .shtml)");
        return nullptr;
    }
    // A replace on the bare home page keeps its journal in the home page's
    // folder: one cut short there is finished or undone before mapping.
    const std::string journal = OperationJournal::pathFor({}, std::string(folderOf(input)));
    background_cleanup::wait();
    const RecoveryReport recovery = recoverInterruptedOperation(journal);
    if (recovery.outcome != RecoveryReport::Outcome::NothingToDo && context.prompt)
        context.prompt->message(recoveryText(recovery, journal), kAppTitle);
    auto project = std::make_unique<CProject>(withStoredWebRoot(context, projectFileForHomePage(input)));
    // Map in memory only: no project file, no link map.
    const std::string homeURL = fileURLForPath(input);
    project->setHomePage(homeURL);
    const URL url(homeURL);
    // The steps stop at the first that fails, so the folder tree is built only after a successful
    // scan.
    if (!url.isValid() || !project->scanSite(url) || !project->buildFolderTree(url)) {
        usageError(name + ": could not map " + input);
        return nullptr;
    }
    project->markSiteFiles();
    warnAboutWebRoot(*project);
    warnAboutPagesCutShort(*project);
    // The session takes the project over and the local pointer is empty from here on, which is why
    // the warnings come first. The pointer returned is the session's and must not outlive it.
    if (!session.adopt(std::move(project))) return nullptr;
    return session.project();
}

}  // namespace corvell::cli
