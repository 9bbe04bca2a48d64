/*
 * Edits the caller's site list in place through one set of fields. show() copies a site into the
 * fields, and commit() checks them and writes them back; choosing another row, New and OK go
 * through commit() first, while Delete drops the shown site unchecked. Rows of m_list run parallel
 * to the sites, and m_shown is the index both share. An empty list still has one blank row, backed
 * by m_fresh. Nothing here undoes edits on Cancel, so the caller must restore the list, as
 * PublishDialog::setup does by loading it again.
 */
#include "app/publish/DestinationSiteDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/HelpManual.h"
#include "project/UserPrompt.h"

namespace corvell {
namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().trimmed().toStdString(); }
}  // namespace

DestinationSiteDialog::DestinationSiteDialog(SiteList& sites, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_sites(sites), m_prompt(prompt) {
    setWindowTitle(tr("Destination Site"));
    m_list = new QListWidget(this);
    m_name = new QLineEdit(this);
    m_local = new QRadioButton(tr("&Local"), this);
    m_remote = new QRadioButton(tr("&Remote"), this);
    m_localGroup = new QWidget(this);
    auto* localForm = new QHBoxLayout(m_localGroup);
    localForm->setContentsMargins(0, 0, 0, 0);
    m_localPath = new QLineEdit(m_localGroup);
    m_browse = new QPushButton(tr("&Browse..."), m_localGroup);
    auto* localLabel = new QLabel(tr("&Path:"), m_localGroup);
    localLabel->setBuddy(m_localPath);
    localForm->addWidget(localLabel);
    localForm->addWidget(m_localPath, 1);
    localForm->addWidget(m_browse);
    m_remoteGroup = new QWidget(this);
    auto* remoteForm = new QFormLayout(m_remoteGroup);
    remoteForm->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(m_remoteGroup);
    m_host->setPlaceholderText(tr("host[:port], ftps://host or sftp://host"));
    m_user = new QLineEdit(m_remoteGroup);
    m_password = new QLineEdit(m_remoteGroup);
    m_password->setEchoMode(QLineEdit::Password);
    m_remotePath = new QLineEdit(m_remoteGroup);
    m_keyFile = new QLineEdit(m_remoteGroup);
    m_keyFile->setPlaceholderText(tr("SFTP: the agent, else ~/.ssh/id_ed25519, id_ecdsa, id_rsa"));
    m_browseKey = new QPushButton(tr("&Browse..."), m_remoteGroup);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyFile, 1);
    keyRow->addWidget(m_browseKey);
    remoteForm->addRow(tr("H&ost Name:"), m_host);
    remoteForm->addRow(tr("&User Name:"), m_user);
    remoteForm->addRow(tr("Pass&word:"), m_password);
    remoteForm->addRow(tr("&Path:"), m_remotePath);
    remoteForm->addRow(tr("&Key file:"), keyRow);
    auto* newButton = new QPushButton(tr("&New"), this);
    auto* deleteButton = new QPushButton(tr("&Delete"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* help = buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
    // Buttons in a dialog are auto-default unless told otherwise; turned off here so that Enter in
    // a field means OK and not New, Delete or Browse.
    for (QPushButton* b : {newButton, deleteButton, m_browse, m_browseKey, help}) b->setAutoDefault(false);

    auto* fields = new QVBoxLayout;
    auto* nameRow = new QFormLayout;
    nameRow->addRow(tr("Site &Name:"), m_name);
    fields->addLayout(nameRow);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_local);
    kinds->addWidget(m_remote);
    kinds->addStretch(1);
    fields->addLayout(kinds);
    fields->addWidget(m_localGroup);
    fields->addWidget(m_remoteGroup);
    fields->addStretch(1);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(m_list, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(newButton);
    listButtons->addWidget(deleteButton);
    listColumn->addLayout(listButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(listColumn);
    body->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // The two radio buttons exclude each other, so watching Local alone also catches a switch to
    // Remote.
    connect(m_local, &QRadioButton::toggled, this, &DestinationSiteDialog::showGroups);
    // textEdited reports typing but not setText, so show() can fill the name without coming
    // through here. The row follows the name while it is typed; the site itself changes at the
    // next commit().
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_list->count() == 0) m_list->insertItem(0, QString());
        if (QListWidgetItem* item = m_list->item(
                static_cast<int>(std::min<std::size_t>(m_shown, static_cast<std::size_t>(m_list->count() - 1)))))
            item->setText(text);
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Skips changes made by the dialog's own code, a cleared selection (row -1) and a return
        // to the site already shown.
        if (m_filling || row < 0 || static_cast<std::size_t>(row) == m_shown) return;
        // A failed commit() has already put the selection back on the shown site.
        if (!commit()) return;
        show(static_cast<std::size_t>(row));
    });
    connect(newButton, &QPushButton::clicked, this, &DestinationSiteDialog::newSite);
    connect(deleteButton, &QPushButton::clicked, this, &DestinationSiteDialog::deleteSite);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, tr("Choose Folder"), m_localPath->text());
        if (!chosen.isEmpty()) m_localPath->setText(chosen);
    });
    connect(m_browseKey, &QPushButton::clicked, this, [this] {
        const QString start = m_keyFile->text().isEmpty() ? QDir::home().filePath(".ssh") : m_keyFile->text();
        const QString chosen = QFileDialog::getOpenFileName(this, tr("Choose Key File"), start);
        if (!chosen.isEmpty()) m_keyFile->setText(chosen);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &DestinationSiteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DestinationSiteDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });

    m_filling = true;
    for (const DestinationSite& site : m_sites.sites()) m_list->addItem(q(site.name));
    if (m_sites.sites().empty()) m_list->addItem(QString());
    m_filling = false;
    const std::size_t current = m_sites.current() ? m_sites.currentIndex() : 0;
    show(m_sites.sites().empty() ? 0 : current);
    m_name->setFocus();
}

