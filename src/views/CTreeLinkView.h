#pragma once
// The Tree View: the project's link map as an indented tree, the home page
// at the top and below each page every document it links to, in link order
// (LinkTreeModel). Shares the selection, the Minimal View filter, the file
// drag and most context-menu commands with the Web View, and keeps its
// display options in the profile. GUI thread only.
#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/ViewNotifier.h"
#include "views/LinkTreeModel.h"
#include "views/LinkViewHooks.h"

class QMenu;

namespace corvell {

class CProject;
class IniFile;
class SiteFile;
struct FontRecord;

struct TreeViewHooks : LinkViewHooks {
    // The duplicate-links switch changed in this view; the program records
    // it and tells the other views (hint 18).
    std::function<void(bool shown)> showDuplicatesChanged;
    // The icon of a file-kind icon name (project/FileKinds.h).
    std::function<QIcon(const QString& name)> icon;
};

// Command ids of the context menu.
namespace treeview_command {
inline constexpr int kEditFile = 32821;
inline constexpr int kViewInBrowser = 32822;
inline constexpr int kProperties = 32823;
inline constexpr int kFont = 32824;
inline constexpr int kShowFilenames = 32835;
inline constexpr int kFixBrokenLink = 32836;
inline constexpr int kShowDuplicates = 32876;
inline constexpr int kFullView = 32885;
}  // namespace treeview_command

class CTreeLinkView : public QTreeView {
    Q_OBJECT
public:
    // Reads its flags (and later writes them) from profile, which may be null
    // and must outlive the view.
    explicit CTreeLinkView(IniFile* profile, TreeViewHooks hooks = {}, QWidget* parent = nullptr);
    ~CTreeLinkView() override;

    // An update from the project (hint numbers of project/ViewNotifier.h).
    void onUpdate(ViewHint hint, const HintArgument& argument = {});
    // A command of the context menu (treeview_command ids); the record
    // commands act on the item at the last right click.
    void onCommand(int id);
    // The context menu for the item at a viewport point, ready to show.
    std::unique_ptr<QMenu> contextMenu(QPoint point);
    // A double click or Enter on an item opens its file: Edit File for a
    // local file, View in Browser for an address elsewhere.
    void openItem(const QModelIndex& index);

    LinkTreeModel* linkModel() const { return m_model; }
    bool displayFilenames() const { return m_displayFilenames; }
    bool showDuplicates() const { return m_showDuplicates; }
    bool fullView() const { return m_fullView; }
    // The colour the settings keep for the labels.
    QColor textColour() const { return m_textColour; }
    // The colour the labels are drawn in: the kept one where it reads on
    // the background, else the palette's text colour.
    QColor shownTextColour() const { return palette().color(QPalette::Text); }
    // The item of a record that lists its links, or invalid.
    QModelIndex indexForRecord(const SiteFile* record) { return m_model->indexForRecord(record); }

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void focusInEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // Files dragged over a page of the project (not broken, not outside the
    // project folder) mark its row as the drop target.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The state kept across a rebuild: the expanded flag of every item that
    // lists links, by record key, and the first visible and selected items
    // as key paths.
    struct SavedState {
        QHash<QString, bool> expanded;
        QStringList firstVisible;
        QStringList selected;
    };

    CProject* currentProject();
    // The row under a viewport point whose page takes dropped files.
    QModelIndex dropTargetAt(QPoint point);
    void build();
    void saveState();
    void rebuildKeepingState();
    void restoreState(const SavedState& state);
    void restoreExpanded(const QModelIndex& index, const SavedState& state);
    // Makes the item's rows, then opens it.
    void expandItem(const QModelIndex& index);
    void collectExpanded(const QModelIndex& index, SavedState& state) const;
    // Makes the item the only selected one and shows it, without telling
    // the project.
    void showItem(const QModelIndex& index);
    void announce(SiteFile* record);
    void applyFont(const FontRecord& record);
    void applyTextColour();
    void saveFlags();

    IniFile* m_profile;
    TreeViewHooks m_hooks;
    LinkTreeModel* m_model;  // owned as a child object
    CProject* m_project = nullptr;
    bool m_displayFilenames = true;
    bool m_showDuplicates = true;
    bool m_fullView = true;
    std::optional<std::vector<std::string>> m_minimalTypes;
    std::optional<SavedState> m_saved;  // kept from hint 13 for the rebuild
    QFont m_font;
    QColor m_textColour;
    QPoint m_lastClick{-1, -1};
    bool m_announcing = false;
    bool m_showing = false;  // the view, not the user, changes the selection
    QPersistentModelIndex m_dropTarget;
};

}  // namespace corvell
