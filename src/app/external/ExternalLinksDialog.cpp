/*
 * Shows a site's external links in a list while a worker thread checks them, then lets the user
 * pocket them or repair the broken ones. The constructor collects the links, builds the widgets
 * and starts the thread, whose reports arrive as queued signals. showPhase updates the row and the
 * link's record on the GUI thread, and finish ends the run. After that the pocket buttons and
 * fixRow work through the record pointer hidden in a row, which refindRows renews after a repair.
 * m_finished decides whether the one button stops the check or closes the dialog.
 */
#include "app/external/ExternalLinksDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/HelpManual.h"
#include "doctor/DoctorText.h"
#include "doctor/SiteChecks.h"
#include "doctor/SiteSearch.h"
#include "project/CProject.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "weblib/URL.h"

namespace corvell {

namespace {

// Item data role under which a row keeps the address of its SiteFile as a quintptr; 0 means the
// row stands for no record.
constexpr int kRecordRole = Qt::UserRole;
constexpr const char* kFinished = "The external link validation is finished.";
constexpr const char* kNoneFound = "There were no external links found.";

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Ok and Broken count as an answer. On any other state showPhase leaves the record, the reason and
// the count of checked links alone.
bool isFinal(ExternalLinkState state) { return state == ExternalLinkState::Ok || state == ExternalLinkState::Broken; }

// At most this often the columns are fitted again while rows arrive.
constexpr int kFitIntervalMs = 250;
// The share of the list's width the referring pages may take at most.
constexpr int kReferrersShare = 4;
// The reason and the referring pages take at most a quarter of the width
// each; the address, cut in the middle, is what the list is about.
constexpr int kReasonShare = 4;

// A referring page as the list shows it: from the project's folder.
QString shownPage(const std::string& page, const std::string& folder) {
    // The test for the slash keeps a sibling folder from matching: with folder "/home/site",
    // "/home/site/a/b.html" is shown as "a/b.html", while "/home/site2/x.html" has a '2' at that
    // position and is shown in full.
    if (!folder.empty() && page.size() > folder.size() + 1 && page.starts_with(folder) && page[folder.size()] == '/')
        return qs(std::string_view(page).substr(folder.size() + 1));
    return qs(page);
}

}  // namespace

QString ExternalLinksDialog::statusText(ExternalLinkState state) { return qs(externalStatusText(state)); }

// The thread starts last, when the widgets, the timer and the connections its reports depend on
// exist. m_links is not changed after this, so an index from the checker names the same link for
// the dialog's whole life.
ExternalLinksDialog::ExternalLinksDialog(CProject& project, UserPrompt& prompt, ExternalCheckSettings settings,
                                         FixDialog fixDialog, QWidget* parent)
    : QDialog(parent),
      m_project(project),
      m_prompt(prompt),
      m_fixDialog(std::move(fixDialog)),
      m_links(collectExternalLinks(project)),
      m_checker(std::move(settings)) {
    setWindowTitle(tr("Zevo Vezaru - External Links"));
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(kColumnCount);
    m_list->setHeaderLabels({tr("External Link"), tr("Status"), tr("Reason"), tr("Referring Pages")});
    m_list->setRootIsDecorated(false);
    // An address keeps its host and its file; the middle goes.
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progress = new QLabel(this);
    m_pocketAll = new QPushButton(tr("Pocket &All"), this);
    m_pocketBroken = new QPushButton(tr("Pocket &Broken"), this);
    m_stop = new QPushButton(tr("Stop"), this);
    m_help = new QPushButton(tr("&Help"), this);
    // Both pocket buttons wait for finish, since the records get their broken marks while the
    // answers come in.
    m_pocketAll->setEnabled(false);
    m_pocketBroken->setEnabled(false);
    // With autoDefault off on the other three, Stop is the button that Enter presses by default.
    m_pocketAll->setAutoDefault(false);
    m_pocketBroken->setAutoDefault(false);
    m_help->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pocketAll);
    buttons->addWidget(m_pocketBroken);
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(820, 440);
    // fitColumns shares out the width itself; a stretching last section would override what it
    // sets for the referring pages.
    m_list->header()->setStretchLastSection(false);
    fitColumns();
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(kFitIntervalMs);
    connect(m_fitTimer, &QTimer::timeout, this, &ExternalLinksDialog::fitColumns);

