#pragma once
// What is known about one address of a site or the web: its URL, its
// distance from the start page, the outcome of its fetch, its title, meta
// data and MIME type, the links found in it and the documents linking to it.
//
// Documents are shared through std::shared_ptr (WebDocumentPtr) by the
// collection, the scanner's work list and the application; a document goes
// when its last handle goes. A document is not guarded: it is changed from
// one thread at a time (the scan, or a file operation on the UI thread).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weblib/URL.h"
#include "weblib/WebLink.h"

namespace corvell {

class NVPStreamReader;
class NVPStreamWriter;
class WebDocument;

using WebDocumentPtr = std::shared_ptr<WebDocument>;

// Meta names written by the HTML editor; stored in metaPairs like any other.
inline constexpr std::string_view kMetaAuthor = "nv-kor.author";
inline constexpr std::string_view kMetaTopic = "nv-kor.topic";
inline constexpr std::string_view kMetaPublishDate = "nv-kor.publish-date";
inline constexpr std::string_view kMetaPublishToFile = "nv-kor.publish-to-file";
inline constexpr std::string_view kMetaPublishComment = "nv-kor.publish-comment";
inline constexpr std::string_view kMetaExpiresDate = "nv-kor.expires-date";
inline constexpr std::string_view kMetaExpiresComment = "nv-kor.expires-comment";
inline constexpr std::string_view kMetaTitle = "title";

class WebDocument {
public:
    // Document states: single bits, exactly one at a time, stored in the
    // link map as these numbers (a state read from a link map is kept as
    // read, whatever its number).
    enum class State : std::int32_t {
        Unscanned = 1,
        Scanned = 2,
        Failed = 4,
        Redirected = 8,
        BadURL = 16,
        Retrying = 32,
    };

    // Sorted by name in byte order; equal names keep the order they came in.
    using MetaPairs = std::multimap<std::string, std::string>;
    using Links = std::vector<WebLinkPtr>;

    // The placeholder that lookups answer when nothing is found:
    // present = false, everything else empty.
    WebDocument();
    // A real document in state unscanned; the URL is copied without its ref.
    WebDocument(const URL& url, std::int32_t depth);

    static WebDocumentPtr create(const URL& url, std::int32_t depth) {
        return std::make_shared<WebDocument>(url, depth);
    }
    static WebDocumentPtr placeholder() { return std::make_shared<WebDocument>(); }

    bool isPresent() const { return m_present; }
    bool isInexactName() const { return m_inexactName; }
    bool isCaseMismatch() const { return m_caseMismatch; }
    const URL& getURL() const { return m_url; }
    std::int32_t getDepth() const { return m_depth; }
    std::int32_t getRetryCount() const { return m_retryCount; }
    const MetaPairs& getMetaPairs() const { return m_metaPairs; }
    const Links& getOutgoingLinks() const { return m_outgoingLinks; }
    const Links& getIncomingLinks() const { return m_incomingLinks; }
    State getState() const { return m_state; }
    const std::string& getErrorText() const { return m_errorText; }
    std::int32_t getReservedA() const { return m_reservedA; }
    std::int32_t getReservedB() const { return m_reservedB; }
    const std::string& getMimeType() const { return m_mimeType; }
    const std::string& getTitle() const { return m_title; }
    const URL& getRedirectURL() const { return m_redirectURL.get(); }
    const URL& getBaseURL() const { return m_baseURL.get(); }

    // The URL that links of this document resolve against: the base URL
    // when it is valid, otherwise the document's own URL.
    const URL& getContextURL() const { return m_baseURL.get().isValid() ? m_baseURL.get() : m_url; }

    void setInexactName(bool value) { m_inexactName = value; }
    void setCaseMismatch(bool value) { m_caseMismatch = value; }
    void setState(State state) { m_state = state; }
    void setRetryCount(std::int32_t count) { m_retryCount = count; }
    void setErrorText(std::string_view text) { m_errorText.assign(text); }
    void setReservedA(std::int32_t value) { m_reservedA = value; }
    void setReservedB(std::int32_t value) { m_reservedB = value; }
    void setMimeType(std::string_view type) { m_mimeType.assign(type); }
    void setTitle(std::string_view title) { m_title.assign(title); }
    void setRedirectURL(const URL& url) { m_redirectURL.set(url); }
    void setBaseURL(const URL& url) { m_baseURL.set(url); }
    // Gives the document a new address (ref emptied). The collection's index
    // is not told: move documents through the collection.
    void setURL(const URL& url);
    void setDepth(std::int32_t depth) { m_depth = depth; }

