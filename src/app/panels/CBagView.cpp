#include "app/panels/CBagView.h"

#include "views/FontColourDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "app/GuiPrompt.h"
#include "app/Icons.h"
#include "app/ViewFont.h"
#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/ProjectPaths.h"
#include "views/DroppedFiles.h"
#include "views/ReadableColour.h"

namespace corvell {

CBagView::CBagView(CCorvellDoc* document, QString profilePath, QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_profilePath(std::move(profilePath)) {
    setObjectName(QStringLiteral("PocketView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // A double click on a pocket neither opens nor closes it: pockets open
    // with their arrow, and a double click is no command here.
    setExpandsOnDoubleClick(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CBagView::selectionFromUser);
    connect(this, &QTreeWidget::itemChanged, this, &CBagView::pocketRenamed);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->isSelected()) runCommandOf(item);
    });
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (!item->parent()) item->setIcon(0, programIcon(QStringLiteral("open_folder")));
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        if (!item->parent()) item->setIcon(0, programIcon(QStringLiteral("closed_folder")));
    });
    applyFont();
    if (m_document) m_document->addView(this);
}

CBagView::~CBagView() {
    if (m_document) m_document->removeView(this);
}

void CBagView::applyFont() {
    if (m_profilePath.isEmpty()) return;
    const FontRecord record = readFontRecord(IniFile(m_profilePath.toStdString()), kFontSection);
    setFont(viewFontFromRecord(record, QApplication::font()));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, readableOnBase(viewColourFromRecord(record), pal));
    setPalette(pal);
}

SiteFile* CBagView::recordOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<SiteFile*>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

Pocket* CBagView::pocketOf(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    if (item->parent()) item = item->parent();
    return reinterpret_cast<Pocket*>(item->data(0, kPocketRole).value<quintptr>());
}

QTreeWidgetItem* CBagView::itemForPocket(const Pocket* pocket) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (pocketOf(topLevelItem(i)) == pocket) return topLevelItem(i);
    return nullptr;
}

void CBagView::setProject(CProject* project) {
    m_project = project;
    m_nodeKeys.clear();
    m_rememberedExpanded.clear();
    m_rememberedScroll = 0;
    rebuild();
}

SiteFile* CBagView::nodeRecord(Pocket* pocket) {
    // The project files a node record under a key made at creation; looking
    // it up again by key never touches a record the project has destroyed.
    auto it = m_nodeKeys.find(pocket);
    if (it != m_nodeKeys.end()) {
        SiteFile* record = m_project->recordForKey(*it);
        if (record && record->pocket() == pocket) return record;
    }
    SiteFile* record = m_project->pocketNodeRecord(pocket);
    if (record) m_nodeKeys.insert(pocket, record->key());
    return record;
}

QString CBagView::entryLabel(const SiteFile& file) const {
    if (file.isWebAddress()) return QString::fromStdString(unescapePath(file.name()));
    std::string path = file.fullPath();
    if (path.empty()) path = file.name();
    if (m_project && m_project->folderTree()) {
        std::string folder = m_project->folderTree()->path();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) path.erase(0, folder.size());
    }
    return QString::fromStdString(path);
}

void CBagView::rebuild() {
    m_updating = true;
    clear();
    m_dropTarget = nullptr;
    if (m_project) {
        for (const auto& pocket : m_project->pockets()) addPocketItem(pocket.get());
    }
    m_updating = false;
}

void CBagView::addPocketItem(Pocket* pocket) {
    if (!m_project || !pocket || pocket->count() == 0) return;
    const bool was = m_updating;
    m_updating = true;
    auto* item = new QTreeWidgetItem(this, QStringList(QString::fromStdString(pocket->name())));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(0, kPocketRole, QVariant::fromValue(reinterpret_cast<quintptr>(pocket)));
    SiteFile* node = nodeRecord(pocket);
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    item->setIcon(0, programIcon(QStringLiteral("closed_folder")));
    item->setSelected(node && node->isSelected());
    fillEntries(item);
    m_updating = was;
}

