#include "project/ProjectCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "project/OperationJournal.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "project/WebRootSetting.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"

namespace corvell {

namespace {

// Without a prompt the message is dropped, so callers rely on return values for the outcome.
void tell(const ProjectContext& context, std::string_view text) {
    if (context.prompt) context.prompt->message(text, kAppTitle);
}

// Empty when path can be read; otherwise why not, as a sentence.
std::string readProblem(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "It is a folder, not a project file.";
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return std::string("It cannot be read: ") + std::strerror(errno) + ".";
    (void)std::fclose(in);
    return {};
}

// The project in place is saved before the next one is read (so that one
// opened again reads what it holds now), and stays open until the next one
// is had: a file that cannot be opened leaves it as it was.
void saveCurrent(const std::unique_ptr<CProject>& current) {
    if (!current || current->projectFilePath().empty() || current->linkMapPath().empty()) return;
    // A failed save has shown its own message; the caller goes on anyway.
    (void)current->save();
}

void giveReason(const ProjectContext& context, std::string* reason, const std::string& why) {
    if (why.empty()) return;
    if (reason) {
        *reason = why;
    } else {
        tell(context, why);
    }
}

}  // namespace

bool hasProjectFileExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    return ascii::equalNoCase(path.substr(dot + 1), "wsp");
}

bool openProjectInCore(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                       std::string* reason) {
    if (!hasProjectFileExtension(path)) {
        tell(context, "Invalid project file : " + path);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        tell(context, "Could not find project file : " + path);
        return false;
    }
    if (const std::string problem = readProblem(path); !problem.empty()) {
        giveReason(context, reason, problem);
        return false;
    }
    saveCurrent(current);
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
    if (!opened) {
        // The half-read project is discarded; the one in place stays.
        giveReason(context, reason, project->openFailure());
        return false;
    }
    if (remap) (void)project->save();
    // Saved above: it goes without a second save.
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
    std::string reason;
    if (openProjectInCore(path, current, context, &reason)) {
        if (recent) recent->add(path);
        return true;
    }
    const bool removed = recent && recent->remove(path);
    std::string text = "The selected project\n\"" + path + "\"\n" + "could not be opened.\n";
    if (!reason.empty()) text += reason + "\n";
    if (removed) text += command_text::kRemovedFromRecent;
    tell(context, text);
    return false;
}

bool isHomePageFile(std::string_view path) {
    // The pages a project can be made from are the ones the command line takes as home pages.
    return pendingOpenAction(path) == PendingOpenAction::NewProjectFromFile;
}

std::string makeProjectQuestion(std::string_view homePagePath) {
    std::string text = "There is no project for the page\n\n\"";
    text += homePagePath;
    text += "\"\n\nDo you want to make a project with this page as its home page?";
    return text;
}

bool runOpenProjectOrPage(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                          RecentFiles* recent) {
    if (!isHomePageFile(path)) return runOpenProject(path, current, context, recent);
    const std::string project = projectFileForHomePage(path);
    std::error_code ec;
    if (std::filesystem::is_regular_file(project, ec)) return runOpenProject(project, current, context, recent);
    if (!std::filesystem::exists(path, ec)) {
        tell(context, "Could not find the page : " + path);
        return false;
    }
    const AnswerSet allowed = AnswerSet::yesNo().withDefault(Answer::Yes);
    const Answer answer = context.prompt ? context.prompt->ask(Question::MakeProjectFromPage, makeProjectQuestion(path),
                                                               kAppTitle, allowed)
                                         : Answer::No;
    if (answer != Answer::Yes) return false;
    return runCreateProjectFromFile(path, current, context, recent);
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
    saveCurrent(current);
    auto project = std::make_unique<CProject>(withStoredWebRoot(context, projectFileForHomePage(homePagePath)));
    if (!project->createFromFile(homePagePath)) {
        tell(context, command_text::kProjectNotOpened);
        return false;
    }
    if (recent) recent->add(project->projectFilePath());
    // Saved above: it goes without a second save, which could write its old
    // map over the one just made for the same home page.
    current = std::move(project);
    return true;
}

}  // namespace corvell
