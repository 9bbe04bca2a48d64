/*
 * Runs the Summary command in two modal steps: one dialog computes the figures on a worker thread,
 * the next shows them as a sortable table. The rows are moved from the worker's result through the
 * progress dialog into SummaryModel, which owns them from then on. The abort and done flags are
 * what the two threads signal each other with; the progress dialog is accepted only after the done
 * flag is seen and the thread joined. Sorting reorders the model's own rows, so the table and the
 * CSV export share one order.
 */
#include "app/summary/SummaryDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <array>
#include <chrono>

#include "app/HelpManual.h"
#include "project/CProject.h"
#include "project/UserPrompt.h"
#include "support/AtomicFile.h"

namespace corvell {

namespace {

// Pixels added to each header text's width for its column's width.
constexpr std::array<int, kSummaryColumnCount> kExtraWidth = {160, 60, 70, 60, 15, 15, 15, 15};

// The worker reports at most this often, besides its first and last
// document: a large site has tens of thousands.
constexpr auto kReportInterval = std::chrono::milliseconds(50);

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void runSummaryCommand(CProject& project, UserPrompt& prompt, QWidget* parent) {
    SummaryResult result;
    {
        SummaryProgressDialog progress(project, parent);
        if (progress.exec() != QDialog::Accepted) return;
        result = progress.takeResult();
    }
    ProjectSummaryDialog dialog(std::move(result.rows), QString::fromStdString(project.rootFolder()), prompt, parent);
    dialog.exec();
}

// --- Summary Progress --------------------------------------------------------

SummaryProgressDialog::SummaryProgressDialog(const CProject& project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setWindowTitle(qs(summary_text::kProgressTitle));
    m_file = new QLabel(this);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file->setMinimumWidth(360);
    m_status = new QLabel(qs(summary_text::kInitializing), this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &SummaryProgressDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(qs(summary_text::kFileLabel), this), 0, 0);
    grid->addWidget(m_file, 0, 1);
    grid->addWidget(new QLabel(qs(summary_text::kStatusLabel), this), 1, 0);
    grid->addWidget(m_status, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &SummaryProgressDialog::poll);
    // These signals are emitted on the worker thread. A queued connection copies each argument
    // into an event for the GUI thread, so the strings built in the worker may go at once and no
    // widget is touched from there.
    connect(&m_signals, &SummarySignals::visited, m_progress, &QProgressBar::setValue, Qt::QueuedConnection);
    connect(&m_signals, &SummarySignals::statusChanged, m_status, &QLabel::setText, Qt::QueuedConnection);
    connect(&m_signals, &SummarySignals::fileChanged, m_file, &QLabel::setText, Qt::QueuedConnection);
}

SummaryProgressDialog::~SummaryProgressDialog() {
    // After a close through poll the thread is already joined. On any other way out the join is
    // needed here: destroying a joinable std::thread ends the program, and the worker uses this
    // object's members.
    m_abort.store(true);
    if (m_worker.joinable()) m_worker.join();
}

void SummaryProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; assigning a second thread over one
    // still joinable would end the program.
    if (m_started) return;
    m_started = true;
    startWorker();
    m_timer->start();
}

void SummaryProgressDialog::startWorker() {
    // The range is read here, before the worker starts reading.
    const auto total = static_cast<int>(m_project.scanner().getDocumentCount());
    // At least 1, since a range of 0 to 0 would keep the busy indicator: a project without
    // documents shows an empty bar.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(0);
    m_worker = std::thread([this] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point lastReport;
        auto report = [&](std::size_t visited, std::size_t all, std::string_view path) {
            if (visited == 1) emit m_signals.statusChanged(qs(summary_text::kScanning));
            const Clock::time_point now = Clock::now();
            // The first report passes and sets the clock; later ones pass once 50 ms have gone by.
            // With 1000 documents at 10 ms each, documents 1, 6, 11 and so on are reported, and
            // number 1000 in any case, so the bar can reach its end.
            if (visited != 1 && visited != all && now - lastReport < kReportInterval) return;
            lastReport = now;
            if (!path.empty()) emit m_signals.fileChanged(qs(path));
            emit m_signals.visited(static_cast<int>(visited));
        };
        SummaryResult result = computeProjectSummary(m_project, &m_abort, report);
        // The order matters: the result is complete before the flag is raised, so a poll that sees
        // the flag may read it without a lock.
        m_result = std::move(result);
        m_done.store(true);
    });
}

