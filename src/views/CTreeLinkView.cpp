/*
 * Shows a project's links as a tree whose top item is the home page, and keeps it in step with the
 * other views. Hints arrive in onUpdate(), which empties, rebuilds or scrolls the tree; a user's
 * choice travels the other way, through selectionChanged() into the project's shared selection and
 * on to the other views. Two flags stop these paths from feeding each other: m_showing marks
 * changes the program makes itself, m_announcing a hint this view sent. A rebuild replaces the
 * items, so their state is carried over by keys, in the order saveState(), build(),
 * restoreState(). m_project is a cached pointer that currentProject() refreshes, so entry points
 * call that before using it.
 */
#include "views/CTreeLinkView.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/LinkCreation.h"
#include "project/SiteFile.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"
#include "views/DroppedFiles.h"
#include "views/FontColourDialog.h"
#include "views/NodePainter.h"
#include "views/ReadableColour.h"
#include "views/RecordCommands.h"

namespace corvell {

namespace {
constexpr const char* kOptions = "linktree-options";
constexpr const char* kFontSection = "linktree-font";

// Without a profile the fallback decides; otherwise a stored value other than 0 counts as on.
bool flag(const IniFile* profile, const char* section, const char* key, int fallback) {
    return (profile ? profile->getInt(section, key, fallback) : fallback) != 0;
}

FontRecord loadFont(const IniFile* profile) { return profile ? readFontRecord(*profile, kFontSection) : FontRecord{}; }
}  // namespace

// The profile may be null, but if given it must outlive the view, because the destructor still
// writes to it. The model is a child of the view and is deleted with it.
CTreeLinkView::CTreeLinkView(IniFile* profile, TreeViewHooks hooks, QWidget* parent)
    : QTreeView(parent), m_profile(profile), m_hooks(std::move(hooks)), m_model(new LinkTreeModel(this)) {
    m_displayFilenames = flag(profile, kOptions, "display-filenames", 1);
    m_showDuplicates = flag(profile, "options", "show duplicate links", 1);
    m_fullView = flag(profile, "options", "full view", 1);
    m_model->setIconProvider(m_hooks.icon);
    setModel(m_model);
    setHeaderHidden(true);
    // Lets Qt measure one row and use its height for the rest, which holds only while the rows
    // really are equally high.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // drawRow() marks the drop target by filling the whole row, so Qt's own indicator stays off.
    setDropIndicatorShown(false);
    // The menu opens when the right button is released, as on the Web View.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click opens the file; the branch mark and the arrow keys
    // open and close an item's links.
    setExpandsOnDoubleClick(false);
    connect(this, &QAbstractItemView::activated, this, &CTreeLinkView::openItem);
    applyFont(loadFont(profile));
}

// Editing comes first; the browser is the second choice, when the record cannot be edited or no
// edit hook is set. Neither hook is given a record, which is why the item has to be selected
// before they run.
void CTreeLinkView::openItem(const QModelIndex& index) {
    SiteFile* record = m_model->recordAt(index);
    if (!record || !currentProject()) return;
    // Enter may come on an item the keyboard reached without choosing it:
    // the commands work on the choice, so it becomes the choice.
    if (!selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    const RecordCommandsEnabled on = recordCommandsEnabled(record, m_project, m_hooks.propertiesAvailable);
    if (on.editFile && m_hooks.editFile) {
        m_hooks.editFile();
    } else if (on.viewInBrowser && m_hooks.viewInBrowser) {
        m_hooks.viewInBrowser();
    }
}

// Returns an invalid index where nothing can be dropped. It also refreshes m_project, so it must
// run before the cached pointer is used.
QModelIndex CTreeLinkView::dropTargetAt(QPoint point) {
    const QModelIndex index = indexAt(point);
    SiteFile* record = index.isValid() ? m_model->recordAt(index) : nullptr;
    if (!record || !currentProject()) return {};
    return takesDroppedLinks(*record, *m_project) ? index : QModelIndex();
}

// Only the presence of file paths is tested here; whether the item under the pointer takes them is
// settled on each move.
void CTreeLinkView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFilePaths(event->mimeData()).empty()) event->acceptProposedAction();
    else event->ignore();
}

