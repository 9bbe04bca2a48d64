#include "views/WebViewTree.h"

#include <deque>
#include <unordered_map>

#include "project/FileKinds.h"
#include "project/SiteFile.h"
#include "support/PointerSet.h"
#include "views/RepeatedNames.h"
#include "weblib/LinkMapStamp.h"
#include "weblib/RAMCacheWebDocumentCollection.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"
#include "weblib/WebLink.h"

namespace corvell {

WebViewNode::WebViewNode(SiteFile* record, int kind) : m_record(record), m_kind(kind) {
    const QString name = record ? recordFileName(*record) : QString();
    SetName(name);
    SetShortName(name);
}

WebViewNode::~WebViewNode() = default;

void WebViewNode::setDistinctLabel(const QString& label) {
    m_distinctLabel = label;
    SetShortName(label.isEmpty() ? GetName() : label);
}

WebViewTree::WebViewTree(int width, int height, StdPainter* painter) : HyperbolicTree(width, height, painter) {
    SetStretch(1.0);
}

WebViewTree::~WebViewTree() {
    // The library keeps pointers to the nodes; let go of them before they go.
    InstallTreeData(nullptr);
}

// The addresses a walk meets, each with what the walk learnt of it: one
// flat table of hashes and positions, the texts in one buffer, so that a
// link costs printing its address and, mostly, one probe. The table is kept
// between walks of an unchanged link map (a legend or Minimal View toggle
// walks the same map again): what an address resolves to, which document a
// record shows and the entries of that document's links are then known, and
// a walk follows positions without printing or looking up an address.
class TargetTable {
public:
    static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    struct Target {
        SiteFile* record = nullptr;
        bool visited = false;   // a node shows it
        bool expanded = false;  // its links were walked
        // Known from an earlier walk of the same link map:
        bool documentKnown = false;
        const WebDocument* document = nullptr;  // the document the record shows
        std::uint32_t documentTarget = kNone;   // the entry of that document's address
        std::uint32_t linksVersion = 0;         // the document's links as resolved
        std::uint32_t linksStart = 0;           // their entries in linkTargets()
        std::uint32_t linksCount = 0;
        bool linksKnown = false;
    };

    // Whether what the table holds was learnt from this input's link map as
    // it still is; if not, the table is emptied and made for it.
    void prepare(const WebViewBuild& input) {
        const Owner owner{input.records, input.project, input.collection, input.startURL, linkMapStamp()};
        if (owner != m_owner) {
            m_owner = owner;
            m_slots.clear();
            m_entries.clear();
            m_keys.clear();
            m_linkTargets.clear();
        }
        for (Entry& entry : m_entries) entry.target.visited = entry.target.expanded = false;
        // Link records are known by address only within one walk: between
        // walks a changed document may free a link and make another where
        // it was.
        m_links.assign(kLinkSlots, LinkSlot{});
    }

    // The position of url's entry, made with record(url) when new.
    template <class MakeRecord>
    std::uint32_t find(const URL& url, MakeRecord&& record) {
        m_text.clear();
        url.appendTextNoRef(m_text);
        const std::size_t hash = std::hash<std::string_view>{}(m_text);
        if ((m_entries.size() + 1) * 2 > m_slots.size()) grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.position == kNone) {
                slot = Slot{hash, static_cast<std::uint32_t>(m_entries.size())};
                m_entries.push_back(Entry{m_keys.size(), m_text.size(), Target{}});
                m_entries.back().target.record = record(url);
                m_keys.append(m_text);
                return slot.position;
            }
            if (slot.hash == hash && keyOf(m_entries[slot.position]) == m_text) return slot.position;
        }
    }
    Target& at(std::uint32_t position) { return m_entries[position].target; }

    // The same for a link: equal links share one record, and the record's
    // address remembers its entry in a small direct-mapped cache, so a
    // repeated link is mostly found without printing its address.
    template <class MakeRecord>
    std::uint32_t findLink(const WebLink& link, MakeRecord&& record) {
        LinkSlot& slot = m_links[pointerHash(&link) & (kLinkSlots - 1)];
        if (slot.link != &link) slot = LinkSlot{&link, find(link.getURL(), record)};
        return slot.position;
    }

    // The entries of links, in their order (kNone for a missing or invalid
    // link), appended to linkTargets(); answers where they start.
    template <class MakeRecord>
    std::uint32_t resolveLinks(const WebDocument::Links& links, MakeRecord&& record) {
        const auto start = static_cast<std::uint32_t>(m_linkTargets.size());
        for (const WebLinkPtr& link : links)
            m_linkTargets.push_back(link && link->getURL().isValid() ? findLink(*link, record) : kNone);
        return start;
    }
    std::uint32_t linkTarget(std::uint32_t index) const { return m_linkTargets[index]; }