    connect(m_stop, &QPushButton::clicked, this, &ExternalLinksDialog::stopOrClose);
    connect(m_pocketAll, &QPushButton::clicked, this, &ExternalLinksDialog::pocketAll);
    connect(m_pocketBroken, &QPushButton::clicked, this, &ExternalLinksDialog::pocketBroken);
    connect(m_help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &ExternalLinksDialog::sortByColumn);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { fixRow(item); });
    // Queued because the signals are emitted on the worker: the slots then run on the GUI thread
    // in the order sent, so finish comes after the last showPhase.
    connect(&m_signals, &ExternalLinkSignals::phaseChanged, this, &ExternalLinksDialog::showPhase,
            Qt::QueuedConnection);
    connect(&m_signals, &ExternalLinkSignals::checkEnded, this, &ExternalLinksDialog::finish, Qt::QueuedConnection);
    showProgress();

    // The thread gets its own copy of the addresses, in the order of m_links, so position i here
    // is the index showPhase looks up.
    std::vector<std::string> urls;
    urls.reserve(m_links.size());
    for (const ExternalLink& link : m_links) urls.push_back(link.url);
    m_worker = std::thread([this, urls = std::move(urls)] {
        m_checker.check(urls, [this](std::size_t i, ScanPhase phase) {
            const ExternalLinkState state = externalLinkState(phase);
            QString error, finalURL;
            bool redirected = false;
            int status = 0;
            if (isFinal(state)) {
                // A final answer is never touched again by the fetches.
                const ExternalCheckResult& r = m_checker.results()[i];
                error = qs(r.error);
                finalURL = qs(r.finalURL);
                redirected = r.redirected;
                status = r.status;
            }
            // The values travel as copies in the queued event, so the GUI thread does not read the
            // checker's results while fetches are running.
            emit m_signals.phaseChanged(i, state, status, error, redirected, finalURL);
            return true;
        });
        emit m_signals.checkEnded();
    });
}

// The stop comes before the join, or closing would wait for the whole check. The join must happen
// here, while the checker and the signal object the thread uses still exist. The cursor is
// restored in case finish never ran.
ExternalLinksDialog::~ExternalLinksDialog() {
    m_checker.stop();
    if (m_worker.joinable()) m_worker.join();
    if (m_waitCursor) QApplication::restoreOverrideCursor();
}

// The inner block destroys the dialog, and with it the thread and any wait cursor, before the
// views are told to repaint.
int ExternalLinksDialog::run(CProject& project, UserPrompt& prompt, ExternalCheckSettings settings, FixDialog fixDialog,
                             QWidget* parent, const std::function<void()>& afterChange) {
    int result = 0;
    {
        ExternalLinksDialog dialog(project, prompt, std::move(settings), std::move(fixDialog), parent);
        dialog.setAfterChange(afterChange);
        result = dialog.exec();
    }
    project.notifyViews(ViewHint::Repaint);
    return result;
}

void ExternalLinksDialog::showProgress() {
    m_progress->setText(
        tr("Number of links checked: %1 / %2").arg(m_answered).arg(static_cast<qulonglong>(m_links.size())));
}

// Rows move as answers arrive and when the list is sorted, so a row is found by its address and
// not by the link's index. nullptr means the link has not been reported yet.
QTreeWidgetItem* ExternalLinksDialog::rowFor(const QString& url) const {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->text(0) == url) return m_list->topLevelItem(i);
    return nullptr;
}

// Gives nullptr for a null item and for a row whose stored address is 0, such as one already
// repaired.
SiteFile* ExternalLinksDialog::recordOf(const QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<SiteFile*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

// The row returned is not in the list yet; the caller inserts it, which hands it to the tree. The
// cell shows the referring pages shortened and joined by commas, the tooltip their full paths, one
// to a line.
QTreeWidgetItem* ExternalLinksDialog::makeRow(const ExternalLink& link, ExternalLinkState state) const {
    const QString url = qs(link.url);
    auto* row = new QTreeWidgetItem({url, statusText(state)});
    row->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(link.record)));
    row->setToolTip(kAddressColumn, url);
    const std::string folder = m_project.rootFolder();
    QStringList shown;
    QStringList full;
    for (const std::string& page : externalLinkReferrers(m_project, link)) {
        shown << shownPage(page, folder);
        full << qs(page);
    }
    row->setText(kReferrersColumn, shown.join(QStringLiteral(", ")));
    row->setToolTip(kReferrersColumn, full.join('\n'));
    return row;
}

