/*
 * Lets the user choose a site, mark project files in a tree and send the marked ones there.
 * m_marks holds the marks; the tree items mirror it through showMarks, and a click goes to m_marks
 * first and then back to the items. publish() runs the engine on a worker thread while a modal
 * progress dialog keeps the GUI event loop turning, and DialogListener carries the worker's
 * reports across. Between runs a timer takes in outside changes and rebuilds the tree by path.
 * m_showing, m_running and m_checking hold off handlers while the dialog's own code is at work.
 */
#include "app/publish/PublishDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/HelpManual.h"
#include "app/publish/DestinationSiteDialog.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/ProjectFolderNode.h"
#include "project/UserPrompt.h"
#include "publish/PublishEngine.h"
#include "publish/PublishRecords.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Cuts the root off a path: "/p/site/img/a.gif" under "/p/site" gives "img/a.gif". The slash is
// added first so that "/p/site2/a.gif" does not count as inside. A path outside the root comes
// back whole.
std::string relativeTo(const std::string& path, std::string root) {
    if (!root.empty() && root.back() != '/') root += '/';
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

// The run's progress dialog and the worker's reports, always on the GUI thread.
class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(int total, QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Publishing Progress..."));
        m_file = new QLabel(this);
        m_status = new QLabel(QStringLiteral("Initializing for publish operation..."), this);
        m_bar = new QProgressBar(this);
        // A range of 0 to 0 would make the bar a moving busy indicator, so an empty run gets a
        // range of 1.
        m_bar->setRange(0, std::max(1, total));
        m_bar->setValue(0);
        m_stop = new QPushButton(QStringLiteral("Stop"), this);
        auto* layout = new QVBoxLayout(this);
        auto* file = new QHBoxLayout;
        file->addWidget(new QLabel(QStringLiteral("File:"), this));
        file->addWidget(m_file, 1);
        auto* status = new QHBoxLayout;
        status->addWidget(new QLabel(QStringLiteral("Status:"), this));
        status->addWidget(m_status, 1);
        layout->addLayout(file);
        layout->addLayout(status);
        layout->addWidget(m_bar);
        layout->addWidget(m_stop, 0, Qt::AlignRight);
        resize(480, 140);
    }
    QPushButton* stopButton() const { return m_stop; }
    void started(int index, const QString& path) {
        // index counts from 0, so the bar shows files begun, not files finished: the first of four
        // already shows 1.
        m_bar->setValue(index + 1);
        m_file->setText(path);
        m_status->clear();
    }
    void status(const QString& text) { m_status->setText(text); }
    // Escape and the window's close button end up here. They act as Stop, so the dialog stays up
    // until the worker is done instead of closing over a running transfer.
    void reject() override { m_stop->click(); }

private:
    QLabel* m_file;
    QLabel* m_status;
    QProgressBar* m_bar;
    QPushButton* m_stop;
};

