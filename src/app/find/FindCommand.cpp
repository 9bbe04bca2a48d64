/*
 * Carries a find or replace from the user's request through a threaded search to the chosen
 * follow-up, a pocket or a rewrite of the pages. runFindCommand gathers what it needs from the
 * project on the calling thread, then passes the search to FindProgressDialog::run, which returns
 * only after joining the worker; this is why the work may write to the caller's locals by
 * reference. replaceAllPages runs behind the same dialog and then goes from commit to remap, save
 * and the end of the journal, in that order. Pocket entries keep a request as text, which
 * runPocketCommand reads back later.
 */
#include "app/find/FindCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>
#include <thread>

#include "app/find/FindReplaceDialog.h"
#include "app/find/FindResultsDialog.h"
#include "find/PageFind.h"
#include "project/CProject.h"
#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "weblib/WebDocumentCollection.h"

namespace corvell {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class MetaNameCollector : public DocumentListener {
public:
    bool documentProcessed(const WebDocumentPtr& document, std::optional<std::string_view>) override {
        if (document)
            for (const auto& pair : document->getMetaPairs()) names.insert(pair.first);
        return true;
    }
    std::set<std::string> names;
};

// "Could not read document.\n" and the pages, one a line.
void reportPages(UserPrompt* prompt, std::string_view lead, const std::vector<std::string>& pages) {
    // No line break is added after the lead, so the lead must bring its own: pages a.htm and b.htm
    // give the lead, then "a.htm", a line break and "b.htm". An empty list shows nothing.
    if (!prompt || pages.empty()) return;
    std::string text(lead);
    for (std::size_t i = 0; i < pages.size(); ++i) text += (i ? "\n" : "") + pages[i];
    prompt->message(text, kAppTitle);
}

int selectedFiles(const CProject& project) {
    // Null entries and pocket nodes do not count, so a selection of two files and one pocket node
    // gives 2. At 0 the dialog's pages refuse the "Selected files only" scope.
    int n = 0;
    for (const SiteFile* r : project.selection())
        if (r && !r->isPocketNode()) ++n;
    return n;
}

std::string projectFolder(const CProject& project) {
    return project.folderTree() ? project.folderTree()->path() : std::string();
}

void savePocket(CProject& project, const FindRequest& request, const std::vector<FindHit>& hits) {
    const std::string name = findPocketName(request);
    if (request.replaceMode) {
        // One command text serves every entry. The page need not be in it, because
        // runPocketCommand sets the file name when the entry is used. Hits without a record are
        // skipped, here and in the plain find below.
        const std::string command = request.pocketCommandCopy().toText();
        std::vector<CProject::RecordCommand> entries;
        for (const FindHit& h : hits)
            if (h.record) entries.emplace_back(h.record, command);
        project.createPocket(name, std::move(entries));
    } else {
        std::vector<SiteFile*> files;
        for (const FindHit& h : hits)
            if (h.record) files.push_back(h.record);
        project.createPocket(name, files);
    }
    // A failed save has told the user through the project's prompt.
    if (!project.projectFilePath().empty()) (void)project.save();
}

}  // namespace

std::vector<std::string> collectMetaNames(WebDocumentCollection& collection) {
    auto collector = std::make_shared<MetaNameCollector>();
    // Listeners already attached are dropped before the replay and are not put back, so a caller
    // that still needs them has to add them again.
    collection.clearListeners();
    collection.addListener(collector);
    collection.replayDocuments();
    collection.clearListeners();
    return {collector->names.begin(), collector->names.end()};
}

std::string findPocketName(const FindRequest& request) {
    // The same name labels the undo step in replaceAllPages. With displays a and b, a find gives
    // "Find a" and a replace gives "Find a Replace with b".
    std::string name = std::string(find_command_text::kPocketPrefix) + request.labelledFindDisplay();
    if (request.replaceMode)
        name += std::string(find_command_text::kPocketReplaceWith) + request.labelledReplaceDisplay();
    return name;
}

// ---- Progress ----------------------------------------------------------------

FindProgressDialog::FindProgressDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    m_current = new QLabel(this);
    m_current->setTextFormat(Qt::PlainText);
    m_current->setMinimumWidth(420);
    m_bar = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a busy bar, which stands until the worker reports its count.
    m_bar->setRange(0, 0);
    m_stop = new QPushButton(tr("Stop"), this);
    connect(m_stop, &QPushButton::clicked, this, &FindProgressDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_current);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);

    // The worker emits these signals but the slots touch widgets, so the connections must be
    // queued to run on the GUI thread.
    connect(&m_progress, &WorkerProgress::statusChanged, m_current, &QLabel::setText, Qt::QueuedConnection);
    // A count of 0 is raised to 1, since a range of 0 to 0 would turn the bar back into a busy
    // indicator.
    connect(
        &m_progress, &WorkerProgress::rangeChanged, this, [this](int count) { m_bar->setRange(0, std::max(count, 1)); },
        Qt::QueuedConnection);
    connect(&m_progress, &WorkerProgress::positionChanged, m_bar, &QProgressBar::setValue, Qt::QueuedConnection);
    connect(
        &m_progress, &WorkerProgress::workEnded, this,
        [this] {
            m_ended = true;
            accept();
        },
        Qt::QueuedConnection);
}

