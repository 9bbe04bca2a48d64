/*
 * Lets the user pick pages and a new target, and has a BrokenLinkFixer rewrite the links. The
 * fixer holds the state: fillList shows its referrers as rows, and fix() copies the row selection
 * back into them by position, runs the fixer and fills the list again from what it then reports.
 * The after-fix callback runs before the dialog closes, so the caller's work is done by the time
 * exec() returns.
 */
#include "app/doctor/FixBrokenLinksDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "doctor/DoctorText.h"
#include "project/CProject.h"

namespace corvell {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

class WaitCursorScope {
public:
    WaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursorScope() { QApplication::restoreOverrideCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};
}  // namespace

// The fixer takes the project's current record here, so the caller must set that record before
// constructing the dialog. The label and the target field are filled once, from the fixer's state
// at this moment.
FixBrokenLinksDialog::FixBrokenLinksDialog(CProject& project, UserPrompt& prompt, bool remapAfterFix, QWidget* parent)
    : QDialog(parent), m_fixer(project, prompt, project.currentRecord(), remapAfterFix) {
    setWindowTitle(qs(doctor_text::kFixCaption));
    m_referencedBy = new QLabel(QString::fromStdString(m_fixer.referencedByText()), this);
    m_referencedBy->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_target = new QLineEdit(QString::fromStdString(m_fixer.brokenPath()), this);
    auto* browseButton = new QPushButton(qs(doctor_text::kBrowseButton), this);
    m_fix = new QPushButton(qs(doctor_text::kFixButton), this);
    m_fix->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target, 1);
    targetRow->addWidget(browseButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_fix);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_referencedBy);
    layout->addWidget(m_list, 1);
    layout->addLayout(targetRow);
    layout->addLayout(buttons);
    resize(560, 360);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &FixBrokenLinksDialog::updateFixButton);
    connect(browseButton, &QPushButton::clicked, this, &FixBrokenLinksDialog::browse);
    connect(m_fix, &QPushButton::clicked, this, &FixBrokenLinksDialog::fix);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fillList();
}

void FixBrokenLinksDialog::fillList() {
    // Selecting rows would signal a selection change for each one, so the signals are held back
    // and the button is updated once at the end.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const BrokenLinkFixer::Referrer& r : m_fixer.referrers()) {
        // The item is put into the list by its constructor, before setSelected: selection belongs
        // to the list, and an item outside one cannot hold it.
        auto* item = new QListWidgetItem(QString::fromStdString(r.path), m_list);
        item->setSelected(r.selected);
    }
    updateFixButton();
}

void FixBrokenLinksDialog::updateFixButton() { m_fix->setEnabled(!m_list->selectedItems().isEmpty()); }

QString FixBrokenLinksDialog::browseStartFolder() const {
    // Only local paths have a folder; an address's target has none here.
    const auto existingFolderOf = [](const std::string& path) -> QString {
        if (path.empty() || path.front() != '/') return {};
        const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
        return QFileInfo(folder).isDir() ? folder : QString();
    };
    if (QString folder = existingFolderOf(m_fixer.brokenPath()); !folder.isEmpty()) return folder;
    const auto& referrers = m_fixer.referrers();
    for (int i = 0; i < m_list->count(); ++i) {
        if (!m_list->item(i)->isSelected()) continue;
        if (QString folder = existingFolderOf(m_list->item(i)->text().toStdString()); !folder.isEmpty()) return folder;
    }
    // Last resort: no selected page gave an existing folder, so the unselected ones are tried too.
    // If none has one, the empty result leaves the choice to the file dialog.
    for (const BrokenLinkFixer::Referrer& r : referrers)
        if (QString folder = existingFolderOf(r.path); !folder.isEmpty()) return folder;
    return {};
}

void FixBrokenLinksDialog::browse() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), browseStartFolder(), tr("All Files (*)"));
    if (!chosen.isEmpty()) m_target->setText(chosen);
}

void FixBrokenLinksDialog::fix() {
    auto& referrers = m_fixer.referrers();
    // Row i stands for referrer i because fillList adds them in order and nothing sorts the list.
    // Sorting it would send the selection to the wrong pages.
    for (int i = 0; i < m_list->count() && i < static_cast<int>(referrers.size()); ++i)
        referrers[static_cast<std::size_t>(i)].selected = m_list->item(i)->isSelected();
    BrokenLinkFixer::Result result;
    {
        // The scope ends before the callback and any closing, so the wait cursor covers the
        // rewriting alone and is restored even if the fixer throws.
        WaitCursorScope wait;
        result = m_fixer.fix(m_target->text().toStdString());
    }
    fillList();
    // A partly successful fix counts too: its rewritten pages are reported to the caller although
    // the dialog stays open for the rest.
    if (result.outcome != BrokenLinkFixer::Outcome::NotApplied && m_afterFix) m_afterFix();
    if (result.outcome == BrokenLinkFixer::Outcome::Complete) accept();
}

}  // namespace corvell
