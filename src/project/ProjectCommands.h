#pragma once
// The project commands that both front ends run: Open Project and New
// Project From File. They ask and tell through a UserPrompt and leave the
// file dialogs, cursors and window updates to the caller. The caller holds
// the current project; these functions close (save) and replace it.
#include <memory>
#include <string>
#include <string_view>

#include "project/CProject.h"

namespace corvell {

class UserPrompt;

// The recent-file list, as the commands use it.
class RecentFiles {
public:
    virtual ~RecentFiles() = default;
    virtual void add(const std::string& path) = 0;
    // True when an entry was there and has been removed.
    virtual bool remove(const std::string& path) = 0;
};

namespace command_text {
inline constexpr std::string_view kRemovedFromRecent = "The entry has been removed from the recent file list.\n";
inline constexpr std::string_view kProjectNotOpened = "Project could not be opened..";
inline constexpr std::string_view kOverwriteQuestionEnd = "Do you want to overwrite this project?";
}  // namespace command_text

// Whether a path's extension (after its last ".") is "wsp" in any letter case.
bool hasProjectFileExtension(std::string_view path);

// The core's part of opening a project file: refuses other extensions
// ("Invalid project file : <path>") and files that are not there ("Could
// not find project file : <path>"); otherwise saves the current project
// and reads a new one from path. On success the new project is current and
// the old one is gone; on failure the current project stays as it was, and
// why the file could not be opened (unreadable, no project file, damaged
// at a line) goes to reason, or, without one, to the prompt. Where the
// project showed a message of its own, reason stays empty.
bool openProjectInCore(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                       std::string* reason = nullptr);

// The Open Project command for a chosen path: the extension check with its
// message and recent-list cleanup, the open, and the recent-list update or
// the "could not be opened" message with the reason after it.
bool runOpenProject(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                    RecentFiles* recent);

// Whether path names a web page a project can be mapped from: "htm", "html"
// or "shtml" in any letter case.
bool isHomePageFile(std::string_view path);

// The question asked when a web page chosen to open has no project beside it.
std::string makeProjectQuestion(std::string_view homePagePath);

// Open Project for what its file dialog gave, which may be a project file or
// a web page. A web page opens the project beside it (the one New Project
// From File made for it) or, when there is none, asks whether to make one
// (Yes, the default, runs New Project From File; No opens nothing). Any
// other file goes to runOpenProject, which refuses what is no project file.
bool runOpenProjectOrPage(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
                          RecentFiles* recent);

// Names of the project file and link map a home page gets: the home page
// path with its extension replaced (or, without one, appended).
std::string projectFileForHomePage(std::string_view homePagePath);
std::string linkMapForHomePage(std::string_view homePagePath);

// New Project From File for home page path. Where a project file exists it
// asks first, No being the default: Yes maps the site afresh over it, No
// opens that project as Open Project does, Cancel does nothing. The current
// project is replaced by a new one mapped from the home page and the recent
// list updated; "Project could not be opened.." on failure. The project file
// and link map appear only when both are written whole: a map that fails
// leaves none, or the old pair of a project it was to replace.
bool runCreateProjectFromFile(const std::string& homePagePath, std::unique_ptr<CProject>& current,
                              const ProjectContext& context, RecentFiles* recent);

}  // namespace corvell
