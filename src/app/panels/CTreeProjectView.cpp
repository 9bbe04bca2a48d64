/*
 * Mirrors the project's folder tree in a tree widget and turns clicks, drags, label edits and view
 * hints into selection changes and file operations. An item is tied to the disk by the path in its
 * tooltip role and to the project by a record pointer in kRecordRole, with m_items leading back
 * from record to item. rebuild() throws the items away and makes new ones, so work that outlasts
 * an event carries paths, not item pointers. m_updating mutes the widget's signals while code
 * changes the tree, m_broadcasting marks the panel's own selection hint, and m_inFileOp keeps file
 * operations from nesting.
 */
#include "app/panels/CTreeProjectView.h"
#include "office/ProgramOfficeLinks.h"
#include "views/DroppedFiles.h"

#include <QCollator>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <string>

#include "app/FileOperationRunner.h"
#include "app/Icons.h"
#include "app/ViewFont.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/DeleteQuestion.h"
#include "project/FileKinds.h"
#include "project/FileOperations.h"
#include "project/ProgressReporter.h"
#include "project/ProjectPaths.h"
#include "project/UserPrompt.h"
#include "weblib/URL.h"

namespace corvell {

// With mark room the picture is two squares side by side with a 2 pixel gap, the left one blank
// when mark is empty, so names line up whether or not a file is marked. Without mark room the mark
// is ignored and the plain kind icon comes back.
QIcon fileIcon(const QString& kind, const QString& mark, bool withMarkRoom) {
    if (!withMarkRoom) return programIcon(kind);
    static QHash<QString, QIcon> cache;
    // Both names go into the key, as the same kind is drawn differently under another mark:
    // "orphan|generic" and "|generic" are two entries.
    const QString key = mark + QLatin1Char('|') + kind;
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QIcon icon;
    for (int size : {16, 24}) {
        // Size 16 gives 34 by 16 pixels, the icon size rebuild() sets while marks are shown; size
        // 24 gives 50 by 24.
        QPixmap pm(size * 2 + 2, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        if (!mark.isEmpty()) p.drawPixmap(0, 0, programIcon(mark).pixmap(size, size));
        p.drawPixmap(size + 2, 0, programIcon(kind).pixmap(size, size));
        p.end();
        icon.addPixmap(pm);
    }
    cache.insert(key, icon);
    return icon;
}

// Joins the document's views, through which setProject() and onUpdate() are reached; the
// destructor leaves them again so the document keeps no pointer to a dead panel.
CTreeProjectView::CTreeProjectView(CCorvellDoc* document, QWidget* parent) : QTreeWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("ProjectPanel"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view opens no editor by itself: a label is edited only through startRename(), though
    // file and folder items are flagged editable.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CTreeProjectView::selectionFromUser);
    connect(this, &QTreeWidget::itemChanged, this, &CTreeProjectView::labelEdited);
    // Only file items carry the record role; folders keep their double
    // click for opening and closing.
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The role's validity is tested, not the pointer. A file without a record holds 0 there,
        // which is still a valid value, so it can be activated too.
        if (item && item->data(0, kRecordRole).isValid()) emit fileActivated(pathOf(item));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (!recordOf(item))
            item->setIcon(0, programIcon(QString::fromLatin1(kIconOpenFolder.data(), kIconOpenFolder.size())));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        if (!recordOf(item))
            item->setIcon(0, programIcon(QString::fromLatin1(kIconClosedFolder.data(), kIconClosedFolder.size())));
    });
    if (m_document) m_document->addView(this);
}

CTreeProjectView::~CTreeProjectView() {
    if (m_document) m_document->removeView(this);
}

