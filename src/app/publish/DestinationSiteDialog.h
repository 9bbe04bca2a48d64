#pragma once
// The "Destination Site" dialog: the list of sites with a name, Local or
// Remote, the local folder or the host, user, password, server folder and
// SSH key file of each, New and Delete. It works on the publish dialog's list directly; each
// site is checked (the commit rules of SiteList::check) before another is
// shown and on OK.
#include <QDialog>

#include "publish/DestinationSite.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

namespace corvell {

class UserPrompt;

class DestinationSiteDialog : public QDialog {
    Q_OBJECT
public:
    DestinationSiteDialog(SiteList& sites, UserPrompt& prompt, QWidget* parent = nullptr);

    // The site chosen with OK, or none (an empty list left empty).
    DestinationSite* chosen() const { return m_chosen; }
    // Checks and keeps the shown fields in the current site.
    bool commit();
    void newSite();
    void deleteSite();
    void accept() override;

    QListWidget* list() const { return m_list; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* hostEdit() const { return m_host; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* remotePathEdit() const { return m_remotePath; }
    QLineEdit* keyFileEdit() const { return m_keyFile; }
    QLineEdit* localPathEdit() const { return m_localPath; }
    QRadioButton* localButton() const { return m_local; }
    QRadioButton* remoteButton() const { return m_remote; }

private:
    void show(std::size_t index);
    void showGroups();
    DestinationSite fields() const;

    SiteList& m_sites;
    UserPrompt& m_prompt;
    DestinationSite m_fresh;  // shown while the list is empty
    std::size_t m_shown = 0;  // index in the list (== size while the fresh site shows)
    DestinationSite* m_chosen = nullptr;
    bool m_filling = false;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_remote = nullptr;
    QLineEdit* m_localPath = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_remotePath = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QPushButton* m_browseKey = nullptr;
    QWidget* m_localGroup = nullptr;
    QWidget* m_remoteGroup = nullptr;
};

}  // namespace corvell
