/*
 * Shows the program's options in a dialog and, on OK, stores them and loads the settings afresh.
 * Stored values pass through a step that swaps missing or Windows program names for ones found on
 * this system, then fill the widgets; the widgets hold the edited state until they are read back
 * into one value object. Only the function at the end touches the settings file, so cancelling
 * changes nothing. Proxy modes and bypass modes count from 1 in the stored values, and the button
 * ids and list positions here must stay in step with them.
 */
#include "app/COptionsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/GuiPrompt.h"
#include "app/HelpManual.h"

namespace corvell {
namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// Only the ending counts, in either case: "EDIT.EXE" is a Windows program, "edit" is not.
bool isWindowsProgram(const QString& program) { return program.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive); }
}  // namespace

// A stored name that is neither empty nor a Windows program is returned as it stands, without
// checking that it exists, so a user's own choice is not replaced. Otherwise the first candidate
// on the search path wins, and the result is empty when there is none.
QString programOfThisSystem(const QString& stored, const QStringList& candidates) {
    if (!stored.isEmpty() && !isWindowsProgram(stored)) return stored;
    for (const QString& name : candidates)
        if (QString found = QStandardPaths::findExecutable(name); !found.isEmpty()) return found;
    return QString();
}

OptionsValues withProgramsOfThisSystem(OptionsValues v) {
    const auto fill = [](std::string& field, const QStringList& candidates) {
        field = programOfThisSystem(q(field), candidates).toStdString();
    };
    // Candidates stand in order of preference: xdg-open comes first because it hands the page to
    // the desktop's default browser.
    fill(v.htmlBrowser, {QStringLiteral("xdg-open"), QStringLiteral("firefox"), QStringLiteral("chromium")});
    fill(v.htmlEditor, {QStringLiteral("bluefish"), QStringLiteral("kate"), QStringLiteral("gedit")});
    fill(v.cssEditor, {QStringLiteral("bluefish"), QStringLiteral("kate"), QStringLiteral("gedit")});
    return v;
}

namespace {
// Full paths in the order of names; names not installed are left out, and a path already found is
// not listed twice.
QStringList installed(const QStringList& names) {
    QStringList found;
    for (const QString& name : names)
        if (QString path = QStandardPaths::findExecutable(name); !path.isEmpty() && !found.contains(path))
            found << path;
    return found;
}
}  // namespace

QStringList installedEditors() {
    return installed({QStringLiteral("code"), QStringLiteral("codium"), QStringLiteral("kate"), QStringLiteral("gedit"),
                      QStringLiteral("gnome-text-editor"), QStringLiteral("bluefish"), QStringLiteral("geany"),
                      QStringLiteral("mousepad"), QStringLiteral("pluma"), QStringLiteral("xed"),
                      QStringLiteral("gvim"), QStringLiteral("emacs"), QStringLiteral("subl")});
}

QStringList installedBrowsers() {
    return installed({QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("chromium"),
                      QStringLiteral("chromium-browser"), QStringLiteral("google-chrome"), QStringLiteral("epiphany"),
                      QStringLiteral("falkon"), QStringLiteral("konqueror"), QStringLiteral("xdg-open")});
}

// Builds one row of the grid: caption, field, Browse button and list of installed programs in
// columns 0 to 3. The field alone holds the value; the button and the list merely write into it.
// The dialog owns the widgets, and choices receives the list.
QLineEdit* COptionsDlg::programRow(QGridLayout* grid, int row, const QString& label, const QString& value,
                                   const QString& chooserTitle, const QStringList& found, QComboBox** choices) {
    auto* edit = new QLineEdit(value, this);
    auto* browse = new QPushButton(tr("Browse..."), this);
    // The programs installed here, beside Browse; the first row only names the list.
    auto* list = new QComboBox(this);
    list->addItem(found.isEmpty() ? tr("None found") : tr("Installed..."));
    // The list shows the bare file name, while the full path travels as item data and is what
    // reaches the field.
    for (const QString& path : found) list->addItem(QFileInfo(path).fileName(), path);
    list->setEnabled(!found.isEmpty());
    connect(list, &QComboBox::activated, this, [list, edit](int index) {
        // Row 0 is the heading and carries no path; without this check, choosing it would clear
        // the field.
        if (index <= 0) return;
        edit->setText(list->itemData(index).toString());
        // Back to the heading, since the field can be edited afterwards and the list would then
        // name a program it no longer holds. The signal used here comes from user choices only, so
        // this call does not run the handler again.
        list->setCurrentIndex(0);
    });
    grid->addWidget(list, row, 3);
    *choices = list;
    // The label's "&" marks its access key, which goes to the field.
    auto* caption = new QLabel(label, this);
    caption->setBuddy(edit);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(browse, row, 2);
    connect(browse, &QPushButton::clicked, this, [this, edit, chooserTitle] {
        const QString path =
            QFileDialog::getOpenFileName(this, chooserTitle, edit->text(), tr("All Files (*)"), nullptr);
        // A cancelled file dialog gives an empty path, which leaves the field as it was.
        if (!path.isEmpty()) edit->setText(path);
    });
    return edit;
}

