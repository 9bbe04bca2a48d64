/*
 * Builds the project's records and derives from a URL the key each one is filed under. Creating a
 * record, giving it another document and destroying it each call noteLinkMapChange; the plain
 * setters for marks and folder node do not.
 */
#include "project/SiteFile.h"

#include "project/ProjectPaths.h"
#include "weblib/LinkMapStamp.h"

namespace corvell {

SiteFile::SiteFile(const URL& url, WebDocumentPtr document)
    : m_url(url), m_document(std::move(document)), m_key(keyForURL(url)) {
    m_webAddress = isWebScheme(url.getProtocol());
    m_name = m_webAddress ? url.toString() : m_key;
    m_broken = m_document && m_document->getState() == WebDocument::State::Failed;
    noteLinkMapChange();
}

// The delegated constructor derives key and name from the URL and notes the change; only then does
// the given path replace them. A web address keeps its address as name.
SiteFile::SiteFile(const URL& url, WebDocumentPtr document, std::string fullPath) : SiteFile(url, std::move(document)) {
    m_key = std::move(fullPath);
    if (!isWebScheme(url.getProtocol())) m_name = m_key;
}

// m_name is declared before m_key, so it copies key before the move empties it; keep that member
// order.
SiteFile::SiteFile(std::string key, Pocket* pocket) : m_name(key), m_key(std::move(key)), m_pocket(pocket) {
    noteLinkMapChange();
}

SiteFile::~SiteFile() { noteLinkMapChange(); }

// URL, key and name stay as they were. The broken mark is recomputed, overriding an earlier
// setBroken; a null document clears it.
void SiteFile::setDocument(WebDocumentPtr document) {
    m_document = std::move(document);
    m_broken = m_document && m_document->getState() == WebDocument::State::Failed;
    noteLinkMapChange();
}

bool SiteFile::isWebScheme(std::string_view protocol) {
    return protocol == "http" || protocol == "https" || protocol == "ftp" || protocol == "mailto" || protocol == "news";
}

std::string SiteFile::keyForURL(const URL& url) {
    const std::string_view protocol = url.getProtocol();
    // Without the ref, links to #top and #end of one page share a record.
    if (protocol == "http" || protocol == "https") return url.toStringNoRef();
    if (protocol == "ftp" || protocol == "mailto" || protocol == "news") return std::string(url.getSpec());
    std::string path = localPathForURL(url);
    // Addresses of other schemes (javascript:, a malformed text) name no
    // file; keying them all under "" would merge them into one record.
    if (path.empty()) return std::string(url.getSpec());
    return path;
}

std::string SiteFile::fullPath() const {
    if (m_pocket || isWebAddress()) return {};
    return m_key;
}

bool SiteFile::isWebAddress() const { return m_webAddress; }

bool SiteFile::isLocalFileURL() const { return m_url.isValid() && m_url.getProtocol() == "file"; }

bool SiteFile::isLocalFile() const { return !m_pocket && !m_broken && !isWebAddress(); }

}  // namespace corvell
