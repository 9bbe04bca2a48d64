/*
 * Keeps documents in a hash table of owned entries and does the work on them: look-up, moves with
 * link repair, redirects, replay to listeners, loading and saving. Additions go through
 * indexInsert and single removals through indexErase, which keep the count, the cached key-order
 * listing and the drop counter in step with the slots; clearDocuments resets them itself. The key
 * comes from the document's URL, so a move takes the document out, rewrites links and URL, and
 * adds it again. Ordered walks use the listing from documents(), which holds plain pointers to the
 * entries.
 */
#include "weblib/RAMCacheWebDocumentCollection.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <ostream>
#include <unordered_set>

#include "support/AtomicFile.h"
#include "support/Trace.h"
#include "weblib/LinkMapStamp.h"
#include "weblib/NVPStream.h"
#include "weblib/PathEscape.h"

namespace corvell {

namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "webdoccoll";

// Entry and exit lines of a public operation of this file.
class CollectionTrace : public TraceScope {
public:
    explicit CollectionTrace(std::string_view operation) : TraceScope(kModule, kFile, operation) {}
    template <class Args>
    CollectionTrace(std::string_view operation, Args&& args)
        : TraceScope(kModule, kFile, operation, std::forward<Args>(args)) {}
};

// Accepts null because the operations hand over their trace argument before they test the
// document.
std::string urlArg(const WebDocumentPtr& document) {
    return document ? document->getURL().toString() : std::string("(null)");
}

}  // namespace

std::string fileURLText(std::string_view path) {
    std::string text = path.starts_with('/') ? "file://" : "file:///";
    text.append(path);
    return text;
}

RAMCacheWebDocumentCollection::~RAMCacheWebDocumentCollection() { deleteEntries(); }

// The slots own their entries through plain pointers, so destroying the vector alone would leak
// them. Count and listing are not touched here; clearDocuments resets them afterwards.
void RAMCacheWebDocumentCollection::deleteEntries() {
    noteLinkMapChange();
    for (Slot& slot : m_slots) {
        delete slot.entry;
        slot.entry = nullptr;
    }
}

// Needs a table that is not empty, has a power-of-two size and has a free place, or the probe
// would not end; growTable and the half-full rule see to that. With 64 places, hash 130 starts at
// 130 & 63 = 2 and walks on from there, wrapping at the end.
std::size_t RAMCacheWebDocumentCollection::placeOf(std::string_view key, std::size_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.entry || (slot.hash == hash && slot.entry->first == key)) return i;
    }
}

void RAMCacheWebDocumentCollection::growTable() {
    // Sizes run 64, 128, 256 and so on, which keeps size - 1 usable as a bit mask.
    std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.entry) continue;
        // Keys are already distinct, so the first free place will do without comparing them. Only
        // the pointer moves: entries keep their addresses, and listings taken before the growth
        // stay good.
        std::size_t i = slot.hash & mask;
        while (m_slots[i].entry) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

// The answer points into the entry. It survives growth of the table but not the removal of the
// key.
const WebDocumentPtr* RAMCacheWebDocumentCollection::lookupKey(std::string_view key) const {
    // placeOf cannot work on a table without places, which is the state before the first insert
    // and after clearDocuments.
    if (m_slots.empty()) return nullptr;
    const Entry* entry = m_slots[placeOf(key, hashOf(key))].entry;
    return entry ? &entry->second : nullptr;
}

WebDocumentPtr RAMCacheWebDocumentCollection::lookup(const URL& url) const {
    // Look-ups are many and short-lived: the key is built in a buffer kept
    // per thread.
    thread_local std::string key;
    key.clear();
    url.appendTextNoRef(key);
    const WebDocumentPtr* found = lookupKey(key);
    return found ? *found : nullptr;
}

