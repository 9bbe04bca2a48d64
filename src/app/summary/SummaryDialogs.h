#pragma once
// The Summary command's two dialogs. "Summary Progress" computes the rows
// on a worker thread (computeProjectSummary) and shows the file and the
// count reached; the worker's reports reach the widgets only as queued
// signals, and a 200 ms timer closes the dialog once the worker has set its
// done flag. Cancel only raises the abort flag. "Project Summary" then lists
// the rows in eight columns, sorts them by a click on a header, and exports
// them as CSV.
//
// The worker reads the project while the GUI thread waits in the modal
// progress dialog; nothing may remap or change the project meanwhile.
#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "project/ProjectSummary.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;

namespace corvell {

class CProject;
class UserPrompt;

// The Summary command: the progress dialog and, unless it was cancelled,
// the Project Summary dialog with the rows.
void runSummaryCommand(CProject& project, UserPrompt& prompt, QWidget* parent = nullptr);

// Carries the worker's progress to the GUI thread; connect queued.
class SummarySignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void visited(int count);
    void statusChanged(const QString& text);
    void fileChanged(const QString& path);
};

class SummaryProgressDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;

    explicit SummaryProgressDialog(const CProject& project, QWidget* parent = nullptr);
    // Raises the abort flag and waits for the worker.
    ~SummaryProgressDialog() override;

    // Set once the timer found the worker done; the dialog then closes
    // (accepted, or rejected when it was cancelled).
    bool isFinished() const { return m_finished; }
    bool wasCancelled() const { return m_abort.load(); }
    // The rows; valid once finished.
    const SummaryResult& summary() const { return m_result; }
    SummaryResult takeResult() { return std::move(m_result); }

    QLabel* fileLabel() const { return m_file; }
    QLabel* statusLabel() const { return m_status; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    // Cancel, Escape and the close button: the abort flag only; the dialog
    // closes when the worker has stopped.
    void reject() override;

protected:
    // The worker and the timer start when the dialog is first shown.
    void showEvent(QShowEvent* event) override;

private slots:
    void poll();

private:
    void startWorker();

    const CProject& m_project;
    QLabel* m_file = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    SummarySignals m_signals;
    bool m_started = false;
    bool m_finished = false;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_done{false};
    SummaryResult m_result;  // written by the worker before m_done is set
    std::thread m_worker;    // last: joined before the rest goes
};

// The rows as a table: display texts, alignments, header texts; sorted by
// SummarySortOrder.
class SummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SummaryModel(std::vector<SummaryRow> rows, QObject* parent = nullptr);
    // projectFolder: paths inside it are shown relative to it, each with
    // its full path as the tooltip; empty shows full paths.
    SummaryModel(std::vector<SummaryRow> rows, QString projectFolder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A click on a column's header.
    void sortByColumn(int column);
    const SummarySortOrder& sortOrder() const { return m_order; }
    // The rows in their shown order.
    const std::vector<SummaryRow>& rows() const { return m_rows; }

    static Qt::Alignment alignment(int column);

private:
    QString shownPath(const SummaryRow& row) const;
    static QVariant toolTip(const SummaryRow& row, int column);

    std::vector<SummaryRow> m_rows;
    QString m_folderPrefix;  // the project folder with its "/", or empty
    SummarySortOrder m_order;
};

class ProjectSummaryDialog : public QDialog {
    Q_OBJECT
public:
    ProjectSummaryDialog(std::vector<SummaryRow> rows, UserPrompt& prompt, QWidget* parent = nullptr);
    // Paths shown relative to projectFolder (see SummaryModel).
    ProjectSummaryDialog(std::vector<SummaryRow> rows, const QString& projectFolder, UserPrompt& prompt,
                         QWidget* parent = nullptr);

    QTreeView* list() const { return m_list; }
    SummaryModel* model() const { return m_model; }
    QPushButton* helpButton() const { return m_help; }
    QPushButton* exportButton() const { return m_export; }

    // Writes the rows, in their shown order, as CSV to path (atomically);
    // false, with a message, when it could not be written.
    bool exportTo(const QString& path);

public slots:
    // Export...: asks for the file, then exportTo.
    void exportAsked();
    void sortByColumn(int column);

private:
    UserPrompt& m_prompt;
    SummaryModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_export = nullptr;
};

}  // namespace corvell
