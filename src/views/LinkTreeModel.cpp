/*
 * Turns a project's link graph into a tree of nodes that Qt item views read through model indexes.
 * build() makes just the home page's node; the rows below it come from fetch(), which the view
 * reaches through fetchMore() and the lookups call for each step down. fetch() first advances the
 * shared walk, whose results in m_pages decide which listing of a page may have children, then
 * turns the page's filtered links into nodes. The nodes, the page table and the walk queue belong
 * to one build and are dropped together by the next build() or clear().
 */
#include "views/LinkTreeModel.h"

#include <unordered_set>

#include "project/CProject.h"
#include "project/FileKinds.h"
#include "project/SiteFile.h"
#include "views/WebViewTree.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"
#include "weblib/WebScanner.h"

namespace corvell {

// Children are held by pointer so that a node's address stays the same when the vector grows:
// model indexes and the parent fields rely on that address.
struct LinkTreeModel::Node {
    Node* parent = nullptr;
    int row = 0;
    SiteFile* record = nullptr;  // not owned: the project's records own it
    QString key;
    QString fileName;
    QString title;     // empty when the document has none
    QString distinct;  // the title or folder that tells a repeated name apart; empty when the name is unique
    QString path;
    QString iconName;
    // True for at most one node of a record in a build, which is what keeps a cycle of links from
    // giving an endless tree.
    bool ownsLinks = false;
    bool hasChildren = false;  // lists its links and has at least one to list
    bool fetched = false;
    std::vector<std::unique_ptr<Node>> children;
};

LinkTreeModel::LinkTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Defined here because the header only declares Node, and unique_ptr needs the complete type to
// destroy it.
LinkTreeModel::~LinkTreeModel() = default;

// The options and the icon and progress callbacks stay. With m_root gone, indexForRecord() and
// indexForKeyPath() return before they could use the null m_project.
void LinkTreeModel::clear() {
    beginResetModel();
    m_root.reset();
    m_pages.clear();
    m_walk.clear();
    m_repeated = {};
    m_project = nullptr;
    endResetModel();
}

void LinkTreeModel::build(const CProject* project, LinkTreeOptions options) {
    beginResetModel();
    m_root.reset();
    m_pages.clear();
    m_walk.clear();
    m_project = project;
    // The options and the repeated names must be in place before makeNode() runs below: it filters
    // the links by the first and picks the label by the second.
    m_options = std::move(options);
    m_repeated = project ? RepeatedNames(project->records()) : RepeatedNames();
    const URL home(project ? project->homePage() : std::string());
    if (SiteFile* record = home.isValid() ? project->recordForURL(home) : nullptr) {
        Page& first = page(record);
        // The home page is reached but has no owner, so a link back to it from another page fails
        // the ownership test in fetch() and becomes a row without children.
        first.reached = true;
        m_walk.push_back(record);
        m_root = makeNode(record, nullptr, 0, true);
    }
    endResetModel();
}

// The scanner's document comes first; the record's own is used when the scanner has none for the
// address. A null result makes the page list no links.
const WebDocument* LinkTreeModel::documentOf(const SiteFile& record) const {
    if (WebDocumentPtr document = m_project->scanner().findDocument(record.url())) return document.get();
    return record.document().get();
}

// The list is worked out once per build and kept, so the row numbers the walk stores and the rows
// fetch() makes refer to the same list. Links A, B, A give three rows when duplicates are shown,
// and A, B when they are not.
const std::vector<SiteFile*>& LinkTreeModel::shownLinks(SiteFile* record) {
    Page& p = page(record);
    if (p.listed) return p.shown;
    // Set before the document is looked up, so a page without one keeps its empty list for the
    // rest of the build.
    p.listed = true;
    const WebDocument* document = documentOf(*record);
    if (!document) return p.shown;
    std::unordered_set<const SiteFile*> seen;
    for (const WebLinkPtr& link : document->getOutgoingLinks()) {
        if (!link || !link->getURL().isValid()) continue;
        SiteFile* target = m_project->recordForURL(link->getURL());
        if (!target) continue;
        if (!m_options.fullView && !shownInMinimalView(*target, m_options.minimalMimeTypes)) continue;
        if (!m_options.showDuplicates && !seen.insert(target).second) continue;
        p.shown.push_back(target);
    }
    return p.shown;
}

// The first page to link to a target becomes its owner, and later links change nothing. If home
// links to A and B, and A links to B, walking home gives B owner home and row 1; walking A then
// skips B, so B under A has no children.
bool LinkTreeModel::walkNext() {
    if (m_walk.empty()) return false;
    SiteFile* owner = m_walk.front();
    m_walk.pop_front();
    // A copy: the pages met below are added to m_pages as they are met.
    const std::vector<SiteFile*> links = shownLinks(owner);
    page(owner).walked = true;
    for (std::size_t row = 0; row < links.size(); ++row) {
        Page& target = page(links[row]);
        if (target.reached) continue;
        target.reached = true;
        target.owner = owner;
        target.ownerRow = static_cast<int>(row);
        m_walk.push_back(links[row]);
    }
    return true;
}

std::unique_ptr<LinkTreeModel::Node> LinkTreeModel::makeNode(SiteFile* record, Node* parent, int row, bool ownsLinks) {
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->row = row;
    node->record = record;
    node->key = QString::fromStdString(record->key());
    const QString fileName = recordFileName(*record);
    node->fileName = displayUnescape(fileName);
    const WebDocumentPtr& document = record->document();
    if (document) {
        const QString title = QString::fromStdString(document->getTitle());
        if (!title.trimmed().isEmpty()) node->title = displayUnescape(title);
    }
    if (m_repeated.contains(fileName)) node->distinct = displayUnescape(distinctRecordLabel(*record, document.get()));
    const std::string path = record->fullPath();
    node->path = displayUnescape(QString::fromStdString(path.empty() ? record->key() : path));
    node->iconName = QString::fromStdString(iconNameForRecord(*record));
    node->ownsLinks = ownsLinks;
    // Only an owning listing asks for its links. Making a row therefore reads one level below it,
    // which tells whether to offer an expand button before any child exists.
    node->hasChildren = ownsLinks && !shownLinks(record).empty();
    if (m_progress) m_progress(QStringLiteral("Building Tree View: ") + node->path);
    return node;
}

void LinkTreeModel::fetch(Node* node) {
    if (!node || node->fetched || !node->ownsLinks) return;
    node->fetched = true;
    // The walk must have gone through this page, so that every page it
    // links to knows the listing that owns its links.
    while (!page(node->record).walked && walkNext()) {}
    const std::vector<SiteFile*> links = shownLinks(node->record);
    // beginInsertRows() needs a last row not below the first; an empty list would pass 0 and -1.
    if (links.empty()) return;
    beginInsertRows(indexOf(node), 0, static_cast<int>(links.size()) - 1);
    node->children.reserve(links.size());
    for (std::size_t row = 0; row < links.size(); ++row) {
        const Page& target = page(links[row]);
        // The row is compared as well as the owner because a page can list a target twice: with
        // links A, B, A the walk stored row 0, so row 0 owns A's links and row 2 does not.
        const bool owns = target.reached && target.owner == node->record && target.ownerRow == static_cast<int>(row);
        node->children.push_back(makeNode(links[row], node, static_cast<int>(row), owns));
    }
    endInsertRows();
}

// data() works out labels from the options on each call, so nothing in the nodes changes; the
// signals make views redraw the rows already made.
void LinkTreeModel::setDisplayFilenames(bool on) {
    m_options.displayFilenames = on;
    if (!m_root) return;
    const QModelIndex top = indexOf(m_root.get());
    emit dataChanged(top, top, {Qt::DisplayRole});
    relabel(m_root.get());
}

void LinkTreeModel::relabel(Node* node) {
    if (node->children.empty()) return;
    emit dataChanged(indexOf(node->children.front().get()), indexOf(node->children.back().get()), {Qt::DisplayRole});
    for (const auto& child : node->children) relabel(child.get());
}

SiteFile* LinkTreeModel::recordAt(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->record : nullptr;
}

QModelIndex LinkTreeModel::indexForRecord(const SiteFile* record) {
    if (!m_root || !record) return {};
    while (!page(record).reached && walkNext()) {}
    if (!page(record).reached) return {};
    // The walk says under which page, at which row, each page was first met.
    std::vector<int> rows;
    // Collected from the record upwards, hence read backwards below. A page at row 2 of a page at
    // row 0 of home gives 2, 0 and is followed as 0, 2; the home page gives no rows and ends at
    // the root.
    for (const SiteFile* r = record; page(r).owner; r = page(r).owner) rows.push_back(page(r).ownerRow);
    Node* node = m_root.get();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        fetch(node);
        if (*it >= static_cast<int>(node->children.size())) return {};
        node = node->children[static_cast<std::size_t>(*it)].get();
    }
    return indexOf(node);
}

