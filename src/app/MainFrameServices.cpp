/*
 * Passes the calls of commands and dialogs on to the main window, its session or its document,
 * looking each target up at the time of the call. Most are plain forwards; the application folder,
 * the settling of views and the editor search add logic of their own. References returned here are
 * to the window's own state, so they should not be kept beyond the call that needs them.
 */
#include "app/MainFrameServices.h"

#include "app/CMainFrame.h"
#include "app/EditorIntegration.h"
#include "find/SiteFind.h"
#include "integration/EditorBrowser.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"

namespace corvell {

CProject* MainFrameServices::project() const { return m_frame.project(); }

// Dereferenced unchecked: the window must have a prompt whenever this is called.
UserPrompt& MainFrameServices::prompt() const { return *m_frame.prompt(); }

QWidget* MainFrameServices::dialogParent() const { return &m_frame; }

std::string MainFrameServices::settingsPath() const { return m_frame.m_settingsPath.toStdString(); }

const AppSettings& MainFrameServices::settings() const { return m_frame.m_loaded.settings; }

std::string MainFrameServices::applicationDirectory() const {
    const std::string& folder = m_frame.m_loaded.settings.applicationDirectory;
    // An empty setting means the default folder, worked out at each call.
    return folder.empty() ? defaultApplicationDirectory().string() : folder;
}

ViewFlags& MainFrameServices::viewFlags() { return m_frame.m_flags; }

bool MainFrameServices::busy() const { return m_frame.m_session->busy(); }

// The existence of a watcher is the whole test.
bool MainFrameServices::changesWatched() const { return m_frame.changeWatcher() != nullptr; }

void MainFrameServices::runBusy(const std::function<void()>& work, BusyChanges changes) {
    // The window takes a bool: true for BusyChanges::Own, false for any other value.
    m_frame.runBusy(work, changes == BusyChanges::Own);
}

// Goes straight to the session, whereas remapProject goes through the window's own method.
void MainFrameServices::remapNow() { m_frame.m_session->remap(); }

void MainFrameServices::remapProject() { m_frame.remapProject(); }

bool MainFrameServices::takeOutsideChanges() { return m_frame.takeOutsideChanges(); }

void MainFrameServices::settleViews() {
    CCorvellDoc& document = m_frame.document();
    // Sends LinkMapRebuilt only if RemapAboutToStart is still the last hint, that is, no other
    // hint has followed it. After any other hint the views are left alone.
    if (document.lastHint() == ViewHint::RemapAboutToStart) document.updateAllViews(ViewHint::LinkMapRebuilt, {});
}

void MainFrameServices::saveProject() { m_frame.m_session->saveAfterChange(); }

StatusLine& MainFrameServices::statusLine() { return m_frame; }

void MainFrameServices::updateCommands() { m_frame.updateCommands(); }

CommandRegistry& MainFrameServices::commands() { return m_frame.m_commands; }

EditorBrowser& MainFrameServices::editorBrowser() { return m_frame.integration().editorBrowser(); }

bool MainFrameServices::editPath(const std::string& path) { return m_frame.editPath(path); }

// Opens the files in the editor and sends each the search. An empty file name stands for the
// project's selection, of which only local files are taken; without a project that leaves nothing
// to open.
void MainFrameServices::openInEditor(const FindRequest& request) {
    CProject* p = m_frame.project();
    std::vector<std::string> paths;
    if (request.fileName.empty()) {
        if (p)
            for (const SiteFile* r : p->selection())
                if (r->isLocalFileURL()) paths.push_back(r->fullPath());
    } else if (request.fileName.front() == '/' || !p) {
        paths.push_back(request.fileName);
    } else {
        // A relative name is joined to the root with exactly one slash: "/site" or "/site/" with
        // "a/b.html" gives "/site/a/b.html". An empty root gets no slash, which would make the
        // name absolute.
        std::string folder = p->rootFolder();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        paths.push_back(folder + request.fileName);
    }
    const std::vector<std::string> commands =
        editorFindCommands(request.findDisplay(), request.replaceDisplay(), request.options.wholeWords,
                           request.options.usePattern, request.options.matchCase);
    // The search goes out only after editPath succeeded for that file; a file that fails is passed
    // over and the rest still get their turn.
    for (const std::string& path : paths)
        if (editPath(path)) (void)editorBrowser().sendEditorSearch(commands);
}

ReplaceUndo& MainFrameServices::replaceUndo() { return m_frame.replaceUndo(); }

ClipboardState& MainFrameServices::clipboard() { return m_frame.m_clipboard; }

CTreeProjectView& MainFrameServices::projectPanel() { return *m_frame.projectPanel(); }

}  // namespace corvell
