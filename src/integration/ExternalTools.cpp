#include "integration/ExternalTools.h"

#include <exception>
#include <utility>

#include "integration/ProgramLauncher.h"
#include "project/CProject.h"
#include "project/ProjectFolderNode.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "support/AppSettings.h"
#include "support/Trace.h"

namespace corvell {

namespace {

constexpr std::string_view kModule = "integration";
constexpr std::string_view kFile = "plugins";

void trace(std::string_view format, std::initializer_list<TraceArg> args) {
    if (traceEnabled(kModule, kFile, 'l')) traceMessage(kModule, kFile, 'l', format, args);
}

}  // namespace

bool isLiveryPage(const SiteFile& record) {
    const ProjectFolderNode* node = record.folderNode();
    return node != nullptr && !node->isFolder();
}

std::string liveryPageList(const std::vector<SiteFile*>& selection) {
    std::string list;
    for (const SiteFile* record : selection) {
        if (!record || !isLiveryPage(*record)) continue;
        if (!list.empty()) list += ',';
        list += '"';
        list += record->fullPath();
        list += '"';
    }
    return list;
}

ChangeLivery::ChangeLivery(UserPrompt& prompt, std::vector<std::string> firstFolders)
    : m_prompt(prompt), m_firstFolders(std::move(firstFolders)) {}

ChangeLivery::~ChangeLivery() = default;

ChangeLivery::Outcome ChangeLivery::run(const CProject* project, void* mainWindow) {
    m_library = PluginLibrary::open(kLiveryLibraryFile, m_firstFolders);
    if (!m_library.isLoaded()) {
        m_error = m_library.errorText();
        m_prompt.message(plugin_text::kLiveryNotLoaded, kAppTitle);
        return Outcome::LibraryNotLoaded;
    }
    const auto entry = m_library.entry<ManyLiveryProc>(kLiveryEntry);
    if (!entry) {
        m_error = m_library.errorText();
        m_library.unload();
        m_prompt.message(plugin_text::kLiveryEntryMissing, kAppTitle);
        return Outcome::EntryMissing;
    }
    m_error.clear();
    if (!project) return Outcome::NoProject;

    const std::string pageList = liveryPageList(project->selection());
    if (pageList.empty()) {
        m_prompt.message(plugin_text::kLiveryNothingChosen, kAppTitle);
        return Outcome::NothingChosen;
    }
    trace("Calling $ with $", {kLiveryEntry, pageList});
    // The entry is C; a library written in C++ could still let an exception
    // out, which must not unwind through the program's command handling.
    try {
        entry(mainWindow, pageList.c_str());
    } catch (const std::exception& e) {
        trace("$ threw: $", {kLiveryEntry, e.what()});
    } catch (...) {
        trace("$ threw", {kLiveryEntry});
    }
    return Outcome::Called;
}

ScaffolderLibrary::ScaffolderLibrary(std::vector<std::string> firstFolders) : m_firstFolders(std::move(firstFolders)) {}

std::optional<std::string_view> ScaffolderLibrary::load() {
    m_entry = nullptr;
    m_library = PluginLibrary::open(kScaffolderLibraryFile, m_firstFolders);
    if (!m_library.isLoaded()) {
        m_error = m_library.errorText();
        return plugin_text::kScaffolderNotLoaded;
    }
    m_entry = m_library.entry<DoScaffolderDlog>(kScaffolderEntry);
    if (!m_entry) {
        m_error = m_library.errorText();
        m_library.unload();
        return plugin_text::kScaffolderEntryMissing;
    }
    m_error.clear();
    return std::nullopt;
}

std::string ScaffolderLibrary::run(void* mainWindow, const std::string& htmlBrowser) {
    if (!m_entry) return {};
    std::string homePage;
    try {
        // Copied at once: the text stays the library's and may change at
        // its next call.
        const char* result = m_entry(mainWindow, htmlBrowser.c_str());
        if (result) homePage = result;
    } catch (const std::exception& e) {
        trace("$ threw: $", {kScaffolderEntry, e.what()});
    } catch (...) {
        trace("$ threw", {kScaffolderEntry});
    }
    trace("$ answered $", {kScaffolderEntry, homePage});
    return homePage;
}

std::string_view toolSettingKey(ToolCommand command) {
    switch (command) {
        case ToolCommand::CssEditor: return "css_editor";
        case ToolCommand::DocConversion: return "doc_conversion";
        case ToolCommand::DocConversionOptions: return "doc_conversion_options";
    }
    return {};
}

const std::string& toolProgram(const AppSettings& settings, ToolCommand command) {
    switch (command) {
        case ToolCommand::CssEditor: return settings.cssEditor;
        case ToolCommand::DocConversion: return settings.docConversion;
        case ToolCommand::DocConversionOptions: return settings.docConversionOptions;
    }
    static const std::string kNone;
    return kNone;
}

void launchTool(ProgramLauncher& launcher, const std::string& program) {
    if (program.empty()) return;
    const bool started = launcher.launch(program, {});
    trace("Starting $: $", {program, started});
}

void runToolCommand(ToolCommand command, const AppSettings& settings, ProgramLauncher& launcher) {
    launchTool(launcher, toolProgram(settings, command));
}

}  // namespace corvell
