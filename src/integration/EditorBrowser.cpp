/*
 * Opens files and addresses in the user's editor and browser, by conversation where the program
 * offers one and by launching it otherwise. openInEditor and openInBrowser both try to connect
 * first and launch when that brings no success; waitForService then watches for the new program's
 * service. editFile and viewInBrowser choose or prepare what goes to those two, and
 * sendEditorSearch runs a list of commands in a running editor. Calls block their thread while
 * they wait for an answer.
 */
#include "integration/EditorBrowser.h"

#include <chrono>
#include <thread>

#include "project/UserPrompt.h"
#include "weblib/PathEscape.h"
#include "weblib/URL.h"

namespace corvell {
namespace {

constexpr std::string_view kEditorTopic = "exec";
constexpr std::string_view kOpenURLTopic = "WWW_OpenURL";
constexpr std::string_view kActivateTopic = "WWW_Activate";

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Runs the hook with true now and false when the scope ends.
class BusyScope {
public:
    explicit BusyScope(const std::function<void(bool)>& hook) : m_hook(hook) {
        if (m_hook) m_hook(true);
    }
    ~BusyScope() {
        if (m_hook) m_hook(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // Held by reference, so the hook must outlive the scope.
    const std::function<void(bool)>& m_hook;
};

}  // namespace

std::string editor_text::editorSilentText(int seconds) {
    return "The editor was started but did not answer within " + std::to_string(seconds) +
           " seconds.\nIt may still open the file.";
}

std::string programBaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "/opt/a.b.exe" gives "a.b", and a path ending in a slash gives
    // an empty name.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string importCommandFor(std::string_view path) {
    std::string out = "[Import \"";
    for (char c : path) {
        // A quote or backslash in the path would otherwise end or alter the quoted string: a"b is
        // sent as a\"b.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += "\" #f]";
    return out;
}

std::string browserAddressFor(std::string_view fullPath) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "news:", "ftp:", "telnet:", "gopher:"})
        if (fullPath.find(scheme) != std::string_view::npos) return std::string(fullPath);
    return "file://" + escapePath(fullPath);
}

// Builds the commands in the order they must run. Both display texts go between quotes unchanged,
// so the caller must pass them already escaped. Finding a and replacing it with b, with only
// matchCase set, gives [set-find-options ("a" "b" "" wrapon wordsoff caseon)].
std::vector<std::string> editorFindCommands(std::string_view findDisplay, std::string_view replaceDisplay,
                                            bool wholeWords, bool usePattern, bool matchCase) {
    std::string options = "wrapon";
    if (!wholeWords) options += " wordsoff";
    if (usePattern) options += " patternson";
    if (matchCase) options += " caseon";
    std::string set = "[set-find-options (\"";
    set += findDisplay;
    set += "\" \"";
    set += replaceDisplay;
    set += "\" \"\" ";
    set += options;
    set += ")]";
    return {"[go-to-start]", "[find-and-replace]", std::move(set), "[find-next]"};
}

EditorBrowser::EditorBrowser(ConversationClient& client, ProgramLauncher& launcher, UserPrompt& prompt)
    : m_client(client), m_launcher(launcher), m_prompt(prompt) {}