// The worker's listener: each report goes to the GUI thread; a record is
// kept at once, under the lock.
class DialogListener : public PublishListener {
public:
    DialogListener(ProgressDialog* progress, PublishDialog* owner, DestinationSite& site, std::string recordFile,
                   std::function<bool(std::string_view)> askCreate)
        : m_progress(progress),
          m_owner(owner),
          m_site(site),
          m_recordFile(std::move(recordFile)),
          m_askCreate(std::move(askCreate)) {}
    void started(std::size_t index, const std::string& path) override {
        // The call runs later on the GUI thread, so the lambda holds its own copy of the path
        // rather than the worker's reference.
        QMetaObject::invokeMethod(
            m_progress, [p = m_progress, index, path] { p->started(static_cast<int>(index), q(path)); },
            Qt::QueuedConnection);
    }
    void status(const std::string& text) override {
        QMetaObject::invokeMethod(
            m_progress, [p = m_progress, text] { p->status(q(text)); }, Qt::QueuedConnection);
    }
    void published(const PublishItem& item, std::int64_t when, const PublishedContent& sent) override {
        {
            // Covers the site's records in memory and the append to the record file, and is
            // released before the GUI is told. Appending per file means that a run cut short still
            // leaves a record of what arrived; publish() saves the whole set at its end.
            std::lock_guard lock(m_lock);
            notePublished(m_site, item.localPath, when, sent);
            (void)appendPublishRecord(m_recordFile, m_site.name, {item.localPath, when, sent});
        }
        // m_marks belongs to the GUI thread, so the unmarking is queued there. The node is looked
        // up by its path, as the item carries no node.
        QMetaObject::invokeMethod(
            m_owner,
            [owner = m_owner, path = item.localPath] {
                // The file is published: it is marked no more.
                owner->marks().root().forEachFile([&](ProjectFolderNode& node) {
                    if (node.path() != path) return true;
                    owner->marks().unmark(&node);
                    owner->marks().propagate(&node);
                    return false;
                });
            },
            Qt::QueuedConnection);
    }
    bool createMissingFolder(std::string_view question) override {
        bool yes = false;
        // The worker waits here until the GUI thread has the answer, which is why yes and question
        // can be captured without copies. It must not be called on the GUI thread, which would
        // then wait for itself.
        QMetaObject::invokeMethod(
            m_owner, [this, &yes, question] { yes = m_askCreate(question); }, Qt::BlockingQueuedConnection);
        return yes;
    }

private:
    ProgressDialog* m_progress;
    PublishDialog* m_owner;
    DestinationSite& m_site;
    std::string m_recordFile;
    std::function<bool(std::string_view)> m_askCreate;
    std::mutex m_lock;
};

}  // namespace

PublishDialog::PublishDialog(CProject& project, UserPrompt& prompt, std::string profilePath,
                             const std::string& applicationDirectory, QWidget* parent)
    : QDialog(parent), m_project(project), m_prompt(prompt), m_profilePath(std::move(profilePath)) {
    setWindowTitle(tr("Publish Project to Web Site"));
    // The site list and the publish records live in two files; loadSites brings them together.
    m_siteFile = (std::filesystem::path(applicationDirectory) / "publish.wph").string();
    m_recordFile = (std::filesystem::path(applicationDirectory) / "publish.wpf").string();
    m_siteBox = new QComboBox(this);
    auto* setupButton = new QPushButton(tr("Set&up..."), this);
    m_tree = new QTreeWidget(this);
    m_tree->header()->hide();
    m_filters = new QPushButton(tr("Use &Filters"), this);
    m_all = new QPushButton(tr("&All"), this);
    m_none = new QPushButton(tr("&None"), this);
    m_publish = new QPushButton(tr("&Publish"), this);
    auto* close = new QPushButton(tr("&Close"), this);
    auto* help = new QPushButton(tr("&Help"), this);
    // Publish is left out, so it is the button that Enter may press.
    for (QPushButton* b : {setupButton, m_filters, m_all, m_none, close, help}) b->setAutoDefault(false);

    auto* siteRow = new QHBoxLayout;
    auto* siteLabel = new QLabel(tr("Na&me:"), this);
    siteLabel->setBuddy(m_siteBox);
    siteRow->addWidget(siteLabel);
    siteRow->addWidget(m_siteBox, 1);
    siteRow->addWidget(setupButton);
    auto* marksBox = new QGroupBox(tr("Mark files for publishing:"), this);
    auto* marksLayout = new QVBoxLayout(marksBox);
    marksLayout->addWidget(m_tree, 1);
    auto* markButtons = new QHBoxLayout;
    markButtons->addWidget(m_filters);
    markButtons->addWidget(m_all);
    markButtons->addWidget(m_none);
    markButtons->addStretch(1);
    marksLayout->addLayout(markButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_publish);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(siteRow);
    layout->addWidget(marksBox, 1);
    layout->addLayout(buttons);
    resize(560, 520);

    connect(setupButton, &QPushButton::clicked, this, &PublishDialog::setup);
    connect(m_filters, &QPushButton::clicked, this, &PublishDialog::useFilters);
    connect(m_all, &QPushButton::clicked, this, &PublishDialog::markAll);
    connect(m_none, &QPushButton::clicked, this, &PublishDialog::markNone);
    connect(m_publish, &QPushButton::clicked, this, [this] {
        const std::string message = publish();
        if (!message.empty()) m_prompt.warning(message, kAppTitle);
    });
    connect(close, &QPushButton::clicked, this, &PublishDialog::closeSaving);
    connect(help, &QPushButton::clicked, this, [this] { showManual(m_prompt); });
    // A double click on the site also opens Setup.
    m_siteBox->installEventFilter(this);
    connect(m_siteBox, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        // Refilling the box also changes its text; without m_showing, fillSites would overwrite
        // the current site halfway through.
        if (!m_showing) m_sites.selectByName(name.toStdString());
        updateButtons();
    });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // showMarks sets check states itself, and each of those changes arrives here too; taking
        // them for clicks would toggle the marks again.
        if (m_showing) return;
        auto* node = static_cast<ProjectFolderNode*>(item->data(0, Qt::UserRole).value<void*>());
        if (!node) return;
        // The item's new check state is not read: m_marks works out the result, and showMarks then
        // redraws the whole tree, since one click can change folders above and files below.
        m_marks->toggle(node);
        showMarks();
    });

    // The sites come before the tree, because buildTree ends in updateButtons, which asks for the
    // current site.
    loadSites(IniFile(m_profilePath));
    fillSites();
    buildTree();
    updateButtons();
    if (m_siteBox->count() > 0) m_siteBox->setFocus();

    m_changeTimer = new QTimer(this);
    m_changeTimer->setInterval(500);
    connect(m_changeTimer, &QTimer::timeout, this, [this] {
        // Looks twice a second, but leaves the tree alone while another window is active, such as
        // the Setup dialog working on top of this one.
        if (isActiveWindow()) takeOutsideChanges();
    });
    m_changeTimer->start();
}

