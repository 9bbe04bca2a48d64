#pragma once
// The Tree View's item model: the home page at the top, below each page the
// documents it links to, in link order. A document is listed under every
// page that links to it, but only one of its listings, the first in
// breadth-first order from the home page, lists its own links; the others
// show no expand button, so loops end.
//
// Rows are made lazily: a listing's children are created when the view
// expands it (canFetchMore / fetchMore). Which listing of a record owns its
// links is decided by a breadth-first walk of the pages alone (documents and
// their links, no items) that runs only as far as a question needs: to make
// a page's children, the walk must have gone through that page; to find a
// record's item, until the record is reached. The walk keeps its place for
// the life of a build, so it passes each page once in all.
//
// Items keep their labels, icon name and record key, so that drawing and
// saving the state never read a record; only fetching and the record
// lookups do. clear() drops every record pointer: call it before the
// records go (hint 13). GUI thread only.
#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "views/RepeatedNames.h"

namespace corvell {

class CProject;
class SiteFile;
class WebDocument;

struct LinkTreeOptions {
    bool fullView = true;
    bool showDuplicates = true;
    bool displayFilenames = true;
    std::vector<std::string> minimalMimeTypes;  // the Minimal View filter
};

class LinkTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kRecordKeyRole = Qt::UserRole;       // QString: the record's key
    static constexpr int kIconNameRole = Qt::UserRole + 1;    // QString: the file-kind icon's name
    static constexpr int kOwnsLinksRole = Qt::UserRole + 2;   // bool: this listing lists the page's links
    static constexpr int kRecordPathRole = Qt::UserRole + 3;  // QString: the record's path, or its key

    explicit LinkTreeModel(QObject* parent = nullptr);
    ~LinkTreeModel() override;

    // The icon for an icon name (the file-kind names of project/FileKinds.h);
    // without one, items have no icon.
    void setIconProvider(std::function<QIcon(const QString& name)> provider) { m_icons = std::move(provider); }
    // Told the path of every record listed; empty for no texts.
    void setProgress(std::function<void(const QString& text)> progress) { m_progress = std::move(progress); }

    // Starts again from the project's home page: one top row for its record
    // (none when the home page is invalid or has no record). The project
    // must outlive the build, or clear() must come first.
    void build(const CProject* project, LinkTreeOptions options);
    void clear();
    bool isEmpty() const { return !m_root; }
    const LinkTreeOptions& options() const { return m_options; }

    // Relabels every item: file names, or titles (file names where none).
    void setDisplayFilenames(bool on);

    // The record an item shows; null for an invalid index or after clear().
    SiteFile* recordAt(const QModelIndex& index) const;
    // The listing of a record that lists its links, made (with the rows
    // above it) if need be; invalid when the record is not in the tree.
    QModelIndex indexForRecord(const SiteFile* record);
    // The record keys from the top row down to the item, and back: the
    // first child with each key in turn, made if need be.
    QStringList keyPath(const QModelIndex& index) const;
    QModelIndex indexForKeyPath(const QStringList& path);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node;
    // What the walk knows of one record's page.
    struct Page {
        bool listed = false;  // its shown links are known
        std::vector<SiteFile*> shown;
        bool reached = false;  // the walk met it; owner and row say where
        const SiteFile* owner = nullptr;
        int ownerRow = 0;
        bool walked = false;  // the walk went through its links
    };

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    std::unique_ptr<Node> makeNode(SiteFile* record, Node* parent, int row, bool ownsLinks);
    void fetch(Node* node);
    const WebDocument* documentOf(const SiteFile& record) const;
    Page& page(const SiteFile* record) { return m_pages[record]; }
    const std::vector<SiteFile*>& shownLinks(SiteFile* record);
    // Walks one more page; false when the walk is over.
    bool walkNext();
    void relabel(Node* node);
    QString label(const Node& node) const;

    const CProject* m_project = nullptr;
    LinkTreeOptions m_options;
    std::unique_ptr<Node> m_root;
    std::unordered_map<const SiteFile*, Page> m_pages;
    RepeatedNames m_repeated;      // of the project at the last build
    std::deque<SiteFile*> m_walk;  // pages reached and not yet walked, in breadth-first order
    std::function<QIcon(const QString&)> m_icons;
    std::function<void(const QString&)> m_progress;
};

}  // namespace corvell
