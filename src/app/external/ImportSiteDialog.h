#pragma once
// The Import Site dialog: the index page picked elsewhere on disk, its map
// to a number of link levels, and the copy of everything visible or of the
// files picked in the map into a destination folder, then a remap.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "external/ImportSite.h"
#include "project/CProject.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace corvell {

class SiteMapWindow;
class UserPrompt;

class ImportSiteDialog : public QDialog {
    Q_OBJECT
public:
    // Maps the site from indexPage at once. remap runs after an import.
    ImportSiteDialog(const std::string& indexPage, std::string projectFolder, UserPrompt& prompt,
                     std::function<void()> remap, const std::string& proxyURL, const std::string& noProxyPattern,
                     QWidget* parent = nullptr);
    ~ImportSiteDialog() override;
    ImportSiteDialog(const ImportSiteDialog&) = delete;
    ImportSiteDialog& operator=(const ImportSiteDialog&) = delete;

    // The Import Site command: asks for the index page, then runs the dialog.
    static void run(CProject& project, UserPrompt& prompt, std::function<void()> remap, const std::string& proxyURL,
                    const std::string& noProxyPattern, QWidget* parent);

    // Rebuilds the map with the levels shown ("Map Now").
    void mapNow();
    // OK: checks the destination, imports, remaps and reports.
    void accept() override;

    const CProject::Records& records() const { return m_records; }
    int deepestLevel() const { return m_map ? m_map->deepestLevel : 0; }
    SiteMapWindow* siteMap() const { return m_siteMap; }
    QLineEdit* destinationEdit() const { return m_destination; }
    QSpinBox* levelsSpin() const { return m_levels; }
    QRadioButton* allVisibleButton() const { return m_allVisible; }
    QRadioButton* selectedOnlyButton() const { return m_selectedOnly; }
    QLabel* indexLine() const { return m_indexLine; }

private:
    void rebuild();
    void selectAllVisible();

    std::string m_projectFolder;
    UserPrompt& m_prompt;
    std::function<void()> m_remap;
    std::unique_ptr<ImportMap> m_map;
    CProject::Records m_records;
    SiteMapWindow* m_siteMap = nullptr;
    QLabel* m_indexLine = nullptr;
    QLineEdit* m_destination = nullptr;
    QSpinBox* m_levels = nullptr;
    QRadioButton* m_allVisible = nullptr;
    QRadioButton* m_selectedOnly = nullptr;
};

}  // namespace corvell
