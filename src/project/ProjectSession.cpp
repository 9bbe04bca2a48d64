/*
 * Holds the one current project and runs the commands that open, replace, remap and close it,
 * telling a listener before and after each so that it can let go of old records in time. Commands
 * run inside a BusyScope, and most entry points refuse to start while one is active. While the
 * application is in the background a ChangeWatcher observes the project's folder; it refers to the
 * project and so is stopped before the project is replaced. Changes made outside are taken up by
 * takeOutsideChanges, either on a look or after an editor's save notice.
 */
#include "project/ProjectSession.h"

#include <utility>

#include "project/OperationHistory.h"
#include "project/ProjectCommands.h"
#include "project/UserPrompt.h"
#include "project/WebRootSetting.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"
#include "support/IniFile.h"

namespace corvell {

ProjectSession::ProjectSession(UserPrompt& prompt, std::string settingsPath, RecentFiles* recent)
    : m_prompt(prompt), m_settingsPath(std::move(settingsPath)), m_recent(recent) {}

// The watcher was built on *m_project, so it has to go first.
ProjectSession::~ProjectSession() {
    m_watcher.reset();
    m_project.reset();
}

// Remembers the earlier state, so scopes can nest: an inner one restores true, and only the
// outermost one turns busy off. m_pause is set only for ownChanges.
ProjectSession::BusyScope::BusyScope(ProjectSession& session, bool ownChanges)
    : m_session(session), m_was(session.m_busy) {
    m_session.setBusy(true);
    if (ownChanges) m_pause.emplace();
}

ProjectSession::BusyScope::~BusyScope() { m_session.setBusy(m_was); }

// Tells the listener about real changes only, so nested scopes cause no extra calls.
void ProjectSession::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    m_listener->busyChanged(busy);
}

bool ProjectSession::open(const std::string& path, const ProjectContext& context) {
    return replaceProject(
        [&](std::unique_ptr<CProject>& current) { return runOpenProject(path, current, context, m_recent); });
}

bool ProjectSession::openProjectOrPage(const std::string& path, const ProjectContext& context) {
    return replaceProject(
        [&](std::unique_ptr<CProject>& current) { return runOpenProjectOrPage(path, current, context, m_recent); });
}

bool ProjectSession::createFromHomePage(const std::string& homePage, const ProjectContext& context) {
    return replaceProject([&](std::unique_ptr<CProject>& current) {
        return runCreateProjectFromFile(homePage, current, context, m_recent);
    });
}

// Puts an already built project in place. The previous one is dropped without its close() being
// called here.
bool ProjectSession::adopt(std::unique_ptr<CProject> project) {
    if (m_busy) return false;
    stopWatcher();
    {
        BusyScope busy(*this);
        m_listener->projectClosing();
        m_project = std::move(project);
    }
    m_listener->projectReplaced();
    tellPagesCutShort();
    return true;
}

// Shared course of the open and create commands; opener gets m_project by reference and replaces
// it only on success. When busy it returns false before the listener hears anything.
bool ProjectSession::replaceProject(const Opener& opener) {
    if (m_busy) return false;
    stopWatcher();
    bool ok = false;
    {
        BusyScope busy(*this);
        // The front end lets go of the old records before the project is
        // replaced; after a failure it takes the one that stays up again.
        m_listener->projectClosing();
        // What could be undone belongs to its project: a project read in
        // comes with none, and one that stays after a failed open keeps its own.
        ok = opener(m_project);
    }
    // Sent after a failure too, and outside the scope, so that a handler that starts another
    // command is not refused as busy.
    m_listener->projectReplaced();
    tellPagesCutShort();
    return ok;
}

// Does not send projectReplaced; runClose adds that for the user's command.
void ProjectSession::close() {
    stopWatcher();
    if (!m_project) return;
    BusyScope busy(*this);
    m_listener->projectClosing();
    // A failed save has told the user; the project goes all the same.
    (void)m_project->close();
    m_project->operationHistory().clear();
    m_project.reset();
}

bool ProjectSession::runClose() {
    if (m_busy || !m_project) return false;
    close();
    m_listener->projectReplaced();
    return true;
}

// Drops the collected changes and the editor flag before mapping, where remapChanges leaves both
// for the project's remap to see.
void ProjectSession::remap() {
    if (!m_project) return;
    m_listener->remapStarting();
    (void)m_project->takeChangedFiles();
    m_project->setEditorSaveFlag(false);
    m_project->remap();
    m_listener->remapFinished();
}

bool ProjectSession::runRemap() {
    if (!m_project || m_busy) return false;
    {
        BusyScope busy(*this);
        remap();
    }
    m_listener->remapEnded();
    tellPagesCutShort();
    return true;
}

// Does not test m_busy itself; its callers guard it. The save belongs to the busy scope, and
// remapEnded follows once that is over.
void ProjectSession::remapChanges() {
    if (!m_project) return;
    {
        BusyScope busy(*this);
        m_listener->remapStarting();
        m_project->remap();
        m_listener->remapFinished();
        saveAfterChange();
    }
    m_listener->remapEnded();
}

