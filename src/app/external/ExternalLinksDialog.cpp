#include "app/external/ExternalLinksDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/HelpManual.h"
#include "doctor/DoctorText.h"
#include "doctor/SiteSearch.h"
#include "project/CProject.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"

namespace corvell {

namespace {

constexpr int kRecordRole = Qt::UserRole;
constexpr const char* kFinished = "The external link validation is finished.";
constexpr const char* kNoneFound = "There were no external links found.";

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

bool isFinal(ExternalLinkState state) { return state == ExternalLinkState::Ok || state == ExternalLinkState::Broken; }

}  // namespace

QString ExternalLinksDialog::statusText(ExternalLinkState state) { return qs(externalStatusText(state)); }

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
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("External Link"), tr("Status")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progress = new QLabel(this);
    m_pocketAll = new QPushButton(tr("Pocket &All"), this);
    m_pocketBroken = new QPushButton(tr("Pocket &Broken"), this);
    m_stop = new QPushButton(tr("Stop"), this);
    m_help = new QPushButton(tr("&Help"), this);
    m_pocketAll->setEnabled(false);
    m_pocketBroken->setEnabled(false);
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
    resize(640, 400);
    const int width = m_list->viewport()->width();
    m_list->setColumnWidth(0, width * 8 / 10);
    m_list->setColumnWidth(1, width * 2 / 10);

    connect(m_stop, &QPushButton::clicked, this, &ExternalLinksDialog::stopOrClose);
    connect(m_pocketAll, &QPushButton::clicked, this, &ExternalLinksDialog::pocketAll);
    connect(m_pocketBroken, &QPushButton::clicked, this, &ExternalLinksDialog::pocketBroken);
    connect(m_help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &ExternalLinksDialog::sortByColumn);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { fixRow(item); });
    connect(&m_signals, &ExternalLinkSignals::phaseChanged, this, &ExternalLinksDialog::showPhase,
            Qt::QueuedConnection);
    connect(&m_signals, &ExternalLinkSignals::checkEnded, this, &ExternalLinksDialog::finish, Qt::QueuedConnection);
    showProgress();

    std::vector<std::string> urls;
    urls.reserve(m_links.size());
    for (const ExternalLink& link : m_links) urls.push_back(link.url);
    m_worker = std::thread([this, urls = std::move(urls)] {
        m_checker.check(urls, [this](std::size_t i, ScanPhase phase) {
            const ExternalLinkState state = externalLinkState(phase);
            QString error, finalURL;
            bool redirected = false;
            if (isFinal(state)) {
                // A final answer is never touched again by the fetches.
                const ExternalCheckResult& r = m_checker.results()[i];
                error = qs(r.error);
                finalURL = qs(r.finalURL);
                redirected = r.redirected;
            }
            emit m_signals.phaseChanged(i, state, error, redirected, finalURL);
            return true;
        });
        emit m_signals.checkEnded();
    });
}

ExternalLinksDialog::~ExternalLinksDialog() {
    m_checker.stop();
    if (m_worker.joinable()) m_worker.join();
    if (m_waitCursor) QApplication::restoreOverrideCursor();
}

int ExternalLinksDialog::run(CProject& project, UserPrompt& prompt, ExternalCheckSettings settings, FixDialog fixDialog,
                             QWidget* parent) {
    project.notifyViews(ViewHint::RemapAboutToStart);
    int result = 0;
    {
        ExternalLinksDialog dialog(project, prompt, std::move(settings), std::move(fixDialog), parent);
        result = dialog.exec();
    }
    project.notifyViews(ViewHint::Repaint);
    return result;
}

void ExternalLinksDialog::showProgress() {
    m_progress->setText(
        tr("Number of links checked: %1 / %2").arg(m_answered).arg(static_cast<qulonglong>(m_links.size())));
}

QTreeWidgetItem* ExternalLinksDialog::rowFor(const QString& url) const {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->text(0) == url) return m_list->topLevelItem(i);
    return nullptr;
}

SiteFile* ExternalLinksDialog::recordOf(const QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<SiteFile*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

void ExternalLinksDialog::showPhase(qulonglong index, ExternalLinkState state, const QString& error, bool redirected,
                                    const QString& finalURL) {
    if (index >= m_links.size()) return;
    const ExternalLink& link = m_links[index];
    if (isFinal(state)) {
        ExternalCheckResult result;
        result.phase = state == ExternalLinkState::Broken ? ScanPhase::FailedForGood : ScanPhase::Connected;
        result.finished = true;
        result.error = error.toStdString();
        result.redirected = redirected;
        result.finalURL = finalURL.toStdString();
        applyExternalResult(link, result);
        ++m_answered;
        showProgress();
    }
    const QString url = qs(link.url);
    QTreeWidgetItem* row = rowFor(url);
    if (row) {
        row->setText(1, statusText(state));
        m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(row));
    } else {
        row = new QTreeWidgetItem({url, statusText(state)});
        row->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(link.record)));
    }
    if (isFinal(state)) row->setToolTip(1, error);
    // The row just reported comes first; the others keep their order.
    m_list->insertTopLevelItem(0, row);
}

void ExternalLinksDialog::finish() {
    if (m_worker.joinable()) m_worker.join();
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
    m_prompt.message(anyRows ? kFinished : kNoneFound, doctor_text::kTitle);
}

void ExternalLinksDialog::stopOrClose() {
    if (m_finished) {
        if (m_repaired) m_project.remap();
        QDialog::accept();
        return;
    }
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    m_stop->setEnabled(false);
    m_help->setEnabled(false);
    m_checker.stop();
}

void ExternalLinksDialog::reject() {
    // Escape and the window's close button act as the Stop / Close button.
    if (m_finished || m_stop->isEnabled()) stopOrClose();
}

std::vector<SiteFile*> ExternalLinksDialog::rowRecords(bool brokenOnly) const {
    std::vector<SiteFile*> records;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        SiteFile* record = recordOf(m_list->topLevelItem(i));
        if (record && (!brokenOnly || record->isBroken())) records.push_back(record);
    }
    return records;
}

void ExternalLinksDialog::pocketAll() { putInPocket(m_project, kAllPocket, rowRecords(false)); }

void ExternalLinksDialog::pocketBroken() { putInPocket(m_project, kBrokenPocket, rowRecords(true)); }

void ExternalLinksDialog::sortByColumn(int column) {
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
    std::vector<std::pair<QByteArray, QTreeWidgetItem*>> keyed;
    keyed.reserve(rows.size());
    for (QTreeWidgetItem* row : rows) keyed.emplace_back(row->text(column).toUtf8(), row);
    std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        // Byte order: QByteArray compares as unsigned bytes.
        return m_sortAscending ? a.first < b.first : b.first < a.first;
    });
    for (const auto& [key, row] : keyed) m_list->addTopLevelItem(row);
}

void ExternalLinksDialog::fixRow(QTreeWidgetItem* item) {
    if (!m_finished || !item || !item->isSelected() || !m_fixDialog) return;
    SiteFile* record = recordOf(item);
    if (!record || !record->isBroken()) return;
    m_project.setCurrentRecord(record);
    m_fixDialog(m_project, m_prompt, this);
    if (m_project.currentRecord()) return;
    item->setText(0, qs(m_project.lastFixTarget()));
    item->setText(1, m_project.lastFixValidated() ? tr("Ok") : tr("Not verified"));
    // The row now stands for the new target; the broken record is left to
    // the remap on closing.
    item->setData(0, kRecordRole, QVariant::fromValue<quintptr>(0));
    m_repaired = true;
}

}  // namespace corvell