RAMCacheWebDocumentCollection::Listing RAMCacheWebDocumentCollection::documents() const {
    // Readers on other threads may ask at the same time; the listing is
    // made once.
    const std::lock_guard lock(m_orderLock);
    // The lock covers readers that ask together. Changes to the index reset m_order without taking
    // it, so they must not run beside a reader.
    if (!m_order) {
        auto order = std::make_shared<std::vector<const Entry*>>();
        order->reserve(m_size);
        for (const Slot& slot : m_slots)
            if (slot.entry) order->push_back(slot.entry);
        std::sort(order->begin(), order->end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
        m_order = std::move(order);
    }
    // The listing shares ownership of the vector, so a later reset of m_order does not end a walk
    // in progress. The entries themselves are not kept alive by it.
    return Listing(m_order);
}

void RAMCacheWebDocumentCollection::indexInsert(std::string key, const WebDocumentPtr& document) {
    // Grows before any place is computed, since growth moves the slots. With 64 places the 32nd
    // entry still fits (64 > 64 is false) and the 33rd doubles the table.
    if ((m_size + 1) * 2 > m_slots.size()) growTable();
    const std::size_t hash = hashOf(key);
    std::size_t place = placeOf(key, hash);
    if (!m_slots[place].entry || m_slots[place].entry->second != document) noteLinkMapChange();
    if (!m_slots[place].entry) {
        m_slots[place] = Slot{hash, new Entry(std::move(key), document)};
        ++m_size;
        m_order.reset();
        return;
    }
    if (m_slots[place].entry->second == document) return;
    // The hook is virtual and may change the index, so room and place are worked out again after
    // it, and the key may be gone by then.
    beforeIndexDrop();
    if ((m_size + 1) * 2 > m_slots.size()) growTable();
    place = placeOf(key, hash);
    if (Entry* entry = m_slots[place].entry) {
        // Replacing the handle keeps the entry and its key, so the cached listing stays right and
        // is not reset.
        entry->second = document;
    } else {
        m_slots[place] = Slot{hash, new Entry(std::move(key), document)};
        ++m_size;
        m_order.reset();
    }
    ++m_indexDrops;
}

void RAMCacheWebDocumentCollection::indexErase(std::string_view key) {
    // Tested first so that the hook is not called when nothing will leave.
    if (!lookupKey(key)) return;
    beforeIndexDrop();
    const std::size_t hash = hashOf(key);
    std::size_t hole = placeOf(key, hash);
    Entry* entry = m_slots[hole].entry;
    // The hook may already have removed this key.
    if (!entry) return;
    noteLinkMapChange();
    // Close the hole: a later entry of the same run moves back into it
    // unless its own place lies between the hole and where it sits.
    const std::size_t mask = m_slots.size() - 1;
    // Look-ups stop at the first free place, so a plain gap would hide later entries of the run.
    // With the hole at 5, an entry at 6 whose home is 5 moves back, while one at 7 with home 7
    // stays. Across the end of 64 places, with the hole at 63, an entry at 0 with home 63 moves
    // and one with home 0 stays.
    for (std::size_t i = (hole + 1) & mask; m_slots[i].entry; i = (i + 1) & mask) {
        const std::size_t home = m_slots[i].hash & mask;
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        m_slots[hole] = m_slots[i];
        hole = i;
    }
    // hole is now the last place vacated, which still holds a copy of a slot that was moved back.
    m_slots[hole] = Slot{};
    --m_size;
    m_order.reset();
    ++m_indexDrops;
    delete entry;
}

void RAMCacheWebDocumentCollection::addListener(DocumentListenerPtr listener) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::addListener");
    trace.enter();
    // Null is dropped here, so the loops that call listeners need no test.
    if (listener) m_listeners.push_back(std::move(listener));
}

// Answers how far the replay got: 2 when a listener refuses the third document, the full number
// when none refuses. Documents that are not present are passed over but still count as positions.
std::size_t RAMCacheWebDocumentCollection::replayDocuments() {
    CollectionTrace trace("RAMCacheWebDocumentCollection::replayDocuments");
    trace.enter();
    // Listeners may add, move or remove documents; walk a copy of the index.
    std::vector<WebDocumentPtr> documents;
    documents.reserve(m_size);
    for (const auto& entry : this->documents()) documents.push_back(entry.second);
    // Copied for the same reason as the documents: a listener may add or clear listeners while it
    // is being called.
    const std::vector<DocumentListenerPtr> listeners = m_listeners;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (!documents[i]->isPresent()) continue;
        for (const DocumentListenerPtr& listener : listeners) {
            if (!listener->documentProcessed(documents[i], std::nullopt)) return i;
        }
    }
    return documents.size();
}

