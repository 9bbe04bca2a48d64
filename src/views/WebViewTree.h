#pragma once
// The link map as a hyperbolic tree: a breadth-first spanning tree of the
// documents reachable from a start page, one WebViewNode per shown record.
// Shared by the Web View and the site-map windows of the import and
// external-site dialogs. GUI thread only.
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "project/CProject.h"
#include "views/hyperbolic/HyperbolicTree.h"
#include "views/hyperbolic/StandardDataNode.h"

namespace corvell {

class RAMCacheWebDocumentCollection;
class SiteFile;
class TargetTable;
class URL;

class WebViewNode : public StandardDataNode {
public:
    // kind 0 is the root (the home page), 1 every other node.
    WebViewNode(SiteFile* record, int kind);
    ~WebViewNode() override;

    SiteFile* record() const { return m_record; }
    int kind() const { return m_kind; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on) { m_highlighted = on; }
    // The label that tells this node apart when its file name repeats in
    // the tree (every folder's index.html): the page title when it has one,
    // otherwise its folder as "products/" for a folder's default page
    // (index.* or default.*) and "products/list.html" for any other file.
    // Empty when the name is unique.
    const QString& distinctLabel() const { return m_distinctLabel; }
    void setDistinctLabel(const QString& label);
    NodeDispInfo& nodeDispInfo() { return m_nodeInfo; }
    LinkDispInfo& linkDispInfo() { return m_linkInfo; }

private:
    SiteFile* m_record;  // not owned: the project's or the dialog's record index owns it
    int m_kind;
    bool m_highlighted = false;
    QString m_distinctLabel;
    NodeDispInfo m_nodeInfo;
    LinkDispInfo m_linkInfo;
};

// What a tree build needs besides the tree.
struct WebViewBuild {
    const CProject::Records* records = nullptr;  // the record index
    const CProject* project = nullptr;           // when given, records are found through its hashed keys
    const RAMCacheWebDocumentCollection* collection = nullptr;
    std::string startURL;                     // URL text of the start page
    const SiteFile* showAllRecord = nullptr;  // every link of this record is shown
    bool fullView = true;
    std::vector<std::string> minimalMimeTypes;  // the Minimal View filter
    // Progress text for each node created; empty for no progress texts.
    std::function<void(const QString& text)> progress;
};

class WebViewTree : public HyperbolicTree {
public:
    WebViewTree(int width, int height, StdPainter* painter);
    ~WebViewTree() override;

    // Builds the tree from the link map and installs it. False, with an
    // empty tree, when the start URL is invalid or has no record.
    bool build(const WebViewBuild& input);

    // The first node created for a record, or null.
    WebViewNode* nodeFor(const SiteFile* record) const;
    WebViewNode* root() const { return m_all.empty() ? nullptr : m_all.front().get(); }
    WebViewNode* nodeAt(int x, int y);
    int nodeCount() const { return m_nodeCount; }
    const std::vector<std::unique_ptr<WebViewNode>>& allNodes() const { return m_all; }

    std::vector<WebViewNode*>& selectedNodes() { return m_selected; }
    WebViewNode* highlightedNode() const { return m_highlighted; }
    // Marks one node as the drop target (null clears the mark).
    void setHighlightedNode(WebViewNode* node);

private:
    WebViewNode* createNode(SiteFile* record, int kind, WebViewNode* parent, const WebViewBuild& input);
    void labelRepeatedNames(const WebViewBuild& input);

    std::vector<std::unique_ptr<WebViewNode>> m_all;
    std::vector<WebViewNode*> m_selected;
    std::unordered_map<const SiteFile*, WebViewNode*> m_index;
    // What the walks learnt of the link map, kept while the map is unchanged.
    std::unique_ptr<TargetTable> m_targets;
    WebViewNode* m_highlighted = nullptr;
    int m_nodeCount = 0;
};

// The record filed under the URL's key in records, when its own URL is valid.
SiteFile* lookupRecord(const CProject::Records& records, const URL& url);

// The text a label shows: %20 %21 %23 %2A %2F %3F become space ! # * / ?,
// %2525 becomes %, and nothing else changes (hex digits upper case only).
QString displayUnescape(const QString& text);

// The last part of a local record's path; web addresses keep their whole name.
QString recordFileName(const SiteFile& record);

// The folder holding a local record's file as "products/"; empty for web
// addresses and for a file with no folder.
QString recordFolderLabel(const SiteFile& record);

}  // namespace corvell
