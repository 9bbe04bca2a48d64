#pragma once
// "View Site": maps a site on a web server from an address the user enters
// or picks (the last ten are remembered in the settings) and shows it as a
// site map. The scan runs on a worker thread; what it reports reaches the
// widgets as queued calls on the GUI thread, and a one-second timer notices
// its end. While it runs the dialog stays open: "&Stop" only asks the scan
// to end, and the partial map is shown once it has.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "external/ExternalSiteMap.h"
#include "project/CProject.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvell {

class MessageBoxPrompt;
class SiteMapWindow;
class UserPrompt;

class ViewSiteDialog : public QDialog {
    Q_OBJECT
public:
    // settingsPath is the program's settings file (empty: nothing is
    // remembered). prompt shows the message for an address that does not
    // parse; null means a message box.
    ViewSiteDialog(std::string settingsPath, std::string proxyURL, std::string noProxyPattern,
                   UserPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~ViewSiteDialog() override;
    ViewSiteDialog(const ViewSiteDialog&) = delete;
    ViewSiteDialog& operator=(const ViewSiteDialog&) = delete;

    // The View Site command: runs the dialog until it is closed.
    // openInBrowser shows an address of the map in the browser (none: the
    // desktop's default).
    static void run(const std::string& settingsPath, const std::string& proxyURL, const std::string& noProxyPattern,
                    QWidget* parent, std::function<void(const std::string&)> openInBrowser = {});
    void setBrowser(std::function<void(const std::string&)> openInBrowser) {
        m_openInBrowser = std::move(openInBrowser);
    }

    // From "&Map Now" until the map is shown.
    bool isMapping() const { return m_mapping; }
    // The last mapping's scanner, records and map; null or empty before one.
    const WebScanner* scanner() const { return m_scanner.get(); }
    const CProject::Records& records() const { return m_records; }
    SiteMapWindow* siteMap() const { return m_map; }

    QComboBox* siteBox() const { return m_site; }
    QPushButton* mapNowButton() const { return m_mapNow; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* helpButton() const { return m_help; }
    QLabel* statusLine() const { return m_status; }
    QLabel* countLine() const { return m_count; }

public slots:
    void mapNow();
    // "&Close" when no scan runs; otherwise "&Stop".
    void closeOrStop();
    // Escape and the window's close box act as the button does.
    void reject() override;

private:
    void readRememberedSites();
    void writeRememberedSites();
    void showProgress(const QString& url);
    // Every second while mapping: once the worker is done, shows the map.
    void poll();
    void showMap();
    void setWaitCursor(bool on);

    std::string m_settingsPath;
    std::function<void(const std::string&)> m_openInBrowser;
    std::string m_proxyURL;
    std::string m_noProxyPattern;
    std::unique_ptr<MessageBoxPrompt> m_boxes;
    UserPrompt* m_prompt;

    QComboBox* m_site = nullptr;
    QPushButton* m_mapNow = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_mapArea = nullptr;
    SiteMapWindow* m_map = nullptr;  // shows m_records and m_scanner
    QTimer m_timer;

    QString m_siteText;              // the address being mapped, as typed
    std::set<std::string> m_mapped;  // the addresses reported so far
    std::unique_ptr<WebScanner> m_scanner;
    CProject::Records m_records;
    bool m_mapping = false;
    bool m_waitCursor = false;

    std::atomic<bool> m_done{true};
    std::atomic<bool> m_stop{false};
    SiteMapRun m_run;  // written by the worker before it sets m_done; read after the join
    std::thread m_worker;
};

}  // namespace corvell