void DestinationSiteDialog::show(std::size_t index) {
    m_filling = true;
    const bool fresh = m_sites.sites().empty();
    m_shown = fresh ? 0 : index;
    // While the list is empty there is no element to refer to, so m_fresh stands in for one.
    const DestinationSite& site = fresh ? m_fresh : m_sites.sites()[m_shown];
    m_name->setText(q(site.name));
    m_host->setText(q(site.host));
    m_user->setText(q(site.user));
    m_password->setText(q(site.password));
    m_remotePath->setText(q(site.path));
    m_keyFile->setText(q(site.keyFile));
    // A site has one path, so it goes into both path fields, and switching between Local and
    // Remote starts from the same text. fields() reads back the one that belongs to the chosen
    // kind.
    m_localPath->setText(q(site.path));
    (site.isRemote() ? m_remote : m_local)->setChecked(true);
    m_list->setCurrentRow(static_cast<int>(m_shown));
    m_filling = false;
    // Needed although the toggled signal also calls it: when the first site shown is remote, Local
    // goes from unchecked to unchecked, no signal comes, and both groups would stay visible.
    showGroups();
}

void DestinationSiteDialog::showGroups() {
    m_localGroup->setVisible(m_local->isChecked());
    m_remoteGroup->setVisible(!m_local->isChecked());
}

DestinationSite DestinationSiteDialog::fields() const {
    DestinationSite f;
    f.name = s(m_name);
    f.host = s(m_host);
    f.user = s(m_user);
    // Taken untrimmed, unlike the other fields, since spaces may be part of a password.
    f.password = m_password->text().toStdString();
    f.path = s(m_remote->isChecked() ? m_remotePath : m_localPath);
    f.keyFile = s(m_keyFile);
    return f;
}

bool DestinationSiteDialog::commit() {
    auto& list = m_sites.sites();
    if (list.empty()) {
        // The site typed into an empty list becomes element 0, matching the blank row already in
        // m_list, so the check and the write below have an index to work on.
        list.insert(list.begin(), m_fresh);
        m_shown = 0;
    }
    const DestinationSite f = fields();
    const bool remote = m_remote->isChecked();
    if (const std::optional<SiteProblem> problem = m_sites.check(m_shown, f, remote)) {
        m_prompt.message(problem->text, kAppTitle);
        // Problems with no case of their own, such as one with the name, lead to the name field.
        QLineEdit* focus = m_name;
        switch (problem->focus) {
            case SiteField::Host: focus = m_host; break;
            case SiteField::User: focus = m_user; break;
            case SiteField::RemotePath: focus = m_remotePath; break;
            case SiteField::LocalPath: focus = m_localPath; break;
            case SiteField::KeyFile: focus = m_keyFile; break;
            default: break;
        }
        focus->setFocus();
        if (problem->text == site_text::kUniqueName) focus->selectAll();
        // The user may already have clicked another row; the selection goes back to the site with
        // the problem, with the row handler held off.
        m_filling = true;
        m_list->setCurrentRow(static_cast<int>(m_shown));
        m_filling = false;
        return false;
    }
    DestinationSite& site = list[m_shown];
    site.name = f.name;
    site.path = f.path;
    // A local site keeps no server data: whatever was typed there before a switch to Local is
    // dropped here.
    site.host = remote ? f.host : std::string();
    site.user = remote ? f.user : std::string();
    site.password = remote ? f.password : std::string();
    site.keyFile = remote ? f.keyFile : std::string();
    m_sites.setCurrent(m_shown);
    return true;
}

// The shown site must pass its check before another is added; otherwise nothing changes. The list
// and the widget then each grow by one blank entry, so their indexes still agree.
void DestinationSiteDialog::newSite() {
    if (!commit()) return;
    m_sites.sites().push_back(DestinationSite{});
    m_filling = true;
    m_list->addItem(QString());
    m_filling = false;
    m_sites.setCurrent(m_sites.sites().size() - 1);
    show(m_sites.sites().size() - 1);
    m_local->setChecked(true);
    m_name->setFocus();
}

void DestinationSiteDialog::deleteSite() {
    auto& list = m_sites.sites();
    if (list.empty()) {
        m_fresh = DestinationSite{};
        show(0);
        return;
    }
    // Keeps the index inside the list; with three sites the highest result is 2.
    const std::size_t at = std::min(m_shown, list.size() - 1);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    // Removing the selected row makes the widget select another, which the row handler would take
    // for the user's choice and commit the deleted site's fields into a neighbour.
    m_filling = true;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(static_cast<int>(at));
    if (list.empty()) m_list->addItem(QString());
    m_filling = false;
    m_fresh = DestinationSite{};
    if (list.empty()) {
        m_sites.setCurrent(static_cast<std::size_t>(-1));
        show(0);
        m_local->setChecked(true);
        return;
    }
    // The site above takes over: deleting index 2 shows 1, while deleting index 0 shows the site
    // that moved up into 0.
    const std::size_t next = at == 0 ? 0 : at - 1;
    m_sites.setCurrent(next);
    show(next);
}

void DestinationSiteDialog::accept() {
    // With no sites and no name typed, OK is accepted without a check and means that no site is
    // chosen.
    if (m_sites.sites().empty() && s(m_name).empty()) {
        m_chosen = nullptr;
        QDialog::accept();
        return;
    }
    if (!commit()) return;
    // A pointer to the site in the caller's list, not a copy, so it should be used before that
    // list changes.
    m_chosen = m_sites.current();
    QDialog::accept();
}

}  // namespace corvell
