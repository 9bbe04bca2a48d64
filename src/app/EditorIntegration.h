#pragma once
// The program's side of working beside the editor and the browser: its own
// conversation service "CORVELL" (the editor's save notices), the client
// that talks to the companion editor and to browsers, and the editor and
// browser operations with the settings' programs.
//
// Save notices arrive on the service's thread; each is handed to the GUI
// thread and answered once the GUI has taken it (or at once, as not taken,
// when the GUI does not answer in time or the service is stopping).
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/ConversationClient.h"
#include "integration/ConversationServer.h"
#include "integration/CorvellService.h"
#include "integration/EditorBrowser.h"

namespace corvell {

class SiteFile;
class UserPrompt;
struct AppSettings;

class EditorIntegration : public QObject {
    Q_OBJECT
public:
    // notice runs on the GUI thread with the saved file's path.
    using SaveHandler = std::function<SaveNoticeOutcome(const std::string& path)>;
    EditorIntegration(UserPrompt& prompt, SaveHandler notice, QObject* parent = nullptr);
    ~EditorIntegration() override;

    // Starts the service; its failure (another Corvell offers it) is
    // answered with the reason and leaves the rest working.
    bool startService(std::string* error = nullptr);
    void stopService();
    ConversationServer& server() { return *m_server; }
    EditorBrowser& editorBrowser() { return *m_editor; }
    ConversationClient& client() { return *m_client; }

    // The editors and the browser the settings name.
    void applySettings(const AppSettings& settings);
    // Edit File for each local file of records, in their order.
    void editRecords(const std::vector<SiteFile*>& records);
    // View in Browser for each record: its web address, or its file.
    void viewRecordsInBrowser(const std::vector<SiteFile*>& records);

private:
    SaveNoticeOutcome forward(const std::string& path);

    SaveHandler m_notice;
    std::unique_ptr<ConversationClient> m_client;
    std::unique_ptr<EditorBrowser> m_editor;
    std::unique_ptr<CorvellService> m_service;
    std::unique_ptr<ConversationServer> m_server;
};

}  // namespace corvell
