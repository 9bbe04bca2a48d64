#pragma once
// The pocket view: every pocket that has entries, as a root item named after
// the pocket, with one child per entry (the file's path relative to the
// project folder). Pocket names are edited in place; files dropped from the
// desktop go into the pocket under the pointer or into a new pocket "New
// Pocket". The selection is the project's shared selection; a pocket item
// stands for its pocket node record.
#include <functional>

#include <QHash>
#include <QPointer>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/CCorvellDoc.h"

class QMenu;

namespace corvell {

class Pocket;
class SiteFile;
class UserPrompt;

class CBagView : public QTreeWidget, public ProjectView {
    Q_OBJECT
public:
    static constexpr int kRecordRole = Qt::UserRole;       // SiteFile* as quintptr
    static constexpr int kPocketRole = Qt::UserRole + 1;   // Pocket* as quintptr, on pocket items
    static constexpr int kCommandRole = Qt::UserRole + 2;  // an entry's pocket command (text), when it has one
    static constexpr const char* kFontSection = "bagview-font";

    CBagView(CCorvellDoc* document, QString profilePath, QWidget* parent = nullptr);
    ~CBagView() override;

    void setProject(CProject* project) override;
    void onUpdate(ViewHint hint, const HintArgument& argument) override;
    void setPrompt(UserPrompt* prompt) { m_prompt = prompt; }
    // What "Fix Broken Link..." does for a broken file of a pocket.
    void setFixBrokenLink(std::function<void(SiteFile*)> fix) { m_fixBrokenLink = std::move(fix); }
    // Edit File and View in Browser for the selected files.
    void setFileCommands(std::function<void()> edit, std::function<void()> browse) {
        m_editFile = std::move(edit);
        m_viewInBrowser = std::move(browse);
    }
    // What opening an entry that carries a pocket command does: the entry's
    // record and the command's stored text.
    void setRunPocketCommand(std::function<void(SiteFile*, const std::string&)> run) {
        m_runPocketCommand = std::move(run);
    }
    // Runs the pocket command of a file item, when it has one.
    void runCommandOf(QTreeWidgetItem* item);

    static SiteFile* recordOf(const QTreeWidgetItem* item);
    // The pocket of a pocket item, or of a file item's parent.
    static Pocket* pocketOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemForPocket(const Pocket* pocket) const;

    // Adds the files at paths (a folder gives the files in it) to the pocket
    // of target, or to a new pocket "New Pocket" when target is null.
    void dropPaths(const QStringList& paths, QTreeWidgetItem* target);
    // The context menu for a click on item (null: empty space).
    QMenu* buildContextMenu(QTreeWidgetItem* item, QWidget* parent);

public slots:
    void removeFromPocket();
    void deleteSelectedPockets();
    void renamePocket(QTreeWidgetItem* item);
    void chooseFont();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    // Every change to the pockets is kept in the project file at once.
    void saveProject();
    void addPocketItem(Pocket* pocket);
    void fillEntries(QTreeWidgetItem* pocketItem);
    SiteFile* nodeRecord(Pocket* pocket);
    QString entryLabel(const SiteFile& file) const;
    void selectionFromUser();
    void showSelection(const SiteFile* reveal);
    void pocketRenamed(QTreeWidgetItem* item, int column);
    void setDropTarget(QTreeWidgetItem* item);
    void applyFont();
    std::vector<SiteFile*> recordsForPaths(const QStringList& paths);

    CCorvellDoc* m_document;
    QString m_profilePath;
    CProject* m_project = nullptr;
    UserPrompt* m_prompt = nullptr;
    std::function<void(SiteFile*)> m_fixBrokenLink;
    std::function<void()> m_editFile;
    std::function<void()> m_viewInBrowser;
    std::function<void(SiteFile*, const std::string&)> m_runPocketCommand;
    bool m_updating = false;
    QHash<const Pocket*, std::string> m_nodeKeys;
    QTreeWidgetItem* m_dropTarget = nullptr;
    QPoint m_lastClick;
    bool m_menuSuppressed = false;  // a right click with Shift or Ctrl shows no menu
    QList<bool> m_rememberedExpanded;
    int m_rememberedScroll = 0;
};

}  // namespace corvell