QStringList CTreeProjectView::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// A null result, when no item has a path, makes Qt start no drag at all. The caller takes
// ownership of a returned object.
QMimeData* CTreeProjectView::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QList<QUrl> urls;
    for (const QTreeWidgetItem* item : items) {
        const QString path = item->data(0, Qt::ToolTipRole).toString();
        if (!path.isEmpty()) urls << QUrl::fromLocalFile(path);
    }
    if (urls.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

SiteFile* CTreeProjectView::recordOf(const QTreeWidgetItem* item) {
    // An item whose role was never set, such as a folder, yields 0 and so a null record. The
    // pointer is stored as a plain number and does not keep the record alive, so items must be
    // gone before their records are.
    return item ? reinterpret_cast<SiteFile*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

// The remembered folders and scroll position belong to the former project and are dropped before
// the new tree is built. A null project leaves the panel empty.
void CTreeProjectView::setProject(CProject* project) {
    m_project = project;
    m_rememberedExpanded.clear();
    m_rememberedScroll = 0;
    rebuild();
}

// Folders are noted by path, since the items themselves do not survive a rebuild. The iterator
// wants a non-const widget, hence the cast; nothing is changed through it.
QSet<QString> CTreeProjectView::expandedFolders() const {
    QSet<QString> out;
    for (QTreeWidgetItemIterator it(const_cast<CTreeProjectView*>(this)); *it; ++it)
        if ((*it)->isExpanded()) out.insert((*it)->data(0, Qt::ToolTipRole).toString());
    return out;
}

// Builds the tree afresh from the project's folder nodes. The remembered folders are those noted
// at RemapAboutToStart, matched by path, so a folder that has since changed its name comes back
// closed.
void CTreeProjectView::rebuild() {
    // Clearing, filling and selecting raise the widget's signals. Without this flag
    // selectionFromUser() would write the half-built tree's selection into the project.
    m_updating = true;
    clear();
    m_items.clear();
    setIconSize(m_viewSiteFiles ? QSize(34, 16) : QSize(16, 16));
    if (m_project && m_project->folderTree()) {
        ProjectFolderNode& root = *m_project->folderTree();
        const QString rootPath = QString::fromStdString(root.path());
        // A path such as "C:/" has no last name part, so the whole path becomes the label then.
        const QString rootName = QFileInfo(rootPath).fileName();
        auto* rootItem = new QTreeWidgetItem(this, QStringList(rootName.isEmpty() ? rootPath : rootName));
        rootItem->setData(0, Qt::ToolTipRole, QString::fromStdString(root.path()));
        rootItem->setIcon(0, programIcon(QStringLiteral("open_folder")));
        fill(rootItem, root);
        rootItem->setExpanded(true);
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (m_rememberedExpanded.contains((*it)->data(0, Qt::ToolTipRole).toString())) (*it)->setExpanded(true);
        if (m_progress) m_progress->setStatus(kReadyText);
        // New items start unselected; this brings back the selection held by the records. The null
        // focus keeps it from scrolling, which is left to the next line.
        showSelection(nullptr);
        verticalScrollBar()->setValue(m_rememberedScroll);
    }
    m_updating = false;
}

namespace {

// Folders first, then files; names as people read them: "page88" before
// "page472", letter case aside.
std::vector<std::pair<QString, ProjectFolderNode*>> sortedChildren(ProjectFolderNode& folder) {
    static const QCollator collator = [] {
        // The "C" locale compares code points, numbers and case included.
        QCollator c(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    std::vector<std::pair<QString, ProjectFolderNode*>> out;
    for (const auto& [name, child] : folder.children()) out.emplace_back(QString::fromStdString(name), child.get());
    // Names that compare equal, such as "Index.htm" and "index.htm", keep the order in which the
    // folder lists them, so the tree does not shuffle between rebuilds.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second->isFolder() != b.second->isFolder()) return a.second->isFolder();
        return collator.compare(a.first, b.first) < 0;
    });
    return out;
}

}  // namespace

// Adds the folder's children below parent and calls itself for subfolders. Only files with a
// record enter m_items; others are shown but take no part in the shared selection. The root item
// is made in rebuild() without the editable flag, so its label cannot be edited.
void CTreeProjectView::fill(QTreeWidgetItem* parent, ProjectFolderNode& folder) {
    for (const auto& [label, child] : sortedChildren(folder)) {
        if (child->isFolder()) {
            auto* item = new QTreeWidgetItem(parent, QStringList(label));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(0, Qt::ToolTipRole, QString::fromStdString(child->path()));
            item->setIcon(0, programIcon(QStringLiteral("closed_folder")));
            fill(item, *child);
            continue;
        }
        // The project's own files stay out of the panel.
        if (isProjectFileExtension(child->path())) continue;
        SiteFile* record = child->record();
        auto* item = new QTreeWidgetItem(parent, QStringList(label));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(0, Qt::ToolTipRole, QString::fromStdString(child->path()));
        decorate(item, record);
        if (record) {
            m_items.insert(record, item);
            if (m_progress) m_progress->setStatus(std::string(kBuildingTreeLabel) + record->name());
        }
    }
}

// Sets a file item's record, names and icon from the record's present state. It serves both fill()
// and the Repaint hint, so it must work on new and existing items alike.
void CTreeProjectView::decorate(QTreeWidgetItem* item, SiteFile* record) const {
    const QString kind = record ? QString::fromStdString(iconNameForRecord(*record)) : QStringLiteral("generic");
    QString mark;
    if (record && m_viewSiteFiles)
        mark = QString::fromLatin1(record->isOrphan() ? kIconOrphan.data() : kIconSiteFile.data());
    // A changed role raises itemChanged, and during Repaint m_updating is off. labelEdited() still
    // does nothing then, because the label equals the file name in the path.
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    item->setData(0, kMarkRole, mark);
    item->setData(0, kIconRole, kind);
    item->setIcon(0, fileIcon(kind, mark, m_viewSiteFiles));
}

// Replaces the project's selection with the records of the chosen items, then tells the other
// views. Folders add nothing, so choosing only folders empties the shared selection.
void CTreeProjectView::selectionFromUser() {
    if (m_updating || !m_project) return;
    m_project->clearSelection();
    for (QTreeWidgetItem* item : selectedItems())
        if (SiteFile* r = recordOf(item)) m_project->select(r);
    SiteFile* focus = recordOf(currentItem());
    // The current item need not be selected, for example after Ctrl+click has taken it out of the
    // selection. No focus record is sent then.
    if (focus && !focus->isSelected()) focus = nullptr;
    // The hint also comes back to this panel. Without the flag onUpdate() would call
    // showSelection(), which deselects the folders just chosen.
    m_broadcasting = true;
    m_project->notifyViews(ViewHint::CurrentRecord, focus ? HintArgument(focus) : HintArgument());
    m_broadcasting = false;
}

// Brings the items in line with the records' selected state, the opposite way to
// selectionFromUser(). With a focus record its item also becomes current and is scrolled into
// view; a null or unknown focus leaves the position alone.
void CTreeProjectView::showSelection(const SiteFile* focus) {
    // rebuild() calls this with m_updating already set, so the former value is put back instead of
    // false.
    const bool was = m_updating;
    m_updating = true;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) it.value()->setSelected(it.key()->isSelected());
    // Folders carry no record and are never part of the shared selection.
    for (QTreeWidgetItem* item : selectedItems())
        if (!recordOf(item)) item->setSelected(false);
    if (QTreeWidgetItem* item = focus ? m_items.value(focus) : nullptr) {
        // NoUpdate moves only the current item; the default would replace the selection just set
        // with this single item.
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        scrollToItem(item);
    }
    m_updating = was;
}

// Entry point for what the document and other views announce. Hints that change the tree's content
// rebuild it, Repaint only decorates the existing file items again, and the editing hints lead to
// the file operations below.
void CTreeProjectView::onUpdate(ViewHint h, const HintArgument& argument) {
    switch (h) {
        case ViewHint::ProjectOpened:
        case ViewHint::LinkMapRebuilt:
        case ViewHint::ListsChanged:
        case ViewHint::MapChanged: rebuild(); break;
        case ViewHint::NewFolder: newFolder(); break;
        // Cut and Copy both just note the paths. Nothing on disk changes until a paste hint says
        // whether they are to be moved or copied.
        case ViewHint::Cut:
        case ViewHint::Copy: m_clipboard = selectedPaths(); break;
        case ViewHint::PasteAfterCut: paste(true); break;
        case ViewHint::PasteAfterCopy: paste(false); break;
        // Needs the keyboard focus in this panel, so that a rename meant for another view does not
        // open an editor here. The root has no parent and is left out.
        case ViewHint::Rename:
            if (!m_inFileOp && hasFocus() && currentItem() && currentItem()->parent()) startRename(currentItem());
            break;
        case ViewHint::RemapAboutToStart:
            // The records go away during the remap: keep only what is needed
            // to show the tree the same way afterwards.
            m_rememberedExpanded = expandedFolders();
            m_rememberedScroll = verticalScrollBar()->value();
            m_updating = true;
            clear();
            m_items.clear();
            m_updating = false;
            break;
        case ViewHint::MarkSiteFiles:
            // A hint without a bool argument keeps the present setting and still rebuilds.
            if (const bool* on = std::get_if<bool>(&argument)) m_viewSiteFiles = *on;
            rebuild();
            break;
        case ViewHint::Repaint:
            for (auto it = m_items.begin(); it != m_items.end(); ++it)
                decorate(it.value(), const_cast<SiteFile*>(it.key()));
            viewport()->update();
            break;
        case ViewHint::CurrentRecord: {
            // Folders chosen here stay chosen: they are not in the shared selection.
            if (m_broadcasting) break;
            // get_if gives a pointer to the stored pointer, or null when the hint carries no
            // record; both a missing and a null record end as no focus.
            const SiteFile* const* focus = std::get_if<SiteFile*>(&argument);
            showSelection(focus ? *focus : nullptr);
            break;
        }
        default: break;
    }
}

QString CTreeProjectView::pathOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::ToolTipRole).toString() : QString();
}

