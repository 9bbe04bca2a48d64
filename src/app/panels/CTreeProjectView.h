#pragma once
// The project panel: the project's folder tree as found on disk. Files show
// their display-kind icon and, while "view site files" is on, the "orphan"
// or "sitefile" mark left of it. The selection is the project's shared
// selection: choosing items here selects their records and tells the other
// views (hint 1); a selection made elsewhere shows here.
#include <QHash>
#include <QSet>
#include <QTreeWidget>

#include "app/CCorvellDoc.h"

namespace corvell {

class ProgressReporter;
class ProjectFolderNode;
class SiteFile;
class UserPrompt;

class CTreeProjectView : public QTreeWidget, public ProjectView {
    Q_OBJECT
public:
    // Item data: the file's record (as quintptr), its mark and icon names.
    static constexpr int kRecordRole = Qt::UserRole;
    static constexpr int kMarkRole = Qt::UserRole + 1;
    static constexpr int kIconRole = Qt::UserRole + 2;

    CTreeProjectView(CCorvellDoc* document, QWidget* parent = nullptr);
    ~CTreeProjectView() override;

    void setProject(CProject* project) override;
    void onUpdate(ViewHint hint, const HintArgument& argument) override;

    void setViewSiteFiles(bool on) { m_viewSiteFiles = on; }
    void setProgress(ProgressReporter* progress) { m_progress = progress; }
    // The item showing a record, or null.
    QTreeWidgetItem* itemForRecord(const SiteFile* record) const { return m_items.value(record); }
    static SiteFile* recordOf(const QTreeWidgetItem* item);

    void rebuild();

    // File operations on the panel's items; questions and messages go
    // through the prompt.
    void setPrompt(UserPrompt* prompt) { m_prompt = prompt; }
    // Gives the item's file or folder a new name, as a label edit does.
    bool renameItem(QTreeWidgetItem* item, const QString& newName);
    // Asks first (Yes / No, No the default), naming what goes, the home page
    // and the files pages link to; then moves the selected files and folders
    // to the trash, maps the site again so that links to them show broken,
    // and saves the project. True when something was deleted.
    bool deleteSelected();
    // Whether any file or folder of the panel is selected (folders are not
    // in the project's shared selection).
    bool hasSelectedItems() const;
    // Opens the item's name for editing, chosen without its extension.
    void startRename(QTreeWidgetItem* item);
    // The folder that New Folder and Paste work in: the current folder, the
    // folder of the current file, or the project folder.
    QString targetFolder() const;
    static QString pathOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemForPath(const QString& path) const;

signals:
    // A file was double-clicked or chosen with Enter: it is to be opened
    // (pages in the HTML editor, other files with their program). A folder
    // only opens or closes in the panel.
    void fileActivated(const QString& path);

protected:
    // Dragging files out of the panel carries them as file URLs, so the
    // pocket view and other programs take them like a drop from the desktop.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Files dropped on the panel are copied into the folder under the
    // pointer; the panel's own items dragged there are moved (copied with Ctrl).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void fill(QTreeWidgetItem* parent, ProjectFolderNode& folder);
    void decorate(QTreeWidgetItem* item, SiteFile* record) const;
    void selectionFromUser();
    void showSelection(const SiteFile* focus);
    QSet<QString> expandedFolders() const;
    QStringList selectedPaths() const;
    void labelEdited(QTreeWidgetItem* item, int column);
    void newFolder();
    void paste(bool move);
    QString folderAt(const QPoint& point) const;
    void transfer(const QStringList& paths, const QString& target, bool move);

    CCorvellDoc* m_document;
    CProject* m_project = nullptr;
    ProgressReporter* m_progress = nullptr;
    bool m_viewSiteFiles = true;
    bool m_updating = false;
    bool m_broadcasting = false;  // the panel's own hint 1 is on its way
    bool m_inFileOp = false;
    UserPrompt* m_prompt = nullptr;
    QStringList m_clipboard;  // paths cut or copied
    QSet<QString> m_rememberedExpanded;
    int m_rememberedScroll = 0;
    QHash<const SiteFile*, QTreeWidgetItem*> m_items;
};

// The icon of a file: the kind icon, with the site mark left of it when
// mark is not empty (orphan or sitefile), or blank room for it when
// withMarkRoom is set.
QIcon fileIcon(const QString& kind, const QString& mark, bool withMarkRoom);

}  // namespace corvell