// Runs on the GUI thread at each timer tick. Once the flag is seen the worker has only its return
// left, so the join is brief. The abort flag is looked at last: a Cancel pressed after the worker
// finished but before this tick still rejects the dialog, and the complete rows are dropped.
void SummaryProgressDialog::poll() {
    if (!m_done.load()) return;
    m_timer->stop();
    if (m_worker.joinable()) m_worker.join();
    m_finished = true;
    // The base class is named because this class's own reject only raises the flag and would leave
    // the dialog open.
    if (m_abort.load()) QDialog::reject();
    else QDialog::accept();
}

// While the worker runs, the dialog stays open and poll does the closing. The disabled button
// shows that the request was taken, and a repeated Escape merely sets the flag again.
void SummaryProgressDialog::reject() {
    m_abort.store(true);
    m_cancel->setEnabled(false);
    // Shown but never started (or already done): close at once.
    if (!m_started) QDialog::reject();
}

// --- The rows as a table -------------------------------------------------------

SummaryModel::SummaryModel(std::vector<SummaryRow> rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)) {}

// Builds the prefix that shownPath cuts off. Trailing slashes are dropped and one is put back, so
// "/srv/site//" gives "/srv/site/"; with that slash, "/srv/site2/a.html" does not pass for a file
// inside "/srv/site".
SummaryModel::SummaryModel(std::vector<SummaryRow> rows, QString projectFolder, QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)) {
    while (projectFolder.size() > 1 && projectFolder.endsWith(QLatin1Char('/'))) projectFolder.chop(1);
    if (!projectFolder.isEmpty())
        m_folderPrefix = projectFolder == QLatin1String("/") ? projectFolder : projectFolder + '/';
}

// With the prefix "/srv/site/", "/srv/site/docs/a.html" becomes "docs/a.html". The comparison is
// case-sensitive, and a path equal to the prefix is returned whole rather than as a blank cell.
QString SummaryModel::shownPath(const SummaryRow& row) const {
    QString path = QString::fromStdString(row.path);
    // Every row shares the project's folder; without it the file's own
    // part is what reads, and a file outside the folder keeps its full path.
    if (m_folderPrefix.isEmpty() || !path.startsWith(m_folderPrefix) || path.size() == m_folderPrefix.size())
        return path;
    return path.mid(m_folderPrefix.size());
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSummaryColumnCount; }

Qt::Alignment SummaryModel::alignment(int column) {
    return (isNumericSummaryColumn(static_cast<SummaryColumn>(column)) ? Qt::AlignRight : Qt::AlignLeft) |
           Qt::AlignVCenter;
}

// An index outside the table, or a role not handled here, gives an invalid QVariant, which leaves
// the view its default. Only the displayed path is shortened; m_rows keeps the full one for the
// tooltip and for exportTo.
QVariant SummaryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kSummaryColumnCount) return {};
    const SummaryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == static_cast<int>(SummaryColumn::Path)) return shownPath(row);
            return QString::fromStdString(summaryCellText(row, static_cast<SummaryColumn>(index.column())));
        case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(index.column()));
        case Qt::ToolTipRole: return toolTip(row, index.column());
        default: return {};
    }
}