QStringList LinkTreeModel::keyPath(const QModelIndex& index) const {
    QStringList path;
    for (const Node* node = nodeOf(index); node; node = node->parent) path.prepend(node->key);
    return path;
}

// One key without a match makes the whole result invalid, not the deepest item found. That
// includes a path leading through a listing that does not own its links, since fetch() makes no
// rows there.
QModelIndex LinkTreeModel::indexForKeyPath(const QStringList& path) {
    if (!m_root || path.isEmpty() || path.front() != m_root->key) return {};
    Node* node = m_root.get();
    for (qsizetype i = 1; i < path.size(); ++i) {
        fetch(node);
        Node* next = nullptr;
        for (const auto& child : node->children) {
            if (child->key == path[i]) {
                next = child.get();
                break;
            }
        }
        if (!next) return {};
        node = next;
    }
    return indexOf(node);
}

// The index carries the node's address, so a plain index must not be kept across build() or
// clear(), which destroy the nodes.
LinkTreeModel::Node* LinkTreeModel::nodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex LinkTreeModel::indexOf(const Node* node) const {
    if (!node) return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex LinkTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row == 0 && m_root ? indexOf(m_root.get()) : QModelIndex();
    const Node* node = nodeOf(parent);
    if (!node || row >= static_cast<int>(node->children.size())) return {};
    return indexOf(node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex LinkTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

// Counts only rows already made, so an unfetched page gives 0 while hasChildren() says true;
// canFetchMore() tells the view that rows are still to come.
int LinkTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return m_root ? 1 : 0;
    const Node* node = nodeOf(parent);
    return node ? static_cast<int>(node->children.size()) : 0;
}

int LinkTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool LinkTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return m_root != nullptr;
    if (parent.column() > 0) return false;
    const Node* node = nodeOf(parent);
    return node && node->hasChildren;
}

bool LinkTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    return node && node->hasChildren && !node->fetched;
}

void LinkTreeModel::fetchMore(const QModelIndex& parent) { fetch(nodeOf(parent)); }

QVariant LinkTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (!node) return {};
    switch (role) {
        case Qt::DisplayRole: return label(*node);
        case Qt::DecorationRole: return m_icons ? QVariant(m_icons(node->iconName)) : QVariant();
        case Qt::ToolTipRole:
        case kRecordPathRole: return node->path;
        case kRecordKeyRole: return node->key;
        case kIconNameRole: return node->iconName;
        case kOwnsLinksRole: return node->ownsLinks;
        default: return {};
    }
}

QString LinkTreeModel::label(const Node& node) const {
    // A repeated name reads as its title or folder whichever labels are
    // shown, as in the Web View: a list of bare index.html tells nothing.
    if (!m_options.displayFilenames && !node.title.isEmpty()) return node.title;
    return node.distinct.isEmpty() ? node.fileName : node.distinct;
}

Qt::ItemFlags LinkTreeModel::flags(const QModelIndex& index) const {
    if (!nodeOf(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

}  // namespace corvell