void CTreeLinkView::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex target = dropTargetAt(event->position().toPoint());
    // The viewport is repainted only when the target changes, not on every mouse move.
    if (target != m_dropTarget) {
        m_dropTarget = target;
        viewport()->update();
    }
    if (target.isValid()) {
        // Sets the action itself instead of accepting the proposed one: a drop here makes links,
        // it does not copy or move the files.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CTreeLinkView::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropTarget = QModelIndex();
    viewport()->update();
}

// The target is worked out again from the drop point, and the highlight is removed before
// delivery. deliverDrop() receives a null page when no item there takes links.
void CTreeLinkView::dropEvent(QDropEvent* event) {
    const QModelIndex target = dropTargetAt(event->position().toPoint());
    m_dropTarget = QModelIndex();
    viewport()->update();
    SiteFile* page = target.isValid() ? m_model->recordAt(target) : nullptr;
    deliverDrop(event, page, m_hooks.dropFiles);
}

void CTreeLinkView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Filled before the base class paints, so that icon and text lie on top of the colour.
    if (m_dropTarget.isValid() && index == m_dropTarget) painter->fillRect(option.rect, node_colour::kSelected);
    QTreeView::drawRow(painter, option, index);
}

CTreeLinkView::~CTreeLinkView() {
    // The model goes with the view's children; nothing may read records then.
    m_model->clear();
    saveFlags();
}

// Writes the same sections and keys the constructor reads, as 1 or 0. Without a profile the
// choices last only as long as the view.
void CTreeLinkView::saveFlags() {
    if (!m_profile) return;
    m_profile->writeInt(kOptions, "display-filenames", m_displayFilenames ? 1 : 0);
    m_profile->writeInt("options", "show duplicate links", m_showDuplicates ? 1 : 0);
}

void CTreeLinkView::applyFont(const FontRecord& record) {
    QFont font = fontFromRecord(record);
    // A face this system lacks leaves the application's own.
    if (!QFontDatabase::hasFamily(font.family())) font.setFamily(QApplication::font().family());
    setFont(font);
    // The chosen colour is kept apart from the one shown, so it can be tried again whenever the
    // background changes.
    m_textColour = colourFromRecord(record);
    applyTextColour();
}

// Works out the shown colour from the kept one and the present background. The alternative comes
// from the application's palette, because this view's own Text entry may already hold an earlier
// result.
void CTreeLinkView::applyTextColour() {
    QPalette colours = palette();
    const QColor shown =
        readableOn(m_textColour, colours.color(QPalette::Base), QApplication::palette(this).color(QPalette::Text));
    // Setting the same colour again would only repeat the palette change.
    if (colours.color(QPalette::Text) == shown) return;
    colours.setColor(QPalette::Text, shown);
    // This sends another PaletteChange, which leads through changeEvent() back here; the
    // comparison above ends that second pass.
    setPalette(colours);
}

void CTreeLinkView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    // A new desktop palette: the kept colour may no longer read on it.
    if (event->type() == QEvent::PaletteChange) applyTextColour();
}

// Asks the hook each time, since the open project can change between events. Null means that no
// project is open or no hook was given.
CProject* CTreeLinkView::currentProject() {
    m_project = m_hooks.project ? m_hooks.project() : nullptr;
    return m_project;
}

// Works on the cached m_project, so the caller must have refreshed it. m_showing stays on
// throughout, so that selection changes caused by the new contents do not reach the project.
void CTreeLinkView::build() {
    m_showing = true;
    if (!m_project) {
        m_model->clear();
        m_showing = false;
        return;
    }
    // Read at the first build and reused afterwards. An empty list counts as read too, since the
    // test is whether a value is present.
    if (!m_minimalTypes) m_minimalTypes = m_profile ? readMinimalMimeTypes(*m_profile) : std::vector<std::string>{};
    LinkTreeOptions options;
    options.fullView = m_fullView;
    options.showDuplicates = m_showDuplicates;
    options.displayFilenames = m_displayFilenames;
    options.minimalMimeTypes = *m_minimalTypes;
    m_model->setProgress(m_hooks.status);
    m_model->build(m_project, std::move(options));
    // The progress callback is taken off before statusDone, so the model does not report progress
    // outside a build.
    m_model->setProgress({});
    if (m_hooks.statusDone) m_hooks.statusDone();
    m_showing = false;
}