PublishDialog::~PublishDialog() = default;

void PublishDialog::loadSites(const IniFile& profile) {
    m_sites.load(m_siteFile, passwordKey(profile));
    // The copy is taken before the records are loaded, because loading them can append sites that
    // only the record file names. With three sites saved and one more from the records, index 3 is
    // the one noted below.
    m_savedSites = m_sites.sites();
    loadPublishRecords(m_sites, m_recordFile);
    m_recordOnlySites.clear();
    for (std::size_t i = m_savedSites.size(); i < m_sites.sites().size(); ++i)
        m_recordOnlySites.push_back(m_sites.sites()[i].name);
    // A last used site that is gone (renamed, or its file replaced) is not
    // made again as an empty site: the first site is chosen instead. Only
    // the site file's own sites count, not those the record file names.
    const std::string last = profile.getString("publisher", "last_site_name", "");
    const bool known =
        std::any_of(m_savedSites.begin(), m_savedSites.end(), [&](const DestinationSite& s) { return s.name == last; });
    if (!m_sites.sites().empty()) m_sites.selectByName(known ? last : std::string());
}

// Tells whether the list still matches what was loaded or last saved. Sites known from the record
// file alone are left out, or they would make an untouched list look changed.
bool PublishDialog::sitesAsSaved() const {
    std::vector<const DestinationSite*> shown;
    for (const DestinationSite& s : m_sites.sites())
        if (std::find(m_recordOnlySites.begin(), m_recordOnlySites.end(), s.name) == m_recordOnlySites.end())
            shown.push_back(&s);
    const auto same = [](const DestinationSite* a, const DestinationSite& b) {
        return a->name == b.name && a->host == b.host && a->user == b.user && a->password == b.password &&
               a->path == b.path;
    };
    // The sizes are compared first because std::equal takes its length from the first range and
    // would read past a shorter second one. The comparison goes by position, so a new order counts
    // as a change.
    return shown.size() == m_savedSites.size() && std::equal(shown.begin(), shown.end(), m_savedSites.begin(), same);
}