// Compares the stored path strings exactly and returns the first match, or null. Callers use it to
// find an item again after the tree may have been rebuilt.
QTreeWidgetItem* CTreeProjectView::itemForPath(const QString& path) const {
    for (QTreeWidgetItemIterator it(const_cast<CTreeProjectView*>(this)); *it; ++it)
        if (pathOf(*it) == path) return *it;
    return nullptr;
}

QStringList CTreeProjectView::selectedPaths() const {
    QStringList out;
    for (QTreeWidgetItem* item : selectedItems())
        if (const QString p = pathOf(item); !p.isEmpty()) out << p;
    return out;
}

// A current item that is not selected gives way to the first selected one, so the work goes where
// the highlight is. With no item to go by it is the root's path, and an empty string when the tree
// is empty.
QString CTreeProjectView::targetFolder() const {
    QTreeWidgetItem* item = currentItem();
    if (item && !item->isSelected() && !selectedItems().isEmpty()) item = selectedItems().front();
    if (item && recordOf(item)) item = item->parent();
    if (!item) item = topLevelItem(0);
    return pathOf(item);
}

namespace {
std::vector<std::string> toPaths(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths) out.push_back(p.toStdString());
    return out;
}
}  // namespace

// The watch pause holds until this function returns, so it also covers opening the new name for
// editing. Confirming that name goes through labelEdited() like any other rename.
void CTreeProjectView::newFolder() {
    if (!m_project || !m_prompt || m_inFileOp) return;
    const QString target = targetFolder();
    if (target.isEmpty()) return;
    m_inFileOp = true;
    const ChangeWatchPause pause;
    FileOperations ops(*m_project, *m_prompt, &programOfficeLinks());
    const std::optional<std::string> made = ops.newFolder(target.toStdString());
    m_inFileOp = false;
    if (!made) return;
    // The new folder's name is open for editing; a new name renames it.
    if (QTreeWidgetItem* item = itemForPath(QString::fromStdString(*made))) {
        scrollToItem(item);
        setCurrentItem(item);
        startRename(item);
    }
}