void CBagView::fillEntries(QTreeWidgetItem* pocketItem) {
    const bool was = m_updating;
    m_updating = true;
    qDeleteAll(pocketItem->takeChildren());
    if (Pocket* pocket = pocketOf(pocketItem)) {
        for (const PocketEntry& entry : pocket->entries()) {
            if (!entry.file) continue;
            auto* child = new QTreeWidgetItem(pocketItem, QStringList(entryLabel(*entry.file)));
            child->setFlags(child->flags() & ~Qt::ItemIsEditable);
            child->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry.file)));
            if (entry.command) child->setData(0, kCommandRole, QString::fromStdString(*entry.command));
            child->setIcon(0, programIcon(QString::fromStdString(iconNameForRecord(*entry.file))));
            child->setSelected(entry.file->isSelected());
        }
    }
    m_updating = was;
}

void CBagView::selectionFromUser() {
    if (m_updating || !m_project) return;
    m_project->clearSelection();
    for (QTreeWidgetItem* item : selectedItems())
        if (SiteFile* r = recordOf(item)) m_project->select(r);
    SiteFile* focus = recordOf(currentItem());
    if (focus && (focus->isPocketNode() || !focus->isSelected())) focus = nullptr;
    m_project->notifyViews(ViewHint::CurrentRecord, focus ? HintArgument(focus) : HintArgument());
}

void CBagView::showSelection(const SiteFile* reveal) {
    const bool was = m_updating;
    m_updating = true;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const SiteFile* r = recordOf(*it);
        if (reveal && r == reveal) {
            if ((*it)->parent()) (*it)->parent()->setExpanded(true);
            scrollToItem(*it);
        }
        (*it)->setSelected(r && r->isSelected());
    }
    m_updating = was;
}

void CBagView::onUpdate(ViewHint h, const HintArgument& argument) {
    switch (h) {
        case ViewHint::ProjectOpened:
        case ViewHint::PocketsChanged:
        case ViewHint::ListsChanged: rebuild(); break;
        case ViewHint::CurrentRecord: {
            const SiteFile* const* focus = std::get_if<SiteFile*>(&argument);
            showSelection(focus ? *focus : nullptr);
            break;
        }
        case ViewHint::PocketAdded:
            if (Pocket* const* p = std::get_if<Pocket*>(&argument)) addPocketItem(*p);
            break;
        case ViewHint::Rename: {
            QTreeWidgetItem* clicked = itemAt(m_lastClick);
            const bool fileSelected =
                m_project && std::any_of(m_project->selection().begin(), m_project->selection().end(),
                                         [](const SiteFile* r) { return !r->isPocketNode(); });
            if (hasFocus() && !fileSelected && currentItem() && !currentItem()->parent() && clicked &&
                !clicked->parent())
                renamePocket(clicked);
            break;
        }
        case ViewHint::RemapAboutToStart:
            m_rememberedExpanded.clear();
            for (int i = 0; i < topLevelItemCount(); ++i) m_rememberedExpanded << topLevelItem(i)->isExpanded();
            m_rememberedScroll = verticalScrollBar()->value();
            // The records are rebuilt by the remap: show nothing of the old ones.
            m_updating = true;
            clear();
            m_updating = false;
            m_nodeKeys.clear();
            break;
        case ViewHint::MapChanged:
        case ViewHint::MapReloaded:
        case ViewHint::LinkMapRebuilt:
        case ViewHint::MarkSiteFiles:
            rebuild();
            for (int i = 0; i < topLevelItemCount() && i < m_rememberedExpanded.size(); ++i)
                topLevelItem(i)->setExpanded(m_rememberedExpanded.at(i));
            verticalScrollBar()->setValue(m_rememberedScroll);
            break;
        default: break;
    }
}

void CBagView::pocketRenamed(QTreeWidgetItem* item, int column) {
    if (m_updating || column != 0 || !item || item->parent()) return;
    Pocket* pocket = pocketOf(item);
    if (!pocket) return;
    const QString text = item->text(0);
    if (text.toStdString() == pocket->name()) return;
    if (text.isEmpty()) {
        m_updating = true;
        item->setText(0, QString::fromStdString(pocket->name()));
        m_updating = false;
        showStopMessage(m_prompt, "You must type a pocket name.");
        return;
    }
    pocket->setName(text.toStdString());
    saveProject();
}

