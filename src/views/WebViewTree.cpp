#include "views/WebViewTree.h"

#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "project/FileKinds.h"
#include "project/SiteFile.h"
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

SiteFile* lookupRecord(const CProject::Records& records, const URL& url) {
    const auto it = records.find(SiteFile::keyForURL(url));
    if (it == records.end() || !it->second || !it->second->url().isValid()) return nullptr;
    return it->second.get();
}

QString recordFileName(const SiteFile& record) {
    const QString name = QString::fromStdString(record.name());
    if (record.isWebAddress()) return name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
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
    SiteFile* rootRecord = lookupRecord(*input.records, start);
    if (!rootRecord) return false;

    const auto passes = [&](const SiteFile& record) {
        return input.fullView || shownInMinimalView(record, input.minimalMimeTypes);
    };
    const auto documentOf = [&](const SiteFile& record) {
        WebDocumentPtr document = input.collection->findDocument(record.url());
        return document ? document : record.document();
    };

    // Every target address met in the walk, hashed (a large site's
    // addresses share long prefixes, which ordered sets compare again and
    // again): its record, looked up once, and whether a node shows it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Target {
        SiteFile* record = nullptr;
        bool visited = false;
    };
    std::unordered_map<std::string, Target, TextHash, std::equal_to<>> targets;
    std::string text;  // reused for every link
    const auto targetOf = [&](const URL& url) -> Target& {
        text.clear();
        url.appendTextNoRef(text);
        auto it = targets.find(std::string_view(text));
        if (it == targets.end()) it = targets.emplace(text, Target{lookupRecord(*input.records, url), false}).first;
        return it->second;
    };
    std::unordered_set<std::string> expanded;
    std::deque<WebViewNode*> queue;

    WebViewNode* root = createNode(rootRecord, 0, nullptr, input);
    targets[rootRecord->url().toStringNoRef()] = Target{rootRecord, true};
    queue.push_back(root);

    while (!queue.empty()) {
        WebViewNode* node = queue.front();
        queue.pop_front();
        const WebDocumentPtr document = documentOf(*node->record());
        if (!document) continue;
        expanded.insert(document->getURL().toStringNoRef());
        WebViewNode* lastCreated = nullptr;
        // Nothing here changes the collection: the lists are read in place
        // (document and allDocument hold their documents meanwhile).
        const WebDocument::Links& links = document->getOutgoingLinks();
        for (const WebLinkPtr& link : links) {
            if (!link) continue;
            const URL& target = link->getURL();
            if (!target.isValid()) continue;
            Target& found = targetOf(target);
            if (found.visited) continue;
            SiteFile* record = found.record;
            if (!record) continue;
            if (passes(*record)) {
                lastCreated = createNode(record, 1, node, input);
                found.visited = true;
                if (!expanded.count(text)) queue.push_back(lastCreated);
            }
            if (record != input.showAllRecord || !lastCreated) continue;
            // Below the show-all document every one of its links is shown,
            // whether or not its target was reached before.
            const WebDocumentPtr allDocument = documentOf(*record);
            if (!allDocument) continue;
            const WebDocument::Links& allLinks = allDocument->getOutgoingLinks();
            WebViewNode* parent = lastCreated;
            for (const WebLinkPtr& all : allLinks) {
                if (!all || !all->getURL().isValid()) continue;
                Target& shownTarget = targetOf(all->getURL());
                SiteFile* shown = shownTarget.record;
                if (!shown || !passes(*shown)) continue;
                WebViewNode* child = createNode(shown, 1, parent, input);
                shownTarget.visited = true;
                if (!expanded.count(text)) queue.push_back(child);
            }
        }
    }
    labelRepeatedNames(input);
    InstallTreeData(root);
    return true;
}

void WebViewTree::labelRepeatedNames(const WebViewBuild& input) {
    // Records, not nodes: Show All Links can show one record twice, and
    // that alone does not make its name ambiguous.
    std::unordered_map<QString, std::unordered_set<const SiteFile*>> byName;
    for (const auto& node : m_all)
        if (node->record() && !node->record()->isWebAddress()) byName[node->GetName()].insert(node->record());
    for (const auto& node : m_all) {
        const SiteFile* record = node->record();
        if (!record || record->isWebAddress() || byName[node->GetName()].size() < 2) continue;
        WebDocumentPtr document = input.collection->findDocument(record->url());
        if (!document) document = record->document();
        QString label = document ? QString::fromStdString(document->getTitle()).simplified() : QString();
        // A folder's default page stands for its folder; any other file is
        // named with its folder, so that siblings still read apart.
        if (label.isEmpty()) {
            const QString name = node->GetName();
            const bool folderPage = name.startsWith(QLatin1String("index."), Qt::CaseInsensitive) ||
                                    name.startsWith(QLatin1String("default."), Qt::CaseInsensitive);
            label = recordFolderLabel(*record) + (folderPage ? QString() : name);
        }
        node->setDistinctLabel(label);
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
