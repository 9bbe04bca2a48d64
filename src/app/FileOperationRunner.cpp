#include "app/FileOperationRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/ProgressReporter.h"
#include "project/UserPrompt.h"
#include "project/ViewNotifier.h"

namespace corvell {

namespace {

// Shared by every call of run(), so the limit of one operation holds across projects.
std::atomic<bool> g_running{false};

// Runs f on the thread of context and waits for it; at once when already
// there.
template <typename F>
void onGuiThread(QObject* context, F&& f) {
    // A blocking queued call to the thread it is made from would deadlock, so f is then called
    // directly.
    if (QThread::currentThread() == context->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Shows the progress dialog once the work has gone on for kShowDelay, but
// never while a question or message of the worker is up: the dialog is
// modal to the window, so shown over a box it would take the box's input.
// A dialog already shown steps aside for the box's life and comes back
// after it. Used on the GUI thread only.
class ProgressVisibility {
public:
    static constexpr int kShowDelay = 300;

    explicit ProgressVisibility(QProgressDialog& dialog) : m_dialog(dialog) {
        // The dialog's own show timer and its estimate in setValue() would
        // show it at any moment; only this class shows it. reset() stops the
        // timer the constructor started.
        m_dialog.reset();
        m_dialog.setMinimumDuration(std::numeric_limits<int>::max());
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_dialog, [this] {
            m_due = true;
            showWhenFree();
        });
        m_timer.start(kShowDelay);
    }
    void holdForBox() {
        if (m_held++ == 0 && m_dialog.isVisible()) m_dialog.hide();
    }
    void releaseAfterBox() {
        if (m_held > 0 && --m_held == 0) showWhenFree();
    }
    void stop() {
        m_timer.stop();
        m_due = false;
    }

private:
    void showWhenFree() {
        if (m_due && m_held == 0 && !m_dialog.isVisible()) m_dialog.show();
    }

    QProgressDialog& m_dialog;
    QTimer m_timer;
    int m_held = 0;
    bool m_due = false;
};

// The worker's questions and messages, asked on the GUI thread with the
// progress dialog out of the way.
class ForwardingPrompt : public UserPrompt {
public:
    ForwardingPrompt(QObject* context, UserPrompt& target, ProgressVisibility& visibility)
        : m_context(context), m_target(target), m_visibility(visibility) {}
    void message(std::string_view text, std::string_view title) override {
        onGuiThread(m_context, [&] { withBox([&] { m_target.message(text, title); }); });
    }
    void warning(std::string_view text, std::string_view title) override {
        onGuiThread(m_context, [&] { withBox([&] { m_target.warning(text, title); }); });
    }
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        Answer answer = Answer::Cancel;
        onGuiThread(m_context, [&] { withBox([&] { answer = m_target.ask(id, text, title, allowed); }); });
        return answer;
    }

private:
    template <typename F>
    void withBox(F&& f) {
        m_visibility.holdForBox();
        f();
        m_visibility.releaseAfterBox();
    }

    QObject* m_context;
    UserPrompt& m_target;
    ProgressVisibility& m_visibility;
};

class ForwardingNotifier : public ViewNotifier {
public:
    ForwardingNotifier(QObject* context, ViewNotifier* target) : m_context(context), m_target(target) {}
    void updateAllViews(ViewHint hint, const HintArgument& argument) override {
        if (m_target) onGuiThread(m_context, [&] { m_target->updateAllViews(hint, argument); });
    }

private:
    QObject* m_context;
    ViewNotifier* m_target;
};

// Progress for the dialog; updates are posted, never waited for.
class DialogProgress : public ProgressReporter {
public:
    explicit DialogProgress(QProgressDialog* dialog) : m_dialog(dialog) {}
    void setStatus(std::string_view text) override {
        // The text is copied into the closure because the posted call may run after the caller's
        // string is gone.
        post([this, status = QString::fromStdString(std::string(text))] {
            m_status = status;
            showLabel();
        });
    }
    void begin(std::string_view label, int count) override {
        post([this, label = QString::fromStdString(std::string(label)), count] {
            m_label = label;
            m_count = count;
            m_dialog->setRange(0, count);
            showLabel();
        });
    }
    void setPosition(int position) override {
        post([this, position] {
            // Set first because setValue on a modal dialog can process events; showLabel then
            // still reads the newest position.
            m_position = position;
            m_dialog->setValue(position);
            showLabel();
        });
    }
    bool stopRequested() const override { return m_stop.load(); }
    void requestStop() { m_stop.store(true); }

private:
    template <typename F>
    void post(F&& f) {
        QPointer<QProgressDialog> dialog = m_dialog;
        QMetaObject::invokeMethod(
            m_dialog,
            [dialog, f = std::forward<F>(f)] {
                if (dialog) f();
            },
            Qt::QueuedConnection);
    }
    void showLabel() {
        // After a stop the label keeps "Stopping...", whatever updates are still queued.
        if (m_stop.load()) return;
        // Label "Moving", position 3 and count 10 give "Moving 3 of 10"; a status goes on a second
        // line.
        QString text = m_label.isEmpty() ? QCoreApplication::translate("FileOperationRunner", "Working...")
                                         : QStringLiteral("%1 %2 of %3").arg(m_label).arg(m_position).arg(m_count);
        if (!m_status.isEmpty()) text += QLatin1Char('\n') + m_status;
        m_dialog->setLabelText(text);
    }