void CBagView::saveProject() {
    // A failed save has told the user through the project's prompt.
    if (m_project && !m_project->projectFilePath().empty()) (void)m_project->save();
}

void CBagView::renamePocket(QTreeWidgetItem* item) {
    if (item && !item->parent() && pocketOf(item)) editItem(item, 0);
}

void CBagView::removeFromPocket() {
    if (!m_project) return;
    QList<QTreeWidgetItem*> touched;
    for (QTreeWidgetItem* item : selectedItems()) {
        if (!item->parent()) continue;
        Pocket* pocket = pocketOf(item);
        SiteFile* record = recordOf(item);
        if (!pocket || !record) continue;
        pocket->remove(record);
        if (!touched.contains(item->parent())) touched << item->parent();
    }
    // Identical entries go together, so the pocket's items are redrawn from
    // its entries rather than removed one by one.
    for (QTreeWidgetItem* pocketItem : touched) fillEntries(pocketItem);
    selectionFromUser();
    if (!touched.isEmpty()) saveProject();
}

void CBagView::deleteSelectedPockets() {
    if (!m_project) return;
    std::vector<Pocket*> doomed;
    for (QTreeWidgetItem* item : selectedItems())
        if (!item->parent())
            if (Pocket* p = pocketOf(item); p && std::find(doomed.begin(), doomed.end(), p) == doomed.end())
                doomed.push_back(p);
    if (doomed.empty()) return;
    m_updating = true;
    clear();
    m_updating = false;
    m_project->clearSelection();
    m_project->deletePockets(doomed);
    saveProject();
}

std::vector<SiteFile*> CBagView::recordsForPaths(const QStringList& paths) {
    std::vector<SiteFile*> out;
    auto addFile = [&](const QString& path) {
        const std::string p = path.toStdString();
        SiteFile* record = m_project->recordForKey(p);
        if (!record) record = m_project->addFileRecord(p);
        if (record) out.push_back(record);
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir dir(path);
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
                addFile(QDir::cleanPath(dir.filePath(name)));
        } else if (info.exists()) {
            addFile(QDir::cleanPath(info.absoluteFilePath()));
        }
    }
    return out;
}

void CBagView::dropPaths(const QStringList& paths, QTreeWidgetItem* target) {
    if (!m_project) return;
    const std::vector<SiteFile*> records = recordsForPaths(paths);
    if (records.empty()) return;
    if (Pocket* pocket = target ? pocketOf(target) : nullptr) {
        for (SiteFile* r : records) pocket->add(r);
        QTreeWidgetItem* pocketItem = target->parent() ? target->parent() : target;
        fillEntries(pocketItem);
        pocketItem->setExpanded(true);
        saveProject();
        return;
    }
    m_project->createPocket(kNewPocketName, records);
    saveProject();
}

void CBagView::setDropTarget(QTreeWidgetItem* item) {
    if (m_dropTarget == item) return;
    const bool was = m_updating;
    m_updating = true;
    if (m_dropTarget) m_dropTarget->setBackground(0, QBrush());
    m_dropTarget = item;
    if (item) item->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(160));
    m_updating = was;
}

void CBagView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_project && !droppedLocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void CBagView::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_project || droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    setDropTarget(itemAt(event->position().toPoint()));
    event->acceptProposedAction();
}

void CBagView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(nullptr);
    event->accept();
}

