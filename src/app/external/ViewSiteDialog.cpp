/*
 * Maps a site on a web server and shows the map, keeping the addresses used in a settings file.
 * mapNow clears the last map and starts a worker thread, which leaves its result in m_run and then
 * sets m_done. A timer on the GUI thread runs poll, which joins the worker and hands over to
 * showMap. m_stop is how the GUI asks the worker to end early, and m_mapping marks the time from
 * the start until showMap takes the result.
 */
#include "app/external/ViewSiteDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/GuiPrompt.h"
#include "app/HelpManual.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "support/IniFile.h"
#include "views/SiteMapWindow.h"

namespace corvell {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// How often the GUI looks whether the worker has ended, so a finished map can appear up to a
// second late.
constexpr int kPollMilliseconds = 1000;
// The map keeps this far from the dialog's left and right edges.
constexpr int kMapMargin = 10;

}  // namespace

namespace text = external_site_text;

// Without a prompt from the caller the dialog makes its own message boxes. m_prompt reads m_boxes,
// so m_boxes has to be initialized first.
ViewSiteDialog::ViewSiteDialog(std::string settingsPath, std::string proxyURL, std::string noProxyPattern,
                               UserPrompt* prompt, QWidget* parent)
    : QDialog(parent),
      m_settingsPath(std::move(settingsPath)),
      m_proxyURL(std::move(proxyURL)),
      m_noProxyPattern(std::move(noProxyPattern)),
      m_boxes(prompt ? nullptr : std::make_unique<MessageBoxPrompt>(this)),
      m_prompt(prompt ? prompt : m_boxes.get()) {
    setWindowTitle(tr("View Site"));
    auto* siteLabel = new QLabel(tr("Site &URL:"), this);
    m_site = new QComboBox(this);
    m_site->setEditable(true);
    // Entries are added by "Map Now" alone, at the top and once each.
    m_site->setInsertPolicy(QComboBox::NoInsert);
    m_site->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    siteLabel->setBuddy(m_site);
    m_mapNow = new QPushButton(qs(text::kMapNow), this);
    // Enter in the address field then starts the mapping; the other two buttons give up
    // autoDefault for the same reason.
    m_mapNow->setDefault(true);
    auto* explanation = new QLabel(tr("Enter the address of a site on a web server, or pick one mapped before, and "
                                      "press Map Now. The pages below that address are mapped and shown here."),
                                   this);
    explanation->setWordWrap(true);
    m_status = new QLabel(this);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_count = new QLabel(this);
    m_help = new QPushButton(qs(text::kHelp), this);
    m_close = new QPushButton(qs(text::kClose), this);
    m_close->setAutoDefault(false);
    m_help->setAutoDefault(false);

    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(siteLabel);
    siteRow->addWidget(m_site, 1);
    siteRow->addWidget(m_mapNow);
    m_mapArea = new QVBoxLayout;
    m_mapArea->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    buttons->addWidget(m_help);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMapMargin, kMapMargin, kMapMargin, kMapMargin);
    layout->addLayout(siteRow);
    layout->addWidget(explanation);
    layout->addLayout(m_mapArea, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(640, 520);

    connect(m_mapNow, &QPushButton::clicked, this, &ViewSiteDialog::mapNow);
    connect(m_close, &QPushButton::clicked, this, &ViewSiteDialog::closeOrStop);
    connect(m_help, &QPushButton::clicked, this, [this] { showManual(*m_prompt); });
    connect(&m_timer, &QTimer::timeout, this, &ViewSiteDialog::poll);
    m_timer.setInterval(kPollMilliseconds);

    readRememberedSites();
}

// The worker writes to members and reads m_stop, so it must be joined before they go; setting the
// flag first keeps that wait short.
ViewSiteDialog::~ViewSiteDialog() {
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
    // The map shows the records and the collection: it goes first.
    delete m_map;
    setWaitCursor(false);
}

void ViewSiteDialog::run(const std::string& settingsPath, const std::string& proxyURL,
                         const std::string& noProxyPattern, QWidget* parent,
                         std::function<void(const std::string&)> openInBrowser) {
    ViewSiteDialog dialog(settingsPath, proxyURL, noProxyPattern, nullptr, parent);
    dialog.setBrowser(std::move(openInBrowser));
    dialog.exec();
}

// Empty entries are skipped, so gaps in the stored numbering close up in the list. Without a
// settings path no addresses are remembered.
void ViewSiteDialog::readRememberedSites() {
    if (m_settingsPath.empty()) return;
    const IniFile settings(m_settingsPath);
    for (int i = 0; i < kRememberedSites; ++i) {
        const std::string site = settings.getString(text::kSettingsSection, text::siteKey(i), "");
        if (!site.empty()) m_site->addItem(QString::fromStdString(site));
    }
}

// New addresses enter the box at the top, so the cut at kRememberedSites drops those at the
// bottom. With three entries in the box, keys 0 to 2 are written and later keys keep what they
// hold.
void ViewSiteDialog::writeRememberedSites() {
    if (m_settingsPath.empty()) return;
    IniFile settings(m_settingsPath);
    const int count = std::min(m_site->count(), kRememberedSites);
    for (int i = 0; i < count; ++i)
        settings.writeString(text::kSettingsSection, text::siteKey(i), m_site->itemText(i).toStdString());
}

