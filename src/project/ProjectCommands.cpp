#include "project/ProjectCommands.h"

#include <filesystem>
#include <fstream>

#include "project/OperationJournal.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "project/WebRootSetting.h"
#include "support/Ascii.h"

namespace corvell {

namespace {

void tell(const ProjectContext& context, std::string_view text) {
    if (context.prompt) context.prompt->message(text, kAppTitle);
}

bool canRead(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

void closeCurrent(std::unique_ptr<CProject>& current) {
    if (!current) return;
    // A failed save has shown its own message; the caller goes on anyway.
    (void)current->close();
    current.reset();
}

}  // namespace

bool hasProjectFileExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    return ascii::equalNoCase(path.substr(dot + 1), "wsp");
}

bool openProjectInCore(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context) {
    if (!hasProjectFileExtension(path)) {
        tell(context, "Invalid project file : " + path);
        return false;
    }
    if (!canRead(path)) {
        tell(context, "Could not find project file : " + path);
        return false;
    }
    closeCurrent(current);
    // An operation cut short by a crash is finished or undone before the
    // project is read, so that the project sees the site as it is.
    background_cleanup::wait();
    const std::string journal = OperationJournal::pathFor(path, {});
    const RecoveryReport recovery = recoverInterruptedOperation(journal);
    if (recovery.outcome != RecoveryReport::Outcome::NothingToDo) tell(context, recoveryText(recovery, journal));
    const bool remap = recovery.outcome == RecoveryReport::Outcome::Finished;
    auto project = std::make_unique<CProject>(withStoredWebRoot(context, path), path);
    // A finished operation's link map may be the one from before it: the
    // site is mapped afresh instead of read from it.
    project->setEditorSaveFlag(remap);
    const bool opened = project->open(path);
    project->setEditorSaveFlag(false);
    if (!opened) return false;  // the half-read project is discarded
    if (remap) (void)project->save();
    current = std::move(project);
    return true;
}

bool runOpenProject(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                    RecentFiles* recent) {
    if (!hasProjectFileExtension(path)) {
        const bool removed = recent && recent->remove(path);
        std::string text = "Invalid project file : " + path + "\n";
        if (removed) text += command_text::kRemovedFromRecent;
        tell(context, text);
        return false;
    }
    if (openProjectInCore(path, current, context)) {
        if (recent) recent->add(path);
        return true;
    }
    const bool removed = recent && recent->remove(path);
    std::string text = "The selected project\n\"" + path + "\"\n" + "could not be opened.\n";
    if (removed) text += command_text::kRemovedFromRecent;
    tell(context, text);
    return false;
}

std::string projectFileForHomePage(std::string_view homePagePath) { return replaceExtension(homePagePath, ".wsp"); }

std::string linkMapForHomePage(std::string_view homePagePath) { return replaceExtension(homePagePath, ".wsm"); }

bool runCreateProjectFromFile(const std::string& homePagePath, std::unique_ptr<CProject>& current,
                              const ProjectContext& context, RecentFiles* recent) {
    if (extensionDot(homePagePath) != std::string::npos) {
        const std::string w = projectFileForHomePage(homePagePath);
        std::error_code ec;
        if (std::filesystem::exists(w, ec)) {
            std::string question = "A project file already exists at the location\n\n\"" + w + "\"\n\n";
            question += command_text::kOverwriteQuestionEnd;
            // No keeps the project there and opens it: the user asked for
            // that site. Only Cancel opens nothing.
            const AnswerSet allowed = AnswerSet::yesNoCancel().withDefault(Answer::No);
            const Answer answer = context.prompt
                                      ? context.prompt->ask(Question::ReplaceProject, question, kAppTitle, allowed)
                                      : Answer::Cancel;
            if (answer == Answer::No) return runOpenProject(w, current, context, recent);
            if (answer != Answer::Yes) return false;
        }
        // The project file and link map are not made empty first: the save
        // writes each whole or leaves none, so that a map that fails (a full
        // disk) leaves no empty project behind that no later open could read.
    }
    closeCurrent(current);
    auto project = std::make_unique<CProject>(withStoredWebRoot(context, projectFileForHomePage(homePagePath)));
    if (!project->createFromFile(homePagePath)) {
        tell(context, command_text::kProjectNotOpened);
        return false;
    }
    if (recent) recent->add(project->projectFilePath());
    current = std::move(project);
    return true;
}

}  // namespace corvell