void CTreeLinkView::onUpdate(ViewHint hint, const HintArgument& argument) {
    if (!currentProject()) {
        // The kept state belongs to a project that is gone and must not be applied to the next
        // one.
        m_saved.reset();
        m_showing = true;
        m_model->clear();
        m_showing = false;
        return;
    }
    switch (hint) {
        case ViewHint::ProjectOpened:
            m_saved.reset();
            build();
            expandItem(m_model->index(0, 0));
            break;
        case ViewHint::CurrentRecord:
            // Our own announcement: the item is where the user clicked it.
            if (m_announcing) break;
            if (const auto* record = std::get_if<SiteFile*>(&argument)) showItem(m_model->indexForRecord(*record));
            break;
        // The state saved here waits in m_saved until LinkMapRebuilt. saveState() runs again then,
        // but returns early on the empty model and so does not overwrite it.
        case ViewHint::RemapAboutToStart:
            // The remap replaces the records the items point at, and a failed
            // remap sends no rebuild: show nothing until the next build.
            saveState();
            m_showing = true;
            m_model->clear();
            m_showing = false;
            break;
        // Marking site files announces a remap that does not happen: the
        // records are the same, and the tree is made again from them.
        case ViewHint::MarkSiteFiles:
        case ViewHint::LinkMapRebuilt:
        case ViewHint::Repaint: rebuildKeepingState(); break;
        case ViewHint::DuplicateLinks:
            // A hint with another argument type or the value already in force is ignored. That
            // also spares a second rebuild if this view's own change comes back as a hint.
            if (const auto* on = std::get_if<bool>(&argument); on && *on != m_showDuplicates) {
                m_showDuplicates = *on;
                rebuildKeepingState();
            }
            break;
        case ViewHint::FullView:
            if (const auto* on = std::get_if<bool>(&argument); on && *on != m_fullView) {
                m_fullView = *on;
                rebuildKeepingState();
            }
            break;
        default: break;
    }
}

// Records the open state of each item with children, depth first, including items below a folded
// one. The key names the record, not the place: if page A has children both under the home page
// (open) and later under page B (folded), the later entry counts and A is restored as folded in
// both places.
void CTreeLinkView::collectExpanded(const QModelIndex& index, SavedState& state) const {
    if (!m_model->hasChildren(index)) return;
    state.expanded.insert(index.data(LinkTreeModel::kRecordKeyRole).toString(), isExpanded(index));
    const int rows = m_model->rowCount(index);
    for (int row = 0; row < rows; ++row) collectExpanded(m_model->index(row, 0, index), state);
}

void CTreeLinkView::saveState() {
    // After hint 13 the tree is empty and the state already kept.
    if (m_model->isEmpty()) return;
    SavedState state;
    collectExpanded(m_model->index(0, 0), state);
    // The topmost visible item and the selected one are kept as key paths, which name one place in
    // the tree even when a record appears in several.
    state.firstVisible = m_model->keyPath(indexAt(QPoint(1, 1)));
    QModelIndex selected = currentIndex();
    // The current item need not be selected, for example after Ctrl+click has deselected it; the
    // first selected item then stands in.
    if (!selectionModel()->isSelected(selected)) {
        const QModelIndexList all = selectionModel()->selectedIndexes();
        selected = all.isEmpty() ? QModelIndex() : all.front();
    }
    state.selected = m_model->keyPath(selected);
    m_saved = std::move(state);
}

void CTreeLinkView::rebuildKeepingState() {
    saveState();
    build();
    if (m_saved) restoreState(*m_saved);
    else expandItem(m_model->index(0, 0));
    // A saved state serves one rebuild; the next one takes a fresh snapshot.
    m_saved.reset();
}

// The links are fetched before the item opens, so that restoreExpanded() can count its rows
// straight afterwards.
void CTreeLinkView::expandItem(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (m_model->canFetchMore(index)) m_model->fetchMore(index);
    expand(index);
}