void CTreeProjectView::startRename(QTreeWidgetItem* item) {
    if (!item) return;
    editItem(item, 0);
    auto* edit = qobject_cast<QLineEdit*>(indexWidget(indexFromItem(item)));
    if (!edit) return;
    // The name is chosen without its extension, so typing keeps the file's kind.
    const QString name = edit->text();
    // "index.htm" has its last dot at 5, so "index" is chosen; "a.tar.gz" gives "a.tar". A folder,
    // a name without a dot and a name like ".htaccess" with the dot at 0 are chosen whole.
    const int dot = QFileInfo(pathOf(item)).isDir() ? -1 : name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) edit->setSelection(0, dot);
    else edit->selectAll();
}

bool CTreeProjectView::hasSelectedItems() const {
    for (QTreeWidgetItem* item : selectedItems())
        if (!pathOf(item).isEmpty()) return true;
    return false;
}

// Cut paths are forgotten after one paste, while copied ones stay for further pastes.
void CTreeProjectView::paste(bool move) {
    if (m_clipboard.isEmpty()) return;
    transfer(m_clipboard, targetFolder(), move);
    if (move) m_clipboard.clear();
}

// Shared by paste() and dropEvent(). It does nothing while another operation runs or when there is
// no target or source.
void CTreeProjectView::transfer(const QStringList& paths, const QString& target, bool move) {
    if (!m_project || !m_prompt || m_inFileOp || target.isEmpty() || paths.isEmpty()) return;
    m_inFileOp = true;
    const std::vector<std::string> sources = toPaths(paths);
    const std::string folder = target.toStdString();
    FileOperationRunner::run(window(), *m_project, *m_prompt, [&](FileOperations& ops) {
        // move() reports success itself, while copy() returns what it made, so an empty result
        // counts as failure.
        return move ? ops.move(sources, folder) : !ops.copy(sources, folder).empty();
    });
    m_inFileOp = false;
}

// A file under the pointer stands for its folder, and empty space below the items for the project
// root. The result is empty only when the point leads to no path, as in an empty tree.
QString CTreeProjectView::folderAt(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    if (item && recordOf(item)) item = item->parent();
    if (!item) item = topLevelItem(0);
    return pathOf(item);
}