    void addMetaPair(std::string_view name, std::string_view content);
    // Appends, keeping duplicates and invalid URLs.
    void addOutgoingLink(WebLinkPtr link);
    void addOutgoingLink(const URL& url, std::int32_t kind) { addOutgoingLink(makeWebLink(url, kind)); }
    // Appends a link to url unless an incoming link with an equal URL is
    // already there.
    void addIncomingLink(const URL& url);
    // The same with the referring document's URL; every document linked
    // from referrer shares one record for it.
    void addIncomingLink(const WebDocumentPtr& referrer);
    // The incoming-link record naming this document as the referrer, and
    // the equality hash of its URL.
    const WebLinkPtr& referrerLink() const;
    std::uint32_t referrerHash() const {
        referrerLink();
        return m_referrerHash;
    }
    // Adds a referrer's record (hash as referrerHash() gives it) unless an
    // incoming link with an equal URL is already there.
    void addIncomingRecordOnce(const WebLinkPtr& record, std::uint32_t hash);
    // Takes links as the incoming list, which must be empty; the caller
    // knows no two of them have equal URLs.
    void setIncomingLinks(Links links);
    // Remove every link whose URL equals url.
    void removeIncomingLinks(const URL& url);
    void removeOutgoingLinks(const URL& url);
    // Forget every link (before a document is scanned again).
    void clearOutgoingLinks() {
        m_outgoingLinks.clear();
        ++m_outgoingVersion;
    }
    // Counts the changes to the outgoing list, so that a reader that keeps
    // what it resolved from the list knows when to read it again.
    std::uint32_t outgoingVersion() const { return m_outgoingVersion; }
    // Forgets what the last read of the document gave (its outgoing links,
    // META pairs, title, type, error, redirect, retries and name flags), so
    // that reading it again leaves it as a first read would.
    void forgetLastRead();
    void clearIncomingLinks();

    // Outgoing links to oldURL point at newURL instead; each keeps its kind
    // and its own ref. Answers how many were changed.
    std::size_t replaceOutgoingLinks(const URL& oldURL, const URL& newURL);
    // The incoming link from oldURL becomes one from newURL; when newURL is
    // already there the old entries just go. Answers whether any changed.
    bool replaceIncomingLink(const URL& oldURL, const URL& newURL);

    // The stored form, field by field in stored order (base URL excluded).
    void writeTo(NVPStreamWriter& out) const;
    // Replaces this document with the stored form. False when the reader
    // fails; the document is then partly read and should be dropped.
    bool readFrom(NVPStreamReader& in);

private:
    // A URL that most documents leave empty (URL()), kept off the document
    // until it is set to something else.
    class SparseURL {
    public:
        SparseURL() = default;
        SparseURL(const SparseURL& other) { set(other.get()); }
        SparseURL& operator=(const SparseURL& other) {
            if (this != &other) set(other.get());
            return *this;
        }
        const URL& get() const { return m_url ? *m_url : empty(); }
        void set(const URL& url) {
            if (url.sameFields(empty())) m_url.reset();
            else m_url = std::make_unique<URL>(url);
        }

    private:
        static const URL& empty();
        std::unique_ptr<URL> m_url;
    };

    // same, when given, is a record known to carry url; hash is url's
    // equality hash.
    bool hasIncomingLink(const URL& url, std::uint32_t hash, const WebLink* same = nullptr);
    void addIncomingRecord(WebLinkPtr link, std::uint32_t hash);
    void forgetIncomingKeys();
    void hashIncoming();
    void indexIncoming(std::size_t position);

    bool m_present = false;
    bool m_inexactName = false;
    bool m_caseMismatch = false;
    URL m_url;
    std::int32_t m_depth = 0;
    std::int32_t m_retryCount = 0;
    MetaPairs m_metaPairs;
    Links m_outgoingLinks;
    std::uint32_t m_outgoingVersion = 0;
    Links m_incomingLinks;
    // A much-linked page (a home page reached from every page of a large
    // site) gets thousands of incoming links, each added after a check for
    // an equal one. Each incoming link's equality hash (of the path of a
    // valid URL, the spec of an invalid one) is kept beside it, worked out
    // when first needed (a loaded map has none yet); a few entries are
    // checked one by one, past that the check asks an open-addressed table
    // of positions in m_incomingLinks + 1 (0 is free), rebuilt on demand
    // after removals. Kept together, since adding a link reads them all.
    std::vector<std::uint32_t> m_incomingHashes;
    std::vector<std::uint32_t> m_incomingSlots;
    bool m_incomingKeysBuilt = false;

    State m_state = State{0};
    std::string m_errorText;
    std::int32_t m_reservedA = 0;
    std::int32_t m_reservedB = 0;
    std::string m_mimeType;
    std::string m_title;
    SparseURL m_redirectURL;
    SparseURL m_baseURL;

    mutable std::uint32_t m_referrerHash = 0;
    mutable WebLinkPtr m_referrerLink;
};

NVPStreamWriter& operator<<(NVPStreamWriter& out, const WebDocument& document);
NVPStreamReader& operator>>(NVPStreamReader& in, WebDocument& document);

}  // namespace corvell
