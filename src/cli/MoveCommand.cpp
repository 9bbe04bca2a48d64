/*
 * Carries out the move and rename commands through one shared function. It reads the flags, finds
 * and opens the project, runs the file operation, sees that the project is saved and turns the
 * outcome into an exit status. Questions raised on the way go to a prompt object that answers from
 * the flags and remembers whether it answered Cancel or showed a message. That memory is read
 * after the operation, so the same prompt object has to serve both the session and the operation.
 */
#include "cli/MoveCommand.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "office/ProgramOfficeLinks.h"
#include "project/FileOperations.h"

namespace corvell::cli {

const char* const kMoveUsage =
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

namespace {

// Answers the questions of a move or rename the way the flags say.
class FileOpPrompt : public CliPrompt {
public:
    FileOpPrompt(bool fix, bool yesToAll, bool skipReadOnly)
        : CliPrompt(Answer::No), m_fix(fix), m_yesToAll(yesToAll), m_skipReadOnly(skipReadOnly) {}
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        // Cancel is the starting answer, so a question that no flag covers is not guessed at. With
        // both flags given, --yes-to-all wins because it is tested before --skip-read-only.
        Answer a = Answer::Cancel;
        // The question about rewriting links is settled by --no-fix alone; --yes-to-all does not
        // turn rewriting back on.
        if (id == Question::RepairLinks) a = m_fix ? Answer::Yes : Answer::No;
        else if (m_yesToAll) a = allowed.contains(Answer::YesToAll) ? Answer::YesToAll : Answer::Yes;
        else if (m_skipReadOnly) a = Answer::No;
        // A choice that the question does not offer becomes Cancel, or No where Cancel is not
        // offered either. For example, the No of --skip-read-only becomes Cancel on a question
        // that allows just Yes and Cancel.
        if (!allowed.contains(a)) a = allowed.contains(Answer::Cancel) ? Answer::Cancel : Answer::No;
        if (a == Answer::Cancel) {
            // The qualified call goes past the override below, so a Cancel prints the question
            // without also setting m_refused.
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
    // Reached with an empty failure list and a saved project, so the caller's done is what still
    // turns a Cancel or a message into status 1.
    return done ? ExitCode::Ok : ExitCode::Found;
}

ExitCode runFileOperation(bool isMove, const std::vector<std::string>& args) {
    const char* name = isMove ? "move" : "rename";
    bool fix = true, yesToAll = false, skipReadOnly = false;
    std::string projectPath;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that wants a value but stands last fails its i + 1 test and falls through to
        // the unknown option error.
        if (a == "--no-fix") fix = false;
        else if (a == "--yes-to-all") yesToAll = true;
        else if (a == "--skip-read-only") skipReadOnly = true;
        else if (a == "--project" && i + 1 < args.size()) projectPath = args[++i];
        else if (!a.empty() && a[0] == '-')
            return usageError(std::string(name) + ": unknown option '" + a + "' (try --help)");
        else operands.push_back(a);
    }
    // A rename takes exactly two operands, a move two or more. For a move with operands a, b and
    // dir, the sources are a and b and the last one is the folder.
    if (operands.size() < 2 || (!isMove && operands.size() != 2))
        return usageError(std::string(name) + (isMove ? ": give SOURCE... DEST_FOLDER" : ": give PATH NEW_NAME"));
    std::vector<std::string> sources(operands.begin(), operands.end() - 1);
    // Absolute paths keep the project search and the operation independent of the working
    // directory. The new name of a rename stays in operands and is passed on as typed.
    for (std::string& s : sources) s = absolute(s);
    std::error_code ec;
    for (const std::string& s : sources)
        if (!std::filesystem::exists(s, ec)) return usageError(std::string(name) + ": no such file: " + s);
    if (projectPath.empty()) projectPath = findProjectFor(sources.front());
    if (projectPath.empty())
        return usageError(std::string(name) + ": no project found beside " + sources.front() + " (use --project)");
    projectPath = absolute(projectPath);

    // The session and the operations take the prompt by reference and the context takes both
    // objects by pointer, so the two are declared first and outlive the rest.
    FileOpPrompt prompt(fix, yesToAll, skipReadOnly);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ProjectSession session(prompt, settingsPath());
    if (!openProject(session, projectPath, context)) {
        progress.end();
        return ExitCode::Usage;
    }
    FileOperations operations(*session.project(), prompt, &programOfficeLinks());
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
    // When the operation has tried to save the project itself, its result stands and no second
    // save is made. Otherwise the session saves here, even if ok is false.
    const bool saved = report.saveAttempted ? report.saved : session.saveAfterChange();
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

}  // namespace

ExitCode runMove(const std::vector<std::string>& args) { return runFileOperation(true, args); }

ExitCode runRename(const std::vector<std::string>& args) { return runFileOperation(false, args); }

}  // namespace corvell::cli