private:
    static constexpr std::size_t kLinkSlots = std::size_t{1} << 16;
    struct Owner {
        const CProject::Records* records = nullptr;
        const CProject* project = nullptr;
        const RAMCacheWebDocumentCollection* collection = nullptr;
        std::string startURL;
        std::uint64_t stamp = 0;
        bool operator==(const Owner&) const = default;
    };
    struct LinkSlot {
        const WebLink* link = nullptr;
        std::uint32_t position = 0;
    };
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t position = kNone;
    };
    struct Entry {
        std::size_t keyStart;
        std::size_t keySize;
        Target target;
    };
    std::string_view keyOf(const Entry& entry) const {
        return std::string_view(m_keys).substr(entry.keyStart, entry.keySize);
    }
    void grow() {
        std::vector<Slot> table(std::max<std::size_t>(1024, m_slots.size() * 2));
        const std::size_t mask = table.size() - 1;
        for (const Slot& slot : m_slots) {
            if (slot.position == kNone) continue;
            std::size_t i = slot.hash & mask;
            while (table[i].position != kNone) i = (i + 1) & mask;
            table[i] = slot;
        }
        m_slots.swap(table);
    }

    Owner m_owner;
    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    std::string m_keys;
    std::string m_text;  // the address being looked up
    std::vector<LinkSlot> m_links;
    std::vector<std::uint32_t> m_linkTargets;
};

SiteFile* lookupRecord(const CProject::Records& records, const URL& url) {
    const auto it = records.find(SiteFile::keyForURL(url));
    if (it == records.end() || !it->second || !it->second->url().isValid()) return nullptr;
    return it->second.get();
}

QString recordFileName(const SiteFile& record) {
    const std::string& name = record.name();
    if (record.isWebAddress()) return QString::fromStdString(name);
    // Only the last segment is converted.
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos
               ? QString::fromStdString(name)
               : QString::fromUtf8(name.data() + slash + 1, static_cast<qsizetype>(name.size() - slash - 1));
}

QString recordFolderLabel(const SiteFile& record) {
    const QString path = QString::fromStdString(record.fullPath());
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return {};
    const qsizetype before = path.lastIndexOf(QLatin1Char('/'), slash - 1);
    return path.mid(before + 1, slash - before);
}