void CTreeProjectView::startDrag(Qt::DropActions) {
    // One selected top-level item stops the whole drag, even when other files are selected with
    // it.
    for (QTreeWidgetItem* item : selectedItems()) {
        if (!item->parent()) {
            if (m_prompt) m_prompt->message("Can't drag project root!", kAppTitle);
            return;
        }
    }
    // Offered as a copy only: a move is decided by the drop, and the tree is
    // rebuilt from the disk afterwards, so the view never removes rows itself.
    QTreeWidget::startDrag(Qt::CopyAction);
}

void CTreeProjectView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_project && !droppedLocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void CTreeProjectView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_project && !droppedLocalPaths(event->mimeData()).isEmpty() &&
        !folderAt(event->position().toPoint()).isEmpty())
        event->acceptProposedAction();
    else event->ignore();
}

void CTreeProjectView::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedLocalPaths(event->mimeData());
    const QString target = folderAt(event->position().toPoint());
    if (!m_project || paths.isEmpty() || target.isEmpty()) {
        event->ignore();
        return;
    }
    // Items of this panel are moved, or copied while Ctrl is held; a drop from anywhere else is
    // copied. The drop is still reported as a copy, because Qt's drag source removes its rows
    // after a move.
    const bool move = event->source() == this && !(event->modifiers() & Qt::ControlModifier);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // After the drag has finished: the operation may ask questions and
    // rebuilds the tree.
    QTimer::singleShot(0, this, [this, paths, target, move] { transfer(paths, target, move); });
}

// The paths are taken from the items at the start, since the operation and the remap can replace
// the tree.
bool CTreeProjectView::deleteSelected() {
    if (!m_project || !m_prompt || m_inFileOp) return false;
    const QStringList paths = selectedPaths();
    if (paths.isEmpty()) return false;
    const std::vector<std::string> items = toPaths(paths);
    // The project folder itself is refused before anything is asked.
    const bool rootChosen = topLevelItem(0) && topLevelItem(0)->isSelected();
    if (!rootChosen) {
        const DeleteQuestion question = deleteQuestion(*m_project, items);
        const Answer answer = m_prompt->ask(Question::DeleteFiles, question.text, delete_text::kTitle,
                                            AnswerSet::yesNo().withDefault(Answer::No));
        if (answer != Answer::Yes) return false;
    }
    m_inFileOp = true;
    FileOperationRunner::run(window(), *m_project, *m_prompt, [&](FileOperations& ops) { return ops.remove(items); });
    m_inFileOp = false;
    // The disk decides, not the runner's result: if one of three chosen files is gone after a stop
    // half way, the site must still be mapped again and the result is true.
    const bool anyGone =
        std::any_of(paths.begin(), paths.end(), [](const QString& p) { return !QFileInfo::exists(p); });
    if (!anyGone) return false;
    // The link map still holds the deleted files as they were: mapped again,
    // the pages that link to them show those links broken. Without its home
    // page the site cannot be mapped; the project is only saved then.
    const QString home = QString::fromStdString(localPathForURL(URL(m_project->homePage())));
    if (QFileInfo::exists(home)) {
        (void)m_project->takeChangedFiles();
        m_project->remap();
    }
    // A project that has no file of its own yet is not saved here.
    if (!m_project->projectFilePath().empty()) (void)m_project->save();
    return true;
}

// The path is copied before the operation, and item must not be used after it, as a rebuild
// deletes the tree's items.
bool CTreeProjectView::renameItem(QTreeWidgetItem* item, const QString& newName) {
    if (!m_project || !m_prompt || !item || m_inFileOp) return false;
    const QString path = pathOf(item);
    m_inFileOp = true;
    const bool done = FileOperationRunner::run(window(), *m_project, *m_prompt, [&](FileOperations& ops) {
        return ops.rename(path.toStdString(), newName.toStdString());
    });
    m_inFileOp = false;
    // A refused name puts the old label back.
    if (!done) rebuild();
    return done;
}

// Runs for changes of icon and roles as well as text, so a label equal to the file name on the
// path is ignored. That also ends an edit that changed nothing.
void CTreeProjectView::labelEdited(QTreeWidgetItem* item, int column) {
    if (m_updating || m_inFileOp || column != 0 || !item) return;
    const QString path = pathOf(item);
    const QString newName = item->text(0);
    if (path.isEmpty() || newName == QFileInfo(path).fileName()) return;
    // The rename rebuilds the tree, which must not happen while the editor
    // is still handing over its text.
    QTimer::singleShot(0, this, [this, path, newName] {
        if (QTreeWidgetItem* target = itemForPath(path)) renameItem(target, newName);
    });
}

}  // namespace corvell
