/*
 * Shows a project's pages as a hyperbolic tree browsed with mouse, keyboard and wheel. Project
 * notices arrive at onUpdate, which has build make a new node tree from the records; input events
 * find a node, select its record and announce it to the other views, and keyboard and wheel steps
 * also centre it. Nodes last only as long as their tree, so the user's place passes from one tree
 * to the next as record keys and a projection frame. m_project caches the project hook's answer,
 * and currentProject refreshes it before build or a selection relies on it.
 */
#include "views/CHyperviewView.h"
#include "views/DroppedFiles.h"

#include "views/FontColourDialog.h"
#include "views/ReadableColour.h"
#include "views/RecordCommands.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/LinkCreation.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "weblib/URL.h"

namespace corvell {

namespace {
constexpr const char* kOptions = "hyperbolic-options";

// Without a profile the fallback decides; any stored number but 0 counts as on.
bool flag(const IniFile* profile, const char* section, const char* key, int fallback) {
    return (profile ? profile->getInt(section, key, fallback) : fallback) != 0;
}

// The folder of a local record's file, with no trailing slash.
std::string folderOf(const SiteFile& record) {
    const std::string path = record.fullPath();
    const auto slash = path.rfind('/');
    // "/s/a.html" gives "/s"; a file directly under the root and a path without a slash both give
    // an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

// Reads the stored options and hands them to the painter. No tree is made here: the view stays
// empty until onUpdate brings a project.
CHyperviewView::CHyperviewView(IniFile* profile, WebViewHooks hooks, QWidget* parent)
    : QWidget(parent), m_profile(profile), m_hooks(std::move(hooks)), m_painter(profile, "hyperbolic-font") {
    m_rightAlign = flag(profile, kOptions, "right-align", 1);
    m_longText = flag(profile, kOptions, "longtext", 1);
    m_displayFilenames = flag(profile, kOptions, "display-filenames", 1);
    m_showLegend = flag(profile, kOptions, "show-legend", 1);
    m_smoothScroll = flag(profile, kOptions, "smooth-scroll", 0);
    m_fullView = flag(profile, "options", "full view", 1);
    m_painter.setDisplayFilenames(m_displayFilenames);
    m_painter.standardPainter().SetLongText(m_longText);
    // Tracking delivers mouse moves while no button is held, which updateCursor needs to change
    // the shape over nodes. The strong focus policy below lets a click or Tab bring the keyboard
    // here.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(m_painter.currentCursor());
}

// The flags are still written at this point, so the profile must outlive the view.
CHyperviewView::~CHyperviewView() {
    destroyTree();
    saveFlags();
}

// Smooth scrolling and full view are read at construction but not written back; a full-view change
// made from the menu is reported through the fullViewChanged hook instead.
void CHyperviewView::saveFlags() {
    if (!m_profile) return;
    m_profile->writeInt(kOptions, "right-align", m_rightAlign ? 1 : 0);
    m_profile->writeInt(kOptions, "longtext", m_longText ? 1 : 0);
    m_profile->writeInt(kOptions, "display-filenames", m_displayFilenames ? 1 : 0);
    m_profile->writeInt(kOptions, "show-legend", m_showLegend ? 1 : 0);
}

// Asks the hook afresh on each call and keeps the answer in m_project, which build, restorePlace,
// selectNode and announce read without asking again. Without a hook the view has no project.
CProject* CHyperviewView::currentProject() {
    m_project = m_hooks.project ? m_hooks.project() : nullptr;
    return m_project;
}

// A press remembered on a node is forgotten with the tree, or the next mouse move could start a
// drag for a node that is gone.
void CHyperviewView::destroyTree() {
    m_tree.reset();
    m_pressedOnNode = false;
}

// The legend takes its strip from the bottom. The result is at least 1, so the tree gets a usable
// height even when the window is lower than the legend.
int CHyperviewView::drawingHeight() const { return std::max(1, height() - (m_showLegend ? kLegendHeight : 0)); }

std::string CHyperviewView::focusKey() const {
    const WebViewNode* node = focusNode();
    return node && node->record() ? node->record()->key() : std::string();
}

// The frame is what setView needs to put a node of a later tree where the focus node is now; none
// when nothing is in focus.
std::optional<Mobius> CHyperviewView::focusFrame() const {
    const WebViewNode* node = focusNode();
    if (!node) return std::nullopt;
    return m_tree->Projection().frameOf(m_tree->IndexOf(node));
}

// Stores the place in terms that outlast the tree: the focus record's key, its frame and the keys
// of the pages above it, nearest first. It has to run before destroyTree. With no focus or no key,
// the place stored earlier is kept, so a call on an empty view loses nothing.
void CHyperviewView::rememberPlace() {
    if (!hasNodes()) return;
    const std::string key = focusKey();
    const std::optional<Mobius> frame = focusFrame();
    if (key.empty() || !frame) return;
    m_placeKey = key;
    m_placeFrame = *frame;
    m_placeAncestors.clear();
    for (const GraphDataNode* up = focusNode()->SearchParentNode(); up; up = up->SearchParentNode())
        if (const SiteFile* record = static_cast<const WebViewNode*>(up)->record())
            m_placeAncestors.push_back(record->key());
}

// Looks the keys up in m_project again, since a remap clears the records. When the focus page is
// not drawn, its nearest drawn ancestor takes over the stored frame: for page c below b below a, b
// is tried first, then a. False means nothing was placed and the new layout stands as it is.
bool CHyperviewView::restorePlace() {
    if (!hasNodes() || m_placeKey.empty() || !m_project) return false;
    WebViewNode* node = m_tree->nodeFor(m_project->recordForKey(m_placeKey));
    for (std::size_t i = 0; !node && i < m_placeAncestors.size(); ++i)
        node = m_tree->nodeFor(m_project->recordForKey(m_placeAncestors[i]));
    if (!node) return false;
    m_tree->Projection().setView(m_tree->IndexOf(node), m_placeFrame);
    return true;
}

// Replaces the tree with one for the project in m_project, which the caller has to refresh first.
// True only when restorePlace found a node for the remembered place; false also covers a missing
// project and an invalid home page. Node pointers taken before the call are dead after it, while
// record pointers belong to the project.
bool CHyperviewView::build(const SiteFile* showAll) {
    destroyTree();
    CProject* project = m_project;
    bool placed = false;
    if (!project) {
        update();
        return placed;
    }
    const int w = std::max(1, width());
    const int h = drawingHeight();
    m_tree = std::make_unique<WebViewTree>(w, h, &m_painter.standardPainter());
    m_tree->SetClientWindow(this);
    m_tree->SetNodeDispInfoSource(&m_painter);

    const URL home(project->homePage());
    if (home.isValid()) {
        // The list is read at the first build that needs it and kept for later ones, so a later
        // change in the profile does not reach this view.
        if (!m_minimalTypes) m_minimalTypes = m_profile ? readMinimalMimeTypes(*m_profile) : std::vector<std::string>{};
        WebViewBuild input;
        input.records = &project->records();
        input.project = project;
        input.collection = &project->scanner();
        input.startURL = project->homePage();
        input.showAllRecord = showAll;
        input.fullView = m_fullView;
        input.minimalMimeTypes = *m_minimalTypes;
        if (m_hooks.status) input.progress = m_hooks.status;
        // When the home page has no record, the painter keeps the root folder it had.
        if (const SiteFile* homeRecord = lookupRecord(project->records(), home))
            m_painter.setRootFolder(folderOf(*homeRecord));
        m_tree->build(input);
        m_tree->SetOrientation(m_rightAlign ? HTRight : HTCenter);
        m_painter.standardPainter().SetLongText(m_longText);
        m_painter.setDisplayFilenames(m_displayFilenames);
        m_tree->Resize(w, h);
        // The place is restored last, when orientation and size are set, and its result tells
        // onUpdate whether the home page still needs moving.
        placed = restorePlace();
        if (m_hooks.statusDone) m_hooks.statusDone();
    }
    update();
    return placed;
}

void CHyperviewView::onUpdate(ViewHint hint, const HintArgument& argument) {
    CProject* project = currentProject();
    if (!project) {
        destroyTree();
        update();
        return;
    }
    switch (hint) {
        // Clearing the key is enough to forget the old place, because restorePlace stops at an
        // empty key before it looks at the frame or the ancestors.
        case ViewHint::ProjectOpened:
            // Another project's place means nothing here.
            m_placeKey.clear();
            build();
            break;
        case ViewHint::CurrentRecord:
            // Our own announcement: the node is where the user clicked it.
            if (m_announcing) break;
            if (const auto* record = std::get_if<SiteFile*>(&argument)) centreOn(*record);
            update();
            break;
        // Two things are saved for the build that follows: the place in focus and the home node's
        // screen position, where (-1, -1) stands for none. Both are read from the tree, so they
        // come before destroyTree.
        case ViewHint::RemapAboutToStart: {
            rememberPlace();
            m_savedRoot = QPoint(-1, -1);
            if (hasNodes()) {
                const SiteFile* home = lookupRecord(project->records(), URL(project->homePage()));
                if (WebViewNode* node = m_tree->nodeFor(home)) m_savedRoot = m_tree->GetNodePosition(node);
            }
            // The remap clears the records the nodes point at, and a failed
            // remap sends no rebuild: draw nothing until the next build.
            destroyTree();
            update();
            break;
        }
        // Marking site files announces a remap that does not happen: the
        // records are the same, and the view is drawn again from them.
        case ViewHint::MarkSiteFiles:
        case ViewHint::LinkMapRebuilt:
            // When neither the node in focus nor any of its pages above is
            // drawn, the home page at least stays put.
            if (!build() && hasNodes() && m_savedRoot != QPoint(-1, -1)) {
                // The home record is looked up again, because the build has just made new nodes
                // and the remap may have changed the records.
                const SiteFile* home = lookupRecord(project->records(), URL(project->homePage()));
                if (WebViewNode* node = m_tree->nodeFor(home))
                    m_tree->MoveNodeToPoint(node, m_savedRoot.x(), m_savedRoot.y());
            }
            update();
            break;
        case ViewHint::Repaint: update(); break;
        // Showing or hiding the legend changes the drawing height, so the tree is built again for
        // the new size, at the remembered place.
        case ViewHint::Legend:
            if (const auto* on = std::get_if<bool>(&argument)) m_showLegend = *on;
            if (m_hooks.legendChanged) m_hooks.legendChanged(m_showLegend);
            rememberPlace();
            build();
            break;
        case ViewHint::FullView:
            // A notice that repeats the present state is passed over, which spares a rebuild.
            if (const auto* on = std::get_if<bool>(&argument); on && *on != m_fullView) {
                m_fullView = *on;
                rememberPlace();
                build();
            }
            break;
        default: break;
    }
}

// Takes a record rather than a node, so a caller may name a page that this tree does not draw;
// then nothing moves.
void CHyperviewView::centreOn(const SiteFile* record) {
    if (!hasNodes() || !record) return;
    WebViewNode* node = m_tree->nodeFor(record);
    if (!node) return;
    // The number of steps follows from the node's distance to the centre.
    if (m_smoothScroll) m_tree->TransitionNodeToCenter(node, m_tree->EstimateSteps(m_tree->DistanceFromCenter(node)));
    else m_tree->MoveNodeToCenter(node);
}

// The projection's index is checked against the node count before it is used. Null means that no
// node is in focus, and callers have to allow for it.
WebViewNode* CHyperviewView::focusNode() const {
    if (!hasNodes()) return nullptr;
    const int index = m_tree->Projection().focus();
    if (index < 0 || index >= m_tree->NodeCount()) return nullptr;
    return static_cast<WebViewNode*>(m_tree->NodeAt(index));
}

void CHyperviewView::moveFocusTo(WebViewNode* node) {
    if (!node) return;
    // The keyboard acts like a click: the node becomes the selection the
    // other views and the commands see, then comes to the centre.
    selectNode(node, false, false);
    announce(node->record());
    // onUpdate ignores the notice that announce sends, so the centring has to be asked for here.
    centreOn(node->record());
    update();
}

// Selects and announces the root as moveFocusTo does, but moves through ShowRoot, which takes a
// step count: 1 when smooth scrolling is off.
void CHyperviewView::centreHomePage() {
    if (!hasNodes()) return;
    WebViewNode* home = m_tree->root();
    selectNode(home, false, false);
    announce(home->record());
    m_tree->ShowRoot(m_smoothScroll ? m_tree->EstimateSteps(m_tree->DistanceFromCenter(home)) : 1);
    update();
}

// Null when there is no focus, the direction has no length or no candidate qualifies. Callers pass
// the answer straight to moveFocusTo, which ignores null.
WebViewNode* CHyperviewView::neighbourToward(QPointF direction, bool childrenOnly) const {
    WebViewNode* focus = focusNode();
    if (!focus) return nullptr;
    // Candidates: the parent, the children and the siblings, all of which
    // sit next to the focus on screen. The one best in line with the
    // direction wins, nearer ones breaking near ties; nothing more than 70
    // degrees off the direction is taken. Among children only, the one
    // nearest in direction wins, however far off.
    std::vector<GraphDataNode*> candidates;
    GraphDataNode* parent = focus->SearchParentNode();
    if (parent && !childrenOnly) {
        candidates.push_back(parent);
        for (GraphDataNode* c = parent->FirstChild(); c; c = parent->NextChild(c))
            if (c != focus) candidates.push_back(c);
    }
    for (GraphDataNode* c = focus->FirstChild(); c; c = focus->NextChild(c)) candidates.push_back(c);
    HyperbolicProjection& projection = m_tree->Projection();
    // The screen positions are read from the projection below, so it is run first.
    projection.project();
    const QPointF from = m_tree->GetNodePosition(focus);
    const double length = std::hypot(direction.x(), direction.y());
    if (length <= 0.0) return nullptr;
    const QPointF unit = direction / length;
    // The cosine of 70 degrees is about 0.342, and a smaller cosine means a wider angle. With -1
    // as the limit, children in every direction pass.
    const double minCos = childrenOnly ? -1.0 : std::cos(70.0 * 3.14159265358979323846 / 180.0);
    GraphDataNode* best = nullptr;
    double bestScore = 0.0;
    for (GraphDataNode* c : candidates) {
        const int index = m_tree->IndexOf(c);
        if (index < 0 || !projection.isVisible(index)) continue;
        double x = 0.0;
        double y = 0.0;
        projection.diskToScreen(projection.diskPosition(index), &x, &y);
        const QPointF d = QPointF(x, y) - from;
        const double distance = std::hypot(d.x(), d.y());
        // A node on the same spot as the focus has no direction, and the division below needs a
        // distance.
        if (distance < 1.0) continue;
        const double cosine = (d.x() * unit.x() + d.y() * unit.y()) / distance;
        if (cosine < minCos) continue;
        // Dividing by the cubed cosine makes an angle expensive. A node 100 pixels away straight
        // ahead scores 100, while one 60 pixels away at 45 degrees scores 60 / 0.354, about 170,
        // and loses. For children the score runs from 0 (in line) to 2 (opposite) and distance
        // plays no part.
        const double score = childrenOnly ? 1.0 - cosine : distance / (cosine * cosine * cosine);
        // Only a strictly lower score replaces the best, so on a tie the earlier candidate stays:
        // the parent before siblings, siblings before children.
        if (!best || score < bestScore) {
            best = c;
            bestScore = score;
        }
    }
    return static_cast<WebViewNode*>(best);
}

void CHyperviewView::openFocus() {
    WebViewNode* focus = focusNode();
    if (!focus || !focus->record()) return;
    SiteFile* record = focus->record();
    // The hooks behind onCommand take no record, so the focus is made the selection first. A focus
    // that is already selected is left alone, which keeps a selection of several pages whole.
    if (!record->isSelected()) {
        selectNode(focus, false, false);
        announce(record);
    }
    // The page opens the way the context menu opens it: a local page in the
    // editor, a web address in the browser; a broken link has nothing to open.
    if (record->isBroken()) return;
    onCommand(record->isWebAddress() ? webview_command::kViewInBrowser : webview_command::kEditFile);
}

void CHyperviewView::keyPressEvent(QKeyEvent* event) {
    if (!hasNodes()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // selectNode and announce, reached from the keys below, work on m_project, so it is refreshed
    // first.
    currentProject();
    switch (event->key()) {
        case Qt::Key_Left: moveFocusTo(neighbourToward(QPointF(-1, 0))); break;
        case Qt::Key_Right: moveFocusTo(neighbourToward(QPointF(1, 0))); break;
        case Qt::Key_Up: moveFocusTo(neighbourToward(QPointF(0, -1))); break;
        case Qt::Key_Down: moveFocusTo(neighbourToward(QPointF(0, 1))); break;
        case Qt::Key_Home: centreHomePage(); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: openFocus(); break;
        // Other keys go to the base class and return here, before accept, so that a parent widget
        // can still use them.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CHyperviewView::wheelEvent(QWheelEvent* event) {
    if (!hasNodes()) {
        QWidget::wheelEvent(event);
        return;
    }
    currentProject();
    // One notch (15 degrees, 120 eighths) is one step; a fine-grained wheel
    // or touchpad adds up to notches.
    constexpr int kNotch = 120;
    // The remainder stays for the next event: three turns of 50 add up to 150, which makes one
    // step and leaves 30.
    m_wheelAngle += event->angleDelta().y();
    event->accept();
    // Each pass moves the angle one notch towards zero, so the loop ends. The focus is read again
    // each time, because the step before may have moved it.
    while (std::abs(m_wheelAngle) >= kNotch) {
        WebViewNode* focus = focusNode();
        if (!focus) break;
        if (m_wheelAngle > 0) {
            m_wheelAngle -= kNotch;
            // Turning forward goes up to the parent. At the root the parent is null and
            // moveFocusTo does nothing, but the notch is used up.
            moveFocusTo(static_cast<WebViewNode*>(focus->SearchParentNode()));
        } else {
            m_wheelAngle += kNotch;
            // Turning back goes down to the child that lies most nearly towards the pointer.
            const QPointF from = m_tree->GetNodePosition(focus);
            const QPointF towards = event->position() - from;
            // With the pointer on the focus, go to its first child.
            WebViewNode* next = std::hypot(towards.x(), towards.y()) < 1.0
                                    ? static_cast<WebViewNode*>(focus->FirstChild())
                                    : neighbourToward(towards, true);
            moveFocusTo(next);
        }
    }
}

// The flag makes this view's own onUpdate skip the notice, so that a clicked node stays under the
// pointer. This relies on notifyViews calling the views before it returns.
void CHyperviewView::announce(SiteFile* record) {
    if (!m_project) return;
    m_announcing = true;
    m_project->notifyViews(ViewHint::CurrentRecord, record);
    m_announcing = false;
}

// Keeps three things in step: the record's selected mark, the project's selection and the tree's
// list of selected nodes. With toggle, just this node changes. Otherwise it becomes the sole
// selection, unless keepIfSelected is set and it is selected already. The node must have a record.
void CHyperviewView::selectNode(WebViewNode* node, bool toggle, bool keepIfSelected) {
    SiteFile* record = node->record();
    auto& selected = m_tree->selectedNodes();
    if (toggle) {
        const bool on = !record->isSelected();
        if (m_project) m_project->select(record, on);
        else record->setSelected(on);
        if (on) {
            selected.push_back(node);
            m_tree->BringToFront(node);
        } else {
            std::erase(selected, node);
            m_tree->SendToBack(node);
        }
        return;
    }
    // A press on one of several selected nodes leaves them all selected, so that the drag that may
    // follow carries the whole selection.
    if (record->isSelected() && keepIfSelected) return;
    // The marks are taken off through the nodes as well as through the project, so this also works
    // while m_project is null.
    for (WebViewNode* n : selected) {
        if (n->record()) n->record()->setSelected(false);
    }
    selected.clear();
    if (m_project) m_project->clearSelection();
    if (m_project) m_project->select(record, true);
    else record->setSelected(true);
    selected.push_back(node);
    m_tree->BringToFront(node);
}

void CHyperviewView::updateCursor(QPoint point) {
    const bool overNode = hasNodes() && m_tree->nodeAt(point.x(), point.y()) != nullptr;
    setCursor(m_painter.updateCursor(overNode));
}

// Looks the node up by position each time instead of keeping a pointer, since the tree may have
// been rebuilt after the click.
WebViewNode* CHyperviewView::nodeAtClick() const {
    return hasNodes() ? m_tree->nodeAt(m_lastClick.x(), m_lastClick.y()) : nullptr;
}

// Null wherever a drop cannot make a link: on empty ground, on a node without a record, without a
// project, or on a page that takesDroppedLinks turns down.
WebViewNode* CHyperviewView::dropTargetAt(QPoint point) {
    if (!hasNodes() || !currentProject()) return nullptr;
    WebViewNode* node = m_tree->nodeAt(point.x(), point.y());
    if (!node || !node->record()) return nullptr;
    return takesDroppedLinks(*node->record(), *m_project) ? node : nullptr;
}

// Only the presence of files is judged on entry; dragMoveEvent decides for each position whether
// the node there takes them.
void CHyperviewView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFilePaths(event->mimeData()).empty()) event->acceptProposedAction();
    else event->ignore();
}

void CHyperviewView::dragMoveEvent(QDragMoveEvent* event) {
    WebViewNode* target = dropTargetAt(event->position().toPoint());
    if (hasNodes()) m_tree->setHighlightedNode(target);
    update();
    if (target) {
        // The link action tells the drag source that its files are to be linked to and not moved.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CHyperviewView::dragLeaveEvent(QDragLeaveEvent*) {
    if (hasNodes()) m_tree->setHighlightedNode(nullptr);
    update();
}

void CHyperviewView::dropEvent(QDropEvent* event) {
    WebViewNode* target = dropTargetAt(event->position().toPoint());
    // The page is taken from the target before the highlight is cleared; it is null when the drop
    // hit nothing that takes links, and deliverDrop is called either way.
    SiteFile* page = target ? target->record() : nullptr;
    if (hasNodes()) m_tree->setHighlightedNode(nullptr);
    update();
    deliverDrop(event, page, m_hooks.dropFiles);
}

// A left press on a node selects it and arms a file drag, while one on empty ground starts panning
// the tree. A right press only prepares the selection; the menu opens on release.
void CHyperviewView::mousePressEvent(QMouseEvent* event) {
    if (!hasNodes()) return;
    currentProject();
    const QPoint point = event->position().toPoint();
    WebViewNode* node = m_tree->nodeAt(point.x(), point.y());
    if (event->button() == Qt::LeftButton) {
        if (node) {
            // Ctrl toggles the node. Without it, a node that is already selected keeps the
            // selection as it is.
            selectNode(node, event->modifiers() & Qt::ControlModifier, true);
            announce(node->record());
            m_pressedOnNode = true;
            m_painter.setPanning(false);
            // mouseMoveEvent compares with this point to tell a real move from a repeated event at
            // the same place.
            m_lastClick = point;
            update();
        } else {
            m_pressedOnNode = false;
            m_painter.setPanning(true);
            m_tree->MousePress(event->position());
        }
        updateCursor(point);
    } else if (event->button() == Qt::RightButton) {
        m_lastClick = point;
        // The menu's commands act on the selection, so an unselected node becomes the selection
        // first. A node that is already selected keeps its group, and Ctrl leaves the selection
        // untouched.
        if (node && !(event->modifiers() & Qt::ControlModifier) && !node->record()->isSelected()) {
            selectNode(node, false, false);
            announce(node->record());
            update();
        }
    }
}

void CHyperviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasNodes()) return;
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_pressedOnNode = false;
        m_painter.setPanning(false);
        m_tree->MouseRelease(event->position());
        updateCursor(point);
    } else if (event->button() == Qt::RightButton) {
        // Commands such as Show All Links find their node through this point, so it is set before
        // the menu runs.
        m_lastClick = point;
        setCursor(m_painter.openHand());
        m_painter.setCurrentCursor(m_painter.openHand());
        std::unique_ptr<QMenu> menu = contextMenu(point);
        // exec runs its own event loop and returns null when the menu is dismissed. The chosen
        // action belongs to the menu, which lives to the end of this block, so its id can still be
        // read.
        if (QAction* chosen = menu->exec(mapToGlobal(point))) onCommand(chosen->data().toInt());
    }
}

void CHyperviewView::mouseMoveEvent(QMouseEvent* event) {
    if (!hasNodes()) return;
    const QPoint point = event->position().toPoint();
    if (m_pressedOnNode && (event->buttons() & Qt::LeftButton) && point != m_lastClick) {
        // Disarmed before the hook is called, so that one press starts at most one drag, even if
        // mouse events arrive while the drag runs.
        m_pressedOnNode = false;
        if (m_hooks.startFileDrag && m_project) m_hooks.startFileDrag(m_project->selection());
        return;
    }
    m_tree->MouseMove(event->position());
    updateCursor(point);
}

void CHyperviewView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!hasNodes() || event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    if (WebViewNode* node = m_tree->nodeAt(point.x(), point.y())) {
        // The press that began the double click has already selected and announced the node, so
        // only the centring is left.
        centreOn(node->record());
        update();
    }
}

void CHyperviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QBrush background = palette().brush(QPalette::Base);
    if (hasNodes()) {
        // The tree is sized to the drawing height alone, so the strip beneath it is filled here,
        // across the full width.
        if (m_showLegend) painter.fillRect(QRect(0, drawingHeight(), width(), height() - drawingHeight()), background);
        m_tree->Paint(painter);
    } else {
        painter.fillRect(rect(), background);
    }
    if (m_showLegend) drawLegend(painter, rect(), legendTextColour());
}

QColor CHyperviewView::legendTextColour() const {
    // The legend lies on the view's own background, whatever the application's.
    return readableOnBase(palette().color(QPalette::Text), palette());
}

void CHyperviewView::drawLegend(QPainter& painter, const QRect& client, const QColor& textColour) {
    static const struct {
        QColor colour;
        const char* label;
    } kEntries[] = {{node_colour::kHome, "Home Page"},
                    {node_colour::kOrdinary, "Linked File"},
                    {node_colour::kSelected, "Selected"},
                    {node_colour::kBroken, "Broken Link"},
                    {node_colour::kExternal, "External Link"}};
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: a client 800 wide at
    // 0 has right() 799. The area sits in the bottom right corner.
    const QRect area(client.right() + 1 - kLegendWidth, client.bottom() + 1 - kLegendHeight, kLegendWidth,
                     kLegendHeight);
    painter.save();
    // The five entries share the legend's width: the label font shrinks
    // until their natural widths fit.
    constexpr int kSquare = 11;
    constexpr int kGap = 4;
    QFont font = painter.font();
    int total = 0;
    // Tries 11 pixels first and goes down to 7. If even 7 is too wide, that size is kept and total
    // stays above the legend's width, which the max below turns into a start at the left edge.
    for (int pixels = 11; pixels >= 7; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics fm(font);
        total = 0;
        for (const auto& e : kEntries)
            total += kSquare + kGap + fm.horizontalAdvance(QString::fromLatin1(e.label)) + 2 * kGap;
        if (total <= kLegendWidth) break;
    }
    painter.setFont(font);
    const QFontMetrics fm(font);
    int x = area.left() + std::max(0, (kLegendWidth - total) / 2);
    for (const auto& e : kEntries) {
        const QString label = QString::fromLatin1(e.label);
        const QRect square(x + kGap, area.top() + (kLegendHeight - kSquare) / 2, kSquare, kSquare);
        painter.fillRect(square, e.colour);
        painter.setPen(QColor(128, 128, 128));
        // The outline of drawRect reaches one pixel beyond the given size to the right and bottom,
        // so the rectangle is made one smaller to stay on the square.
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        painter.setPen(textColour);
        const int textWidth = fm.horizontalAdvance(label);
        painter.drawText(QRect(square.right() + 1 + kGap, area.top(), textWidth + kGap, kLegendHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, label);
        // The step matches the width counted in the loop above: gap 4, square 11, gap 4, text and
        // gap 4 make 23 plus the text. Change both together, or the centring and the fit go wrong.
        x = square.right() + 1 + kGap + textWidth + kGap;
    }
    painter.restore();
}

// The width is kept to at least 1, as in build, and the height leaves out the legend.
void CHyperviewView::resizeEvent(QResizeEvent*) {
    if (hasNodes()) m_tree->Resize(std::max(1, width()), drawingHeight());
}

void CHyperviewView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The painter holds its own background brush, so a new palette has to be handed on before
        // the repaint.
        m_painter.standardPainter().SetBackgroundBrush(palette().brush(QPalette::Base));
        update();
    }
    QWidget::changeEvent(event);
}

