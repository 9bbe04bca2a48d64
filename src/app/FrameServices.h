#pragma once
// What the main window offers the features it runs: the open project, the
// prompt, the settings, the busy state, remaps and saves, the status line,
// the editor and browser. A feature's commands reach the window only
// through this interface (implemented by the window) and the command
// registry; all of it is used on the GUI thread.
#include <functional>
#include <string>

#include "app/CommandTable.h"

class QWidget;

namespace corvell {

class CProject;
class CTreeProjectView;
class CommandRegistry;
class EditorBrowser;
class FindRequest;
class ReplaceUndo;
class StatusLine;
class UserPrompt;
struct AppSettings;
struct ViewFlags;

// What work run busy does to the project's files: Own changes are the
// program's and never outside changes; with Outside the change watch goes
// on (work that pauses it itself, or that takes outside changes up).
enum class BusyChanges { Own, Outside };

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // The open project; null without one.
    virtual CProject* project() const = 0;
    // Where the core's messages and questions go now.
    virtual UserPrompt& prompt() const = 0;
    // The window, as the parent of a feature's dialogs.
    virtual QWidget* dialogParent() const = 0;
    virtual std::string settingsPath() const = 0;
    // The settings as last loaded (Options loads them again).
    virtual const AppSettings& settings() const = 0;
    // The application directory, or its default when the settings name none.
    virtual std::string applicationDirectory() const = 0;

    // The View menu's switches as they are now.
    virtual ViewFlags& viewFlags() = 0;

    // True while a project command runs; the window takes no other then.
    virtual bool busy() const = 0;
    // True while the folder watcher notes changes (the program is in the
    // background).
    virtual bool changesWatched() const = 0;
    // Runs work with the window busy.
    virtual void runBusy(const std::function<void()>& work, BusyChanges changes) = 0;
    // The remap itself, for work that already runs busy.
    virtual void remapNow() = 0;
    // The Remap command: busy, the remap, "Ready".
    virtual void remapProject() = 0;
    // Tells of outside or editor changes and remaps; false when there were none.
    virtual bool takeOutsideChanges() = 0;
    // A remap that failed half way leaves the views waiting for the rebuilt
    // link map: they are shown what the project holds now.
    virtual void settleViews() = 0;
    // Saves the project when it has a project file.
    virtual void saveProject() = 0;

    virtual StatusLine& statusLine() = 0;
    // Re-evaluates every command's enabling and check mark.
    virtual void updateCommands() = 0;
    virtual CommandRegistry& commands() = 0;

    virtual EditorBrowser& editorBrowser() = 0;
    // Edit File for one path; true when the page went to the HTML editor.
    virtual bool editPath(const std::string& path) = 0;
    // Opens a request's page in the HTML editor with its search set up.
    virtual void openInEditor(const FindRequest& request) = 0;

    // What the last Replace All keeps for Undo Replace.
    virtual ReplaceUndo& replaceUndo() = 0;
    // What Cut or Copy left for Paste.
    virtual ClipboardState& clipboard() = 0;
    virtual CTreeProjectView& projectPanel() = 0;
};

// A project command as the window runs it: nothing without a project or
// while busy; otherwise work runs busy, then the status line says "Ready"
// and the commands are updated.
void runProjectCommand(FrameServices& frame, const std::function<void(CProject&)>& work);

}  // namespace corvell
