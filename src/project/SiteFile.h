#pragma once
// One file or web address known to the project: the record that every view,
// pocket and search names. Records are owned by the project's record map;
// everything else holds plain pointers, valid until the project is cleared.
//
// A record is made from a URL and its document. Web addresses ("http",
// "https", "ftp", "mailto", "news") are named and keyed by their address; everything
// else by the file's full local path. A pocket node record is a pseudo record
// that stands for a pocket in the pocket view (pocket() is set).
#include <string>
#include <string_view>

#include "weblib/URL.h"
#include "weblib/WebDocument.h"

namespace corvell {

class Pocket;
class ProjectFolderNode;

class SiteFile {
public:
    // The document's state "failed" marks the record broken.
    SiteFile(const URL& url, WebDocumentPtr document);
    // A local file filed under its own path, whatever the URL would give
    // back (a backslash in a name, for one, reads as a folder separator in a URL).
    SiteFile(const URL& url, WebDocumentPtr document, std::string fullPath);
    // A pocket node record.
    SiteFile(std::string key, Pocket* pocket);
    ~SiteFile();
    SiteFile(const SiteFile&) = delete;
    SiteFile& operator=(const SiteFile&) = delete;

    // The record key of a URL: for "http" and "https" the URL without its ref; for
    // "ftp", "mailto" and "news" the text it was made from; otherwise the
    // local path of the file (or, for an address that names no local file,
    // the text it was made from).
    static std::string keyForURL(const URL& url);
    static bool isWebScheme(std::string_view protocol);

    const URL& url() const { return m_url; }
    const WebDocumentPtr& document() const { return m_document; }
    // The record now stands for document (read again, or new to the map);
    // its broken mark follows the document's state.
    void setDocument(WebDocumentPtr document);
    const std::string& name() const { return m_name; }
    const std::string& key() const { return m_key; }
    // The full local path of a file record; empty for web addresses.
    std::string fullPath() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool isBroken() const { return m_broken; }
    void setBroken(bool broken) { m_broken = broken; }
    bool isOrphan() const { return m_orphan; }
    void setOrphan(bool orphan) { m_orphan = orphan; }

    ProjectFolderNode* folderNode() const { return m_folderNode; }
    void setFolderNode(ProjectFolderNode* node) { m_folderNode = node; }
    Pocket* pocket() const { return m_pocket; }
    void setPocket(Pocket* pocket) { m_pocket = pocket; }
    bool isPocketNode() const { return m_pocket != nullptr; }

    // A web address: the scheme is "http", "https", "ftp", "mailto" or "news".
    bool isWebAddress() const;
    // A local "file" URL that is valid.
    bool isLocalFileURL() const;
    // A file the program can open: not broken and not a web address.
    bool isLocalFile() const;

private:
    URL m_url;
    WebDocumentPtr m_document;
    std::string m_name;
    std::string m_key;
    bool m_selected = false;
    bool m_broken = false;
    bool m_orphan = false;
    bool m_webAddress = false;  // the address is of a web scheme (views ask often)
    ProjectFolderNode* m_folderNode = nullptr;
    Pocket* m_pocket = nullptr;
};

}  // namespace corvell
