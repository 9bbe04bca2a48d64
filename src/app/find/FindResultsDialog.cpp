/*
 * Lists the pages a find or replace run matched, previews the occurrences of the current page and
 * turns the user's choice into the dialog's result code. The constructor makes one row per hit,
 * and from then on the row's first column is the only link back to the file: the preview and Edit
 * File both rebuild the full path from that text. Moving to another row loads that page again and
 * lists its occurrences. Replace All changes no page here; once confirmed, it only ends the dialog
 * with its own code. Edit File hands a request for one page to the editor route and leaves the
 * dialog open.
 */
#include "app/find/FindResultsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/GuiPrompt.h"
#include "app/HelpManual.h"
#include "app/find/FindReplaceDialog.h"
#include "weblib/ElementTree.h"

namespace corvell {

namespace {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The page's path as the list shows it: relative to the project folder
// when it lies inside it, else whole.
QString rowPath(const std::string& path, const QString& folder) {
    QString full = QString::fromStdString(path);
    QString prefix = folder;
    // The closing slash makes the match stop at a folder boundary: with folder "/home/site",
    // "/home/site/a/b.html" becomes "a/b.html", while "/home/site2/x.html" stays whole.
    if (!prefix.isEmpty() && !prefix.endsWith('/')) prefix += '/';
    // The size test keeps a path equal to the prefix from turning into an empty row, which
    // pathOfRow would take for no page.
    if (!prefix.isEmpty() && full.startsWith(prefix) && full.size() > prefix.size()) return full.mid(prefix.size());
    return full;
}

// One is worded apart from other counts, zero included: 3 occurrences on 1 page give "3
// occurrences in 1 page."
QString summaryText(int pages, int occurrences, bool replaceMode) {
    const QString o = occurrences == 1 ? QObject::tr("1 occurrence") : QObject::tr("%1 occurrences").arg(occurrences);
    const QString p = pages == 1 ? QObject::tr("1 page") : QObject::tr("%1 pages").arg(pages);
    return replaceMode ? QObject::tr("%1 in %2 will change.").arg(o, p) : QObject::tr("%1 in %2.").arg(o, p);
}

}  // namespace

// Both modes build the same controls and find mode hides the replace-only ones, so the other
// methods can use the pointers without asking for the mode.
FindResultsDialog::FindResultsDialog(const FindRequest& request, std::vector<FindHit> hits, QString projectFolder,
                                     QWidget* parent)
    : QDialog(parent),
      m_request(request),
      m_find(request),
      m_hits(std::move(hits)),
      m_folder(std::move(projectFolder)) {
    const bool replace = request.replaceMode;
    setWindowTitle(qs(replace ? find_text::kReplaceResultsCaption : find_text::kFindResultsCaption));

    m_findDisplay = new QLabel(qs(request.labelledFindDisplay()), this);
    m_replaceLabel = new QLabel(tr("Replace with:"), this);
    m_replaceDisplay = new QLabel(qs(request.labelledReplaceDisplay()), this);
    // A QLabel guesses the format by default and would render a search text that holds tags as
    // markup instead of showing it.
    for (QLabel* l : {m_findDisplay, m_replaceDisplay}) l->setTextFormat(Qt::PlainText);
    m_replaceLabel->setVisible(replace);
    m_replaceDisplay->setVisible(replace);
    auto* displays = new QGridLayout;
    displays->addWidget(new QLabel(tr("Find what:"), this), 0, 0);
    displays->addWidget(m_findDisplay, 0, 1);
    displays->addWidget(m_replaceLabel, 1, 0);
    displays->addWidget(m_replaceDisplay, 1, 1);
    displays->setColumnStretch(1, 1);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("FindResultsList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({tr(find_results_text::kFilenameColumn), tr(find_results_text::kCountColumn)});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    // fitColumns sets both widths itself; a stretched last section would override the width of the
    // count column.
    m_list->header()->setStretchLastSection(false);
    int occurrences = 0;
    for (const FindHit& hit : m_hits) {
        auto* item = new QTreeWidgetItem(m_list, {rowPath(hit.path, m_folder), QString::number(hit.count)});
        item->setTextAlignment(1, Qt::AlignCenter);
        occurrences += hit.count;
    }

    m_preview = new QTreeWidget(this);
    m_preview->setObjectName(QStringLiteral("FindPreview"));
    m_preview->setRootIsDecorated(false);
    m_preview->setHeaderLabels({tr("Line"), tr("Now"), tr("After")});
    m_preview->setColumnHidden(2, !replace);
    m_preview->setWordWrap(true);
    m_summary = new QLabel(summaryText(static_cast<int>(m_hits.size()), occurrences, replace), this);

    m_pocket = new QPushButton(tr("&Save in Pocket"), this);
    // Enter thus saves the results and does not start a replace.
    m_pocket->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_replaceAll = new QPushButton(tr("&Replace All..."), this);
    m_editFile = new QPushButton(tr("&Edit File..."), this);
    m_help = new QPushButton(tr("&Help"), this);
    m_replaceAll->setVisible(replace);
    m_editFile->setVisible(replace);
    m_editFile->setEnabled(false);
    connect(m_pocket, &QPushButton::clicked, this, [this] { done(SaveInPocket); });
    connect(m_cancel, &QPushButton::clicked, this, &FindResultsDialog::reject);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindResultsDialog::replaceAll);
    connect(m_editFile, &QPushButton::clicked, this, &FindResultsDialog::editFile);
    connect(m_help, &QPushButton::clicked, this, [this] {
        MessageBoxPrompt prompt(this);
        showManual(prompt);
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { showPreview(item); });

    // Edit File becomes usable once a row is chosen, and stays so.
    m_editFileTimer.setInterval(kEditFileTimerInterval);
    connect(&m_editFileTimer, &QTimer::timeout, this, &FindResultsDialog::lookForSelection);
    // Only replace mode shows Edit File, so find mode has no need of the timer.
    if (replace) m_editFileTimer.start();

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_pocket, m_cancel, m_replaceAll, m_editFile, m_help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_list);
    split->addWidget(m_preview);
    auto* left = new QVBoxLayout;
    left->addLayout(displays);
    left->addWidget(split, 1);
    left->addWidget(m_summary);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(720, 480);
}

// The path column takes what the count column leaves, but at least 80 pixels. With a viewport of
// 500 and a heading 40 wide, the columns get 425 and 55, which leaves 20 free; at 140 the path
// column would get 65 and is held at 80.
void FindResultsDialog::fitColumns() {
    const int countWidth = m_list->fontMetrics().horizontalAdvance(tr(find_results_text::kCountColumn));
    m_list->setColumnWidth(0, std::max(80, m_list->viewport()->width() - countWidth - 35));
    m_list->setColumnWidth(1, countWidth + 15);
}

// Each resize sets the widths anew, so a width the user dragged is lost.
void FindResultsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitColumns();
}

void FindResultsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitColumns();
}

// Escape and closing the window come through here as well as the Cancel button.
void FindResultsDialog::reject() {
    m_editFileTimer.stop();
    done(Cancel);
}

// Runs on each timer tick until it finds a selection, then stops the timer.
void FindResultsDialog::lookForSelection() {
    if (m_list->selectedItems().isEmpty()) return;
    m_editFile->setEnabled(true);
    m_editFileTimer.stop();
}

// Undoes rowPath, so the two must change together: "a/b.html" under "/home/site" gives
// "/home/site/a/b.html", and a path starting with a slash was shown whole and is returned as it
// is. A null item gives an empty path, which callers take as no page.
QString FindResultsDialog::pathOfRow(const QTreeWidgetItem* item) const {
    QString path = item ? item->text(0) : QString();
    if (path.isEmpty() || path.startsWith('/')) return path;
    QString folder = m_folder;
    if (!folder.endsWith('/')) folder += '/';
    return folder + path;
}

void FindResultsDialog::showPreview(QTreeWidgetItem* item) {
    // Cleared before any early return, so rows of the previous page never stay under another one.
    m_preview->clear();
    const QString path = pathOfRow(item);
    if (path.isEmpty()) return;
    ElementTree tree;
    if (!tree.load(path.toStdString())) {
        new QTreeWidgetItem(m_preview, {QString(), qs(find_text::kCannotRead).trimmed()});
        return;
    }
    // Stays empty in find mode, where occurrences() does not receive it.
    std::string refusal;
    const std::vector<Occurrence> shown =
        m_request.replaceMode ? m_find.preview(tree, &refusal) : m_find.occurrences(tree);
    for (const Occurrence& o : shown)
        new QTreeWidgetItem(
            m_preview, {QString::number(o.line), QString::fromStdString(o.before), QString::fromStdString(o.after)});
    // Replace All would refuse this page (and so the whole replace): say so
    // before the user asks for it.
    if (!refusal.empty())
        new QTreeWidgetItem(m_preview, {QString(), QStringLiteral("This page cannot take the text: ") +
                                                       QString::fromStdString(refusal)});
    m_preview->resizeColumnToContents(0);
}

void FindResultsDialog::replaceAll() {
    QMessageBox box(QMessageBox::Warning, windowTitle(), qs(find_text::kReplaceAllQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // Any answer but Yes, closing the box included, returns to the open dialog.
    if (box.exec() != QMessageBox::Yes) return;
    m_editFileTimer.stop();
    done(ReplaceAll);
}

void FindResultsDialog::editFile() {
    QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
    // The button stays enabled after the selection is cleared, hence the fallback to the current
    // row. Of several selected rows only the first is edited.
    const QTreeWidgetItem* item = chosen.isEmpty() ? m_list->currentItem() : chosen.first();
    const QString path = pathOfRow(item);
    if (path.isEmpty() || !m_editorRoute) return;
    FindRequest copy = m_request.pocketCommandCopy();
    // The page's name goes into the copy only, so m_request can serve the next row unchanged.
    copy.fileName = path.toStdString();
    m_editorRoute(copy);
}

}  // namespace corvell
