#pragma once
// "Zevo Vezaru - External Links": checks every web address the site links
// to and lists each with its state as the answers arrive. The fetches run
// on a worker thread (several at once, see ExternalLinkChecker); each
// change reaches the dialog as a queued signal, and only the GUI thread
// touches the widgets, the documents and the records. Once finished, the
// rows go into a pocket ("Pocket &All", "Pocket &Broken") and a double
// click on a broken row opens the fix dialog for it (the link doctor's,
// handed in by the caller).
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "doctor/ExternalLinks.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvell {

class CProject;
class UserPrompt;

// Carries the worker's reports to the GUI thread; connect queued.
class ExternalLinkSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A final phase carries the answer (error text, where it led).
    void phaseChanged(qulonglong index, ExternalLinkState state, int status, const QString& error, bool redirected,
                      const QString& finalURL);
    void checkEnded();
};

class ExternalLinksDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kAllPocket = "External Links";
    static constexpr const char* kBrokenPocket = "Broken External Links";
    // The list's columns: the address and its status, then why it ended so
    // and the pages that link to it.
    enum Column { kAddressColumn = 0, kStatusColumn = 1, kReasonColumn = 2, kReferrersColumn = 3, kColumnCount = 4 };
    // Opens the fix dialog, modal over parent, for the project's current
    // record; it leaves the remap to the caller.
    using FixDialog = std::function<void(CProject& project, UserPrompt& prompt, QWidget* parent)>;

    // Starts checking settings' limits against the project's external links.
    // Without fixDialog a double click fixes nothing.
    ExternalLinksDialog(CProject& project, UserPrompt& prompt, ExternalCheckSettings settings, FixDialog fixDialog,
                        QWidget* parent = nullptr);
    ~ExternalLinksDialog() override;

    // The External Links command: the dialog, then hint 15. The check only
    // marks the records the views already draw, so the views keep them and
    // stay drawn under the dialog (a fix's remap sends its own hints).
    // afterChange (may be empty) keeps each change made in the dialog.
    static int run(CProject& project, UserPrompt& prompt, ExternalCheckSettings settings, FixDialog fixDialog,
                   QWidget* parent = nullptr, const std::function<void()>& afterChange = {});

    // Called after each change the dialog makes to the project (a pocket
    // filled, a link fixed): the caller saves the project at once.
    void setAfterChange(std::function<void()> afterChange) { m_afterChange = std::move(afterChange); }

    bool isFinished() const { return m_finished; }
    bool repaired() const { return m_repaired; }
    std::size_t total() const { return m_links.size(); }

    QTreeWidget* list() const { return m_list; }
    QLabel* progressLabel() const { return m_progress; }
    QPushButton* pocketAllButton() const { return m_pocketAll; }
    QPushButton* pocketBrokenButton() const { return m_pocketBroken; }
    QPushButton* stopButton() const { return m_stop; }

    // The status text shown for each state, and after a repair.
    static QString statusText(ExternalLinkState state);

public slots:
    void reject() override;
    // Stop while running, Close once finished.
    void stopOrClose();
    void pocketAll();
    void pocketBroken();
    // Sorts by a column's text in byte order; the same column again
    // reverses the order.
    void sortByColumn(int column);
    // Opens the fix dialog for a broken row, once finished.
    void fixRow(QTreeWidgetItem* item);

private slots:
    void showPhase(qulonglong index, ExternalLinkState state, int status, const QString& error, bool redirected,
                   const QString& finalURL);
    // Each column as wide as its content, the address taking what is left
    // of the list's width (elided in the middle when that is not enough).
    void fitColumns();
    void finish();

private:
    QTreeWidgetItem* rowFor(const QString& url) const;
    SiteFile* recordOf(const QTreeWidgetItem* item) const;
    std::vector<SiteFile*> rowRecords(bool brokenOnly) const;
    void showProgress();
    QTreeWidgetItem* makeRow(const ExternalLink& link, ExternalLinkState state) const;
    // After a fix, which may have mapped the site again: each row's record
    // found again by its address, with the check's broken mark kept.
    void refindRows();
    void changed();

    CProject& m_project;
    UserPrompt& m_prompt;
    FixDialog m_fixDialog;
    std::function<void()> m_afterChange;
    std::vector<ExternalLink> m_links;
    ExternalLinkChecker m_checker;
    ExternalLinkSignals m_signals;
    QTreeWidget* m_list = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_pocketAll = nullptr;
    QPushButton* m_pocketBroken = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_help = nullptr;
    QTimer* m_fitTimer = nullptr;  // coalesces the column fits while rows arrive
    std::size_t m_answered = 0;
    bool m_finished = false;
    bool m_repaired = false;
    bool m_waitCursor = false;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    std::thread m_worker;  // last: joined before the rest goes
};

}  // namespace corvell