void CHyperviewView::focusInEvent(QFocusEvent* event) {
    if (m_hooks.activated) m_hooks.activated();
    QWidget::focusInEvent(event);
}

// Builds the menu anew for each use, so its checks and wording follow the present flags. Each
// action carries its command id as data, which mouseReleaseEvent passes to onCommand. The caller
// owns the menu, and the menu owns the actions.
std::unique_ptr<QMenu> CHyperviewView::contextMenu(QPoint point) {
    namespace cmd = webview_command;
    currentProject();
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        return action;
    };
    QAction* edit = add(cmd::kEditFile, QStringLiteral("&Edit File"));
    QAction* browse = add(cmd::kViewInBrowser, QStringLiteral("&View in Browser"));
    QAction* fix = add(cmd::kFixBrokenLink, QStringLiteral("&Fix Broken Link..."));
    QAction* showAll = add(cmd::kShowAllLinks, QStringLiteral("&Show All Links"));
    QAction* centreHome = add(cmd::kCentreHomePage, QStringLiteral("Centre &Home Page"));
    centreHome->setEnabled(hasNodes());
    menu->addSeparator();
    QAction* right = add(cmd::kRightAlign, QStringLiteral("&Right Align"));
    right->setCheckable(true);
    right->setChecked(m_rightAlign);
    QAction* longText = add(cmd::kLongText, QStringLiteral("&Display Long Text"));
    longText->setCheckable(true);
    longText->setChecked(m_longText);
    add(cmd::kShowFilenames, m_displayFilenames ? QStringLiteral("Sho&w Titles") : QStringLiteral("Sho&w Filenames"));
    add(cmd::kFullView, m_fullView ? QStringLiteral("Minimal View") : QStringLiteral("Full View"));
    add(cmd::kLegend, m_showLegend ? QStringLiteral("Hide &Legend") : QStringLiteral("Show &Legend"));
    add(cmd::kFont, QStringLiteral("&Font..."));
    menu->addSeparator();
    QAction* props = add(cmd::kProperties, QStringLiteral("P&roperties"));

    WebViewNode* node = hasNodes() ? m_tree->nodeAt(point.x(), point.y()) : nullptr;
    // Without a node under the point the record is null, and recordCommandsEnabled decides what
    // remains available.
    const RecordCommandsEnabled on =
        recordCommandsEnabled(node ? node->record() : nullptr, m_project, m_hooks.propertiesAvailable);
    edit->setEnabled(on.editFile);
    browse->setEnabled(on.viewInBrowser);
    fix->setEnabled(on.fixBrokenLink);
    showAll->setEnabled(on.showAllLinks);
    props->setEnabled(on.properties);
    // Commands the program around the view does not offer are shown, disabled.
    if (!m_hooks.editFile) edit->setEnabled(false);
    if (!m_hooks.viewInBrowser) browse->setEnabled(false);
    if (!m_hooks.fixBrokenLink) fix->setEnabled(false);
    return menu;
}

