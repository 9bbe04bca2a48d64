#pragma once
// The GUI's answers to the core: message boxes for the core's messages and
// questions, and the status bar for the progress of long operations. Both
// are used on the GUI thread only.
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <functional>

#include "app/StatusLine.h"
#include "project/ProgressReporter.h"
#include "project/UserPrompt.h"

namespace corvell {

// QMessageBox with the caller's title ("Corvell" when it gives none) and
// exactly the buttons asked for. A wait cursor is lifted while the box is up.
// While a modal dialog is up, the box is that dialog's, so it sits above it.
class MessageBoxPrompt : public UserPrompt {
public:
    explicit MessageBoxPrompt(QWidget* parent) : m_parent(parent) {}
    void message(std::string_view text, std::string_view title) override;
    // Shown with the warning icon.
    void warning(std::string_view text, std::string_view title) override;
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override;
    // A refusal shown with the stop icon.
    void stop(std::string_view text, std::string_view title);

private:
    QPointer<QWidget> m_parent;
};

// Forwards to the prompt that target answers at each call, so that a prompt
// put in place later (tests put their own) is the one asked.
class ForwardingPrompt : public UserPrompt {
public:
    explicit ForwardingPrompt(std::function<UserPrompt*()> target) : m_target(std::move(target)) {}
    void message(std::string_view text, std::string_view title) override { m_target()->message(text, title); }
    void warning(std::string_view text, std::string_view title) override { m_target()->warning(text, title); }
    Answer ask(Question id, std::string_view text, std::string_view title, AnswerSet allowed) override {
        return m_target()->ask(id, text, title, allowed);
    }

private:
    std::function<UserPrompt*()> m_target;
};

// Shows a refusal through the prompt: with the stop icon when it is the
// message-box prompt, as a plain message otherwise.
void showStopMessage(UserPrompt* prompt, std::string_view text);

// Progress on a status line (the window's status bar). While
// long work runs on the GUI thread the window is kept painted: pending
// events other than user input are processed at most every kPumpInterval ms.
//
// A mapping that goes on for more than kMappingDialogDelay ms also gets a
// modal "Mapping" dialog over dialogParent (when given) with the current
// file, the pages read so far and a Stop button; while it is up, input
// reaches that dialog only. Stop is seen by the scan at its next file; the
// flag holds until "Ready" ends the mapping.
class StatusProgress : public ProgressReporter {
public:
    static constexpr int kPumpInterval = 50;
    static constexpr int kMappingDialogDelay = 500;

    explicit StatusProgress(StatusLine* line, QWidget* dialogParent = nullptr);
    ~StatusProgress() override;
    StatusProgress(const StatusProgress&) = delete;
    StatusProgress& operator=(const StatusProgress&) = delete;
    void setStatus(std::string_view text) override;
    void begin(std::string_view label, int count) override;
    void setPosition(int position) override;
    void end() override;
    bool stopRequested() const override { return m_stop; }

private:
    void pump(bool force = false);
    void mappingStep(const QString& text);
    void closeMappingDialog();

    StatusLine* m_line;  // outlives this reporter
    QPointer<QWidget> m_dialogParent;
    QPointer<QProgressDialog> m_mappingDialog;
    QElapsedTimer m_pump;
    QElapsedTimer m_mapping;  // since the first file of this mapping
    QString m_label;
    int m_count = 0;
    int m_pages = 0;  // files mapped since the last "Ready"
    bool m_stop = false;
};

// The wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace corvell
