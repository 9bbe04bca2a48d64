#pragma once
// The dialogs of the Broken Links and Orphan Files searches: a heading, the
// file being looked at, the list of files found and "Put in &Pocket" /
// Cancel. The search runs on a worker thread and reports through queued
// signals; only the GUI thread touches the widgets. Until the search has
// finished, OK and Cancel only record the request and the dialog stays.
//
// The main frame runs a search with BrokenLinksDialog::run or
// OrphanFilesDialog::run, which put the result in its pocket on OK.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "doctor/SiteSearch.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace corvell {

class CProject;
class UserPrompt;

// Forwards a search's reports from its worker thread as signals; connect
// them queued.
class SearchSignals : public QObject, public SearchReport {
    Q_OBJECT
public:
    using QObject::QObject;
    void currentFile(const std::string& text) override { emit currentFileChanged(QString::fromStdString(text)); }
    void foundFile(SiteFile* record, const std::string& path) override {
        emit fileFound(QString::fromStdString(path), reinterpret_cast<quintptr>(record));
    }
    void visited(int count) override { emit visitedChanged(count); }
    void finished(const std::string& heading, const std::string& detail, bool anyFound) override {
        emit searchFinished(QString::fromStdString(heading), QString::fromStdString(detail), anyFound);
    }

signals:
    void currentFileChanged(const QString& text);
    void fileFound(const QString& path, quintptr record);
    void visitedChanged(int count);
    void searchFinished(const QString& heading, const QString& detail, bool anyFound);
};

class SiteSearchDialog : public QDialog {
    Q_OBJECT
public:
    ~SiteSearchDialog() override;

    // Set once the worker has ended and its outcome is shown.
    bool isFinished() const { return m_finished; }
    // The search's reports as signals, for what a dialog adds to them.
    SearchSignals& searchSignals() { return m_signals; }
    // The records found (refreshed after a remap); read once finished.
    const std::vector<SiteFile*>& found() const { return m_found; }

    QLabel* headingLabel() const { return m_heading; }
    QLabel* currentFileLabel() const { return m_current; }
    QListWidget* list() const { return m_list; }
    QPushButton* pocketButton() const { return m_pocket; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void accept() override;
    void reject() override;

protected:
    SiteSearchDialog(CProject& project, UserPrompt& prompt, const QString& caption, QWidget* parent);
    // Starts the search; called by the subclass once it is constructed.
    void startSearch(std::unique_ptr<SiteSearch> search);
    // Where the subclass's search reports.
    SearchReport& report();
    // Called once the search has finished and the dialog is about to close.
    virtual void beforeClose(bool accepted) { (void)accepted; }

    CProject& m_project;
    UserPrompt& m_prompt;
    std::vector<SiteFile*> m_found;
    QListWidget* m_list = nullptr;
    QPushButton* m_pocket = nullptr;

private slots:
    void showCurrentFile(const QString& text);
    void addFound(const QString& path, quintptr record);
    void showVisited(int count);
    void finish(const QString& heading, const QString& detail, bool anyFound);

private:
    void endProgress();

    QLabel* m_heading = nullptr;
    QLabel* m_current = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_finished = false;
    bool m_progressShown = false;
    SearchSignals m_signals;
    std::unique_ptr<SiteSearch> m_search;  // after m_signals: joined before the signals go
};

class BrokenLinksDialog : public SiteSearchDialog {
    Q_OBJECT
public:
    BrokenLinksDialog(CProject& project, UserPrompt& prompt, QWidget* parent = nullptr);
    // The Broken Links command: runs the dialog; on "Put in Pocket" with a
    // result, replaces the pocket "Broken links". afterFix (may be empty)
    // keeps each fix made from the list at once. Answers the dialog's result.
    static int run(CProject& project, UserPrompt& prompt, QWidget* parent = nullptr,
                   const std::function<void()>& afterFix = {});

    // Called after every fix made from the list, once the site is mapped
    // again: the caller saves the project, so that the project on disk
    // agrees with the pages while the dialog is still open.
    void setAfterFix(std::function<void()> afterFix) { m_afterFix = std::move(afterFix); }
    // Whether a fix from the list repaired files.
    bool repaired() const { return m_repaired; }
    // Opens the fix dialog for the line's record, after the search finished.
    // Each fix maps the site again; the lines and the found list are then
    // found again by path.
    void fixLine(QListWidgetItem* item);

    // The list of links to places their pages do not hold, filled when the
    // search has finished (hidden when there are none).
    QListWidget* fragmentList() const { return m_fragmentList; }

private:
    void showFragments();
    // After a remap: each line's record found again by its key; a line
    // whose target is no longer broken goes.
    void refindLines(const std::vector<std::string>& keys);

    std::function<void()> m_afterFix;
    bool m_repaired = false;
    BrokenLinksSearch* m_brokenSearch = nullptr;  // owned by the dialog's search slot
    QLabel* m_fragmentHeading = nullptr;
    QListWidget* m_fragmentList = nullptr;
};

class OrphanFilesDialog : public SiteSearchDialog {
    Q_OBJECT
public:
    OrphanFilesDialog(CProject& project, UserPrompt& prompt, QWidget* parent = nullptr);
    // The Orphan Files command: runs the dialog; on "Put in Pocket" with a
    // result, replaces the pocket "Orphan Files". Answers the dialog's result.
    static int run(CProject& project, UserPrompt& prompt, QWidget* parent = nullptr);
};

}  // namespace corvell
