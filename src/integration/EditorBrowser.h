#pragma once
// Working beside the HTML editor and the browser: opening a page in the
// editor (the companion editor by conversation first, any other editor by
// starting it with the file), showing an address in the browser, the Edit
// File rule by extension, the browser address of a local path, and the
// editor's own search set up for a find request.
//
// Thread safety: one object belongs to the GUI thread (or a command-line
// front end); its waits block that thread, each for a bounded time.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/ConversationClient.h"
#include "integration/ProgramLauncher.h"

namespace corvell {

class UserPrompt;

namespace editor_text {
inline constexpr std::string_view kNoEditor =
    "No editor was specified for this file type.\nThe default editor can be specified in the options dialog\n";
inline constexpr std::string_view kEditorNotFound =
    "The editor specified for this file type could not be found.\nPlease check the path specified in the options "
    "dialog on\nthe Tools menu.\n";
inline constexpr std::string_view kNoBrowser =
    "No HTML browser was specified in the application settings.\nThe default browser can be specified in the "
    "options dialog\non the Tools menu.\n";
inline constexpr std::string_view kBrowserNotFound =
    "The HTML browser specified could not be found. Please\ncheck the path specified in the options dialog on "
    "the\nTools menu.\n";
// The companion editor was started but never offered its service.
std::string editorSilentText(int seconds);
}  // namespace editor_text

// The programs and the editor's service name, as the settings give them.
struct EditorBrowserSettings {
    std::string htmlEditor;
    std::string htmlBrowser;  // empty: the desktop's default browser
    std::string cssEditor;
    std::string editorServiceName = "nvkor";
};

// The text after the last "/" up to its last ".": "/usr/bin/tspro.sh" gives
// "tspro".
std::string programBaseName(std::string_view path);
// The companion editor's import command: [Import "PATH" #f], with each
// backslash and each double quote of the path escaped by a backslash.
std::string importCommandFor(std::string_view path);
// The address a browser is given for a record's full path: a local path
// becomes "file://" + the path escaped as file URLs are (space, "!", "#",
// "%", "*", "?" and "\\"); a text holding a web or mail scheme stays as it is.
std::string browserAddressFor(std::string_view fullPath);
// The four commands that set up the editor's find: go to start, open find
// and replace, set the options, find the next occurrence.
std::vector<std::string> editorFindCommands(std::string_view findDisplay, std::string_view replaceDisplay,
                                            bool wholeWords, bool usePattern, bool matchCase);

class EditorBrowser {
public:
    EditorBrowser(ConversationClient& client, ProgramLauncher& launcher, UserPrompt& prompt);

    void setSettings(EditorBrowserSettings settings) { m_settings = std::move(settings); }
    const EditorBrowserSettings& settings() const { return m_settings; }
    // Shown while the editor is started and waited for.
    void setBusyHook(std::function<void(bool busy)> hook) { m_busy = std::move(hook); }
    // How long a started program is waited for to offer its service.
    void setLaunchWait(int milliseconds) { m_launchWaitMs = milliseconds; }
    // How long the companion editor has for each transaction.
    void setTransactionTimeouts(int openMs, int commandMs) {
        m_openTimeoutMs = openMs;
        m_commandTimeoutMs = commandMs;
    }

    bool openInEditor(const std::string& path);
    bool openInBrowser(const std::string& address);
    // Edit File for one local file: pages go to the editor, style sheets to
    // the style sheet editor, every other file to the desktop's opener.
    // Answers whether the file went to the HTML editor.
    bool editFile(const std::string& path);
    // View in Browser for one record's full path; false when the address
    // is not a valid URL or the browser could not be reached.
    bool viewInBrowser(const std::string& fullPath);
    // Sends the editor's find set-up; true when all four commands went.
    bool sendEditorSearch(const std::vector<std::string>& commands);

private:
    // Tries connect until it answers or the launch wait is over.
    bool waitForService(std::string_view service, std::string_view topic);

    ConversationClient& m_client;
    ProgramLauncher& m_launcher;
    UserPrompt& m_prompt;
    EditorBrowserSettings m_settings;
    std::function<void(bool)> m_busy;
    int m_launchWaitMs = 10000;
    int m_openTimeoutMs = 6000;
    int m_commandTimeoutMs = 3000;
};

}  // namespace corvell
