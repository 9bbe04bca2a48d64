#pragma once
// What the commands of corvell-cli share: exit codes, the prompt and progress
// that talk to the terminal, and opening the project or home page a command
// is given.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "project/CProject.h"
#include "project/ProgressReporter.h"
#include "project/ProjectCommands.h"
#include "project/ProjectSession.h"
#include "project/UserPrompt.h"

namespace corvell::cli {

// The exit status of every command; the help text says which command
// gives which.
enum class ExitCode {
    Ok = 0,
    Found = 1,        // broken links found; an operation refused, cancelled or partly done
    Usage = 2,        // usage or input error, or nothing done because files could not be moved or written
    NotReplaced = 3,  // an existing project was kept
};

// Messages go to standard error; questions take the answer the flags gave.
class CliPrompt : public UserPrompt {
public:
    explicit CliPrompt(Answer answer) : m_answer(answer) {}
    void message(std::string_view text, std::string_view) override {
        std::string t(text);
        while (!t.empty() && t.back() == '\n') t.pop_back();
        std::fprintf(stderr, "corvell-cli: %s\n", t.c_str());
    }
    Answer ask(Question, std::string_view text, std::string_view title, AnswerSet allowed) override {
        const Answer a =
            allowed.contains(m_answer) ? m_answer : (allowed.contains(Answer::No) ? Answer::No : Answer::Cancel);
        if (a != Answer::Yes && a != Answer::YesToAll) {
            message(text, title);
            m_declined = true;
        }
        return a;
    }
    void warning(std::string_view text, std::string_view) override {
        std::fprintf(stderr, "corvell-cli: warning: %s\n", std::string(text).c_str());
    }
    bool declined() const { return m_declined; }

private:
    Answer m_answer;
    bool m_declined = false;
};

// "Mapping File: ..." on one refreshed line of a terminal; nothing otherwise.
class CliProgress : public ProgressReporter {
public:
    CliProgress() : m_tty(::isatty(STDERR_FILENO) == 1) {}
    ~CliProgress() override { clearLine(); }
    void setStatus(std::string_view text) override {
        if (!m_tty) return;
        std::string t(text.substr(0, 100));
        std::fprintf(stderr, "\r\033[K%s", t.c_str());
        m_dirty = true;
    }
    void end() override { clearLine(); }

private:
    void clearLine() {
        if (m_tty && m_dirty) std::fputs("\r\033[K", stderr);
        m_dirty = false;
    }
    bool m_tty;
    bool m_dirty = false;
};

// The web root named with --root (a full path), for every context made
// afterwards; empty: each project's stored one, else its home page's folder.
void setWebRootOption(std::string folder);
const std::string& webRootOption();
ProjectContext makeContext(UserPrompt* prompt, ProgressReporter* progress);
// The settings file the window reads too; a command's ProjectSession keeps
// its options there.
std::string settingsPath();
// A warning on standard error when the --root folder does not hold the
// project's home page (the home page's folder is taken instead).
void warnAboutWebRoot(const CProject& project);
// Names on standard error each page the last mapping could not read to its end.
void warnAboutPagesCutShort(const CProject& project);
std::string absolute(const std::string& path);
// Opens a project file in session as the window's Open Project does, with
// its messages: a file that is not a project is refused, never read as an
// empty (clean) project.
bool openProject(ProjectSession& session, const std::string& path, const ProjectContext& context);
bool isHomePage(std::string_view path);
// Prints "corvell-cli: TEXT" on standard error; answers ExitCode::Usage.
ExitCode usageError(const std::string& text);

// The one project file (.wsp) in the folder of start (or start itself, when
// it is a folder) or the nearest folder above; empty when there is none or
// the first folder holding any holds several.
std::string findProjectFor(const std::string& start);

// A project file is opened in session; a home page is mapped in memory,
// writing nothing, and becomes the session's project. Null (with failure
// set, the reason printed) when the input is neither or does not open.
CProject* loadSiteInput(ProjectSession& session, std::string_view command, const std::string& input,
                        const ProjectContext& context, ExitCode& failure);

}  // namespace corvell::cli