void CTreeLinkView::restoreExpanded(const QModelIndex& index, const SavedState& state) {
    if (!m_model->hasChildren(index)) return;
    const auto it = state.expanded.constFind(index.data(LinkTreeModel::kRecordKeyRole).toString());
    // The home page's links show unless they were folded away.
    const bool top = !index.parent().isValid();
    // With no entry, the top item goes on to open and any other item stays folded, such as a page
    // linked only since the last build. With an entry, its value decides. Returning here also
    // leaves everything below a folded item closed.
    if (it == state.expanded.cend() ? !top : !*it) return;
    expandItem(index);
    const int rows = m_model->rowCount(index);
    for (int row = 0; row < rows; ++row) restoreExpanded(m_model->index(row, 0, index), state);
}

// m_showing keeps the selection made here from being taken for a user's choice, which would clear
// the project's selection and announce a record.
void CTreeLinkView::restoreState(const SavedState& state) {
    m_showing = true;
    restoreExpanded(m_model->index(0, 0), state);
    const QModelIndex selected = m_model->indexForKeyPath(state.selected);
    if (selected.isValid()) {
        // The remap emptied the project's selection; the item brings its
        // record back into it.
        if (SiteFile* record = m_model->recordAt(selected); record && m_project) m_project->select(record, true);
        for (QModelIndex p = selected.parent(); p.isValid(); p = p.parent()) expandItem(p);
        selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
    }
    const QModelIndex first = m_model->indexForKeyPath(state.firstVisible);
    // Scrolling comes last, because opening items above this one would push it down again.
    if (first.isValid()) scrollTo(first, QAbstractItemView::PositionAtTop);
    m_showing = false;
}

// A record that has no item in the tree gives an invalid index, and the present selection then
// stays as it is.
void CTreeLinkView::showItem(const QModelIndex& index) {
    if (!index.isValid()) return;
    m_showing = true;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) expandItem(p);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    m_showing = false;
}

// m_announcing covers just the notifyViews() call, during which the hint can come back to this
// view's onUpdate().
void CTreeLinkView::announce(SiteFile* record) {
    if (!m_project) return;
    m_announcing = true;
    m_project->notifyViews(ViewHint::CurrentRecord, record);
    m_announcing = false;
}

void CTreeLinkView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (m_showing || !currentProject()) return;
    // The user chose: the project's shared selection becomes the items' records.
    m_project->clearSelection();
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (SiteFile* record = m_model->recordAt(index)) m_project->select(record, true);
    const QModelIndex current = currentIndex();
    // Ctrl+click can leave the current item deselected; its record is then not announced.
    if (SiteFile* record = m_model->recordAt(current); record && selectionModel()->isSelected(current))
        announce(record);
}

void CTreeLinkView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    m_lastClick = event->position().toPoint();
    const QModelIndex index = indexAt(m_lastClick);
    // An item that is already part of a multiple selection keeps that selection, so the menu's
    // commands can work on all of it. Ctrl leaves the selection untouched as well.
    if (index.isValid() && !(event->modifiers() & Qt::ControlModifier) && !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void CTreeLinkView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    // The release point replaces the press point: the menu is built for it, and onCommand() later
    // looks up the broken link there.
    m_lastClick = event->position().toPoint();
    std::unique_ptr<QMenu> menu = contextMenu(m_lastClick);
    if (QAction* chosen = menu->exec(viewport()->mapToGlobal(m_lastClick))) onCommand(chosen->data().toInt());
}

// Replaces Qt's item drag: what is dragged is the project's shared selection, which
// selectionChanged() keeps equal to the selected items' records.
void CTreeLinkView::startDrag(Qt::DropActions) {
    if (m_hooks.startFileDrag && currentProject()) m_hooks.startFileDrag(m_project->selection());
}

void CTreeLinkView::focusInEvent(QFocusEvent* event) {
    if (m_hooks.activated) m_hooks.activated();
    QTreeView::focusInEvent(event);
}