void FindProgressDialog::reject() {
    // Until the worker has ended, the dialog must stay up: closing it early would let exec()
    // return, and the join in run() would then block the GUI thread with no dialog to show for it.
    if (m_ended) {
        QDialog::reject();
        return;
    }
    m_progress.requestStop();
    m_stop->setEnabled(false);
}

void FindProgressDialog::run(QWidget* parent, const QString& caption, const std::function<void(const QString&)>& status,
                             const std::function<void(ProgressReporter&)>& work) {
    FindProgressDialog dialog(caption, parent);
    if (status) connect(&dialog.m_progress, &WorkerProgress::statusChanged, &dialog, status, Qt::QueuedConnection);
    // The worker may finish before exec() starts. Its workEnded is then waiting in the event queue
    // and closes the dialog as soon as the loop runs.
    std::thread worker([&dialog, &work] {
        work(dialog.m_progress);
        emit dialog.m_progress.workEnded();
    });
    dialog.exec();
    // The thread holds references to the dialog and to work, so it must be over before this
    // function returns and destroys the dialog.
    worker.join();
}

// ---- The commands ------------------------------------------------------------

void runFindCommand(const FindCommandHost& host, bool replaceMode) {
    if (!host.project) return;
    CProject& project = *host.project;
    FindReplaceDialog::Setup setup;
    setup.replaceMode = replaceMode;
    setup.metaNames = collectMetaNames(project.scanner());
    setup.selectedFiles = selectedFiles(project);
    setup.applicationDirectory = host.applicationDirectory;
    setup.profilePath = host.profilePath;
    setup.prompt = host.prompt;
    FindRequest request;
    {
        // The inner scope destroys this dialog before the progress dialog opens; only the request
        // outlives it.
        FindReplaceDialog dialog(std::move(setup), host.parent);
        dialog.exec();
        if (dialog.findResult() != 1) return;
        request = dialog.request();
    }

    const PageFind find(request);
    const std::vector<FindCandidate> candidates = findCandidates(project, request.scope);
    FindResult result;
    FindProgressDialog::run(host.parent, qs(replaceMode ? find_text::kReplaceCaption : find_text::kFindCaption),
                            host.status,
                            [&](ProgressReporter& progress) { result = searchPages(find, candidates, &progress); });
    if (host.ready) host.ready();
    reportPages(host.prompt, find_text::kCannotOpen, result.unreadable);
    if (result.hits.empty()) {
        // A stopped search has not seen every page, so it must not claim that nothing was found.
        // Hits made before a stop still go on to the results dialog.
        if (!result.stopped && host.prompt)
            host.prompt->message(std::string(find_text::kNothingFound) + "\n" + request.labelledFindDisplay(),
                                 kAppTitle);
        return;
    }

    FindResultsDialog results(request, result.hits, QString::fromStdString(projectFolder(project)), host.parent);
    results.setEditorRoute(host.editor);
    switch (results.exec()) {
        case FindResultsDialog::SaveInPocket: savePocket(project, request, result.hits); break;
        // The result can be dropped because replaceAllPages reports failures through host.prompt
        // itself.
        case FindResultsDialog::ReplaceAll: (void)replaceAllPages(host, request, result.hits); break;
        default: break;
    }
}

ReplaceResult replaceAllPages(const FindCommandHost& host, const FindRequest& request,
                              const std::vector<FindHit>& hits) {
    const PageFind find(request);
    // The undo step is opened before the worker starts, so that it is ready when replaceInPages is
    // given the undo.
    if (host.undo) host.undo->begin(findPocketName(request));
    const ReplaceJournal journal = host.project ? replaceJournalFor(*host.project) : ReplaceJournal{};
    ReplaceResult result;
    FindProgressDialog::run(host.parent, qs(find_text::kReplaceCaption), host.status, [&](ProgressReporter& progress) {
        result = replaceInPages(find, hits, &progress, host.undo, journal);
    });
    if (host.ready) host.ready();
    if (host.prompt) {
        if (const std::string text = replaceFailureText(result); !text.empty()) host.prompt->message(text, kAppTitle);
    }
    // Without a commit there is no remap and no save, and finishReplace is not called.
    if (!result.committed) return result;
    // The map shows the pages as they are now; once it is saved the replace
    // is over. Until then the journal stays, so that a crash or a failed
    // save leaves the next open to map the site afresh.
    if (host.remap) host.remap();
    // With no project, or one that has no file yet, there is nothing to save, and that counts as
    // saved.
    const bool saved = !host.project || host.project->projectFilePath().empty() || host.project->save();
    if (saved) {
        if (result.journalPending) finishReplace(journal);
    } else if (host.prompt) {
        host.prompt->message(find_command_text::kLinkMapNotSaved, kAppTitle);
    }
    return result;
}

void runPocketCommand(UserPrompt& prompt, std::string_view command, const std::string& fileName,
                      const std::function<void(const FindRequest&)>& editor) {
    std::optional<FindRequest> request = FindRequest::fromText(command);
    if (!request) {
        prompt.message(find_text::kInvalidPocketCommand, kAppTitle);
        return;
    }
    request->fileName = fileName;
    if (editor) editor(*request);
}

bool undoReplace(ReplaceUndo& undo, UserPrompt& prompt) {
    const ReplaceUndo::Outcome outcome = undo.undo();
    const std::string text = ReplaceUndo::outcomeText(outcome);
    if (!text.empty()) prompt.message(text, kAppTitle);
    return !outcome.restored.empty();
}

}  // namespace corvell
