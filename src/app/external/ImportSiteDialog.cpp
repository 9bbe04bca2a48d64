/*
 * Maps a site from an index page on disk and copies the chosen files of it into a destination
 * folder. The constructor does the mapping once, and rebuild turns the result into records down to
 * the level in the spin box and draws them. The records' selected marks, set by clicks in the map
 * or by selectAllVisible, decide what accept copies. The map window shows m_records and m_map, so
 * it has to be cleared or deleted before they change or go.
 */
#include "app/external/ImportSiteDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/HelpManual.h"
#include "project/UserPrompt.h"
#include "views/SiteMapWindow.h"

namespace corvell {
namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

// The mapping runs here on the GUI thread, under a wait cursor, so the dialog does not appear
// until it is done.
ImportSiteDialog::ImportSiteDialog(const std::string& indexPage, std::string projectFolder, UserPrompt& prompt,
                                   std::function<void()> remap, const std::string& proxyURL,
                                   const std::string& noProxyPattern, QWidget* parent)
    : QDialog(parent), m_projectFolder(std::move(projectFolder)), m_prompt(prompt), m_remap(std::move(remap)) {
    setWindowTitle(tr("Import Site"));
    m_indexLine = new QLabel(qs(indexPage), this);
    m_indexLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_destination = new QLineEdit(this);
    auto* destinationLabel = new QLabel(tr("&Import destination:"), this);
    destinationLabel->setBuddy(m_destination);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    // autoDefault is off on the extra buttons so that Enter goes to OK and not to one of them.
    browse->setAutoDefault(false);
    m_levels = new QSpinBox(this);
    auto* levelsLabel = new QLabel(tr("&Number of levels displayed:"), this);
    levelsLabel->setBuddy(m_levels);
    auto* mapNowButton = new QPushButton(tr("Map Now"), this);
    mapNowButton->setAutoDefault(false);
    m_allVisible = new QRadioButton(tr("&All Visible Levels"), this);
    m_selectedOnly = new QRadioButton(tr("&Selected Files Only"), this);
    auto* help = new QPushButton(tr("&Help"), this);
    help->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Index page:"), this), 0, 0);
    grid->addWidget(m_indexLine, 0, 1, 1, 2);
    grid->addWidget(destinationLabel, 1, 0);
    grid->addWidget(m_destination, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* mapBox = new QGroupBox(tr("Site Map"), this);
    auto* mapLayout = new QVBoxLayout(mapBox);
    auto* levelsRow = new QHBoxLayout;
    levelsRow->addWidget(levelsLabel);
    levelsRow->addWidget(m_levels);
    levelsRow->addWidget(mapNowButton);
    levelsRow->addStretch(1);
    levelsRow->addWidget(m_allVisible);
    levelsRow->addWidget(m_selectedOnly);
    mapLayout->addLayout(levelsRow);
    // A click on a node picks files: the import then takes only those.
    m_siteMap = new SiteMapWindow([this] { m_selectedOnly->setChecked(true); }, false, mapBox);
    m_siteMap->setMinimumSize(400, 300);
    mapLayout->addWidget(m_siteMap, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(mapBox, 1);
    layout->addWidget(buttons);
    resize(700, 560);

    connect(buttons, &QDialogButtonBox::accepted, this, &ImportSiteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImportSiteDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });
    connect(browse, &QPushButton::clicked, this, [this] {
        // Starts from the folder already typed, or from the project's folder when the line is
        // empty. A cancelled choice gives an empty string and leaves the line as it was.
        const QString chosen = QFileDialog::getExistingDirectory(
            this, tr("Choose Folder"),
            m_destination->text().isEmpty() ? QString::fromStdString(m_projectFolder) : m_destination->text());
        if (!chosen.isEmpty()) m_destination->setText(chosen);
    });
    connect(mapNowButton, &QPushButton::clicked, this, &ImportSiteDialog::mapNow);
    // clicked is not emitted by setChecked, so selectAllVisible can check this button itself
    // without being called again.
    connect(m_allVisible, &QRadioButton::clicked, this, &ImportSiteDialog::selectAllVisible);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_map = mapImportSite(indexPage, proxyURL, noProxyPattern);
    QApplication::restoreOverrideCursor();
    // The spin box keeps the value between 0 and the deepest level found.
    m_levels->setRange(0, deepestLevel());
    // Starts with the index page and the level below it: a deepest level of 4 gives 1, and a site
    // of one page, or no map, gives 0.
    m_levels->setValue(std::min(1, deepestLevel()));
    m_allVisible->setChecked(true);
    rebuild();
}

// Left to the QDialog base, the child window would be deleted after m_records and m_map are
// already gone. Deleting it here also takes it off its parent, so it is not deleted twice.
ImportSiteDialog::~ImportSiteDialog() {
    // The map shows the records and the collection: it goes first.
    delete m_siteMap;
}

// The window is emptied before the records it draws are replaced. Without a map both the window
// and the records stay empty.
void ImportSiteDialog::rebuild() {
    m_siteMap->clear();
    if (!m_map) {
        m_records.clear();
        return;
    }
    buildImportRecords(*m_map, m_levels->value(), m_records);
    m_siteMap->build(m_records, *m_map->scanner, m_map->startURL, true);
}

// A change in the spin box has no effect until this runs. The site is not read again; records are
// built anew from the map made at the start.
void ImportSiteDialog::mapNow() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    rebuild();
    // The rebuilt records need their marks set again when everything visible is to be taken.
    if (m_allVisible->isChecked()) selectAllVisible();
    QApplication::restoreOverrideCursor();
}

// Visible means every record built for the chosen number of levels, whether or not it is scrolled
// into view.
void ImportSiteDialog::selectAllVisible() {
    for (const auto& [key, record] : m_records) record->setSelected(true);
    m_allVisible->setChecked(true);
    m_siteMap->update();
}

// A refused destination leaves the dialog open with nothing copied. After that the dialog closes
// whether or not the import succeeded.
void ImportSiteDialog::accept() {
    bool replace = false;
    const std::string destination = m_destination->text().trimmed().toStdString();
    if (!checkImportDestination(destination, m_prompt, replace)) return;
    // The radio buttons are not asked here; the records' own marks count. The pointers are
    // borrowed from m_records, which must stay unchanged until the copy is done.
    std::vector<const SiteFile*> chosen;
    for (const auto& [key, record] : m_records)
        if (record->isSelected()) chosen.push_back(record.get());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ImportOutcome outcome =
        m_map ? importFiles(chosen, m_map->folder, destination, replace, m_prompt) : ImportOutcome{};
    QApplication::restoreOverrideCursor();
    // Runs after a failed import too, and before the message, so the project is mapped again by
    // the time the user reads the outcome.
    if (m_remap) m_remap();
    if (outcome.ok) m_prompt.message(import_text::kCompleted, import_text::kCompletedTitle);
    else m_prompt.message(import_text::kFailed, import_text::kFailed);
    QDialog::accept();
}

// Cancelling the file choice ends the command before a dialog is made. The destination is asked
// for later, in the dialog itself.
void ImportSiteDialog::run(CProject& project, UserPrompt& prompt, std::function<void()> remap,
                           const std::string& proxyURL, const std::string& noProxyPattern, QWidget* parent) {
    const QString index =
        QFileDialog::getOpenFileName(parent, tr("Import Site"), QString::fromStdString(project.rootFolder()),
                                     tr("HTML Files (*.htm *.html *.shtml);;All Files (*)"));
    if (index.isEmpty()) return;
    ImportSiteDialog dialog(index.toStdString(), project.rootFolder(), prompt, std::move(remap), proxyURL,
                            noProxyPattern, parent);
    dialog.exec();
}

}  // namespace corvell