// A link's first report makes its row and later ones move it to the top. For a final state the
// signal's values are put back into an ExternalCheckResult, so that the record is marked here on
// the GUI thread.
void ExternalLinksDialog::showPhase(qulonglong index, ExternalLinkState state, int status, const QString& error,
                                    bool redirected, const QString& finalURL) {
    if (index >= m_links.size()) return;
    const ExternalLink& link = m_links[index];
    QString reason;
    if (isFinal(state)) {
        ExternalCheckResult result;
        result.phase = state == ExternalLinkState::Broken ? ScanPhase::FailedForGood : ScanPhase::Connected;
        result.finished = true;
        result.status = status;
        result.error = error.toStdString();
        result.redirected = redirected;
        result.finalURL = finalURL.toStdString();
        applyExternalResult(link, result);
        reason = qs(externalResultReason(result));
        ++m_answered;
        showProgress();
    }
    QTreeWidgetItem* row = rowFor(qs(link.url));
    if (row) {
        row->setText(kStatusColumn, statusText(state));
        // Taking a row out does not delete it, so the same item can be inserted again below.
        m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(row));
    } else {
        row = makeRow(link, state);
    }
    if (isFinal(state)) {
        row->setText(kReasonColumn, reason);
        // The connection's own words, where the reason put them otherwise.
        row->setToolTip(kStatusColumn, error);
        row->setToolTip(kReasonColumn, error.isEmpty() ? reason : error);
    }
    // The row just reported comes first; the others keep their order.
    m_list->insertTopLevelItem(0, row);
    // A running timer is not started again: rows arriving less than 250 ms apart would otherwise
    // put the fit off until they paused.
    if (!m_fitTimer->isActive()) m_fitTimer->start();
}

// Reason and referrers are capped first, the address gets at most the rest, and referrers take up
// any slack. With 800 available, status 80, reason content 300 and referrers 150, reason is cut to
// 200 and 370 remain. An address needing 500 gets 370; one needing 250 gets 250, and referrers
// grow to 270.
void ExternalLinksDialog::fitColumns() {
    QHeaderView* header = m_list->header();
    const int available = m_list->viewport()->width();
    // Measures by really resizing the column, so the widths must all be set again at the end. The
    // result is never narrower than the heading.
    const auto fit = [&](int column) {
        m_list->resizeColumnToContents(column);
        return std::max(header->sectionSizeHint(column), m_list->columnWidth(column));
    };
    const int status = fit(kStatusColumn);
    const int reason =
        std::min(fit(kReasonColumn), std::max(header->sectionSizeHint(kReasonColumn), available / kReasonShare));
    const int referrers = std::min(fit(kReferrersColumn),
                                   std::max(header->sectionSizeHint(kReferrersColumn), available / kReferrersShare));
    const int rest = available - status - reason - referrers;
    const int address = std::max(header->sectionSizeHint(kAddressColumn), std::min(fit(kAddressColumn), rest));
    m_list->setColumnWidth(kAddressColumn, address);
    m_list->setColumnWidth(kStatusColumn, status);
    m_list->setColumnWidth(kReasonColumn, reason);
    m_list->setColumnWidth(kReferrersColumn, std::max(referrers, available - address - status - reason));
}

// The signal is the worker's last act, so the join hardly waits. This runs after a stop as well as
// after a full check.
void ExternalLinksDialog::finish() {
    if (m_worker.joinable()) m_worker.join();
    m_fitTimer->stop();
    fitColumns();
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    m_finished = true;
    m_stop->setText(tr("Close"));
    m_stop->setEnabled(true);
    m_help->setEnabled(true);
    const bool anyRows = m_list->topLevelItemCount() > 0;
    m_pocketAll->setEnabled(anyRows);
    m_pocketBroken->setEnabled(anyRows && !rowRecords(true).empty());
    // The broken marks are on the records: the views draw them now.
    m_project.notifyViews(ViewHint::Repaint);
    // The message comes last, so the buttons, columns and views are already in their finished
    // state while it is shown.
    m_prompt.message(anyRows ? kFinished : kNoneFound, doctor_text::kTitle);
}

