#pragma once
// The document collection that keeps every document in memory, in a hash
// table from URL text (toStringNoRef) to handle, listed in key order on
// demand. It is also the unit saved as a project's link map (".wsm"); the
// scanner derives from it.
//
// Not thread-safe: one thread changes or replays it at a time. Listeners may
// change the collection while it is being replayed; the replay goes over the
// documents that were indexed when it started.
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weblib/LinkPool.h"
#include "weblib/WebDocumentCollection.h"

namespace corvell {

class NVPStreamReader;
class NVPStreamWriter;

class RAMCacheWebDocumentCollection : public WebDocumentCollection {
public:
    // A document under its key.
    using Entry = std::pair<const std::string, WebDocumentPtr>;

    // The documents in key order, as they were when it was asked for. The
    // entries stay good until they leave the index; a listing taken before
    // the index changed still lists what it did (a document that left since
    // must not be read through it).
    class Listing {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = const Entry*;
            using reference = const Entry&;
            const_iterator() = default;
            explicit const_iterator(const Entry* const* at) : m_at(at) {}
            reference operator*() const { return **m_at; }
            pointer operator->() const { return *m_at; }
            const_iterator& operator++() {
                ++m_at;
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator before = *this;
                ++m_at;
                return before;
            }
            bool operator==(const const_iterator&) const = default;

        private:
            const Entry* const* m_at = nullptr;
        };
        using iterator = const_iterator;

        explicit Listing(std::shared_ptr<const std::vector<const Entry*>> entries) : m_entries(std::move(entries)) {}
        const_iterator begin() const { return const_iterator(m_entries->data()); }
        const_iterator end() const { return const_iterator(m_entries->data() + m_entries->size()); }
        std::size_t size() const { return m_entries->size(); }
        bool empty() const { return m_entries->empty(); }

    private:
        std::shared_ptr<const std::vector<const Entry*>> m_entries;
    };

    RAMCacheWebDocumentCollection() = default;
    ~RAMCacheWebDocumentCollection() override;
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
    bool saveDocuments(NVPStreamWriter& out) const;

    // Reads a ".wsm" file; error (when given) tells why it failed.
    bool loadLinkMap(const std::filesystem::path& file, std::string* error = nullptr);
    // Replaces a ".wsm" file through a temporary file beside it, so a failed
    // write leaves the old map whole. A map with a placeholder in the index
    // is still written (without it) but answers false, like saveDocuments.
    bool saveLinkMap(const std::filesystem::path& file, std::string* error = nullptr) const;

    // Offers document (and its content, when there is one) to each listener
    // in order; false at the first listener that answers false.
    bool tellListeners(const WebDocumentPtr& document, std::optional<std::string_view> content);
    const std::vector<DocumentListenerPtr>& listeners() const { return m_listeners; }
    // The index in key order.
    Listing documents() const;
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
    // One place of the hash table: a key's hash and its entry, null when
    // the place is free. Open addressing with linear probing, at most half
    // full, so that most look-ups read one place and one key.
    struct Slot {
        std::size_t hash = 0;
        Entry* entry = nullptr;
    };
    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
    // The place of key, or of the free place where it would go.
    std::size_t placeOf(std::string_view key, std::size_t hash) const;
    void growTable();
    void indexInsert(std::string key, const WebDocumentPtr& document);
    // Takes key's document out of the index, when there is one.
    void indexErase(std::string_view key);
    void deleteEntries();

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    // The key-order listing, made again on demand once the keys changed.
    mutable std::shared_ptr<const std::vector<const Entry*>> m_order;
    mutable std::mutex m_orderLock;
    LinkPool m_links;
    std::uint64_t m_indexDrops = 0;
    std::vector<DocumentListenerPtr> m_listeners;
};

}  // namespace corvell