// Tests for the service by opening a conversation and closing it at once. The deadline is checked
// after an attempt, so there is at least one, and the last may end somewhat past the deadline.
bool EditorBrowser::waitForService(std::string_view service, std::string_view topic) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_launchWaitMs);
    for (;;) {
        if (Conversation* c = m_client.connect(service, topic, 500)) {
            m_client.disconnect(c);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Without this pause, attempts that fail at once would keep the processor busy until the
        // deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool EditorBrowser::openInEditor(const std::string& path) {
    const std::string& editor = m_settings.htmlEditor;
    if (editor.empty()) {
        m_prompt.warning(editor_text::kNoEditor, kAppTitle);
        return false;
    }
    bool ok = false;
    // Only an editor with "tspro" in its base name is spoken to; another is simply launched with
    // the path.
    if (programBaseName(editor).find("tspro") != std::string::npos) {
        const std::string& service = m_settings.editorServiceName;
        if (Conversation* c = m_client.connect(service, kEditorTopic)) {
            const TransactionResult imported = m_client.execute(c, importCommandFor(path), m_openTimeoutMs);
            if (imported == TransactionResult::Ok) {
                // Raising the window is an extra: its result is dropped, because the file has
                // already been imported.
                if (Conversation* front = m_client.connect(service, kEditorTopic)) {
                    (void)m_client.execute(front, "[bring-to-front]", m_openTimeoutMs);
                    m_client.disconnect(front);
                }
            }
            // An editor still busy opening the file has it all the same.
            ok = imported == TransactionResult::Ok || imported == TransactionResult::TimedOut;
            m_client.disconnect(c);
        }
        if (!ok) {
            // Keeps the hook on through the launch, the wait and the warning about a silent
            // editor.
            BusyScope busy(m_busy);
            // The path goes along as an argument, so no import command follows. An editor that
            // then stays silent brings a warning, but ok remains true.
            ok = m_launcher.launch(editor, {path});
            if (ok && !waitForService(service, kEditorTopic))
                m_prompt.warning(editor_text::editorSilentText(m_launchWaitMs / 1000), kAppTitle);
        }
    } else {
        ok = m_launcher.launch(editor, {path});
    }
    if (!ok) m_prompt.warning(editor_text::kEditorNotFound, kAppTitle);
    return ok;
}

bool EditorBrowser::openInBrowser(const std::string& address) {
    const std::string& browser = m_settings.htmlBrowser;
    if (browser.empty()) {
        // The desktop's own choice of browser.
        if (m_launcher.launch(kDesktopOpener, {address})) return true;
        m_prompt.warning(editor_text::kNoBrowser, kAppTitle);
        return false;
    }
    // The browser's file name doubles as its service name: "/usr/bin/netscape" becomes "NETSCAPE".
    // A name that cannot be a service, such as one with a space, goes straight to the launch.
    const std::string service = upper(programBaseName(browser));
    bool delivered = false;
    if (validServiceName(service)) {
        if (Conversation* c = m_client.connect(service, kOpenURLTopic)) {
            // Any answer counts as delivery, even an empty one; a refusal or time-out falls
            // through to the launch below.
            delivered = m_client.request(c, address + ",,-1,1,,,", m_openTimeoutMs).has_value();
            if (delivered) {
                if (Conversation* a = m_client.connect(service, kActivateTopic)) {
                    (void)m_client.request(a, "-1,0", m_openTimeoutMs);
                    m_client.disconnect(a);
                }
            }
            m_client.disconnect(c);
        }
    }
    if (delivered) return true;
    if (!m_launcher.launch(browser, {address})) {
        m_prompt.warning(editor_text::kBrowserNotFound, kAppTitle);
        return false;
    }
    // The outcome of the wait is dropped, since the address was already passed at launch.
    if (service == "NETSCAPE" || service == "IEXPLORE") (void)waitForService(service, kOpenURLTopic);
    return true;
}

// True only when openInEditor succeeded. The other branches answer false even if their program
// started, so false does not mean failure.
bool EditorBrowser::editFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name does no harm: "/a.b/readme" yields "b/readme", which matches no
    // extension and goes to the desktop opener, like a name without a dot.
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    if (extension == "htm" || extension == "html" || extension == "shtml") return openInEditor(path);
    if (extension == "css") {
        (void)m_launcher.launch(m_settings.cssEditor, {path});
    } else {
        (void)m_launcher.launch(kDesktopOpener, {path});
    }
    return false;
}

bool EditorBrowser::viewInBrowser(const std::string& fullPath) {
    const URL url(browserAddressFor(fullPath));
    // An invalid address ends here with false and no warning to the user.
    if (!url.isValid()) return false;
    return openInBrowser(url.toString());
}

bool EditorBrowser::sendEditorSearch(const std::vector<std::string>& commands) {
    Conversation* c = m_client.connect(m_settings.editorServiceName, kEditorTopic);
    if (!c) return false;
    bool ok = true;
    for (const std::string& command : commands) {
        // Stops at the first command not acknowledged, a time-out included, because later ones
        // build on the earlier. The conversation is closed either way.
        if (m_client.execute(c, command, m_commandTimeoutMs) != TransactionResult::Ok) {
            ok = false;
            break;
        }
    }
    m_client.disconnect(c);
    return ok;
}

}  // namespace corvell