void RAMCacheWebDocumentCollection::clearListeners() {
    CollectionTrace trace("RAMCacheWebDocumentCollection::clearListeners");
    trace.enter();
    m_listeners.clear();
}

bool RAMCacheWebDocumentCollection::tellListeners(const WebDocumentPtr& document,
                                                  std::optional<std::string_view> content) {
    const std::vector<DocumentListenerPtr> listeners = m_listeners;
    for (const DocumentListenerPtr& listener : listeners) {
        if (!listener->documentProcessed(document, content)) return false;
    }
    return true;
}

std::size_t RAMCacheWebDocumentCollection::getDocumentCount() const { return m_size; }

void RAMCacheWebDocumentCollection::addDocument(const WebDocumentPtr& document) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::addDocument", [&] { return urlArg(document); });
    if (!document) return;
    documentAdded(document);
    // The key is fixed at this moment. Changing the URL of an indexed document without taking it
    // out first would leave it under the old key.
    indexInsert(document->getURL().toStringNoRef(), document);
}

void RAMCacheWebDocumentCollection::removeDocument(const URL& url) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::removeDocument", [&] { return url.toString(); });
    indexErase(url.toStringNoRef());
}

// Goes by URL alone, so it removes whatever document is stored under that key, even through a
// different handle.
void RAMCacheWebDocumentCollection::removeDocument(const WebDocumentPtr& document) {
    if (document) removeDocument(document->getURL());
}

// The hook runs while the entries still exist. Emptying the slots brings the table back to no
// places, so the next insert starts again at 64, and the whole clearing counts as one drop.
void RAMCacheWebDocumentCollection::clearDocuments() {
    beforeIndexDrop();
    deleteEntries();
    m_slots.clear();
    m_size = 0;
    m_order.reset();
    m_links.clear();
    ++m_indexDrops;
}

bool RAMCacheWebDocumentCollection::moveDocument(const WebDocumentPtr& document, std::string_view newPath) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::moveDocument",
                          [&] { return urlArg(document) + "," + std::string(newPath); });
    // Takes a plain path, while moveDocumentRaw expects an escaped one. A path that is already
    // escaped would be escaped twice here, "%20" turning into "%2520".
    const bool moved = moveDocumentRaw(document, escapePath(newPath));
    trace.result(moved);
    return moved;
}

bool RAMCacheWebDocumentCollection::moveDocumentRaw(const WebDocumentPtr& document, std::string_view newPath) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::moveDocumentRaw",
                          [&] { return urlArg(document) + "," + std::string(newPath); });
    if (!document) return false;
    const std::string key = document->getURL().toStringNoRef();
    if (!lookupKey(key)) return false;
    const URL newURL(fileURLText(newPath));
    // A path that gives no valid URL leaves the document where it was:
    // dropping it from the index would lose it from the map.
    if (!newURL.isValid()) return false;
    // Has to come before setURL, as the entry sits under the key of the old URL.
    indexErase(key);

    // A link is recorded on both sides, as outgoing in one document and incoming in the other, so
    // both neighbours are rewritten. The old URL is copied because it is still needed to find
    // those records. Neighbours outside the index are skipped.
    const URL oldURL = document->getURL();
    for (const WebLinkPtr& link : document->getIncomingLinks()) {
        if (link->getURL() == oldURL) continue;
        if (WebDocumentPtr referrer = lookup(link->getURL())) referrer->replaceOutgoingLinks(oldURL, newURL);
    }
    for (const WebLinkPtr& link : document->getOutgoingLinks()) {
        if (link->getURL() == oldURL) continue;
        if (WebDocumentPtr target = lookup(link->getURL())) target->replaceIncomingLink(oldURL, newURL);
    }
    // Links of the document to itself move with it.
    document->replaceOutgoingLinks(oldURL, newURL);
    document->replaceIncomingLink(oldURL, newURL);

    document->setURL(newURL);
    // Indexes the document under its new key; another document already stored there is replaced.
    addDocument(document);
    trace.result(true);
    return true;
}