void CBagView::dropEvent(QDropEvent* event) {
    setDropTarget(nullptr);
    const QStringList paths = droppedLocalPaths(event->mimeData());
    if (!m_project || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropPaths(paths, itemAt(event->position().toPoint()));
}

void CBagView::mousePressEvent(QMouseEvent* event) {
    m_lastClick = event->position().toPoint();
    m_menuSuppressed = false;
    if (event->button() == Qt::RightButton && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_menuSuppressed = true;
        return;
    }
    if (event->button() == Qt::RightButton) {
        // A right click keeps a selection it lands in, and otherwise selects
        // the item alone.
        QTreeWidgetItem* item = itemAt(m_lastClick);
        if (item && !item->isSelected()) {
            clearSelection();
            setCurrentItem(item);
        }
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CBagView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        if (QTreeWidgetItem* item = currentItem()) {
            clearSelection();
            item->setSelected(true);
            runCommandOf(item);
        }
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CBagView::runCommandOf(QTreeWidgetItem* item) {
    if (!item || !item->parent() || !m_runPocketCommand) return;
    const QVariant command = item->data(0, kCommandRole);
    SiteFile* record = recordOf(item);
    if (!record || !command.isValid()) return;
    m_runPocketCommand(record, command.toString().toStdString());
}

QMenu* CBagView::buildContextMenu(QTreeWidgetItem* item, QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto add = [menu](const QString& text, const char* name) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction* edit = add(tr("&Edit File"), "EditFile");
    QAction* browse = add(tr("&View in Browser"), "ViewInBrowser");
    QAction* font = add(tr("&Font..."), "Font");
    QAction* fix = add(tr("Fix &Broken Link..."), "FixBrokenLink");
    QAction* remove = add(tr("Re&move From Pocket"), "RemoveFromPocket");
    QAction* rename = add(tr("Re&name Pocket"), "RenamePocket");
    QAction* del = add(tr("&Delete Pocket"), "DeletePocket");
    QAction* props = add(tr("P&roperties"), "Properties");

    bool fileSelected = false, pocketSelected = false;
    for (QTreeWidgetItem* s : selectedItems()) (s->parent() ? fileSelected : pocketSelected) = true;
    if (item) {
        const bool isPocket = !item->parent();
        remove->setEnabled(!isPocket);
        rename->setEnabled(isPocket);
        del->setEnabled(isPocket);
    } else {
        remove->setEnabled(fileSelected);
        del->setEnabled(pocketSelected);
        rename->setEnabled(false);
    }
    // The properties sheet belongs to a command this build does not offer here.
    props->setEnabled(false);
    edit->setEnabled(fileSelected && m_editFile);
    browse->setEnabled(fileSelected && m_viewInBrowser);
    connect(edit, &QAction::triggered, this, [this] {
        if (m_editFile) m_editFile();
    });
    connect(browse, &QAction::triggered, this, [this] {
        if (m_viewInBrowser) m_viewInBrowser();
    });
    SiteFile* const broken = item && item->parent() ? recordOf(item) : nullptr;
    fix->setEnabled(broken && broken->isBroken() && m_fixBrokenLink);
    connect(fix, &QAction::triggered, this, [this, broken] {
        if (broken && m_fixBrokenLink) m_fixBrokenLink(broken);
    });

    connect(remove, &QAction::triggered, this, &CBagView::removeFromPocket);
    connect(del, &QAction::triggered, this, &CBagView::deleteSelectedPockets);
    connect(font, &QAction::triggered, this, &CBagView::chooseFont);
    connect(rename, &QAction::triggered, this, [this, point = m_lastClick] {
        if (QTreeWidgetItem* target = itemAt(point)) renamePocket(target);
    });
    return menu;
}

void CBagView::contextMenuEvent(QContextMenuEvent* event) {
    const bool suppressed = m_menuSuppressed && event->reason() == QContextMenuEvent::Mouse;
    m_menuSuppressed = false;
    if (suppressed || topLevelItemCount() == 0) return;
    QPoint at = viewport()->mapFromGlobal(event->globalPos());
    if (event->reason() != QContextMenuEvent::Mouse)
        at = currentItem() ? visualItemRect(currentItem()).center() : QPoint();
    m_lastClick = at;
    QMenu* menu = buildContextMenu(itemAt(at), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CBagView::chooseFont() {
    if (m_profilePath.isEmpty()) return;
    IniFile profile(m_profilePath.toStdString());
    const FontRecord old = readFontRecord(profile, kFontSection);
    QFont chosen = font();
    QColor colour = viewColourFromRecord(old);
    if (!FontColourDialog::choose(this, chosen, colour)) return;
    writeFontRecord(profile, kFontSection, viewRecordFromFont(chosen, colour, old));
    applyFont();
    viewport()->update();
}

}  // namespace corvell
