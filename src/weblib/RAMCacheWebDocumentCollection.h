#pragma once
// The document collection that keeps every document in memory, in an
// ordered map from URL text (toStringNoRef) to handle. It is also the unit
// saved as a project's link map (".wsm"); the scanner derives from it.
//
// Not thread-safe: one thread changes or replays it at a time. Listeners may
// change the collection while it is being replayed; the replay goes over the
// documents that were indexed when it started.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "weblib/LinkPool.h"
#include "weblib/WebDocumentCollection.h"

namespace corvell {

class NVPStreamReader;
class NVPStreamWriter;

class RAMCacheWebDocumentCollection : public WebDocumentCollection {
public:
    using Index = std::map<std::string, WebDocumentPtr, std::less<>>;

    RAMCacheWebDocumentCollection() = default;
    ~RAMCacheWebDocumentCollection() override = default;
    RAMCacheWebDocumentCollection(const RAMCacheWebDocumentCollection&) = delete;
    RAMCacheWebDocumentCollection& operator=(const RAMCacheWebDocumentCollection&) = delete;

    void addListener(DocumentListenerPtr listener) override;
    std::size_t replayDocuments() override;
    void clearListeners() override;
    std::size_t getDocumentCount() const override;
    void addDocument(const WebDocumentPtr& document) override;
    void removeDocument(const URL& url) override;
    void removeDocument(const WebDocumentPtr& document) override;
    bool moveDocument(const WebDocumentPtr& document, std::string_view newPath) override;
    bool moveDocumentRaw(const WebDocumentPtr& document, std::string_view newPath) override;
    bool updateLinksForMovedDocument(const WebDocumentPtr& document, const URL& newURL) override;
    bool replaceLink(const WebDocumentPtr& document, const URL& referrer, const URL& newURL) override;
    void resetDepths() override;
    bool containsDocument(const WebDocumentPtr& document) const override;
    bool containsURL(const URL& url) const override;
    WebDocumentPtr findDocument(const URL& url) const override;
    bool loadDocuments(std::istream& in) override;
    bool saveDocuments(std::ostream& out) override;
    void resolveRedirects(const WebDocumentPtr& document) override;
    std::set<URL> documentsLinkingToRedirects() const override;

    // The stream forms behind loadDocuments and saveDocuments. A load adds
    // every document read whole before a fault and answers false for a map
    // that is not in stream form, is cut short or garbled, or holds a
    // document marked not present (which is skipped). The writer is flushed.
    bool loadDocuments(NVPStreamReader& in);
    bool saveDocuments(NVPStreamWriter& out);

    // Reads a ".wsm" file; error (when given) tells why it failed.
    bool loadLinkMap(const std::filesystem::path& file, std::string* error = nullptr);
    // Replaces a ".wsm" file through a temporary file beside it, so a failed
    // write leaves the old map whole. A map with a placeholder in the index
    // is still written (without it) but answers false, like saveDocuments.
    bool saveLinkMap(const std::filesystem::path& file, std::string* error = nullptr);

    // Offers document (and its content, when there is one) to each listener
    // in order; false at the first listener that answers false.
    bool tellListeners(const WebDocumentPtr& document, std::optional<std::string_view> content);
    const std::vector<DocumentListenerPtr>& listeners() const { return m_listeners; }
    // The index in key order.
    const Index& documents() const { return m_index; }
    // Empties the index (listeners stay).
    void clearDocuments();

    // The stored handle for url's key, or null (no placeholder is made).
    WebDocumentPtr lookup(const URL& url) const;
    // The same for an index key (a URL's toStringNoRef text).
    const WebDocumentPtr* lookupKey(std::string_view key) const;

    // The shared record for a link of a document of this collection.
    WebLinkPtr internLink(URL url, std::int32_t kind) { return m_links.intern(std::move(url), kind); }
    // Counts the documents that left the index or were replaced in it: a
    // raw pointer to a document held since the count last changed is good.
    std::uint64_t indexDrops() const { return m_indexDrops; }

protected:
    // Called just before a document leaves the index or is replaced in it.
    virtual void beforeIndexDrop() {}

private:
    void indexInsert(std::string key, const WebDocumentPtr& document);
    void indexErase(Index::iterator it);

    // The index in key order, for listing and saving, and a hash table
    // over the same keys for look-ups.
    Index m_index;
    std::unordered_map<std::string_view, const WebDocumentPtr*> m_hash;
    LinkPool m_links;
    std::uint64_t m_indexDrops = 0;
    std::vector<DocumentListenerPtr> m_listeners;
};

}  // namespace corvell
