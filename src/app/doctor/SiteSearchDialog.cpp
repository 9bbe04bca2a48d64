/*
 * Runs a site search on a worker and shows its reports as they come in, then lets the result go to
 * a pocket. A subclass builds its search on report() and hands it to startSearch; the reports
 * travel as queued signals to the slots here, and finish() joins the worker and takes over the
 * records found. Closing is possible only after that. For broken links, a line can also be
 * repaired in place, which remaps the site, so the record pointers held by the lines and by
 * m_found must be looked up again.
 */
#include "app/doctor/SiteSearchDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/doctor/FixBrokenLinksDialog.h"
#include "doctor/DoctorText.h"
#include "project/CProject.h"
#include "project/Pocket.h"
#include "project/ProgressReporter.h"
#include "project/SiteFile.h"

namespace corvell {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
}  // namespace

SiteSearchDialog::SiteSearchDialog(CProject& project, UserPrompt& prompt, const QString& caption, QWidget* parent)
    : QDialog(parent), m_project(project), m_prompt(prompt) {
    setWindowTitle(caption);
    m_heading = new QLabel(this);
    m_current = new QLabel(this);
    m_current->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_list = new QListWidget(this);
    m_pocket = new QPushButton(qs(doctor_text::kPutInPocket), this);
    m_pocket->setEnabled(false);
    m_pocket->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    connect(m_pocket, &QPushButton::clicked, this, &SiteSearchDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SiteSearchDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pocket);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_current);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // Queued, because the worker emits these while the slots touch widgets. Queued calls to one
    // receiver keep their order, so every found file is in the list before finish() runs.
    connect(&m_signals, &SearchSignals::currentFileChanged, this, &SiteSearchDialog::showCurrentFile,
            Qt::QueuedConnection);
    connect(&m_signals, &SearchSignals::fileFound, this, &SiteSearchDialog::addFound, Qt::QueuedConnection);
    connect(&m_signals, &SearchSignals::visitedChanged, this, &SiteSearchDialog::showVisited, Qt::QueuedConnection);
    connect(&m_signals, &SearchSignals::searchFinished, this, &SiteSearchDialog::finish, Qt::QueuedConnection);
}

SiteSearchDialog::~SiteSearchDialog() {
    // Joined before any member is destroyed, since the worker reports through m_signals. The
    // pointer is null if startSearch was never reached.
    if (m_search) m_search->wait();
    endProgress();
}

void SiteSearchDialog::startSearch(std::unique_ptr<SiteSearch> search) {
    m_search = std::move(search);
    m_heading->setText(qs(m_search->searchingText()));
    if (ProgressReporter* progress = m_project.context().progress) {
        // Begun before the worker starts. The flag remembers that a begin needs its end; without a
        // reporter it stays false.
        progress->begin(kSearchingLabel, m_search->total());
        m_progressShown = true;
    }
    m_search->start();
}

SearchReport& SiteSearchDialog::report() { return m_signals; }

void SiteSearchDialog::showCurrentFile(const QString& text) {
    // Once finished, this label holds the search's closing detail, which a file name must not
    // overwrite.
    if (!m_finished) m_current->setText(text);
}

void SiteSearchDialog::addFound(const QString& path, quintptr record) {
    auto* item = new QListWidgetItem(path, m_list);
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(record));
}

void SiteSearchDialog::showVisited(int count) {
    if (m_progressShown && !m_finished)
        if (ProgressReporter* progress = m_project.context().progress) progress->setPosition(count);
}

void SiteSearchDialog::finish(const QString& heading, const QString& detail, bool anyFound) {
    // The last report is sent from the worker while it may still be running, so it is joined
    // before its results are read.
    m_search->wait();
    m_found = m_search->found();
    m_heading->setText(heading);
    m_current->setText(detail);
    m_pocket->setEnabled(anyFound);
    m_finished = true;
}

void SiteSearchDialog::endProgress() {
    // Reached from accept, reject and the destructor; clearing the flag makes sure one begin gets
    // one end.
    if (!m_progressShown) return;
    m_progressShown = false;
    if (ProgressReporter* progress = m_project.context().progress) progress->end();
}

void SiteSearchDialog::accept() {
    // While the search runs, a press only asks it to stop. The dialog stays until finish() has
    // run, and a second press then closes it. Escape comes through reject() and follows the same
    // rule.
    if (!m_finished) {
        if (m_search) m_search->requestStop();
        return;
    }
    endProgress();
    beforeClose(true);
    QDialog::accept();
}

void SiteSearchDialog::reject() {
    if (!m_finished) {
        if (m_search) m_search->requestStop();
        return;
    }
    endProgress();
    beforeClose(false);
    QDialog::reject();
}

// --- Broken links -----------------------------------------------------------