bool PublishDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_siteBox && event->type() == QEvent::MouseButtonDblClick && m_siteBox->isEnabled()) {
        // Opens the modal dialog from the event loop, after the combo box has finished with this
        // event; returning true keeps the double click from the box.
        QTimer::singleShot(0, this, &PublishDialog::setup);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PublishDialog::takeOutsideChanges() {
    // Not while a run uses the tree, nor again while a notice is up.
    if (m_running || m_checking || !m_outsideChanges) return;
    if (!m_project.editorSaveFlag() && !m_project.fullRemapFlag() && !m_project.hasChangedFiles()) return;
    // The callback may show a notice with an event loop of its own, in which the timer goes on
    // firing; this keeps a second pass from starting inside the first.
    m_checking = true;
    // A remap builds the project's folder tree anew, and the marks and the
    // items point into the old one: the marks are noted by path first, and
    // the tree takes no clicks until it is built again.
    const std::vector<std::string> unmarked = unmarkedPaths();
    m_tree->setEnabled(false);
    if (m_outsideChanges()) rebuildKeepingMarks(unmarked);
    // Also enables the tree again, whether or not it was rebuilt.
    updateButtons();
    m_checking = false;
}

// Lists by path what the user left out, for use after the nodes are gone. A fully marked branch is
// skipped. An unmarked folder with children is not noted itself, only what lies in it: img with
// a.gif and b.gif gives two paths, so a file that later appears in img comes in marked.
std::vector<std::string> PublishDialog::unmarkedPaths() const {
    std::vector<std::string> unmarked;
    if (!m_marks) return unmarked;
    const std::function<void(ProjectFolderNode&)> note = [&](ProjectFolderNode& node) {
        const MarkState state = m_marks->state(&node);
        if (state == MarkState::Marked) return;
        if (state == MarkState::Unmarked && (!node.isFolder() || node.children().empty())) {
            unmarked.push_back(node.path());
            return;
        }
        for (const auto& [name, child] : node.children()) note(*child);
    };
    note(m_marks->root());
    // rebuildKeepingMarks searches this list with binary_search, which needs it sorted.
    std::sort(unmarked.begin(), unmarked.end());
    return unmarked;
}

void PublishDialog::rebuildKeepingMarks(const std::vector<std::string>& unmarked) {
    // What the user had unmarked stays so; files that came are marked, as
    // every file is when the dialog opens.
    m_marks.reset();
    // The old marks point into the old folder tree, so they are dropped before this call;
    // buildTree returns without making new ones when the project has no folder tree, and m_marks
    // then stays null.
    buildTree();
    if (!m_marks) return;
    const std::function<void(ProjectFolderNode&)> apply = [&](ProjectFolderNode& node) {
        if (std::binary_search(unmarked.begin(), unmarked.end(), node.path())) {
            m_marks->unmark(&node);
            m_marks->propagate(&node);
            return;
        }
        for (const auto& [name, child] : node.children()) apply(*child);
    };
    // Works on the marks alone; the items are brought into line once at the end by showMarks.
    apply(m_marks->root());
    showMarks();
}

void PublishDialog::fillSites() {
    // Clearing and filling the box changes its text several times. With the flag set, m_sites
    // keeps its current site, which is then selected again below.
    m_showing = true;
    m_siteBox->clear();
    for (const DestinationSite& s : m_sites.sites()) m_siteBox->addItem(q(s.name));
    if (DestinationSite* current = m_sites.current()) m_siteBox->setCurrentText(q(current->name));
    m_showing = false;
}

void PublishDialog::buildTree() {
    m_tree->clear();
    m_items.clear();
    ProjectFolderNode* root = m_project.folderTree();
    if (!root) return;
    m_marks = std::make_unique<PublishMarks>(*root);
    // A std::function rather than a plain lambda, because it calls itself for the children.
    std::function<void(ProjectFolderNode&, QTreeWidgetItem*)> add = [&](ProjectFolderNode& node,
                                                                        QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        // The top item shows the project folder's full path, the ones below it just their names.
        item->setText(0, q(parent ? node.name() : node.path()));
        // A bare pointer to the project's node, as are the keys of m_items: both hold until the
        // project builds its folder tree anew, after which buildTree has to run again.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&node)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        m_items.insert(&node, item);
        if (node.isFolder())
            for (const auto& [name, child] : node.children()) add(*child, item);
    };
    add(*root, nullptr);
    m_tree->expandItem(m_items.value(root));
    showMarks();
}

// Copies the state of m_marks to the items. It needs m_marks whenever m_items has entries, which
// buildTree sees to by filling both together.
void PublishDialog::showMarks() {
    m_showing = true;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const MarkState state = m_marks->state(it.key());
        it.value()->setCheckState(0, state == MarkState::Marked   ? Qt::Checked
                                     : state == MarkState::Partly ? Qt::PartiallyChecked
                                                                  : Qt::Unchecked);
    }
    m_showing = false;
    updateButtons();
}