COptionsDlg::COptionsDlg(const OptionsValues& stored, QWidget* parent) : QDialog(parent) {
    // The fields start from the substituted programs, so OK stores these even if the user touched
    // nothing.
    const OptionsValues v = withProgramsOfThisSystem(stored);
    setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(this);

    auto* programs = new QGridLayout;
    const QStringList editors = installedEditors();
    m_browser = programRow(programs, 0, tr("HTML &viewer:"), q(v.htmlBrowser), tr("Choose HTML Viewer"),
                           installedBrowsers(), &m_browserChoices);
    m_editor = programRow(programs, 1, tr("HTML &editor:"), q(v.htmlEditor), tr("Choose HTML Editor"), editors,
                          &m_editorChoices);
    m_css =
        programRow(programs, 2, tr("&CSS editor:"), q(v.cssEditor), tr("Choose CSS Editor"), editors, &m_cssChoices);
    layout->addLayout(programs);

    m_office = new QCheckBox(tr("&Map Microsoft Office 97 Documents"), this);
    m_office->setChecked(v.mapOfficeDocuments);
    m_smooth = new QCheckBox(tr("Web View &Smooth Scroll"), this);
    m_smooth->setChecked(v.smoothScroll);
    m_remap = new QCheckBox(tr("Immediate remap on Editor saves"), this);
    m_remap->setChecked(v.remapImmediate);
    layout->addWidget(m_office);
    layout->addWidget(m_smooth);
    layout->addWidget(m_remap);

    // The external link check: how many addresses are fetched at once, how
    // many of them on one server, and how long one address may take.
    auto* checkBox = new QGroupBox(tr("External links"), this);
    auto* check = new QGridLayout(checkBox);
    m_fetches = new QSpinBox(checkBox);
    // The range has to be set before the value, here and below: a spin box forces its value into
    // the range in force. A stored 0 shows as 1 and a stored 100 as 64, and OK then stores the
    // shown number.
    m_fetches->setRange(1, 64);
    m_fetches->setValue(v.externalLimits.fetches);
    m_fetchesPerHost = new QSpinBox(checkBox);
    m_fetchesPerHost->setRange(1, 64);
    m_fetchesPerHost->setValue(v.externalLimits.fetchesPerHost);
    m_timeout = new QSpinBox(checkBox);
    // A spin box ends at 99 by default, so setting a stored 120 before this line would cut it to
    // 99.
    m_timeout->setRange(1, 600);
    m_timeout->setSuffix(tr(" s"));
    m_timeout->setValue(v.externalLimits.timeoutSeconds);
    auto* fetchesLabel = new QLabel(tr("&Links checked at once:"), checkBox);
    fetchesLabel->setBuddy(m_fetches);
    auto* perHostLabel = new QLabel(tr("At once on one &server:"), checkBox);
    perHostLabel->setBuddy(m_fetchesPerHost);
    check->addWidget(fetchesLabel, 0, 0);
    check->addWidget(m_fetches, 0, 1);
    check->addWidget(perHostLabel, 1, 0);
    check->addWidget(m_fetchesPerHost, 1, 1);
    auto* timeoutLabel = new QLabel(tr("&Time limit for one link:"), checkBox);
    timeoutLabel->setBuddy(m_timeout);
    check->addWidget(timeoutLabel, 2, 0);
    check->addWidget(m_timeout, 2, 1);
    layout->addWidget(checkBox);

    auto* proxyBox = new QGroupBox(tr("Proxy"), this);
    auto* proxy = new QGridLayout(proxyBox);
    m_noProxy = new QRadioButton(tr("&No proxy"), proxyBox);
    m_autoProxy = new QRadioButton(tr("&Automatic proxy"), proxyBox);
    m_manualProxy = new QRadioButton(tr("Man&ual proxy"), proxyBox);
    auto* group = new QButtonGroup(this);
    // The ids are the stored proxyMode numbers; the constructor looks the button up by them, and
    // values() and proxyModeButton() repeat the same numbering.
    group->addButton(m_noProxy, 1);
    group->addButton(m_autoProxy, 2);
    group->addButton(m_manualProxy, 3);
    proxy->addWidget(m_noProxy, 0, 0, 1, 2);
    proxy->addWidget(m_autoProxy, 1, 0, 1, 2);
    proxy->addWidget(m_manualProxy, 2, 0, 1, 2);
    m_addressLabel = new QLabel(tr("Proxy IP address:"), proxyBox);
    m_address = new QLineEdit(q(v.proxyAddress), proxyBox);
    m_portLabel = new QLabel(tr("Port:"), proxyBox);
    m_port = new QLineEdit(q(v.proxyPort), proxyBox);
    m_exceptionsLabel = new QLabel(tr("Exceptions:"), proxyBox);
    m_exceptions = new QComboBox(proxyBox);
    m_exceptions->addItems({QStringLiteral("None"), QStringLiteral("Bypass list from registry"),
                            QStringLiteral("Local intranet addresses")});
    // Stored modes 1 to 3 become rows 0 to 2, so the order of the items matters. Numbers outside
    // are pulled to the nearest row: 0 gives row 0, 7 gives row 2.
    m_exceptions->setCurrentIndex(std::clamp(v.proxyBypassMode - 1, 0, 2));
    proxy->addWidget(m_addressLabel, 3, 0);
    proxy->addWidget(m_address, 3, 1);
    proxy->addWidget(m_portLabel, 4, 0);
    proxy->addWidget(m_port, 4, 1);
    proxy->addWidget(m_exceptionsLabel, 5, 0);
    proxy->addWidget(m_exceptions, 5, 1);
    layout->addWidget(proxyBox);
    // A stored mode without a button yields null and falls back to No proxy, so one button is
    // checked from the start.
    if (QAbstractButton* b = group->button(v.proxyMode)) b->setChecked(true);
    else m_noProxy->setChecked(true);
    // Clicks alone raise this signal, not setChecked, hence the direct call after it for the
    // initial state.
    connect(group, &QButtonGroup::idClicked, this, [this] { updateEnabling(); });
    updateEnabling();

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help neither accepts nor rejects, so the dialog stays open with its edits.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        MessageBoxPrompt prompt(this);
        showManual(prompt);
    });
    layout->addWidget(buttons);
}

