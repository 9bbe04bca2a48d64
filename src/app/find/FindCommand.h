#pragma once
// The Find and Replace commands of the main window, from the dialog to the
// files: the meta names for the dialog, the candidates picked on the GUI
// thread, the search on a worker thread behind a progress dialog with Stop,
// the results dialog and what the user chose there (a pocket, or Replace All
// with its undo kept), and the route of a request to the HTML editor.
#include <QDialog>
#include <QObject>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "find/FindRequest.h"
#include "find/SiteFind.h"
#include "integration/EditorBrowser.h"
#include "project/ProgressReporter.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvell {

class CProject;
class UserPrompt;
class WebDocumentCollection;

namespace find_command_text {
// The editor route ends here when the editor cannot be started.
inline constexpr std::string_view kEditorNotFound = editor_text::kEditorNotFound;
inline constexpr std::string_view kPocketPrefix = "Find ";
inline constexpr std::string_view kPocketReplaceWith = " Replace with ";
inline constexpr std::string_view kLinkMapNotSaved =
    "Every page was replaced, but the link map could not be saved. The site is mapped afresh when the project is "
    "next opened.";
}  // namespace find_command_text

// The names of the meta pairs of every document of the collection, each
// once, in byte order. The collection is replayed to a collecting listener;
// its listeners are cleared before and after.
std::vector<std::string> collectMetaNames(WebDocumentCollection& collection);

// "Find " + labelled find display, and for a Replace " Replace with " +
// labelled replace display.
std::string findPocketName(const FindRequest& request);

// Progress reported by a worker thread, handed to the GUI thread as queued
// signals; Stop is read from any thread.
class WorkerProgress : public QObject, public ProgressReporter {
    Q_OBJECT
public:
    using QObject::QObject;
    void setStatus(std::string_view text) override {
        emit statusChanged(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void begin(std::string_view, int count) override { emit rangeChanged(count); }
    void setPosition(int position) override { emit positionChanged(position); }
    bool stopRequested() const override { return m_stop.load(); }
    void requestStop() { m_stop.store(true); }

signals:
    void statusChanged(const QString& text);
    void rangeChanged(int count);
    void positionChanged(int position);
    void workEnded();

private:
    std::atomic<bool> m_stop{false};
};

// A modal dialog over work on a worker thread: the current page, a bar and
// Stop. Stop (or closing the window) asks the work to stop; the dialog goes
// when the work has ended.
class FindProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Runs work on a worker thread with the dialog up; returns once it has
    // ended. status hears every status text on the GUI thread.
    static void run(QWidget* parent, const QString& caption, const std::function<void(const QString&)>& status,
                    const std::function<void(ProgressReporter&)>& work);

    void reject() override;

private:
    FindProgressDialog(const QString& caption, QWidget* parent);

    WorkerProgress m_progress;
    QLabel* m_current = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_ended = false;
};

// What the commands need from the main window.
struct FindCommandHost {
    CProject* project = nullptr;
    UserPrompt* prompt = nullptr;
    ReplaceUndo* undo = nullptr;  // keeps what Replace All rewrote; may be null
    std::filesystem::path profilePath;
    std::string applicationDirectory;
    QWidget* parent = nullptr;
    std::function<void(const QString&)> status;      // a status-bar text
    std::function<void()> ready;                     // the status bar shows "Ready" again
    std::function<void()> remap;                     // after pages were rewritten
    std::function<void(const FindRequest&)> editor;  // opens a request's page in the editor
};

// Find (replaceMode false) or Replace (true): the dialog, the search and the
// results with what the user chose there.
void runFindCommand(const FindCommandHost& host, bool replaceMode);

// Replace All over the hits as one transaction (replaceInPages on the
// project's journal): each rewritten page's bytes kept in the undo, pages
// that could not be read or written reported with the system's reason, and
// when the pages were replaced a remap and a save of the link map, after
// which the journal goes.
ReplaceResult replaceAllPages(const FindCommandHost& host, const FindRequest& request,
                              const std::vector<FindHit>& hits);

// A pocket entry's command (its stored text) for the entry's page: read
// back and handed to the editor route, or "Internal Error : Invalid pocket
// command" when it does not read.
void runPocketCommand(UserPrompt& prompt, std::string_view command, const std::string& fileName,
                      const std::function<void(const FindRequest&)>& editor);

// Undo Replace: restores what can be restored and names the pages that
// changed since. Answers whether any page was restored.
bool undoReplace(ReplaceUndo& undo, UserPrompt& prompt);

}  // namespace corvell