// Repairs just the incoming links of the targets. Unlike moveDocumentRaw it leaves the document's
// own URL, its referrers and its place in the index alone.
bool RAMCacheWebDocumentCollection::updateLinksForMovedDocument(const WebDocumentPtr& document, const URL& newURL) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::updateLinksForMovedDocument",
                          [&] { return urlArg(document) + "," + newURL.toString(); });
    if (!containsDocument(document)) return false;
    const URL oldURL = document->getURL();
    // Copy: a link of the document to itself changes its own lists.
    const WebDocument::Links links = document->getOutgoingLinks();
    for (const WebLinkPtr& link : links) {
        if (WebDocumentPtr target = lookup(link->getURL())) target->replaceIncomingLink(oldURL, newURL);
    }
    trace.result(true);
    return true;
}

// The answer tells whether document is in the index, not whether a link was changed: the referrer
// is edited either way.
bool RAMCacheWebDocumentCollection::replaceLink(const WebDocumentPtr& document, const URL& referrer,
                                                const URL& newURL) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::replaceLink",
                          [&] { return urlArg(document) + "," + referrer.toString() + "," + newURL.toString(); });
    if (!document) return false;
    const bool found = containsDocument(document);
    if (WebDocumentPtr from = lookup(referrer)) {
        // The new link keeps the kind of the link it replaces.
        std::int32_t kind = 0;
        // Has to run before the removal, which takes away the link whose kind is wanted. When no
        // link matches, the new one is added with kind 0.
        for (const WebLinkPtr& link : from->getOutgoingLinks()) {
            if (link->getURL() == document->getURL()) {
                kind = link->getKind();
                break;
            }
        }
        from->removeOutgoingLinks(document->getURL());
        from->addOutgoingLink(newURL, kind);
    }
    trace.result(found);
    return found;
}

void RAMCacheWebDocumentCollection::resetDepths() {
    CollectionTrace trace("RAMCacheWebDocumentCollection::resetDepths");
    trace.enter();
    // Order does not matter here, so the slots are walked directly and no sorted listing has to be
    // made.
    for (const Slot& slot : m_slots)
        if (slot.entry) slot.entry->second->setDepth(0);
}

// Compares by key, so a different handle with the same URL counts as contained.
bool RAMCacheWebDocumentCollection::containsDocument(const WebDocumentPtr& document) const {
    return document && lookup(document->getURL()) != nullptr;
}

bool RAMCacheWebDocumentCollection::containsURL(const URL& url) const { return lookup(url) != nullptr; }

WebDocumentPtr RAMCacheWebDocumentCollection::findDocument(const URL& url) const {
    if (WebDocumentPtr found = lookup(url)) return found;
    return WebDocument::placeholder();
}

bool RAMCacheWebDocumentCollection::loadDocuments(std::istream& in) {
    NVPStreamReader reader(in);
    return loadDocuments(reader);
}

// Adds to what is already indexed and does not clear it first; a loaded document replaces one with
// the same key.
bool RAMCacheWebDocumentCollection::loadDocuments(NVPStreamReader& in) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::loadDocuments");
    trace.enter();
    in.readHeader();
    std::int32_t count = 0;
    if (!in.good() || !in.readCount(count)) {
        trace.result(false);
        return false;
    }
    bool skipped = false;
    for (std::int32_t i = 0; i < count && in.good(); ++i) {
        auto document = std::make_shared<WebDocument>();
        // Only whole documents go in: a cut one would index a half-read URL.
        if (!document->readFrom(in)) break;
        // The rest of the map is still loaded, but the final answer becomes false.
        if (!document->isPresent()) {
            skipped = true;
            continue;
        }
        addDocument(document);
    }
    const bool ok = in.good() && !skipped;
    trace.result(ok);
    return ok;
}

bool RAMCacheWebDocumentCollection::saveDocuments(std::ostream& out) {
    NVPStreamWriter writer(out);
    return saveDocuments(writer);
}

