#pragma once
// The link map: every document of a project (or of a mapped external site)
// indexed by its URL's toStringNoRef text, with the maintenance operations
// that keep it true when files move, and the listeners told about documents.
//
// The operations are declared in a fixed order that implementations and
// callers rely on. A collection takes no locks: it is changed and replayed
// from one thread at a time.
#include <cstddef>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>

#include "weblib/DocumentListener.h"
#include "weblib/URL.h"
#include "weblib/WebDocument.h"

namespace corvell {

class WebDocumentCollection {
public:
    virtual ~WebDocumentCollection() = default;

    // Appends a listener.
    virtual void addListener(DocumentListenerPtr listener) = 0;
    // Offers every present document, in index order, to each listener in
    // turn (no content). Stops at the first false answer and returns the
    // index position of that document; getDocumentCount() when all agreed.
    virtual std::size_t replayDocuments() = 0;
    virtual void clearListeners() = 0;
    virtual std::size_t getDocumentCount() const = 0;
    // Calls documentAdded, then stores the handle under the document's key,
    // replacing whatever was stored there.
    virtual void addDocument(const WebDocumentPtr& document) = 0;
    virtual void removeDocument(const URL& url) = 0;
    virtual void removeDocument(const WebDocumentPtr& document) = 0;
    // Moves a document to the file at newPath (escaped into a file URL):
    // links from and to it follow, and it is stored under its new key.
    // Answers whether it was found and moved.
    virtual bool moveDocument(const WebDocumentPtr& document, std::string_view newPath) = 0;
    // The same with newPath used in the URL as it is.
    virtual bool moveDocumentRaw(const WebDocumentPtr& document, std::string_view newPath) = 0;
    // Each target of the document's outgoing links gets newURL in place of
    // the document's URL among its incoming links. False when the document
    // is not in the index.
    virtual bool updateLinksForMovedDocument(const WebDocumentPtr& document, const URL& newURL) = 0;
    // In the document at referrer, every outgoing link to document goes and
    // one link to newURL is appended. Answers whether document is in the index.
    virtual bool replaceLink(const WebDocumentPtr& document, const URL& referrer, const URL& newURL) = 0;
    virtual void resetDepths() = 0;
    virtual bool containsDocument(const WebDocumentPtr& document) const = 0;
    virtual bool containsURL(const URL& url) const = 0;
    // The stored handle, or a new placeholder (present = false) that is not
    // added to the index.
    virtual WebDocumentPtr findDocument(const URL& url) const = 0;
    // Adds the documents of a link map; true when the header matched and the
    // whole map was read.
    virtual bool loadDocuments(std::istream& in) = 0;
    // Writes the link map; true when the stream took it all and every
    // indexed document was present.
    virtual bool saveDocuments(std::ostream& out) = 0;
    // Points every redirected document at the end of its redirect chain;
    // the referrers of those ending at document become its incoming links.
    virtual void resolveRedirects(const WebDocumentPtr& document) = 0;
    // URLs of scanned documents with an outgoing link to a redirected one.
    virtual std::set<URL> documentsLinkingToRedirects() const = 0;

protected:
    // Called by addDocument before the document is stored.
    virtual void documentAdded(const WebDocumentPtr& document) {}
};

// "file://" and path when path begins with "/" (its own slash is the third
// one), otherwise "file:///" and path. No escaping.
std::string fileURLText(std::string_view path);

}  // namespace corvell