// Each action carries its command id as data, which the caller passes to onCommand(). Commands are
// enabled by the record under the point, which is null over empty space.
std::unique_ptr<QMenu> CTreeLinkView::contextMenu(QPoint point) {
    namespace cmd = treeview_command;
    currentProject();
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        return action;
    };
    QAction* edit = add(cmd::kEditFile, QStringLiteral("&Edit File"));
    QAction* browse = add(cmd::kViewInBrowser, QStringLiteral("&View in Browser"));
    QAction* fix = add(cmd::kFixBrokenLink, QStringLiteral("Fix &Broken Link..."));
    menu->addSeparator();
    // These two entries name the state a click leads to, so "Show Titles" appears while file names
    // are shown. The duplicates entry shows the present state by its check mark instead.
    add(cmd::kShowFilenames, m_displayFilenames ? QStringLiteral("Sho&w Titles") : QStringLiteral("Sho&w Filenames"));
    add(cmd::kFullView, m_fullView ? QStringLiteral("Minimal View") : QStringLiteral("Full View"));
    QAction* duplicates = add(cmd::kShowDuplicates, QStringLiteral("Show &Duplicate Links"));
    duplicates->setCheckable(true);
    duplicates->setChecked(m_showDuplicates);
    add(cmd::kFont, QStringLiteral("&Font..."));
    menu->addSeparator();
    QAction* props = add(cmd::kProperties, QStringLiteral("P&roperties"));

    const RecordCommandsEnabled on =
        recordCommandsEnabled(m_model->recordAt(indexAt(point)), m_project, m_hooks.propertiesAvailable);
    // Commands the program around the view does not offer are shown, disabled.
    edit->setEnabled(on.editFile && m_hooks.editFile);
    browse->setEnabled(on.viewInBrowser && m_hooks.viewInBrowser);
    fix->setEnabled(on.fixBrokenLink && m_hooks.fixBrokenLink);
    props->setEnabled(on.properties);
    return menu;
}

void CTreeLinkView::onCommand(int id) {
    namespace cmd = treeview_command;
    currentProject();
    switch (id) {
        case cmd::kFont: {
            QFont chosen = font();
            // The dialog starts from the kept colour, not the one on screen, so a colour
            // substituted for readability is not stored as the user's choice.
            QColor colour = m_textColour;
            if (!FontColourDialog::choose(this, chosen, colour)) break;
            // Starting from the stored record keeps whatever storeFontInRecord() does not set.
            FontRecord record = loadFont(m_profile);
            storeFontInRecord(record, chosen, colour);
            if (m_profile) writeFontRecord(*m_profile, kFontSection, record);
            applyFont(record);
            break;
        }
        case cmd::kShowFilenames:
            m_displayFilenames = !m_displayFilenames;
            // Only the labels change, so no rebuild is needed; the member is kept as well because
            // build() passes it on next time.
            m_model->setDisplayFilenames(m_displayFilenames);
            break;
        case cmd::kShowDuplicates:
            m_showDuplicates = !m_showDuplicates;
            rebuildKeepingState();
            // Called after the flag is set and the tree rebuilt, so a DuplicateLinks hint sent in
            // answer finds the value already in force.
            if (m_hooks.showDuplicatesChanged) m_hooks.showDuplicatesChanged(m_showDuplicates);
            break;
        case cmd::kFullView:
            m_fullView = !m_fullView;
            rebuildKeepingState();
            if (m_hooks.fullViewChanged) m_hooks.fullViewChanged(m_fullView);
            break;
        case cmd::kFixBrokenLink: {
            // Takes the record at the last right click, not the selection, and makes it the
            // project's current record before the hook runs.
            SiteFile* record = m_model->recordAt(indexAt(m_lastClick));
            if (!record || !m_project) break;
            m_project->setCurrentRecord(record);
            if (m_hooks.fixBrokenLink) m_hooks.fixBrokenLink(record);
            break;
        }
        case cmd::kEditFile:
            if (m_hooks.editFile) m_hooks.editFile();
            break;
        case cmd::kViewInBrowser:
            if (m_hooks.viewInBrowser) m_hooks.viewInBrowser();
            break;
        case cmd::kProperties:
            if (m_hooks.properties) m_hooks.properties();
            break;
        default: break;
    }
}

}  // namespace corvell