bool RAMCacheWebDocumentCollection::saveDocuments(NVPStreamWriter& out) const {
    CollectionTrace trace("RAMCacheWebDocumentCollection::saveDocuments");
    trace.enter();
    out.writeHeader();
    out.writeInt(static_cast<std::int32_t>(m_size));
    bool all = true;
    // Going in key order makes the sequence in the file independent of where the hashes put the
    // entries.
    for (const auto& entry : documents()) {
        if (!entry.second->isPresent()) {
            all = false;
            continue;
        }
        entry.second->writeTo(out);
    }
    // flush stands first so that it runs even when a document was left out.
    const bool ok = out.flush() && all;
    trace.result(ok);
    return ok;
}

bool RAMCacheWebDocumentCollection::loadLinkMap(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + file.string();
        return false;
    }
    NVPStreamReader reader(in);
    // Documents read before a failure stay in the index, so a caller that wants all or nothing has
    // to clear it.
    const bool ok = loadDocuments(reader);
    if (!ok && error) *error = reader.isOn() ? "link map is cut short or damaged" : "not a link map";
    return ok;
}

bool RAMCacheWebDocumentCollection::saveLinkMap(const std::filesystem::path& file, std::string* error) const {
    AtomicFile target(file);
    bool written = false;
    bool complete = false;
    {
        // The inner block ends the writer before the commit, so it cannot hand bytes to the target
        // afterwards.
        NVPStreamWriter writer([&](std::string_view bytes) { return target.write(bytes); });
        complete = saveDocuments(writer);
        written = writer.good();
    }
    // Only the state of the writer and the commit decide here. complete may be false merely
    // because a document was left out, which must not stop the replacement of the file.
    if (!written || !target.commit()) {
        if (error) *error = target.error().empty() ? "cannot write " + file.string() : target.error();
        return false;
    }
    if (!complete && error) *error = "a document of the index is not present and was left out";
    return complete;
}

// Points each redirected document straight at the end of its chain. With A to B to C and C not
// redirected, both A and B end up at C. When document is present and is that end, it also receives
// the incoming links of the redirected one; with null just the chains are shortened.
void RAMCacheWebDocumentCollection::resolveRedirects(const WebDocumentPtr& document) {
    CollectionTrace trace("RAMCacheWebDocumentCollection::resolveRedirects", [&] { return urlArg(document); });
    for (const auto& entry : documents()) {
        const WebDocumentPtr& redirected = entry.second;
        if (redirected->getState() != WebDocument::State::Redirected) continue;
        // Follow the chain to the first document that is not redirected (or
        // not in the index); a chain that comes back on itself has no end
        // and is left as it is.
        URL end = redirected->getRedirectURL();
        // Starts with the document's own key, so A to B to A is noticed when the walk reaches A
        // again.
        std::unordered_set<std::string> seen{entry.first};
        bool loops = false;
        for (;;) {
            WebDocumentPtr next = lookup(end);
            if (!next || next->getState() != WebDocument::State::Redirected) break;
            if (!seen.insert(end.toStringNoRef()).second) {
                loops = true;
                break;
            }
            end = next->getRedirectURL();
        }
        if (loops) continue;
        redirected->setRedirectURL(end);
        if (document && document->isPresent() && end == document->getURL()) {
            for (const WebLinkPtr& link : redirected->getIncomingLinks()) document->addIncomingLink(link->getURL());
        }
    }
}

// Looks at direct targets only, and a target outside the index does not count. One redirected
// target is enough to list a document, hence the early break.
std::set<URL> RAMCacheWebDocumentCollection::documentsLinkingToRedirects() const {
    CollectionTrace trace("RAMCacheWebDocumentCollection::documentsLinkingToRedirects");
    trace.enter();
    std::set<URL> result;
    for (const auto& entry : documents()) {
        const WebDocumentPtr& document = entry.second;
        if (document->getState() != WebDocument::State::Scanned) continue;
        for (const WebLinkPtr& link : document->getOutgoingLinks()) {
            WebDocumentPtr target = lookup(link->getURL());
            if (target && target->getState() == WebDocument::State::Redirected) {
                result.insert(document->getURL());
                break;
            }
        }
    }
    return result;
}

}  // namespace corvell
