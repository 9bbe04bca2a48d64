/*
 * Puts the core's messages and questions into modal boxes and turns its progress reports into
 * status-line texts and bars. A box call blocks in exec() until the user answers, with any
 * override cursor covered meanwhile. Progress runs the other way: the working code calls
 * setStatus, or begin, setPosition and end, and these update the line and then call pump, which
 * lets Qt repaint from inside the work. A mapping ends with the text kReadyText, which resets the
 * page count and the stop flag and takes the dialog down.
 */
#include "app/GuiPrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace corvell {
namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString titleOr(std::string_view title) { return title.empty() ? QStringLiteral("Corvell") : qs(title); }

// Lifts an active wait cursor while a box waits for the user.
class NormalCursorWhileAsking {
public:
    // Override cursors form a stack: the arrow is pushed on top of the wait cursor, and popping it
    // brings the wait cursor back. m_active remembers whether there was a push, so that the
    // destructor never pops someone else's cursor.
    NormalCursorWhileAsking() : m_active(QGuiApplication::overrideCursor() != nullptr) {
        if (m_active) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursorWhileAsking() {
        if (m_active) QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_active;
};

// A box asked for while a modal dialog is up (the progress of a worker that
// waits for the answer) belongs to that dialog, so that it stays above it
// and is not blocked by it.
QWidget* boxParent(QWidget* parent) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : parent;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, std::string_view text, std::string_view title) {
    NormalCursorWhileAsking normal;
    QMessageBox box(icon, titleOr(title), qs(text), QMessageBox::Ok, boxParent(parent));
    box.exec();
}

}  // namespace

void MessageBoxPrompt::message(std::string_view text, std::string_view title) {
    showBox(m_parent, QMessageBox::Information, text, title);
}

void MessageBoxPrompt::warning(std::string_view text, std::string_view title) {
    showBox(m_parent, QMessageBox::Warning, text, title);
}

void MessageBoxPrompt::stop(std::string_view text, std::string_view title) {
    showBox(m_parent, QMessageBox::Critical, text, title);
}

// Builds the box from the allowed set, then maps the clicked button back through the same table.
// The question's id plays no part here.
Answer MessageBoxPrompt::ask(Question, std::string_view text, std::string_view title, AnswerSet allowed) {
    NormalCursorWhileAsking normal;
    QMessageBox box(QMessageBox::Question, titleOr(title), qs(text), QMessageBox::NoButton, boxParent(m_parent));
    const struct {
        Answer answer;
        QMessageBox::StandardButton button;
    } buttons[] = {
        {Answer::Yes, QMessageBox::Yes}, {Answer::YesToAll, QMessageBox::YesToAll},
        {Answer::No, QMessageBox::No},   {Answer::Retry, QMessageBox::Retry},
        {Answer::Ok, QMessageBox::Ok},   {Answer::Cancel, QMessageBox::Cancel},
    };
    for (const auto& b : buttons) {
        if (!allowed.contains(b.answer)) continue;
        box.addButton(b.button);
        if (allowed.hasDefault() && allowed.defaultAnswer() == b.answer) box.setDefaultButton(b.button);
    }
    // With an empty set the one button is OK. No row passes the contains test afterwards, so the
    // answer is the final Answer::Ok.
    if (allowed.empty()) box.addButton(QMessageBox::Ok);
    box.exec();
    // When no button was clicked this is NoButton, which matches no row, and the fallbacks below
    // decide.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& b : buttons)
        if (b.button == clicked && allowed.contains(b.answer)) return b.answer;
    // Closed some other way: the careful answer.
    if (allowed.contains(Answer::Cancel)) return Answer::Cancel;
    if (allowed.contains(Answer::No)) return Answer::No;
    return Answer::Ok;
}

void showStopMessage(UserPrompt* prompt, std::string_view text) {
    if (!prompt) return;
    // stop() belongs to MessageBoxPrompt and not to the UserPrompt interface, hence the cast.
    if (auto* boxes = dynamic_cast<MessageBoxPrompt*>(prompt)) boxes->stop(text, kAppTitle);
    else prompt->message(text, kAppTitle);
}

StatusProgress::StatusProgress(StatusLine* line, QWidget* dialogParent) : m_line(line), m_dialogParent(dialogParent) {
    // elapsed() is meaningful only on a started timer, and pump reads it from the first call on.
    m_pump.start();
}