    QProgressDialog* m_dialog;
    std::atomic<bool> m_stop{false};
    // Used on the GUI thread only.
    QString m_label, m_status;
    int m_count = 0, m_position = 0;
};

}  // namespace

bool FileOperationRunner::isRunning() { return g_running.load(); }

bool FileOperationRunner::run(QWidget* parent, CProject& project, UserPrompt& prompt, const Operation& op,
                              OperationReport* report) {
    if (g_running.exchange(true)) return false;
    // The files it moves and rewrites are the program's own changes.
    const ChangeWatchPause pause;
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setRange(0, 0);
    dialog.setLabelText(QCoreApplication::translate("FileOperationRunner", "Working..."));

    ProgressVisibility visibility(dialog);
    ForwardingPrompt workerPrompt(&dialog, prompt, visibility);
    ForwardingNotifier notifier(&dialog, project.document());
    DialogProgress progress(&dialog);
    // The Cancel button, and Escape or closing the dialog.
    const auto stop = [&] {
        progress.requestStop();
        dialog.setLabelText(QCoreApplication::translate("FileOperationRunner", "Stopping..."));
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, stop);
    QObject::connect(&dialog, &QDialog::rejected, &dialog, stop);

    ViewNotifier* const document = project.document();
    UserPrompt* const projectPrompt = project.context().prompt;
    ProgressReporter* const projectProgress = project.context().progress;
    project.setDocument(&notifier);
    project.setPrompt(&workerPrompt);
    project.setProgress(&progress);

    QEventLoop loop;
    bool result = false;
    OperationReport outcome;
    std::thread worker([&] {
        FileOperations operations(project, workerPrompt, &programOfficeLinks());
        result = op(operations);
        outcome = operations.lastReport();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    project.setDocument(document);
    project.setPrompt(projectPrompt);
    project.setProgress(projectProgress);
    visibility.stop();
    dialog.hide();
    g_running.store(false);

    if (outcome.stopped) {
        std::string text = "Cancelled";
        if (outcome.pagesTotal > 0)
            text += " after looking at " + std::to_string(outcome.pagesDone) + " of " +
                    std::to_string(outcome.pagesTotal) + " pages";
        text += ". Nothing was changed: every file and page is as it was before.";
        prompt.message(text, kAppTitle);
    }
    if (report) *report = std::move(outcome);
    return result;
}

}  // namespace corvell
