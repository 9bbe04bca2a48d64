#pragma once
// The tools the program hands work to besides the HTML editor and the
// browser: the Livery library, which restyles a set of local pages; the
// Scaffolder library, whose dialog builds a new site and answers its home
// page; and three programs that are simply started (the CSS editor, the
// document conversion program and its options program).
//
// The two libraries are loaded by file name (PluginLibrary) and called
// through one exported C entry each; docs/plugins.md tells their authors
// what to export. The main window handle is opaque here: the GUI passes its
// main window's QWidget* as the void*, and a library that needs a parent for
// its dialog casts it back.
//
// Thread safety: everything here runs on the GUI thread. Both entries are
// called synchronously and return when the library is done.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/PluginLibrary.h"

namespace corvell {

class CProject;
class ProgramLauncher;
class SiteFile;
class UserPrompt;
struct AppSettings;

extern "C" {
// void _ManyLiveryProc(void* mainWindow, const char* pageList): restyles the
// listed pages; returns when done.
using ManyLiveryProc = void (*)(void* mainWindow, const char* pageList);
// const char* _doScaffolderDlog(void* mainWindow, const char* htmlBrowser):
// shows the library's dialog and answers the full path of the new site's
// home page, or an empty text (or null) when no site was made. The text
// stays the library's: the program copies it and never frees it.
using DoScaffolderDlog = const char* (*)(void* mainWindow, const char* htmlBrowser);
}

inline constexpr const char* kLiveryLibraryFile = "libLiveries.so";
inline constexpr const char* kLiveryEntry = "_ManyLiveryProc";
inline constexpr const char* kScaffolderLibraryFile = "libScaffolder.so";
inline constexpr const char* kScaffolderEntry = "_doScaffolderDlog";

namespace plugin_text {
inline constexpr std::string_view kLiveryNotLoaded = "Could not load the Livery DLL";
inline constexpr std::string_view kLiveryEntryMissing = "Could not load changeLivery procedure";
inline constexpr std::string_view kLiveryNothingChosen = "Changing Liveries can only be applied to local HTML files!";
inline constexpr std::string_view kScaffolderNotLoaded = "Could not load the Scaffolder DLL";
inline constexpr std::string_view kScaffolderEntryMissing = "Could not load doScaffolderDlog procedure";
}  // namespace plugin_text

// Whether Change Livery passes the record on: the project folder tree shows
// it as a file (it has a folder-tree node, and that node is a file node).
// Web addresses, files outside the project folder and files not on disk
// have no such node.
bool isLiveryPage(const SiteFile& record);

// The page list text handed to the Livery library: the full local path of
// each record of selection that isLiveryPage, in double quotes, joined by
// "," with no space, in selection order. Paths are passed as they are (a
// double quote or a comma in a name is not escaped). Empty when none is.
std::string liveryPageList(const std::vector<SiteFile*>& selection);

// The Change Livery command (32867). Made for one use and then destroyed:
// run loads the library afresh, so a new copy of it can be put in place
// while the program runs, and the library stays loaded until the object is
// destroyed. Messages go to prompt with the application's title.
class ChangeLivery {
public:
    enum class Outcome {
        LibraryNotLoaded,  // "Could not load the Livery DLL" was shown
        EntryMissing,      // "Could not load changeLivery procedure" was shown; library unloaded
        NoProject,         // nothing to do, nothing shown
        NothingChosen,     // "Changing Liveries can only be applied to local HTML files!" was shown
        Called,            // the library had the page list
    };

    // firstFolders are searched for the library before the system's search
    // (empty in the program: the bare name only).
    explicit ChangeLivery(UserPrompt& prompt, std::vector<std::string> firstFolders = {});
    ~ChangeLivery();
    ChangeLivery(const ChangeLivery&) = delete;
    ChangeLivery& operator=(const ChangeLivery&) = delete;

    // Runs the command on the project's selection; project is null when no
    // project is open. mainWindow is handed to the library as it is. The
    // project is not changed here: changed pages reach it through the
    // file-change monitor.
    Outcome run(const CProject* project, void* mainWindow);

    // The system's reason the library or its entry could not be loaded.
    const std::string& errorText() const { return m_error; }

private:
    UserPrompt& m_prompt;
    std::vector<std::string> m_firstFolders;
    PluginLibrary m_library;
    std::string m_error;
};

// The Scaffolder library: loaded once at start-up and kept until the object
// is destroyed (at exit). When it or its entry is missing, the New Project
// From Scaffolder command stays enabled and does nothing until the next
// start.
class ScaffolderLibrary {
public:
    explicit ScaffolderLibrary(std::vector<std::string> firstFolders = {});

    // Loads the library and looks up its entry. Answers the message the
    // start-up shows ("Could not load the Scaffolder DLL" or "Could not
    // load doScaffolderDlog procedure", the library unloaded again), or none
    // when the entry is ready. Loading again replaces what was loaded.
    std::optional<std::string_view> load();
    bool available() const { return m_entry != nullptr; }
    // The system's reason the library or its entry could not be loaded.
    const std::string& errorText() const { return m_error; }

    // Runs the library's dialog with the main window handle and the
    // "html_browser" setting (empty when unset), and answers a copy of the
    // returned home page path: empty when the dialog made no site (an empty
    // or null result) or the entry is not available, in which case nothing
    // is called. The caller creates the project from a non-empty path.
    std::string run(void* mainWindow, const std::string& htmlBrowser);

private:
    std::vector<std::string> m_firstFolders;
    PluginLibrary m_library;
    DoScaffolderDlog m_entry = nullptr;
    std::string m_error;
};

// The commands that start a program with no argument, by command number.
enum class ToolCommand {
    CssEditor = 32802,             // "Cascading &Style Sheets..."
    DocConversion = 32804,         // "&Convert Documents..."
    DocConversionOptions = 32872,  // "Docu&ment Conversion Options..."
};

// The "application" key that names the command's program: "css_editor",
// "doc_conversion" or "doc_conversion_options".
std::string_view toolSettingKey(ToolCommand command);
// The command's program path from the settings.
const std::string& toolProgram(const AppSettings& settings, ToolCommand command);

// Starts program with no argument. Whether it started is not looked at: an
// empty program starts nothing, a missing one fails in the launcher, and
// neither shows anything.
void launchTool(ProgramLauncher& launcher, const std::string& program);
// Runs a launch command: its program from settings, through launcher.
void runToolCommand(ToolCommand command, const AppSettings& settings, ProgramLauncher& launcher);

}  // namespace corvell