BrokenLinksDialog::BrokenLinksDialog(CProject& project, UserPrompt& prompt, QWidget* parent)
    : SiteSearchDialog(project, prompt, qs(doctor_text::kBrokenSearchCaption), parent) {
    connect(m_list, &QListWidget::itemDoubleClicked, this, &BrokenLinksDialog::fixLine);
    m_fragmentHeading = new QLabel(this);
    m_fragmentList = new QListWidget(this);
    m_fragmentHeading->hide();
    m_fragmentList->hide();
    // The button row is the last item, so count() - 1 inserts just above it: with four items the
    // heading goes in at 3, and with five the list goes in at 4.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
        // Below the broken targets, above the buttons.
        box->insertWidget(box->count() - 1, m_fragmentHeading);
        box->insertWidget(box->count() - 1, m_fragmentList, 1);
    }
    // Connected after the base class connected finish() to the same signal, so finish() is
    // delivered first. showFragments relies on this: it returns at once if isFinished() is still
    // false.
    connect(&searchSignals(), &SearchSignals::searchFinished, this, &BrokenLinksDialog::showFragments,
            Qt::QueuedConnection);
    auto search = std::make_unique<BrokenLinksSearch>(project, report());
    // Taken before the move below, because the base class keeps the search only as a SiteSearch,
    // which does not give access to the fragments here.
    m_brokenSearch = search.get();
    startSearch(std::move(search));
}

void BrokenLinksDialog::showFragments() {
    if (!m_brokenSearch || !isFinished()) return;
    const std::vector<BrokenFragment>& fragments = m_brokenSearch->fragments();
    if (fragments.empty()) return;
    m_fragmentHeading->setText(tr("%n link(s) to a place its page does not hold (no element has that id or name):",
                                  nullptr, static_cast<int>(fragments.size())));
    for (const BrokenFragment& f : fragments) {
        QString line = QString::fromStdString(f.page + "#" + f.fragment);
        QStringList from;
        for (const std::string& r : f.referrers) from << QString::fromStdString(r);
        line += tr("  (linked from %1)").arg(from.join(QStringLiteral(", ")));
        auto* item = new QListWidgetItem(line, m_fragmentList);
        item->setToolTip(from.join(QLatin1Char('\n')));
    }
    m_fragmentHeading->show();
    m_fragmentList->show();
}

int BrokenLinksDialog::run(CProject& project, UserPrompt& prompt, QWidget* parent,
                           const std::function<void()>& afterFix) {
    BrokenLinksDialog dialog(project, prompt, parent);
    dialog.setAfterFix(afterFix);
    const int result = dialog.exec();
    // Reads found() while the dialog still exists; after fixes from the list it holds the records
    // of the latest map, not those the search returned.
    if (result == QDialog::Accepted) putInPocket(project, kBrokenLinksPocket, dialog.found());
    return result;
}

namespace {
SiteFile* lineRecord(const QListWidgetItem* item) {
    return reinterpret_cast<SiteFile*>(item->data(Qt::UserRole).value<quintptr>());
}
}  // namespace

void BrokenLinksDialog::fixLine(QListWidgetItem* item) {
    if (!isFinished() || !item) return;
    SiteFile* record = lineRecord(item);
    if (!record) return;
    // The fix maps the site again, which rebuilds every record: the lines
    // are kept by key.
    std::vector<std::string> keys;
    for (int i = 0; i < m_list->count(); ++i) {
        const SiteFile* line = lineRecord(m_list->item(i));
        keys.push_back(line ? line->key() : std::string());
    }
    const int row = m_list->row(item);
    // The fix dialog reads its target from the current record, and a cleared one afterwards is the
    // sign that every page was repaired.
    m_project.setCurrentRecord(record);
    {
        // Mapped again after each fix, so that what is kept at once is the
        // repaired link map, not the old one.
        FixBrokenLinksDialog fix(m_project, m_prompt, true, this);
        fix.setAfterFix(m_afterFix);
        fix.exec();
    }
    if (!m_project.currentRecord()) {
        // The key and the row go together, because refindLines matches them by position.
        keys.erase(keys.begin() + row);
        delete m_list->takeItem(row);
        m_repaired = true;
    }
    // Done even when the repair was partial or cancelled: a partial fix may already have remapped,
    // leaving the pointers in the lines stale.
    refindLines(keys);
    if (m_list->count() == 0) m_pocket->setEnabled(false);
}

void BrokenLinksDialog::refindLines(const std::vector<std::string>& keys) {
    m_found.clear();
    // Walks backwards so that removing a row does not shift those still to be visited: with row 1
    // of three gone, row 0 still matches key 0. takeItem hands the item over, hence the delete.
    for (int i = m_list->count() - 1; i >= 0; --i) {
        SiteFile* record = static_cast<std::size_t>(i) < keys.size()
                               ? m_project.recordForKey(keys[static_cast<std::size_t>(i)])
                               : nullptr;
        if (!record || !record->isBroken()) {
            delete m_list->takeItem(i);
            continue;
        }
        m_list->item(i)->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(record)));
    }
    // Built in a second, forward pass so that the records keep the order of the list.
    for (int i = 0; i < m_list->count(); ++i) m_found.push_back(lineRecord(m_list->item(i)));
}

// --- Orphan files -----------------------------------------------------------

OrphanFilesDialog::OrphanFilesDialog(CProject& project, UserPrompt& prompt, QWidget* parent)
    : SiteSearchDialog(project, prompt, qs(doctor_text::kOrphanSearchCaption), parent) {
    // Started in the constructor's body, once the base class has its widgets and connections ready
    // for the reports.
    startSearch(std::make_unique<OrphanFilesSearch>(project, report()));
}

int OrphanFilesDialog::run(CProject& project, UserPrompt& prompt, QWidget* parent) {
    OrphanFilesDialog dialog(project, prompt, parent);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) putInPocket(project, kOrphanFilesPocket, dialog.found());
    return result;
}

}  // namespace corvell