// Any number other than 2 or 3 answers the No proxy button, the same fallback as in the
// constructor.
QRadioButton* COptionsDlg::proxyModeButton(int mode) const {
    return mode == 2 ? m_autoProxy : mode == 3 ? m_manualProxy : m_noProxy;
}

// Address and port are open for the manual proxy only, the exceptions for both automatic and
// manual. Disabling keeps the contents, so switching modes back and forth loses nothing.
void COptionsDlg::updateEnabling() {
    const bool manual = m_manualProxy->isChecked();
    const bool exceptions = !m_noProxy->isChecked();
    // The casts give the list a single element type; labels and line edits together would not let
    // the compiler deduce one.
    for (QWidget* w : {static_cast<QWidget*>(m_addressLabel), static_cast<QWidget*>(m_address),
                       static_cast<QWidget*>(m_portLabel), static_cast<QWidget*>(m_port)})
        w->setEnabled(manual);
    m_exceptionsLabel->setEnabled(exceptions);
    m_exceptions->setEnabled(exceptions);
}

// Reads disabled fields too, so a proxy address survives being stored under No proxy. Program
// names and proxy texts are taken exactly as typed.
OptionsValues COptionsDlg::values() const {
    OptionsValues v;
    v.htmlBrowser = m_browser->text().toStdString();
    v.htmlEditor = m_editor->text().toStdString();
    v.cssEditor = m_css->text().toStdString();
    v.mapOfficeDocuments = m_office->isChecked();
    v.smoothScroll = m_smooth->isChecked();
    v.remapImmediate = m_remap->isChecked();
    v.proxyMode = m_manualProxy->isChecked() ? 3 : m_autoProxy->isChecked() ? 2 : 1;
    v.proxyAddress = m_address->text().toStdString();
    v.proxyPort = m_port->text().toStdString();
    // Undoes the shift made in the constructor: row 2 is stored as mode 3.
    v.proxyBypassMode = m_exceptions->currentIndex() + 1;
    v.externalLimits.fetches = m_fetches->value();
    v.externalLimits.fetchesPerHost = m_fetchesPerHost->value();
    v.externalLimits.timeoutSeconds = m_timeout->value();
    return v;
}

// True means the user pressed OK and settings has been replaced; on Cancel it returns false, with
// settings and the profile left unwritten.
bool runOptionsDialog(const std::string& settingsPath, AppSettings& settings, QWidget* parent) {
    IniFile profile(settingsPath);
    COptionsDlg dlg(readOptionsValues(profile, settings), parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    writeOptionsValues(profile, dlg.values());
    const Environment env = processEnvironment();
    // Loading follows the writing because it reads the same profile. The application directory is
    // taken from the old settings before the assignment overwrites them, and messages from the
    // loader appear in a box over parent.
    settings = loadAppSettings(profile, settings.applicationDirectory, env, [parent](const std::string& t) {
                   QMessageBox::information(parent, QStringLiteral("Corvell"), QString::fromStdString(t));
               }).settings;
    return true;
}

}  // namespace corvell