// Carries out a command from the context menu or from openFocus. Changes of wording or font need
// just a repaint, while the legend and full-view commands build the tree again.
void CHyperviewView::onCommand(int id) {
    namespace cmd = webview_command;
    switch (id) {
        case cmd::kFont: {
            QFont font = m_painter.font();
            QColor colour = m_painter.textColour();
            // The dialog works on these copies, so leaving it without a choice changes nothing in
            // the painter.
            if (!FontColourDialog::choose(this, font, colour)) break;
            m_painter.setFont(font, colour, m_profile);
            update();
            break;
        }
        case cmd::kRightAlign: {
            m_rightAlign = !m_rightAlign;
            // Seen from the home page, the alignment decides where it goes;
            // anywhere else in the map, the user's place is kept.
            const SiteFile* home = m_project ? lookupRecord(m_project->records(), URL(m_project->homePage())) : nullptr;
            // Judged before the orientation changes, since that may move the focus. With no home
            // record the view counts as being at home, and the new alignment's layout stands.
            const bool atHome = !home || focusKey() == home->key();
            rememberPlace();
            if (m_tree) m_tree->SetOrientation(m_rightAlign ? HTRight : HTCenter);
            if (!atHome) restorePlace();
            update();
        } break;
        case cmd::kLongText:
            m_longText = !m_longText;
            m_painter.standardPainter().SetLongText(m_longText);
            update();
            break;
        case cmd::kShowFilenames:
            m_displayFilenames = !m_displayFilenames;
            m_painter.setDisplayFilenames(m_displayFilenames);
            update();
            break;
        case cmd::kLegend:
            m_showLegend = !m_showLegend;
            if (m_hooks.legendChanged) m_hooks.legendChanged(m_showLegend);
            // build reads m_project without asking the hook, so it is refreshed first;
            // rememberPlace needs the old tree and therefore comes before build.
            currentProject();
            rememberPlace();
            build();
            break;
        case cmd::kFullView:
            m_fullView = !m_fullView;
            if (m_hooks.fullViewChanged) m_hooks.fullViewChanged(m_fullView);
            currentProject();
            rememberPlace();
            build();
            break;
        case cmd::kShowAllLinks: {
            WebViewNode* node = nodeAtClick();
            if (!node) break;
            // The record is taken out now, because build destroys the node; centreOn then finds
            // the record's node in the new tree.
            SiteFile* record = node->record();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            currentProject();
            build(record);
            // build may have put the view back at an older remembered place, so the page asked for
            // is centred afterwards.
            centreOn(record);
            update();
            QApplication::restoreOverrideCursor();
            break;
        }
        case cmd::kFixBrokenLink: {
            WebViewNode* node = nodeAtClick();
            if (!node || !m_project) break;
            // The record is made the project's current one before the hook runs, so both refer to
            // the same link.
            m_project->setCurrentRecord(node->record());
            if (m_hooks.fixBrokenLink) m_hooks.fixBrokenLink(node->record());
            break;
        }
        case cmd::kCentreHomePage:
            currentProject();
            centreHomePage();
            break;
        case cmd::kEditFile:
            // The hook gets no argument; the page it is meant for is the one selected and
            // announced earlier.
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