void PublishDialog::updateButtons() {
    const bool site = !m_sites.sites().empty() && m_sites.current();
    // Without a current site the list, the tree and the mark buttons are disabled, which leaves
    // Setup as the way to make one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_siteBox, m_filters, m_all, m_none, m_tree}) w->setEnabled(site);
    // Marked folders alone are not enough; at least one file must be marked.
    m_publish->setEnabled(site && m_marks && !m_marks->markedFiles().empty());
}

void PublishDialog::markAll() {
    if (!m_marks) return;
    m_marks->all();
    showMarks();
}

void PublishDialog::markNone() {
    if (!m_marks) return;
    m_marks->none();
    showMarks();
}

void PublishDialog::useFilters() {
    if (!m_marks) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The filters are read from the profile at each click, so a change to them counts without
    // opening the dialog again.
    m_marks->useFilters(readPublishFilters(IniFile(m_profilePath)), m_sites.current());
    QApplication::restoreOverrideCursor();
    showMarks();
}

void PublishDialog::setup() {
    // The dialog edits m_sites itself, so OK has to write the list out and any other ending has to
    // load it again from the files.
    DestinationSiteDialog dialog(m_sites, m_prompt, this);
    const IniFile profile(m_profilePath);
    if (dialog.exec() == QDialog::Accepted) {
        if (DestinationSite* chosen = dialog.chosen()) m_sites.selectByName(chosen->name);
        fillSites();
        if (m_sites.save(m_siteFile, passwordKey(profile))) {
            // The save wrote the whole list, so sites that came from the records alone are now in
            // the site file as well. If it fails, the old copy stays, and closeSaving can still
            // see the difference and try again.
            m_savedSites = m_sites.sites();
            m_recordOnlySites.clear();
        }
        (void)savePublishRecords(m_sites, m_recordFile);
        IniFile(m_profilePath)
            .writeString("publisher", "last_site_name", m_sites.current() ? m_sites.current()->name : std::string());
    } else {
        // Cancelled: the lists as the files hold them.
        loadSites(profile);
        fillSites();
    }
    updateButtons();
}

