/*
 * Draws one page of the project with the pages that link to it on the left and the pages it links
 * to on the right, and lets the user walk the site by clicking them. Project updates, clicks and
 * menu commands lead to centreOn, which refills both columns through fill and hands over to
 * relayout for icon squares and scroll ranges; paintEvent then draws from those squares. Squares
 * are kept in drawing coordinates, so painting and hit testing both apply the scroll offset. Hover
 * and press state point into the columns and must be cleared before the columns are.
 */
#include "views/CSingleView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <climits>

#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/LinkCreation.h"
#include "support/IniFile.h"
#include "views/DroppedFiles.h"
#include "views/FontColourDialog.h"
#include "views/ReadableColour.h"
#include "views/WebViewTree.h"
#include "weblib/LinkMapStamp.h"

namespace corvell {
namespace {

constexpr int kIcon = 24;
// The least width of a quarter of the drawing, 96 pixels. A client 300 wide would give 75, so 96
// is used instead; the drawing becomes 384 wide and the horizontal bar gets a range of 84.
constexpr int kMinimumUnit = 4 * kIcon;
constexpr const char* kOptions = "pageview-options";
constexpr const char* kFontSection = "pageview-font";

QString q(const std::string& s) { return QString::fromStdString(s); }

// A column's entries: the row step, the column's height and the entries' y.
struct Column {
    // Kept fractional so that rounding does not build up down the column: six entries in 500
    // pixels step by 71.43 and the last lands at 428, where a whole step of 71 would put it at
    // 426.
    double step = 0;
    int height = 0;
};
// Shares the client height among count + 1 gaps, which leaves room above the first entry and below
// the last and keeps an empty column from dividing by zero. With a minimum of 45 and a client of
// 400, three entries step by 100 and the column is 400 high; nineteen would get 20 each, so they
// step by 45 and the column grows to 900.
Column columnOf(int clientHeight, int count, double minimumStep) {
    Column c;
    c.step = std::max(static_cast<double>(clientHeight) / (count + 1), minimumStep);
    c.height = static_cast<int>(c.step * (count + 1));
    return c;
}

// Centres the shorter column against the taller one. A column 400 high in a drawing of 900 starts
// at 450 - 200 = 250, so its three entries fall at 350, 450 and 550, the middle one level with the
// centre page.
std::vector<int> placed(const Column& c, int count, int drawingHeight) {
    const int offset = c.height < drawingHeight ? drawingHeight / 2 - c.height / 2 : 0;
    std::vector<int> y;
    for (int i = 1; i <= count; ++i) y.push_back(offset + static_cast<int>(c.step * i));
    return y;
}

// The arrow of a link, pointing right, in the 16 x 16 square from x, in the
// colour of the lines.
void drawArrow(QPainter& p, int x, int y) {
    const QPoint head[] = {{x + 15, y}, {x + 5, y - 5}, {x + 5, y + 5}};
    p.setBrush(p.pen().color());
    p.drawPolygon(head, 3);
    // The brush goes back to none so that the rectangles drawn later with the same painter stay
    // outlines.
    p.setBrush(Qt::NoBrush);
}

}  // namespace

// Pure arithmetic with no widget involved. The width is cut into four units with the icons at one,
// two and three; the connector is half a unit, so lines from neighbouring icons meet at the column
// line between them. For a width of 800 the icons stand at 200, 400 and 600 and the column lines
// at 300 and 500.
SingleViewLayout layOutSingleView(int width, int height, int incoming, int outgoing, int fontHeight) {
    SingleViewLayout l;
    // (icon height + the font's height + 1) x 1.2, truncated: 45 for 13 pixels.
    const double minimumStep = static_cast<int>((kIcon + fontHeight + 1) * 1.2);
    l.unit = std::max(width / 4, kMinimumUnit);
    l.connector = l.unit / 2;
    const Column in = columnOf(height, incoming, minimumStep);
    const Column out = columnOf(height, outgoing, minimumStep);
    l.height = std::max(in.height, out.height);
    l.centreY = l.height / 2;
    l.incomingY = placed(in, incoming, l.height);
    l.outgoingY = placed(out, outgoing, l.height);
    return l;
}

CSingleView::CSingleView(IniFile* profile, WebViewHooks hooks, QWidget* parent)
    : QAbstractScrollArea(parent), m_profile(profile), m_hooks(std::move(hooks)), m_painter(profile, kFontSection) {
    // Without a profile the flags keep their initial values; with one, a missing entry counts as
    // on.
    if (m_profile) {
        m_displayFilenames = m_profile->getInt(kOptions, "display-filenames", 1) != 0;
        m_showDuplicates = m_profile->getInt("options", "show duplicate links", 1) != 0;
        m_fullView = m_profile->getInt("options", "full view", 1) != 0;
        m_minimalTypes = readMinimalMimeTypes(*m_profile);
    }
    // Without tracking, move events come only while a button is held, and the hover frame would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    // Drag events reach the view's handlers in viewport coordinates.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

CSingleView::~CSingleView() { saveFlags(); }

// The full view flag is read in the constructor but not written here; a change made in this view's
// menu is passed on through the fullViewChanged hook.
void CSingleView::saveFlags() {
    if (!m_profile) return;
    (void)m_profile->writeInt(kOptions, "display-filenames", m_displayFilenames ? 1 : 0);
    (void)m_profile->writeInt("options", "show duplicate links", m_showDuplicates ? 1 : 0);
}

// Asked for at each use instead of being stored, so callers must be ready for null, both when the
// hook is unset and when it has no project to give.
CProject* CSingleView::project() const { return m_hooks.project ? m_hooks.project() : nullptr; }

void CSingleView::onUpdate(ViewHint hint, const HintArgument& argument) {
    switch (hint) {
        case ViewHint::ProjectOpened: centreOn(nullptr); break;
        case ViewHint::CurrentRecord: {
            const auto* record = std::get_if<SiteFile*>(&argument);
            // A null record is dropped here because centreOn would take it to mean the home page.
            if (!record || !*record) break;
            if (isVisible()) {
                centreOn(*record);
            } else {
                // A hidden view only remembers the record and skips the work of filling the
                // columns; showEvent or the next paint does the centring. A later record replaces
                // an earlier one still waiting.
                m_pending = *record;
            }
            break;
        }
        case ViewHint::RemapAboutToStart:
            // The records go with the remap; the address stays.
            m_centre = {};
            m_incoming.clear();
            m_outgoing.clear();
            m_pending = nullptr;
            // Both point at entries in the columns just cleared or at the centre entry, whose
            // record is gone.
            m_hover = m_pressed = nullptr;
            viewport()->update();
            break;
        case ViewHint::LinkMapRebuilt: {
            CProject* p = project();
            // Finds the same page among the new records by its address. If it is no longer there
            // the result is null and centreOn falls back to the home page.
            SiteFile* again = p && !m_centreURL.empty() ? lookupRecord(p->records(), URL(m_centreURL)) : nullptr;
            centreOn(again);
            break;
        }
        case ViewHint::DuplicateLinks:
        case ViewHint::FullView: {
            const bool* on = std::get_if<bool>(&argument);
            if (!on) break;
            bool& flag = hint == ViewHint::DuplicateLinks ? m_showDuplicates : m_fullView;
            // An unchanged flag ends here, so an update that reaches the view twice, as the
            // duplicate links command may cause, rebuilds the columns only once.
            if (flag == *on) break;
            flag = *on;
            centreOn(m_centre.record);
            break;
        }
        case ViewHint::Repaint: viewport()->update(); break;
        default: break;
    }
}

// Rebuilds the whole view around record, or around the home page when it is null. The pointer
// arrives by value, so callers may pass m_pending or m_centre.record although both are reset
// first. If the home page has no record either, the columns stay empty, the kept address is
// emptied and nothing is drawn.
void CSingleView::centreOn(SiteFile* record) {
    m_pending = nullptr;
    m_hover = m_pressed = nullptr;
    m_incoming.clear();
    m_outgoing.clear();
    m_centre = {};
    CProject* p = project();
    if (!p) {
        m_centreURL.clear();
        relayout();
        return;
    }
    if (!record) record = lookupRecord(p->records(), URL(p->homePage()));
    m_centre.record = record;
    if (record) nameEntry(m_centre, repeatedNames(*p));
    m_centreURL = record ? record->url().toString() : std::string();
    if (record && m_hooks.status) m_hooks.status(tr("Building Single File View: ") + q(record->key()));
    fill(m_outgoing, true);
    fill(m_incoming, false);
    if (m_hooks.statusDone) m_hooks.statusDone();
    // Only noted here: the scrolling itself waits for the next paint, when the ranges set by
    // relayout and any resize in between are known.
    m_centreScrollPending = true;
    relayout();
}

// Adds one entry per link whose address is valid, has a record in the project and passes the
// minimal view's filter. The centre must be set beforehand; without a record or a document the
// column stays empty.
void CSingleView::fill(std::vector<Entry>& column, bool outgoingColumn) {
    CProject* p = project();
    if (!p || !m_centre.record || !m_centre.record->document()) return;
    const WebDocument& doc = *m_centre.record->document();
    const auto& links = outgoingColumn ? doc.getOutgoingLinks() : doc.getIncomingLinks();
    std::vector<const SiteFile*> seen;
    for (const WebLinkPtr& link : links) {
        const URL& url = link->getURL();
        if (!url.isValid()) continue;
        SiteFile* record = lookupRecord(p->records(), url);
        if (!record) continue;
        if (!m_fullView && !shownInMinimalView(*record, m_minimalTypes)) continue;
        if (!m_showDuplicates) {
            // The first link to a record wins, and its fragment with it. With links to a.html#x
            // and a.html#y, showing duplicates gives two entries, while hiding them leaves only
            // the one for #x.
            if (std::find(seen.begin(), seen.end(), record) != seen.end()) continue;
            seen.push_back(record);
        }
        Entry e;
        e.record = record;
        if (outgoingColumn) e.fragment = std::string(url.getRef());
        nameEntry(e, repeatedNames(*p));
        column.push_back(std::move(e));
        if (m_hooks.status) m_hooks.status(tr("Building Single File View: ") + q(record->key()));
    }
}

// Keeps the set of repeated file names until the project or the link map stamp changes. fill asks
// for it once per entry, so rebuilding it each time would walk all records for every link. The
// reference is to a member that the next rebuild overwrites.
const RepeatedNames& CSingleView::repeatedNames(const CProject& project) {
    const std::uint64_t stamp = linkMapStamp();
    if (m_repeatedOf != &project || m_repeatedStamp != stamp) {
        m_repeated = RepeatedNames(project.records());
        m_repeatedOf = &project;
        m_repeatedStamp = stamp;
    }
    return m_repeated;
}

// Needs a record in the entry. A file name that occurs once leaves distinct empty, which labelOf
// takes as the sign to use the plain file name.
void CSingleView::nameEntry(Entry& entry, const RepeatedNames& repeated) const {
    if (!repeated.contains(recordFileName(*entry.record))) return;
    entry.distinct = displayUnescape(distinctRecordLabel(*entry.record, entry.record->document().get()));
}

QString CSingleView::labelOf(const Entry& entry) const {
    if (!entry.record) return {};
    // A title of nothing but blanks counts as none, and the label falls through to the file name.
    // The fragment is added only to names, so two links to different places in one page read alike
    // when titles are shown.
    if (!m_displayFilenames && entry.record->document()) {
        QString title = q(entry.record->document()->getTitle()).trimmed();
        if (!title.isEmpty()) return title;
    }
    // A repeated name reads as its title or folder, as in the Web View.
    QString label = entry.distinct.isEmpty() ? displayUnescape(recordFileName(*entry.record)) : entry.distinct;
    if (!entry.fragment.empty()) label += QLatin1Char('#') + q(entry.fragment);
    return label;
}

// Turns the layout into icon squares; y values and entries are matched by index, so this must run
// after the columns are filled and before they are drawn. It keeps the scroll position where the
// new ranges allow.
void CSingleView::relayout() {
    const QFontMetrics metrics(m_painter.font());
    const QSize client = viewport()->size();
    m_layout = layOutSingleView(client.width(), client.height(), static_cast<int>(m_incoming.size()),
                                static_cast<int>(m_outgoing.size()), metrics.height());
    const int u = m_layout.unit;
    const auto square = [](int x, int y) { return QRect(x - kIcon / 2, y - kIcon / 2, kIcon, kIcon); };
    m_centre.icon = square(2 * u, m_layout.centreY);
    for (std::size_t i = 0; i < m_incoming.size(); ++i) m_incoming[i].icon = square(u, m_layout.incomingY[i]);
    for (std::size_t i = 0; i < m_outgoing.size(); ++i) m_outgoing[i].icon = square(3 * u, m_layout.outgoingY[i]);
    updateScrollBars();
    viewport()->update();
}

void CSingleView::updateScrollBars() {
    const QSize client = viewport()->size();
    const int width = 4 * m_layout.unit;
    horizontalScrollBar()->setRange(0, std::max(0, width - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_layout.height - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
}

QPoint CSingleView::toDrawing(QPoint viewportPoint) const {
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Only the icon's square counts, not the label below it. The pointer returned is into the view's
// own entries and lasts until the columns are next refilled or cleared.
const CSingleView::Entry* CSingleView::entryAt(QPoint viewportPoint) const {
    const QPoint at = toDrawing(viewportPoint);
    if (m_centre.record && m_centre.icon.contains(at)) return &m_centre;
    for (const auto* column : {&m_incoming, &m_outgoing})
        for (const Entry& e : *column)
            if (e.icon.contains(at)) return &e;
    return nullptr;
}

QColor CSingleView::lineColour() const { return readableOnBase(QColor(Qt::black), palette()); }

QColor CSingleView::shownTextColour() const { return readableOnBase(m_painter.textColour(), palette()); }

void CSingleView::paintEvent(QPaintEvent*) {
    // Done before the painter is opened, since centring replaces the entries and the layout that
    // the drawing below reads.
    if (m_pending) centreOn(m_pending);
    if (m_centreScrollPending) {
        // The first draw after a centring shows the middle of the drawing.
        m_centreScrollPending = false;
        // The pending flag is already cleared at this point because moving a bar leads to
        // scrollContentsBy and so to another repaint, which must not centre again.
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum() / 2);
    }
    QPainter p(viewport());
    // From here on everything is in drawing coordinates, the counterpart of toDrawing.
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (!m_centre.record) return;
    p.setFont(m_painter.font());
    const QPen linePen(lineColour(), 1);
    const QColor labelColour = shownTextColour();
    p.setPen(linePen);
    const int u = m_layout.unit;
    const int L = m_layout.connector;
    const QFontMetrics metrics(m_painter.font());
    const auto drawEntry = [&](const Entry& e, int limitLeft, int limitRight) {
        const QPoint c = e.icon.center();
        const QIcon icon(QStringLiteral(":/icons/") + q(iconNameForRecord(*e.record)) + QStringLiteral(".svg"));
        if (icon.isNull()) p.drawRect(e.icon.adjusted(2, 2, -3, -3));
        else icon.paint(&p, e.icon);
        const QString label = labelOf(e);
        const int w = metrics.horizontalAdvance(label);
        // The label is centred under its icon and then pushed away from the column line if it
        // would reach it. With units of 200, an incoming icon centred at 199 has its limit at 289,
        // short of the line at 300; a label 240 wide would run from 79 to 319 and is moved to
        // start at 49. INT_MIN and INT_MAX mean no limit on that side.
        int left = c.x() - w / 2;
        if (limitLeft != INT_MIN) left = std::max(left, limitLeft);
        if (limitRight != INT_MAX) left = std::min(left, limitRight - w);
        p.setPen(labelColour);
        p.drawText(QRect(left, c.y() + kIcon / 2 + 1, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, label);
        p.setPen(linePen);
        // Compares addresses, so entries must be passed by reference; a copy would never match.
        if (&e == m_hover) {
            p.setPen(QPen(palette().highlight().color(), 1));
            p.drawRect(e.icon.adjusted(0, 0, -1, -1));
            p.setPen(linePen);
        }
    };
    const int cx = 2 * u, cy = m_layout.centreY;
    drawEntry(m_centre, INT_MIN, INT_MAX);
    if (!m_incoming.empty()) {
        p.drawLine(cx - kIcon / 2, cy, cx - L, cy);
        // The arrow's tip is 15 pixels into its square, so starting at 28 left of the centre puts
        // it at 13, one pixel clear of the icon's edge at 12.
        drawArrow(p, cx - 28, cy);
    }
    if (!m_outgoing.empty()) {
        // Several entries need an arrow leading to the column line where they branch off. For a
        // single entry the line just runs on to meet the entry's own connector, which carries the
        // arrow; incoming entries follow the same rule below.
        if (m_outgoing.size() > 1) {
            p.drawLine(cx + kIcon / 2, cy, cx + L, cy);
            drawArrow(p, cx + L - 16, cy);
        } else {
            p.drawLine(cx + kIcon / 2, cy, cx + kIcon / 2 + L, cy);
        }
    }
    for (const Entry& e : m_incoming) {
        const QPoint c = e.icon.center();
        if (m_incoming.size() > 1) {
            p.drawLine(c.x() + kIcon / 2, c.y(), c.x() + L, c.y());
            drawArrow(p, c.x() + L - 16, c.y());
        } else {
            p.drawLine(c.x() + kIcon / 2, c.y(), c.x() + kIcon / 2 + L, c.y());
        }
        drawEntry(e, INT_MIN, c.x() + L - 10);
    }
    for (const Entry& e : m_outgoing) {
        const QPoint c = e.icon.center();
        p.drawLine(c.x() - kIcon / 2, c.y(), c.x() - L, c.y());
        drawArrow(p, c.x() - 28, c.y());
        drawEntry(e, c.x() + 10 - L, INT_MAX);
    }
    // The columns' own lines, from their first entry to their last.
    if (!m_outgoing.empty()) p.drawLine(u * 5 / 2, m_layout.outgoingY.front(), u * 5 / 2, m_layout.outgoingY.back());
    // The test for an empty column is required because front and back are undefined on an empty
    // vector. With one entry the line shrinks to a point.
    if (!m_incoming.empty()) p.drawLine(u * 3 / 2, m_layout.incomingY.front(), u * 3 / 2, m_layout.incomingY.back());
}

void CSingleView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CSingleView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (m_pending) centreOn(m_pending);
    if (m_hooks.activated) m_hooks.activated();
}

// Repaints instead of shifting pixels, as paintEvent applies the scroll offset itself.
void CSingleView::scrollContentsBy(int, int) { viewport()->update(); }

void CSingleView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    // A press with another button clears the state, so its release cannot count as a click.
    m_pressed = event->button() == Qt::LeftButton ? entryAt(m_pressAt) : nullptr;
}

void CSingleView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const Entry* over = entryAt(at);
    if (over != m_hover) {
        m_hover = over;
        viewport()->update();
    }
    if (m_pressed && (event->buttons() & Qt::LeftButton) &&
        (at - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        SiteFile* record = m_pressed->record;
        // Cleared before the drag starts, so further moves do not start a second drag and the
        // release is not taken for a click.
        m_pressed = nullptr;
        if (m_hooks.startFileDrag) m_hooks.startFileDrag({record});
    }
}

void CSingleView::mouseReleaseEvent(QMouseEvent* event) {
    const Entry* pressed = m_pressed;
    m_pressed = nullptr;
    // A click needs press and release on the same entry; sliding off the icon before letting go
    // cancels it.
    if (event->button() != Qt::LeftButton || !pressed || entryAt(event->position().toPoint()) != pressed) return;
    // Copied out first because centreOn clears the column that pressed points into. The selection
    // is set before the views are told, so they find it already in place.
    SiteFile* record = pressed->record;
    CProject* p = project();
    centreOn(record);
    if (!p) return;
    p->clearSelection();
    p->select(record);
    p->notifyViews(ViewHint::CurrentRecord, record);
}

bool CSingleView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const Entry* e = entryAt(help->pos())) QToolTip::showText(help->globalPos(), labelOf(*e), viewport());
        else QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::Leave && m_hover) {
        m_hover = nullptr;
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

const CSingleView::Entry* CSingleView::dropTargetAt(QPoint viewportPoint) const {
    const Entry* e = entryAt(viewportPoint);
    // A page outside the site folder is never written, so it takes no links.
    const CProject* p = project();
    return e && e->record && p && takesDroppedLinks(*e->record, *p) ? e : nullptr;
}

void CSingleView::dragEnterEvent(QDragEnterEvent* event) {
    // Looks only at whether files are carried; whether the spot under the pointer takes them is
    // decided at each move.
    if (!droppedFilePaths(event->mimeData()).empty()) event->acceptProposedAction();
    else event->ignore();
}

void CSingleView::dragMoveEvent(QDragMoveEvent* event) {
    // Only a page under the pointer takes the files, as links.
    const Entry* target = dropTargetAt(event->position().toPoint());
    if (target != m_hover) {
        m_hover = target;
        viewport()->update();
    }
    if (target && !droppedFilePaths(event->mimeData()).empty()) {
        // Files become links and are not moved or copied, so the link action is set and confirmed
        // with accept; acceptProposedAction would put the source's proposed action back.
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CSingleView::dragLeaveEvent(QDragLeaveEvent*) {
    m_hover = nullptr;
    viewport()->update();
}

void CSingleView::dropEvent(QDropEvent* event) {
    // Looked up again at the drop point, and held separately because the hover pointer is cleared
    // before delivery. Off a suitable page a null record is passed on.
    const Entry* target = dropTargetAt(event->position().toPoint());
    m_hover = nullptr;
    deliverDrop(event, target ? target->record : nullptr, m_dropFiles);
}

void CSingleView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = contextMenu(event->pos());
    menu->exec(event->globalPos());
}

// The menu has no parent, so the returned pointer is its only owner. Its actions are connected
// with the view as context and stop firing once the view is gone.
std::unique_ptr<QMenu> CSingleView::contextMenu(QPoint viewportPoint) {
    namespace cmd = webview_command;
    auto menu = std::make_unique<QMenu>();
    const Entry* entry = entryAt(viewportPoint);
    SiteFile* record = entry ? entry->record : nullptr;
    CProject* p = project();
    // The commands act on the entry under the pointer, as on the selection.
    const auto selectEntry = [p, record] {
        if (!p || !record) return;
        p->clearSelection();
        p->select(record);
    };
    QAction* edit = menu->addAction(tr("&Edit File"));
    QAction* browse = menu->addAction(tr("&View in Browser"));
    QAction* font = menu->addAction(tr("&Font..."));
    QAction* fix = menu->addAction(tr("Fix &Broken Link..."));
    QAction* full = menu->addAction(m_fullView ? tr("Minimal View") : tr("Full View"));
    QAction* names = menu->addAction(m_displayFilenames ? tr("Sho&w Titles") : tr("Sho&w Filenames"));
    QAction* dups = menu->addAction(tr("Show &Duplicate Links"));
    dups->setCheckable(true);
    dups->setChecked(m_showDuplicates);
    menu->addSeparator();
    QAction* props = menu->addAction(tr("P&roperties"));
    const bool broken = record && record->isBroken();
    const bool web = record && record->isWebAddress();
    // Over empty space there is no record and the four commands that act on a page are disabled.
    // An action is also disabled when its hook is unset, which is why the handlers below call the
    // hooks without testing them. A web address can be browsed but not edited, and a broken link
    // can only be fixed.
    edit->setEnabled(record && !broken && !web && m_hooks.editFile);
    browse->setEnabled(record && !broken && m_hooks.viewInBrowser);
    fix->setEnabled(broken && m_hooks.fixBrokenLink);
    props->setEnabled(record && !broken && !web && m_hooks.propertiesAvailable && m_hooks.properties);
    connect(edit, &QAction::triggered, this, [this, selectEntry] {
        selectEntry();
        m_hooks.editFile();
    });
    connect(browse, &QAction::triggered, this, [this, selectEntry] {
        selectEntry();
        m_hooks.viewInBrowser();
    });
    connect(props, &QAction::triggered, this, [this, selectEntry] {
        selectEntry();
        m_hooks.properties();
    });
    connect(fix, &QAction::triggered, this, [this, p, record] {
        if (!p || !record) return;
        p->setCurrentRecord(record);
        m_hooks.fixBrokenLink(record);
    });
    connect(font, &QAction::triggered, this, [this] {
        QFont f = m_painter.font();
        QColor colour = m_painter.textColour();
        // Cancelling leaves the painter as it was, since the dialog works on copies.
        if (!FontColourDialog::choose(this, f, colour)) return;
        m_painter.setFont(f, colour, m_profile);
        // The row step and the room for labels depend on the font's height, so a repaint alone
        // would leave rows too close or too far apart.
        relayout();
    });
    connect(names, &QAction::triggered, this, [this] {
        m_displayFilenames = !m_displayFilenames;
        // A repaint is enough here: labels are worked out while drawing and their text has no part
        // in the layout.
        viewport()->update();
    });
    connect(full, &QAction::triggered, this, [this] {
        if (m_hooks.fullViewChanged) m_hooks.fullViewChanged(!m_fullView);
        onUpdate(ViewHint::FullView, !m_fullView);
    });
    connect(dups, &QAction::triggered, this, [this, p] {
        const bool on = !m_showDuplicates;
        if (p) p->notifyViews(ViewHint::DuplicateLinks, on);
        // Called directly as well, so the switch also works without a project; if the notification
        // has already reached this view, the flag matches and the call does nothing.
        onUpdate(ViewHint::DuplicateLinks, on);
    });
    return menu;
}

}  // namespace corvell
