#pragma once
// "Publish Project to Web Site": the destination site (with Setup), the
// project's files with their marks (All, None, Use Filters), and Publish,
// which sends the marked files on a worker thread behind a progress dialog
// with Stop. Every file that arrives is unmarked and its record kept at
// once; the run's error, if any, is told when the progress dialog closes.
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "publish/DestinationSite.h"
#include "publish/PublishMarks.h"

class QComboBox;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvell {

class CProject;
class IniFile;
class ProjectFolderNode;
class UserPrompt;

class PublishDialog : public QDialog {
    Q_OBJECT
public:
    // applicationDirectory holds publish.wph and publish.wpf.
    PublishDialog(CProject& project, UserPrompt& prompt, std::string profilePath,
                  const std::string& applicationDirectory, QWidget* parent = nullptr);
    ~PublishDialog() override;

    // Takes up changes made to the project's files outside the program while
    // the dialog is open: tells the user, remaps, and answers whether it did.
    using OutsideChanges = std::function<bool()>;

    static void run(CProject& project, UserPrompt& prompt, const std::string& profilePath,
                    const std::string& applicationDirectory, QWidget* parent, OutsideChanges outsideChanges = {});

    void setOutsideChanges(OutsideChanges take) { m_outsideChanges = std::move(take); }
    // The dialog's half-second look (also while not in front, for tests):
    // outside changes remap the project, and the marking tree is built
    // again with the marks it had; files new to the tree are marked.
    void takeOutsideChanges();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // "&Publish": the run to its end; answers the run's message (empty when
    // all went well).
    std::string publish();
    void setup();
    void useFilters();
    void markAll();
    void markNone();

    SiteList& sites() { return m_sites; }
    PublishMarks& marks() { return *m_marks; }
    QComboBox* siteBox() const { return m_siteBox; }
    QTreeWidget* tree() const { return m_tree; }
    QPushButton* publishButton() const { return m_publish; }
    // The tree's item of a folder-tree node.
    QTreeWidgetItem* itemOf(const ProjectFolderNode* node) const { return m_items.value(node); }

    // What a run asks when the destination folder is missing (tests answer).
    void setCreateFolderAnswer(bool yes) { m_createAnswer = yes ? 1 : 0; }

private:
    void fillSites();
    void buildTree();
    std::vector<std::string> unmarkedPaths() const;
    void rebuildKeepingMarks(const std::vector<std::string>& unmarked);
    void showMarks();
    void updateButtons();
    void closeSaving();
    // The site file and the record file as they are on disk, the last used
    // site chosen (or, when it is gone, the first).
    void loadSites(const IniFile& profile);
    // Whether the list holds what the site file holds, leaving out the
    // sites only the record file names.
    bool sitesAsSaved() const;

    CProject& m_project;
    UserPrompt& m_prompt;
    std::string m_profilePath;
    std::string m_siteFile;
    std::string m_recordFile;
    SiteList m_sites;
    // The sites as the site file holds them (without records), and the
    // names the record file alone brought: neither kind is the user's new
    // work, so neither makes Close write the site file.
    std::vector<DestinationSite> m_savedSites;
    std::vector<std::string> m_recordOnlySites;
    std::unique_ptr<PublishMarks> m_marks;
    QHash<const ProjectFolderNode*, QTreeWidgetItem*> m_items;
    QComboBox* m_siteBox = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_filters = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QTimer* m_changeTimer = nullptr;
    OutsideChanges m_outsideChanges;
    int m_createAnswer = -1;  // -1: ask the user
    bool m_showing = false;
    bool m_running = false;   // a run and its progress dialog are under way
    bool m_checking = false;  // outside changes are being taken up
};

}  // namespace corvell