QVariant SummaryModel::toolTip(const SummaryRow& row, int column) {
    // The full path and the title, which the list may have had to cut.
    if (column == static_cast<int>(SummaryColumn::Path)) return QString::fromStdString(row.path);
    if (column == static_cast<int>(SummaryColumn::Title) && !row.title.empty())
        return QString::fromStdString(row.title);
    return {};
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kSummaryColumnCount) return {};
    if (role == Qt::DisplayRole) return qs(summaryColumnHeader(static_cast<SummaryColumn>(section)));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
    return {};
}

// Moves the rows into the new order and carries the persistent indexes along. With rows A, B, C
// and positions 2, 0, 1, the rows become C, A, B and newRow holds 1, 2, 0: an index on A in row 0
// moves to row 1. The positions must name each row exactly once, because the rows are moved out of
// the old vector.
void SummaryModel::sortByColumn(int column) {
    if (column < 0 || column >= kSummaryColumnCount) return;
    // A layout change, not a reset: the header keeps its widths and the
    // selection stays on its row.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_order.click(static_cast<SummaryColumn>(column));
    const std::vector<std::size_t> positions = m_order.sortedPositions(m_rows);
    std::vector<SummaryRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRow(m_rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        sorted.push_back(std::move(m_rows[positions[i]]));
        newRow[positions[i]] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    // Read only after layoutAboutToBeChanged, since views may make persistent indexes in answer to
    // that signal. Both lists must run in the same order, as their entries are paired by position.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newRow[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// --- Project Summary -------------------------------------------------------------

ProjectSummaryDialog::ProjectSummaryDialog(std::vector<SummaryRow> rows, UserPrompt& prompt, QWidget* parent)
    : ProjectSummaryDialog(std::move(rows), QString(), prompt, parent) {}

ProjectSummaryDialog::ProjectSummaryDialog(std::vector<SummaryRow> rows, const QString& projectFolder,
                                           UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_prompt(prompt) {
    setWindowTitle(qs(summary_text::kSummaryTitle));
    m_model = new SummaryModel(std::move(rows), projectFolder, this);
    m_list = new QTreeView(this);
    // A long path keeps its file name and its first folders; the middle goes.
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own sorting would call the model's sort(), which SummaryModel does not override.
    // Header clicks go to sortByColumn instead, so the header is made clickable by hand.
    m_list->setSortingEnabled(false);
    QHeaderView* header = m_list->header();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    const QFontMetrics metrics = m_list->fontMetrics();
    for (int c = 0; c < kSummaryColumnCount; ++c)
        m_list->setColumnWidth(c, metrics.horizontalAdvance(qs(summaryColumnHeader(static_cast<SummaryColumn>(c)))) +
                                      kExtraWidth[static_cast<std::size_t>(c)]);
    connect(header, &QHeaderView::sectionClicked, this, &ProjectSummaryDialog::sortByColumn);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    m_help = new QPushButton(tr("&Help"), this);
    m_help->setAutoDefault(false);
    m_export = new QPushButton(tr("Export..."), this);
    m_export->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });
    connect(m_export, &QPushButton::clicked, this, &ProjectSummaryDialog::exportAsked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(900, 480);
}

void ProjectSummaryDialog::sortByColumn(int column) {
    m_model->sortByColumn(column);
    const SummarySortOrder& order = m_model->sortOrder();
    m_list->header()->setSortIndicatorShown(order.sorted());
    m_list->header()->setSortIndicator(static_cast<int>(order.column()),
                                       order.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool ProjectSummaryDialog::exportTo(const QString& path) {
    std::string error;
    if (writeFileAtomically(QFile::encodeName(path).toStdString(), summaryCsv(m_model->rows()), &error)) return true;
    // Both values go in through one arg() call, so a "%2" inside the path is not taken for the
    // place of the error text.
    m_prompt.message(
        tr("Could not write the file \"%1\".\n\n%2").arg(path, QString::fromStdString(error)).toStdString(), kAppTitle);
    return false;
}

void ProjectSummaryDialog::exportAsked() {
    QFileDialog dialog(this, tr("Export Summary"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().constFirst());
}

}  // namespace corvell