// Sends the marked files to the current site and returns the engine's message, or an empty string
// when there is no site or no marks. It blocks until the run is over, though the progress dialog
// keeps events flowing.
std::string PublishDialog::publish() {
    DestinationSite* site = m_sites.current();
    if (!site || !m_marks) return {};
    const std::string root = m_project.rootFolder();
    std::vector<PublishItem> files;
    for (ProjectFolderNode* node : m_marks->markedFiles()) {
        const std::string& path = node->path();
        // The project's own files are the author's, not the site's.
        if (path == m_project.projectFilePath() || path == m_project.linkMapPath() ||
            path == m_project.projectFilePath() + ".journal")
            continue;
        files.push_back({path, relativeTo(path, root)});
    }
    std::vector<std::string> folders;
    // The root folder is left out, as it has no path relative to itself.
    for (ProjectFolderNode* node : m_marks->markedFolders())
        if (node != &m_marks->root()) folders.push_back(relativeTo(node->path(), root));

    const IniFile profile(m_profilePath);
    PublishOptions options;
    options.transfers = profile.getInt("publisher", "transfers", 1);
    options.proxy = publishProxy(profile);
    if (profile.getInt("publisher", "pub_trace_file", 0) != 0)
        options.traceFile = (std::filesystem::path(m_recordFile).parent_path() / "pubtrace.txt").string();
    if (const char* ca = std::getenv("SSL_CERT_FILE")) options.caFile = ca;

    ProgressDialog progress(static_cast<int>(files.size()), this);
    m_running = true;
    // What the run writes (a local site may lie inside the project) is no
    // outside change.
    const ChangeWatchPause ownWrites;
    DialogListener listener(&progress, this, *site, m_recordFile, [this](std::string_view question) {
        // An answer set beforehand (0 or more) replaces the question, and 1 means yes; a negative
        // value asks the user. This runs on the GUI thread, called from
        // DialogListener::createMissingFolder.
        if (m_createAnswer >= 0) return m_createAnswer == 1;
        return m_prompt.ask(Question::CreateDestination, question, kAppTitle, {Answer::Ok, Answer::Cancel}) ==
               Answer::Ok;
    });
    PublishEngine engine(*site, options, listener);
    std::atomic<bool> done{false};
    PublishOutcome outcome;
    // The thread uses the engine, the lists and the outcome by reference, so they are declared
    // before it and must outlive the join below. done is set after outcome is written.
    std::thread worker([&] {
        outcome = engine.run(files, folders);
        done.store(true);
    });
    connect(progress.stopButton(), &QPushButton::clicked, &progress, [&] {
        if (done.load()) progress.accept();
        else {
            // This merely asks the engine to stop. The dialog stays open with its status text
            // until the worker returns and done is set.
            engine.stop();
            progress.status(q(std::string(publish_text::kAborting)));
        }
    });
    // The worker does not close the dialog itself; the GUI thread looks every 100 ms whether it
    // has finished.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &progress, [&] {
        if (done.load()) progress.accept();
    });
    poll.start(100);
    // This event loop delivers the worker's queued reports and answers its blocking folder
    // question; without it the worker could wait forever.
    progress.exec();
    // The loop ends once done is set, so the engine has returned and no question is pending.
    // outcome is read only after this.
    worker.join();
    // The last reports of the worker (unmarking what arrived).
    QCoreApplication::sendPostedEvents();
    // Cleared after the queued reports have run, so no rebuild of the tree can come between them
    // and the end of the run.
    m_running = false;
    (void)savePublishRecords(m_sites, m_recordFile);
    showMarks();
    return outcome.message;
}

void PublishDialog::closeSaving() {
    const IniFile profile(m_profilePath);
    // Only a list that differs from the file is written: opening and
    // closing the dialog leaves the site file as it was, byte for byte.
    if (!sitesAsSaved()) (void)m_sites.save(m_siteFile, passwordKey(profile));
    // The last used site is written even when the site file is left alone, for loadSites to choose
    // next time.
    IniFile(m_profilePath)
        .writeString("publisher", "last_site_name", m_sites.current() ? m_sites.current()->name : std::string());
    accept();
}

void PublishDialog::run(CProject& project, UserPrompt& prompt, const std::string& profilePath,
                        const std::string& applicationDirectory, QWidget* parent, OutsideChanges outsideChanges) {
    PublishDialog dialog(project, prompt, profilePath, applicationDirectory, parent);
    // Set before exec(), since the timer started in the constructor first fires in that loop and
    // does nothing without a callback.
    dialog.setOutsideChanges(std::move(outsideChanges));
    dialog.exec();
}

}  // namespace corvell