QString displayUnescape(const QString& text) {
    static const struct {
        const char* code;
        QChar ch;
    } kCodes[] = {{"20", QLatin1Char(' ')}, {"21", QLatin1Char('!')}, {"23", QLatin1Char('#')},
                  {"2A", QLatin1Char('*')}, {"2F", QLatin1Char('/')}, {"3F", QLatin1Char('?')}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != QLatin1Char('%')) {
            out += text[i++];
            continue;
        }
        if (QStringView(text).mid(i + 1, 4) == QLatin1String("2525")) {
            out += QLatin1Char('%');
            i += 5;
            continue;
        }
        bool replaced = false;
        const QStringView code = QStringView(text).mid(i + 1, 2);
        for (const auto& c : kCodes) {
            if (code == QLatin1String(c.code)) {
                out += c.ch;
                i += 3;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

WebViewNode* WebViewTree::createNode(SiteFile* record, int kind, WebViewNode* parent, const WebViewBuild& input) {
    m_all.push_back(std::make_unique<WebViewNode>(record, kind));
    WebViewNode* node = m_all.back().get();
    if (parent) parent->InsertChild(node);
    m_index.try_emplace(record, node);
    ++m_nodeCount;
    if (input.progress) {
        const std::string path = record->fullPath().empty() ? record->key() : record->fullPath();
        input.progress(QStringLiteral("Building Web View: ") + displayUnescape(QString::fromStdString(path)));
    }
    return node;
}

namespace {

SiteFile* recordFor(const WebViewBuild& input, const URL& url) {
    return input.project ? input.project->recordForURL(url) : lookupRecord(*input.records, url);
}

// One walk of the link map from the start page, breadth first, over the
// table of its targets; makeNode(record, parent) makes the node that shows
// a record.
template <class MakeNode>
class WebViewWalk {
public:
    WebViewWalk(const WebViewBuild& input, TargetTable& targets, MakeNode makeNode)
        : m_input(input), m_targets(targets), m_makeNode(std::move(makeNode)) {}

    void run(WebViewNode* root, SiteFile* rootRecord) {
        const std::uint32_t rootEntry = find(rootRecord->url());
        m_targets.at(rootEntry).record = rootRecord;
        m_targets.at(rootEntry).visited = true;
        m_queue.push_back({root, rootEntry});
        // Nothing here changes the link map: the documents' link lists are
        // read in place, and an entry's position stays valid while the table
        // grows (a reference to it does not).
        while (!m_queue.empty()) {
            const Pending pending = m_queue.front();
            m_queue.pop_front();
            expand(pending);
        }
    }

private:
    using Target = TargetTable::Target;
    static constexpr std::uint32_t kNone = TargetTable::kNone;
    struct Pending {
        WebViewNode* node;
        std::uint32_t entry;
    };

    std::uint32_t find(const URL& url) {
        return m_targets.find(url, [this](const URL& target) { return recordFor(m_input, target); });
    }

    bool passes(const SiteFile& record) const {
        return m_input.fullView || shownInMinimalView(record, m_input.minimalMimeTypes);
    }

    // The document the entry's record shows, learnt once per link map.
    const WebDocument* documentOf(std::uint32_t entry) {
        if (!m_targets.at(entry).documentKnown) {
            const SiteFile& record = *m_targets.at(entry).record;
            WebDocumentPtr document = m_input.collection->findDocument(record.url());
            if (!document) document = record.document();
            const std::uint32_t documentTarget = document ? find(document->getURL()) : kNone;
            Target& target = m_targets.at(entry);
            target.document = document.get();
            target.documentTarget = documentTarget;
            target.documentKnown = true;
        }
        return m_targets.at(entry).document;
    }

    // The entries of that document's links, resolved again when they changed.
    std::pair<std::uint32_t, std::uint32_t> linksOf(std::uint32_t entry, const WebDocument& document) {
        Target& target = m_targets.at(entry);
        if (!target.linksKnown || target.linksVersion != document.outgoingVersion()) {
            const WebDocument::Links& links = document.getOutgoingLinks();
            const std::uint32_t first =
                m_targets.resolveLinks(links, [this](const URL& url) { return recordFor(m_input, url); });
            Target& resolved = m_targets.at(entry);
            resolved.linksStart = first;
            resolved.linksCount = static_cast<std::uint32_t>(links.size());
            resolved.linksVersion = document.outgoingVersion();
            resolved.linksKnown = true;
        }
        const Target& known = m_targets.at(entry);
        return std::pair{known.linksStart, known.linksStart + known.linksCount};
    }

    // Shows the targets of the pending node's links not shown yet.
    void expand(const Pending& pending) {
        const WebDocument* document = documentOf(pending.entry);
        if (!document) return;
        m_targets.at(m_targets.at(pending.entry).documentTarget).expanded = true;
        WebViewNode* lastCreated = nullptr;
        const auto [first, last] = linksOf(pending.entry, *document);
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t entry = m_targets.linkTarget(i);
            if (entry == kNone) continue;
            Target& found = m_targets.at(entry);
            if (found.visited) continue;
            SiteFile* record = found.record;
            if (!record) continue;
            if (passes(*record)) {
                lastCreated = m_makeNode(record, pending.node);
                found.visited = true;
                if (!found.expanded) m_queue.push_back({lastCreated, entry});
            }
            if (record != m_input.showAllRecord || !lastCreated) continue;
            showAllLinks(entry, lastCreated);
        }
    }

    // Below the show-all document every one of its links is shown, whether
    // or not its target was reached before.
    void showAllLinks(std::uint32_t entry, WebViewNode* parent) {
        const WebDocument* allDocument = documentOf(entry);
        if (!allDocument) return;
        const auto [allFirst, allLast] = linksOf(entry, *allDocument);
        for (std::uint32_t j = allFirst; j < allLast; ++j) {
            const std::uint32_t shownEntry = m_targets.linkTarget(j);
            if (shownEntry == kNone) continue;
            Target& shownTarget = m_targets.at(shownEntry);
            SiteFile* shown = shownTarget.record;
            if (!shown || !passes(*shown)) continue;
            WebViewNode* child = m_makeNode(shown, parent);
            shownTarget.visited = true;
            if (!shownTarget.expanded) m_queue.push_back({child, shownEntry});
        }
    }

    const WebViewBuild& m_input;
    TargetTable& m_targets;
    MakeNode m_makeNode;
    std::deque<Pending> m_queue;
};

}  // namespace

bool WebViewTree::build(const WebViewBuild& input) {
    InstallTreeData(nullptr);
    m_selected.clear();
    m_index.clear();
    m_highlighted = nullptr;
    m_all.clear();
    m_nodeCount = 0;
    if (!input.records || !input.collection) return false;

    const URL start(input.startURL);
    if (!start.isValid()) return false;
    SiteFile* rootRecord = recordFor(input, start);
    if (!rootRecord) return false;

    // Every target address met in the walk, in a flat table keyed by its
    // text (a large site's addresses share long prefixes, which ordered sets
    // compare again and again): its record, looked up once, whether a node
    // shows it, and whether its links were walked.
    if (!m_targets) m_targets = std::make_unique<TargetTable>();
    m_targets->prepare(input);

    WebViewNode* root = createNode(rootRecord, 0, nullptr, input);
    WebViewWalk walk(input, *m_targets,
                     [&](SiteFile* record, WebViewNode* parent) { return createNode(record, 1, parent, input); });
    walk.run(root, rootRecord);
    labelRepeatedNames(input);
    InstallTreeData(root);
    return true;
}

void WebViewTree::labelRepeatedNames(const WebViewBuild& input) {
    // Records, not nodes: Show All Links can show one record twice, and
    // that alone does not make its name ambiguous. A name is repeated when
    // a record other than the first one met carries it.
    struct Name {
        const SiteFile* first = nullptr;
        bool repeated = false;
    };
    std::unordered_map<QString, Name> byName;
    byName.reserve(m_all.size());
    std::vector<const Name*> nameOf(m_all.size(), nullptr);
    for (std::size_t i = 0; i < m_all.size(); ++i) {
        const SiteFile* record = m_all[i]->record();
        if (!record || record->isWebAddress()) continue;
        Name& name = byName[m_all[i]->GetName()];
        if (!name.first) name.first = record;
        else if (name.first != record) name.repeated = true;
        nameOf[i] = &name;
    }
    for (std::size_t i = 0; i < m_all.size(); ++i) {
        if (!nameOf[i] || !nameOf[i]->repeated) continue;
        WebViewNode* node = m_all[i].get();
        const SiteFile* record = node->record();
        WebDocumentPtr document = input.collection->findDocument(record->url());
        if (!document) document = record->document();
        node->setDistinctLabel(distinctRecordLabel(*record, document.get()));
    }
}

WebViewNode* WebViewTree::nodeFor(const SiteFile* record) const {
    const auto it = m_index.find(record);
    return it == m_index.end() ? nullptr : it->second;
}

WebViewNode* WebViewTree::nodeAt(int x, int y) {
    if (m_nodeCount == 0) return nullptr;
    return static_cast<WebViewNode*>(HitTest(x, y));
}

void WebViewTree::setHighlightedNode(WebViewNode* node) {
    if (m_highlighted == node) return;
    if (m_highlighted) {
        m_highlighted->setHighlighted(false);
        SendToBack(m_highlighted);
    }
    m_highlighted = node;
    if (node) {
        node->setHighlighted(true);
        BringToFront(node);
    }
}

}  // namespace corvell