// Before the end this only asks the checker to stop; the dialog stays open until finish turns the
// button into Close. Repairs put off their remap to the close, so several of them cost one remap
// here.
void ExternalLinksDialog::stopOrClose() {
    if (m_finished) {
        if (m_repaired) m_project.remap();
        QDialog::accept();
        return;
    }
    // Override cursors stack, so the flag makes sure that one is set for the one that finish or
    // the destructor restores.
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    m_stop->setEnabled(false);
    m_help->setEnabled(false);
    m_checker.stop();
}

// While a stop is pending the button is disabled, and further presses of Escape do nothing until
// finish enables it.
void ExternalLinksDialog::reject() {
    // Escape and the window's close button act as the Stop / Close button.
    if (m_finished || m_stop->isEnabled()) stopOrClose();
}

// Records come in the order the rows are shown. Rows without a record are left out even when all
// are asked for.
std::vector<SiteFile*> ExternalLinksDialog::rowRecords(bool brokenOnly) const {
    std::vector<SiteFile*> records;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        SiteFile* record = recordOf(m_list->topLevelItem(i));
        if (record && (!brokenOnly || record->isBroken())) records.push_back(record);
    }
    return records;
}

void ExternalLinksDialog::changed() {
    if (m_afterChange) m_afterChange();
}

void ExternalLinksDialog::pocketAll() {
    putInPocket(m_project, kAllPocket, rowRecords(false));
    changed();
}

void ExternalLinksDialog::pocketBroken() {
    putInPocket(m_project, kBrokenPocket, rowRecords(true));
    changed();
}

// The old pointer is only tested for null and never followed, since a remap may have replaced the
// records. Rows holding 0 stay as they are; a row whose address no longer has a record gets 0 and
// drops out of the pockets.
void ExternalLinksDialog::refindRows() {
    const QString broken = statusText(ExternalLinkState::Broken);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (!recordOf(row)) continue;
        SiteFile* record = m_project.recordForURL(URL(row->text(0).toStdString()));
        // A fresh record does not carry the check's verdict, so the row's status text, compared
        // with the text for Broken, is what restores it.
        if (record && row->text(1) == broken) record->setBroken(true);
        row->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record)));
    }
    m_pocketBroken->setEnabled(m_pocketAll->isEnabled() && !rowRecords(true).empty());
}

// The first click on a column sorts upwards and the next one on the same column downwards. The
// rows are taken out, sorted by keys made once, and added back.
void ExternalLinksDialog::sortByColumn(int column) {
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
    std::vector<std::pair<QByteArray, QTreeWidgetItem*>> keyed;
    keyed.reserve(rows.size());
    for (QTreeWidgetItem* row : rows) keyed.emplace_back(row->text(column).toUtf8(), row);
    // Descending swaps the operands instead of negating the result, which keeps the ordering
    // strict; rows with equal text keep their order both ways.
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        // Byte order: QByteArray compares as unsigned bytes.
        return m_sortAscending ? a.first < b.first : b.first < a.first;
    });
    for (const auto& [key, row] : keyed) m_list->addTopLevelItem(row);
}

// Does nothing before the check has finished, without a fix dialog, or for a row that is not
// selected or whose record is not broken.
void ExternalLinksDialog::fixRow(QTreeWidgetItem* item) {
    if (!m_finished || !item || !item->isSelected() || !m_fixDialog) return;
    SiteFile* record = recordOf(item);
    if (!record || !record->isBroken()) return;
    // The fix dialog takes its link from the project's current record, and a current record that
    // is gone afterwards is the sign that the link was repaired.
    m_project.setCurrentRecord(record);
    m_fixDialog(m_project, m_prompt, this);
    if (!m_project.currentRecord()) {
        item->setText(0, qs(m_project.lastFixTarget()));
        item->setText(1, m_project.lastFixValidated() ? tr("Ok") : tr("Not verified"));
        item->setText(kReasonColumn, QString());
        // Must follow the change of the address text, which it copies.
        item->setToolTip(kAddressColumn, item->text(kAddressColumn));
        // The row now stands for the new target, which the check has not
        // answered for.
        item->setData(0, kRecordRole, QVariant::fromValue<quintptr>(0));
        m_repaired = true;
    }
    refindRows();
}

}  // namespace corvell