// A dialog still up at this point also holds a cursor override, which has to be popped with it.
StatusProgress::~StatusProgress() { closeMappingDialog(); }

void StatusProgress::setStatus(std::string_view text) {
    if (!m_line) return;
    // Zero pages makes the next mapping step start its clock afresh, and clearing the flag keeps
    // an old Stop from ending the next mapping.
    if (text == kReadyText) {
        m_pages = 0;
        m_stop = false;
        closeMappingDialog();
        m_line->endProgress();
        // Forced, since the last pump may be less than kPumpInterval ago and no further call need
        // follow to paint the finished state.
        pump(true);
        return;
    }
    // substr cuts at the end of a text shorter than the label, so such a text simply compares
    // unequal.
    if (text.substr(0, kMappingFileLabel.size()) == kMappingFileLabel) {
        mappingStep(qs(text));
        return;
    }
    m_line->showProgress(qs(text), QString());
    pump();
}

void StatusProgress::mappingStep(const QString& text) {
    // The clock starts with the first file, so time spent before the mapping does not count
    // towards the dialog's delay.
    if (m_pages == 0) m_mapping.start();
    m_line->showMappingProgress(text, ++m_pages);
    // The delay is checked only when a file is reported: with files at 0, 300 and 620 ms, the
    // third one brings up the dialog.
    if (!m_mappingDialog && m_dialogParent && m_mapping.elapsed() >= kMappingDialogDelay) {
        auto* dialog = new QProgressDialog(m_dialogParent);
        dialog->setObjectName(QStringLiteral("MappingProgress"));
        dialog->setWindowTitle(QObject::tr("Mapping"));
        dialog->setCancelButtonText(QObject::tr("Stop"));
        dialog->setRange(0, 0);  // how many pages are to come is not known
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumWidth(420);
        // This only raises the flag that stopRequested returns; the working code has to ask for
        // it. The press itself arrives while pump processes events.
        QObject::connect(dialog, &QProgressDialog::canceled, [this] { m_stop = true; });
        m_mappingDialog = dialog;
        // The wait cursor would hide that the Stop button answers.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        dialog->show();
    }
    if (m_mappingDialog) {
        // The current file is about to be read; the count is of those done.
        const int done = m_pages - 1;
        const QString read = done == 1 ? QObject::tr("1 page read") : QObject::tr("%1 pages read").arg(done);
        m_mappingDialog->setLabelText(text + QStringLiteral("\n\n") + read);
        if (m_stop) m_mappingDialog->setLabelText(QObject::tr("Stopping...") + QStringLiteral("\n\n") + read);
    }
    pump();
}

void StatusProgress::closeMappingDialog() {
    // The busy cursor is pushed only when the dialog is made, so returning here without a dialog
    // keeps pushes and pops paired. It also makes a second call harmless.
    if (!m_mappingDialog) return;
    QGuiApplication::restoreOverrideCursor();
    m_mappingDialog->hide();
    m_mappingDialog->deleteLater();
    // The dialog object lives on until the event loop deletes it. Clearing the pointer now makes
    // pump exclude user input again and lets a later mapping make its own dialog.
    m_mappingDialog.clear();
}

void StatusProgress::begin(std::string_view label, int count) {
    m_label = qs(label);
    // Kept as the maximum for setPosition, whose callers pass the position alone.
    m_count = count;
    if (m_line) m_line->showProgress(m_label, QString(), 0, count);
    pump(true);
}

void StatusProgress::setPosition(int position) {
    if (m_line) m_line->showProgress(m_label, QString(), position, m_count);
    pump();
}

void StatusProgress::end() {
    // A setPosition after this passes a maximum of 0, which asks the status line for a text
    // without a bar.
    m_count = 0;
    if (m_line) m_line->endProgress();
    pump(true);
}

// Unforced calls are dropped until kPumpInterval has passed since the last one that ran: after 20
// ms nothing happens, after 55 ms events are processed and the timer restarts. Without the dialog,
// user input stays queued, so that no click starts another command in the middle of the work.
void StatusProgress::pump(bool force) {
    if (!force && m_pump.elapsed() < kPumpInterval) return;
    m_pump.restart();
    // The modal mapping dialog keeps input from every other window, so its
    // Stop button may be pressed while the work goes on.
    QCoreApplication::processEvents(m_mappingDialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

// Override cursors stack, so these objects may be nested as long as they go in reverse order.
WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace corvell