bool ProjectSession::remapAndSave() {
    if (!m_project || m_busy) return false;
    // A project without a file has nothing to save to; this counts as success and no remap is run.
    if (m_project->projectFilePath().empty()) return true;
    bool ok = false;
    {
        BusyScope busy(*this);
        m_listener->remapStarting();
        (void)m_project->takeChangedFiles();
        m_project->setEditorSaveFlag(false);
        // The full remap saves before it reads again; the save after it keeps
        // the new link map.
        ok = m_project->fullRemap();
        m_listener->remapFinished();
        // The short circuit keeps a failed remap from being saved.
        ok = ok && saveAfterChange();
    }
    m_listener->remapEnded();
    tellPagesCutShort();
    return ok;
}

bool ProjectSession::saveAfterChange() {
    if (!m_project || m_project->projectFilePath().empty()) return true;
    return m_project->save();
}

void ProjectSession::tellPagesCutShort() {
    if (!m_project) return;
    const std::vector<std::string>& pages = m_project->scanner().documentsCutShort();
    if (!pages.empty()) m_listener->pagesCutShort(pages);
}

// Watches only while the application is in the background. A second notice of leaving keeps the
// running watcher, and one that fails to start is dropped, so the next notice tries again.
void ProjectSession::applicationActivated(bool active) {
    if (active) {
        stopWatcher();
        return;
    }
    if (!m_project || m_watcher) return;
    const std::string folder = m_project->rootFolder();
    if (folder.empty()) return;
    m_watcher = std::make_unique<ChangeWatcher>(*m_project, folder);
    if (!m_watcher->start()) m_watcher.reset();
}

void ProjectSession::stopWatcher() {
    if (!m_watcher) return;
    m_watcher->stop();
    // Read before the reset destroys the watcher; m_watchLimitTold limits the warning to once per
    // session object.
    const bool limit = m_watcher->limitReached();
    m_watcher.reset();
    if (limit && !m_watchLimitTold) {
        m_watchLimitTold = true;
        // The program is coming to the front: the message waits until that is done.
        m_listener->callLater([this] { m_prompt.warning(watcher_text::kWatchLimit, kAppTitle); });
    }
}

void ProjectSession::lookForChanges() {
    if (!m_project || m_busy) return;
    (void)takeOutsideChanges();
}

bool ProjectSession::remapAsksFirstNow() const {
    return remapAsksFirst(IniFile(m_settingsPath).getString("options", "remap_immediate", "false"));
}

// The settings file is read at each call, so an edited option counts at once. "TRUE" is accepted;
// "1" or "yes" is not.
bool ProjectSession::remapsImmediately() const {
    return ascii::equalNoCase(IniFile(m_settingsPath).getString("options", "remap_immediate", "false"), "true");
}

// A full remap or background pages always bring a message, even when the editor flag is set too;
// an editor's save alone does so only if the setting asks for it. The messages only inform: the
// remap follows either way.
bool ProjectSession::takeOutsideChanges() {
    if (!m_project || m_changeBusy) return false;
    const bool editor = m_project->editorSaveFlag();
    const bool full = m_project->fullRemapFlag();
    // Pages changed in the background reach the list without a flag.
    const bool pages = !editor && !full && m_project->hasChangedFiles();
    if (!editor && !full && !pages) return false;
    // Set before the prompt, so that a look or save notice arriving while the message is up does
    // not start a second remap.
    m_changeBusy = true;
    if (full || pages) {
        m_prompt.message(watcher_text::kOutsideChanges, kAppTitle);
    } else if (remapAsksFirstNow()) {
        m_prompt.message(watcher_text::kEditorChanges, kAppTitle);
    }
    remapChanges();
    m_changeBusy = false;
    return true;
}

// Only records the save. Whether the application is in front is asked when the deferred call runs,
// not now.
EditorSaveOutcome ProjectSession::editorSaveNotice(const std::string& path) {
    if (!m_project || m_project->projectFilePath().empty()) return EditorSaveOutcome::NoProject;
    if (!m_project->editorSaved(path)) return EditorSaveOutcome::OutsideProject;
    // The notice is answered first; the remap and its messages come after.
    m_listener->callLater([this] { afterEditorSave(m_listener->inFront()); });
    return EditorSaveOutcome::Recorded;
}

void ProjectSession::afterEditorSave(bool inFront) {
    // Time has passed since the notice: the project may be closed, or another look may have taken
    // the change already.
    if (!m_project || m_busy || m_changeBusy) return;
    if (!m_project->editorSaveFlag() && !m_project->fullRemapFlag()) return;
    if (remapsImmediately()) {
        m_changeBusy = true;
        remapChanges();
        m_changeBusy = false;
    } else if (inFront) {
        lookForChanges();
    }
    // In the background the look on the way back to the front takes it up.
}

bool ProjectSession::setWebRoot(const std::string& folder) {
    if (!m_project || m_busy) return false;
    m_project->setWebRoot(folder);
    // The project shows a refusal by answering another folder than the one just set. The root is
    // cleared before the message is built, because the message names the folder that then applies.
    if (!folder.empty() && m_project->webRootFolder() != folder) {
        m_project->setWebRoot({});
        m_prompt.message("The folder \"" + folder + "\" does not hold the home page's folder \"" +
                             m_project->webRootFolder() + "\".\nThe site root must be that folder or one above it.",
                         kAppTitle);
        return false;
    }
    // A failed store does not undo the command: the root holds for this project, the site is
    // remapped and the answer is true.
    if (!storeWebRoot(m_project->projectFilePath(), folder))
        m_prompt.message("The site root could not be kept in the settings file; it holds until the project closes.",
                         kAppTitle);
    (void)runRemap();
    return true;
}

}  // namespace corvell