// Calls that change nothing return at once, which keeps each override cursor paired with one
// restore.
void ViewSiteDialog::setWaitCursor(bool on) {
    if (on == m_waitCursor) return;
    m_waitCursor = on;
    if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::restoreOverrideCursor();
}

void ViewSiteDialog::mapNow() {
    // m_mapping is cleared in showMap, after poll has joined the worker. Assigning a new thread
    // over one not yet joined would end the program.
    if (m_mapping) return;
    m_siteText = m_site->currentText();
    // Both flags must be reset before the thread starts: a leftover m_stop would end the new run,
    // and a leftover m_done would make poll take it as finished.
    m_done = false;
    m_stop = false;
    m_mapping = true;
    m_mapped.clear();
    m_count->setText(qs(text::totalPagesText(0)));
    // The map shows the records and the collection: it goes first.
    delete m_map;
    m_map = nullptr;
    m_records.clear();
    m_scanner.reset();
    m_close->setText(qs(text::kStop));
    m_mapNow->setEnabled(false);
    m_help->setEnabled(false);
    m_timer.start();
    setWaitCursor(true);
    // The match is exact and minds case, so two addresses differing in case are kept as two
    // entries. An address already listed is made current without moving to the top.
    if (m_site->findText(m_siteText, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) m_site->insertItem(0, m_siteText);
    m_site->setCurrentIndex(m_site->findText(m_siteText, Qt::MatchExactly | Qt::MatchCaseSensitive));

    SiteMapOptions options;
    options.proxyURL = m_proxyURL;
    options.noProxyPattern = m_noProxyPattern;
    options.stop = &m_stop;
    // On the worker: the widgets hear of it on the GUI thread.
    options.progress = [this](const std::string& url) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(url)] { showProgress(text); }, Qt::QueuedConnection);
    };
    // The thread gets its own copies of the address and the options. m_run is filled before m_done
    // is set, and the GUI takes the result only after seeing the flag and joining.
    m_worker = std::thread([this, site = m_siteText.toStdString(), options = std::move(options)] {
        m_run = mapExternalSite(site, options);
        m_done = true;
    });
}

// Reports that arrive after the run are dropped. m_mapped is a set, so a page reported twice
// counts once in the total.
void ViewSiteDialog::showProgress(const QString& url) {
    if (!m_mapping) return;
    m_mapped.insert(url.toStdString());
    // Once a stop is asked for, the status line says so until the end.
    if (!m_stop) m_status->setText(qs(text::kNowMapping) + url);
    m_count->setText(qs(text::totalPagesText(m_mapped.size())));
}

// Once the run is done this closes the dialog. During a run it only asks for a stop; the button
// stays disabled until showMap, and closing then takes another press.
void ViewSiteDialog::closeOrStop() {
    if (m_done) {
        QDialog::reject();
        return;
    }
    m_stop = true;
    m_close->setEnabled(false);
    m_status->setText(qs(text::kNowStopping));
}

// Escape and the window's close button come through here, so they cannot close the dialog under a
// running worker.
void ViewSiteDialog::reject() { closeOrStop(); }

void ViewSiteDialog::poll() {
    if (!m_done) return;
    m_timer.stop();
    if (m_worker.joinable()) m_worker.join();
    // Reports the worker sent before it ended are counted first.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    showMap();
}

// Runs after every mapping, including one that was stopped or failed; without a scanner the new
// map window simply stays empty.
void ViewSiteDialog::showMap() {
    m_mapping = false;
    if (!m_run.error.empty()) m_prompt->message(m_run.error, kAppTitle);
    m_scanner = std::move(m_run.scanner);
    // Leaves no error or scanner behind for the next run.
    m_run = SiteMapRun{};
    m_map = new SiteMapWindow({}, true, this);
    // An empty m_openInBrowser falls back to the desktop's own handler for web addresses.
    m_map->setViewInBrowser([this](SiteFile* record) {
        if (!record) return;
        if (m_openInBrowser) m_openInBrowser(record->url().toString());
        else QDesktopServices::openUrl(QUrl(QString::fromStdString(record->url().toString())));
    });
    m_mapArea->addWidget(m_map);
    m_map->show();
    // Applies the layout now, so the new window has its size before the map is built in it.
    layout()->activate();
    if (m_scanner) {
        buildSiteMapRecords(*m_scanner, m_records);
        // The address typed is turned into a full URL first, as the map needs the start page. If
        // that fails, the records exist but no map is drawn.
        const URL url(siteURLText(m_siteText.toStdString()));
        if (url.isValid()) m_map->build(m_records, *m_scanner, url.toString(), false);
    }
    m_mapNow->setEnabled(true);
    m_help->setEnabled(true);
    m_close->setEnabled(true);
    m_close->setText(qs(text::kClose));
    writeRememberedSites();
    m_status->setText(qs(text::finishedText(m_siteText.toStdString())));
    m_stop = false;
    setWaitCursor(false);
}

}  // namespace corvell
