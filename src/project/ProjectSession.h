#pragma once
// The project session: the open project and what happens to it over its
// life, without a window. It opens a project file or makes a project from a
// home page (saving and replacing the one in place), closes it with a save,
// maps it again in full or for the files that changed, saves after each
// change that is kept at once, keeps the busy flag that stops one command
// from starting inside another, runs the folder watcher while the program
// is in the background and decides when changes made outside are taken up,
// takes the editor's save notices and keeps the project's web root.
//
// It asks and tells the user only through its UserPrompt (and the project's
// context), and tells the front end what changed through a SessionListener.
// The front end keeps its timers, cursors, views and menus.
//
// Thread safety: GUI thread (or the one thread of a command-line front end)
// only; the watcher's own thread reports to the project, never to the session.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/CProject.h"
#include "project/ChangeWatcher.h"

namespace corvell {

class RecentFiles;
class UserPrompt;

// What became of an editor's save notice.
enum class EditorSaveOutcome {
    Recorded,        // the file is the open project's: it will be read again
    NoProject,       // no project is open
    OutsideProject,  // the file does not lie in the open project's folder
};

// What the session tells its front end. Every call comes on the session's
// thread; the defaults do nothing, except callLater, which calls at once.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The project is about to be closed or replaced: let go of its records.
    virtual void projectClosing() {}
    // An open or a new project has ended, well or not, or the project was
    // closed; project() is the project now (after a failure, the one that was
    // open before). The session is no longer busy.
    virtual void projectReplaced() {}
    // A remap starts or has finished; the views hear the project's own hints
    // between the two.
    virtual void remapStarting() {}
    virtual void remapFinished() {}
    // A remap command (Remap, or one for changed files) has ended, its save
    // done and the session no longer busy.
    virtual void remapEnded() {}
    virtual void busyChanged(bool busy) { (void)busy; }
    // The last mapping could not read these pages to their end.
    virtual void pagesCutShort(const std::vector<std::string>& pages) { (void)pages; }
    // Asks for call to run once the present event is over (a message shown
    // from inside a window-activation handler, the work after a save notice).
    virtual void callLater(const std::function<void()>& call) { call(); }
    // Whether the program's window is in front, where changes are looked for
    // at once.
    virtual bool inFront() const { return false; }
};

class ProjectSession {
public:
    // prompt outlives the session; settingsPath is the settings file that
    // holds "remap_immediate"; recent (may be null) is the recent-file list.
    ProjectSession(UserPrompt& prompt, std::string settingsPath, RecentFiles* recent = nullptr);
    // Stops the watcher and lets the project go without saving: closing
    // saves it.
    ~ProjectSession();
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    // listener (null for none) outlives the session or is replaced first.
    void setListener(SessionListener* listener) { m_listener = listener ? listener : &m_silent; }
    CProject* project() const { return m_project.get(); }

    // Marks the session busy for its life (restoring the flag it found).
    // With ownChanges, what the program itself does to the project's files
    // meanwhile is not an outside change.
    class BusyScope {
    public:
        explicit BusyScope(ProjectSession& session, bool ownChanges = true);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        ProjectSession& m_session;
        bool m_was;
        std::optional<ChangeWatchPause> m_pause;
    };
    bool busy() const { return m_busy; }

    // --- Open, new, close --------------------------------------------------
    // Open Project for a path and New Project From File for a home page: the
    // project in place is saved and replaced (a moved or copied project is
    // opened as the project of its own folder). False when busy or when the
    // project could not be had; the messages are the commands' own.
    // A project that cannot be had leaves the one in place open.
    bool open(const std::string& path, const ProjectContext& context);
    // Open Project for what its file dialog gave: a project file, or a web
    // page, which opens the project beside it or, asked first, a new one
    // mapped from it.
    bool openProjectOrPage(const std::string& path, const ProjectContext& context);
    bool createFromHomePage(const std::string& homePage, const ProjectContext& context);
    // Makes project, made elsewhere (a site mapped in memory, with no
    // project file), the open one; the one in place goes without a save.
    // False, taking nothing, when busy.
    bool adopt(std::unique_ptr<CProject> project);
    // Saves and closes the project. A failed save has told the user.
    void close();
    // The Close Project command: close, after which the listener hears
    // projectReplaced with no project. False, doing nothing, when busy or
    // when no project is open.
    bool runClose();

    // --- Remap and save ----------------------------------------------------
    // The remap itself, full, for callers that are already busy.
    void remap();
    // The Remap command: busy, the full remap, the pages cut short. False
    // when there is no project or the session is busy.
    bool runRemap();
    // The remap that noticed changes call for (incremental when only pages
    // changed), then the save.
    void remapChanges();
    // For a front end that must know the outcome: busy, the site mapped
    // afresh and the project saved. True when both went through, or when the
    // project has no file to keep (then nothing is mapped or written); false
    // when there is no project, the session is busy, or the map or the save
    // failed.
    bool remapAndSave();
    // Keeps the project file and link map after a change the user made
    // (a fix, a search's pocket, an import, a remap). False only when a
    // save was made and failed (it has told the user).
    bool saveAfterChange();

    // --- Changes made outside ----------------------------------------------
    // The program came to the front (active) or went to the background: the
    // folder watcher runs only in the background.
    void applicationActivated(bool active);
    // Stops the watcher and hands its changes to the project; the first time
    // the system's watch limit was reached, says so (later, through callLater).
    void stopWatcher();
    ChangeWatcher* watcher() const { return m_watcher.get(); }
    // The regular look: takes outside changes unless busy.
    void lookForChanges();
    // Tells of outside or editor changes and remaps; false when there were
    // none (or a notice of them is already up).
    bool takeOutsideChanges();

    // --- The editor's saves --------------------------------------------------
    // The editor saved path: the project notes it, and the remap follows
    // later (through callLater) as afterEditorSave decides.
    EditorSaveOutcome editorSaveNotice(const std::string& path);
    // With "remap_immediate" true the changes are mapped at once; otherwise
    // they are looked for now if the window is in front, and on the way back
    // to the front if not.
    void afterEditorSave(bool inFront);

    // --- The web root --------------------------------------------------------
    // Makes folder (a clean full path, or empty for the home page's folder)
    // the project's web root, keeps it in the settings file and maps the
    // site again. False, with a message, for a folder that does not hold the
    // home page's folder.
    bool setWebRoot(const std::string& folder);

private:
    using Opener = std::function<bool(std::unique_ptr<CProject>& current)>;
    bool replaceProject(const Opener& opener);
    bool remapAsksFirstNow() const;
    bool remapsImmediately() const;
    void setBusy(bool busy);
    void tellPagesCutShort();

    UserPrompt& m_prompt;
    std::string m_settingsPath;
    RecentFiles* m_recent;
    SessionListener m_silent;
    SessionListener* m_listener = &m_silent;
    bool m_busy = false;            // a project command runs; no other starts
    bool m_changeBusy = false;      // a change notice or its remap is under way
    bool m_watchLimitTold = false;  // the watch limit message has been shown
    std::unique_ptr<CProject> m_project;
    // Last, so it goes first: it reports to the project.
    std::unique_ptr<ChangeWatcher> m_watcher;
};

}  // namespace corvell
