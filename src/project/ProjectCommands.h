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
// ("Invalid project file : <path>") and files that cannot be read ("Could
// not find project file : <path>"); otherwise closes (saves) and destroys
// the current project and opens a new one on path. On success the new
// project is current; on failure there is none.
bool openProjectInCore(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context);

// The Open Project command for a chosen path: the extension check with its
// message and recent-list cleanup, the open, and the recent-list update or
// the "could not be opened" message.
bool runOpenProject(const std::string& path, std::unique_ptr<CProject>& current, const ProjectContext& context,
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
