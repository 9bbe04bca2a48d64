/*
 * Joins the GUI to an editor conversation service and opens records in an editor or browser. Save
 * notices come in on the service's thread through forward(), which queues them to this object's
 * thread and blocks until an answer, a stop or the deadline. Records go the other way, first
 * reduced to plain paths or addresses and then handed one by one to the editor object. The
 * settings choose which programs that object uses.
 */
#include "app/EditorIntegration.h"

#include <QApplication>
#include <QCursor>
#include <atomic>
#include <chrono>
#include <future>

#include "project/SiteFile.h"
#include "project/UserPrompt.h"
#include "support/AppSettings.h"

namespace corvell {
namespace {
// How long a save notice waits for the GUI thread (a modal dialog's own
// loop still serves it).
constexpr auto kGuiAnswerWait = std::chrono::seconds(5);
}  // namespace

EditorIntegration::EditorIntegration(UserPrompt& prompt, SaveHandler notice, QObject* parent)
    : QObject(parent), m_notice(std::move(notice)) {
    m_client = std::make_unique<ConversationClient>();
    // The editor object works through the client by reference, so the client is made first;
    // likewise the service before its server.
    m_editor = std::make_unique<EditorBrowser>(*m_client, defaultLauncher(), prompt);
    m_editor->setBusyHook([](bool busy) {
        // Qt stacks override cursors, so each busy(true) needs its busy(false) or the wait cursor
        // stays.
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    });
    m_service = std::make_unique<CorvellService>([this](const std::string& path) { return forward(path); });
    m_server = std::make_unique<ConversationServer>(*m_service);
}

EditorIntegration::~EditorIntegration() { stopService(); }

bool EditorIntegration::startService(std::string* error) {
    return m_server->startService(kCorvellService, processEnvironment(), error);
}

void EditorIntegration::stopService() { m_server->stop(); }

SaveNoticeOutcome EditorIntegration::forward(const std::string& path) {
    // Shared with the queued call, which may run after this function has given up and returned; a
    // promise on the stack would be gone by then.
    auto answer = std::make_shared<std::promise<SaveNoticeOutcome>>();
    // A notice answered as not taken is not taken later either.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    std::future<SaveNoticeOutcome> outcome = answer->get_future();
    QPointer<EditorIntegration> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, answer, abandoned, path] {
            const bool take = self && self->m_notice && !abandoned->load();
            answer->set_value(take ? self->m_notice(path) : SaveNoticeOutcome::Unavailable);
        },
        Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + kGuiAnswerWait;
    // Waits in 50 ms steps because a stop of the service does not wake the future; a stop is thus
    // noticed within about one step rather than after the full five seconds.
    while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (m_server->stopping() || std::chrono::steady_clock::now() > deadline) {
            abandoned->store(true);
            // The GUI may have begun to take it in the meantime.
            if (outcome.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return outcome.get();
            return SaveNoticeOutcome::Unavailable;
        }
    }
    return outcome.get();
}

void EditorIntegration::applySettings(const AppSettings& settings) {
    const AppSettings& a = settings;
    m_editor->setSettings(
        {a.htmlEditor, a.htmlBrowser, a.cssEditor, a.editorDdeName.empty() ? std::string("nvkor") : a.editorDdeName});
}

void EditorIntegration::editRecords(const std::vector<SiteFile*>& records) {
    // The paths first: records may change while an editor is waited for.
    std::vector<std::string> paths;
    for (const SiteFile* r : records)
        if (r->isLocalFileURL()) paths.push_back(r->fullPath());
    for (const std::string& path : paths) (void)m_editor->editFile(path);
}

void EditorIntegration::viewRecordsInBrowser(const std::vector<SiteFile*>& records) {
    // Collected before the first launch, as in editRecords(); records must hold no null pointers.
    std::vector<std::string> addresses;
    addresses.reserve(records.size());
    for (const SiteFile* r : records) addresses.push_back(r->isWebAddress() ? r->url().toString() : r->fullPath());
    for (const std::string& a : addresses)
        if (!a.empty()) (void)m_editor->viewInBrowser(a);
}

}  // namespace corvell
