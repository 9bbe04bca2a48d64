#include "weblib/WebDocument.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "support/Trace.h"
#include "weblib/LinkMapStamp.h"
#include "weblib/NVPStream.h"

namespace corvell {

namespace {

constexpr std::string_view kModule = "weblib";
constexpr std::string_view kFile = "webdoc";

// Below this many incoming links a plain scan is cheaper than the key set.
constexpr std::size_t kIncomingKeysFrom = 16;

// Equal URLs hash alike: valid URLs are equal only with equal paths,
// invalid ones only with equal specs.
std::uint32_t equalityHash(const URL& url) {
    // The text that is hashed must agree with URL equality: if two equal URLs hashed differently,
    // a duplicate incoming link would be missed. Unequal URLs may share a hash, since
    // hasIncomingLink compares the URLs as well.
    const std::size_t h = std::hash<std::string_view>{}(url.isValid() ? url.getPath() : url.getSpec());
    // Folds the upper half into the lower so that both count in the 32 bits kept. The constant
    // sets an invalid URL apart from a valid one whose path is the same text.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) ^ (url.isValid() ? 0u : 0x9e3779b9u);
}

// Works on a copy, so the caller's URL keeps its ref.
URL withoutRef(const URL& url) {
    URL copy = url;
    copy.setRef({});
    return copy;
}

// A list length read from a file may be garbage: room is made as items
// arrive, never in advance for more than a modest number.
constexpr std::int32_t kMaxReserve = 1024;

// Replaces links with a stored list: a count, then that many records. On failure it stops at once
// and links holds the records read so far.
bool readLinks(NVPStreamReader& in, WebDocument::Links& links) {
    std::int32_t count = 0;
    if (!in.readCount(count)) return false;
    links.clear();
    // A count of 50 reserves 50 places; a count of 1,000,000 reserves 1024, and the vector grows
    // only as records really arrive.
    links.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    for (std::int32_t i = 0; i < count; ++i) {
        // Read in place: a link is one block for its record and one for
        // its texts.
        auto link = std::make_shared<WebLink>();
        if (!link->readFrom(in)) return false;
        links.push_back(std::move(link));
    }
    return true;
}

// The count goes first because readLinks needs it to know where the list ends. Each entry is
// dereferenced, so the list must hold no null links.
void writeLinks(NVPStreamWriter& out, const WebDocument::Links& links) {
    out.writeInt(static_cast<std::int32_t>(links.size()));
    // Links live scattered over the heap; saving a large map waits mostly on
    // memory, so fetch the next link while this one is written.
    const std::size_t n = links.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Looks two links ahead and stays inside the list: with 5 links it fetches for i = 0 to 2
        // only.
        if (i + 2 < n) __builtin_prefetch(links[i + 2].get());
        links[i]->writeTo(out);
    }
}

}  // namespace

// One shared empty URL, made on first use and kept until the program ends, so get() can return a
// reference to it for every document without a stored URL.
const URL& WebDocument::SparseURL::empty() {
    static const URL url;
    return url;
}

WebDocument::WebDocument() = default;

WebDocument::WebDocument(const URL& url, std::int32_t depth)
    : m_present(true), m_url(withoutRef(url)), m_depth(depth), m_state(State::Unscanned) {}

void WebDocument::setURL(const URL& url) {
    TraceScope trace(kModule, kFile, "WebDocument::setURL", [&] { return url.toString(); });
    m_url = withoutRef(url);
    // The cached record carries the old URL. Dropping it makes referrerLink() build a new one on
    // the next call; documents that already hold the old record keep it unchanged until their
    // links are replaced.
    m_referrerLink.reset();
    noteLinkMapChange();
}

// Made on first request and then handed out again, so all documents this one links to can share a
// single record. The hash is set in the same step and is valid only once the record exists.
const WebLinkPtr& WebDocument::referrerLink() const {
    if (!m_referrerLink) {
        m_referrerLink = makeWebLink(m_url, WebLink::kNoKind);
        m_referrerHash = equalityHash(m_url);
    }
    return m_referrerLink;
}

void WebDocument::addMetaPair(std::string_view name, std::string_view content) {
    TraceScope trace(kModule, kFile, "WebDocument::addMetaPair",
                     [&] { return std::string(name) + "," + std::string(content); });
    // A multimap inserts an equal key after the ones already there.
    m_metaPairs.emplace(std::string(name), std::string(content));
}

void WebDocument::forgetLastRead() {
    clearOutgoingLinks();
    m_metaPairs.clear();
    m_title.clear();
    m_mimeType.clear();
    m_errorText.clear();
    m_redirectURL.set(URL());
    m_retryCount = 0;
    m_inexactName = false;
    m_caseMismatch = false;
}

void WebDocument::addOutgoingLink(WebLinkPtr link) {
    TraceScope trace(kModule, kFile, "WebDocument::addOutgoingLink",
                     [&] { return link ? link->getURL().toString() : std::string("(null)"); });
    // A null link is ignored and leaves the version as it was, so the list's other methods can
    // dereference entries without a check.
    if (!link) return;
    m_outgoingLinks.push_back(std::move(link));
    ++m_outgoingVersion;
}

// Continues where the hashes stop, relying on the existing ones matching the first links in order.
// After a load it hashes the whole list; after an ordinary append there is nothing left to do.
void WebDocument::hashIncoming() {
    m_incomingHashes.reserve(m_incomingLinks.size());
    while (m_incomingHashes.size() < m_incomingLinks.size())
        m_incomingHashes.push_back(equalityHash(m_incomingLinks[m_incomingHashes.size()]->getURL()));
}

// Linear probing from the slot the hash selects. The mask works because the table size is a power
// of two, and the loop ends because a slot is always free. With 64 slots, hash 130 starts at slot
// 2; if 2 and 3 are taken, the entry goes into slot 4.
void WebDocument::indexIncoming(std::size_t position) {
    const std::size_t mask = m_incomingSlots.size() - 1;
    for (std::size_t i = m_incomingHashes[position] & mask;; i = (i + 1) & mask) {
        if (m_incomingSlots[i] == 0) {
            // Stored one higher, since 0 marks a free slot and position 0 must be told apart from
            // it.
            m_incomingSlots[i] = static_cast<std::uint32_t>(position + 1);
            return;
        }
    }
}

bool WebDocument::hasIncomingLink(const URL& url, std::uint32_t hash, const WebLink* same) {
    // A page's links are added together: a repeated link to this document
    // finds its referrer last.
    if (same && !m_incomingLinks.empty() && m_incomingLinks.back().get() == same) return true;
    hashIncoming();
    // The cheap hash test comes first, so URLs are compared only when the hashes agree, and not
    // even then when it is the very same record.
    const auto equal = [&](std::size_t position) {
        if (m_incomingHashes[position] != hash) return false;
        const WebLinkPtr& link = m_incomingLinks[position];
        return link.get() == same || link->getURL() == url;
    };
    if (m_incomingLinks.size() < kIncomingKeysFrom) {
        for (std::size_t i = 0; i < m_incomingLinks.size(); ++i)
            if (equal(i)) return true;
        return false;
    }
    // The table is built at the first check that needs it. For 16 links, 16 * 2 + 2 = 34 is
    // rounded up to 64 slots.
    if (!m_incomingKeysBuilt) {
        // Kept at most half full.
        m_incomingSlots.assign(std::bit_ceil(m_incomingLinks.size() * 2 + 2), 0);
        for (std::size_t i = 0; i < m_incomingLinks.size(); ++i) indexIncoming(i);
        m_incomingKeysBuilt = true;
    }
    const std::size_t mask = m_incomingSlots.size() - 1;
    // A free slot ends the search: entries are never taken out of the table one at a time, so no
    // gap can hide a match further along.
    for (std::size_t i = hash & mask; m_incomingSlots[i] != 0; i = (i + 1) & mask)
        if (equal(m_incomingSlots[i] - 1)) return true;
    return false;
}

// Needed whenever links change position or URL. The links themselves stay; only the data derived
// from them goes.
void WebDocument::forgetIncomingKeys() {
    m_incomingHashes = {};
    m_incomingSlots = {};
    m_incomingKeysBuilt = false;
}

// Appends without looking for an equal URL, so the caller must have asked hasIncomingLink first
// and must pass the hash of this link's URL.
void WebDocument::addIncomingRecord(WebLinkPtr link, std::uint32_t hash) {
    m_incomingLinks.push_back(std::move(link));
    // hasIncomingLink ran just before: the hashes are complete.
    m_incomingHashes.push_back(hash);
    if (!m_incomingKeysBuilt) return;
    // Keeps free slots for the probing loops. A table of 64 takes links up to the 31st (31 * 2 + 2
    // = 64); the 32nd gives 66, so the table is dropped and the next check makes one of 128.
    if (m_incomingLinks.size() * 2 + 2 > m_incomingSlots.size()) {
        m_incomingSlots = {};  // rebuilt larger at the next check
        m_incomingKeysBuilt = false;
    } else {
        indexIncoming(m_incomingLinks.size() - 1);
    }
}

void WebDocument::addIncomingLink(const URL& url) {
    TraceScope trace(kModule, kFile, "WebDocument::addIncomingLink", [&] { return url.toString(); });
    const std::uint32_t hash = equalityHash(url);
    if (hasIncomingLink(url, hash)) return;
    addIncomingRecord(makeWebLink(url, WebLink::kNoKind), hash);
}

void WebDocument::addIncomingLink(const WebDocumentPtr& referrer) {
    TraceScope trace(kModule, kFile, "WebDocument::addIncomingLink",
                     [&] { return referrer ? referrer->getURL().toString() : std::string("(null)"); });
    if (!referrer) return;
    // The record first: making it sets the hash.
    const WebLinkPtr& record = referrer->referrerLink();
    addIncomingRecordOnce(record, referrer->m_referrerHash);
}

void WebDocument::addIncomingRecordOnce(const WebLinkPtr& record, std::uint32_t hash) {
    if (hasIncomingLink(record->getURL(), hash, record.get())) return;
    addIncomingRecord(record, hash);
}

void WebDocument::setIncomingLinks(Links links) {
    // The new list is taken as it is, without a check for equal URLs. Hashes of the previous list
    // would not match it, so they go too.
    m_incomingLinks = std::move(links);
    forgetIncomingKeys();
}

void WebDocument::removeIncomingLinks(const URL& url) {
    TraceScope trace(kModule, kFile, "WebDocument::removeIncomingLinks", [&] { return url.toString(); });
    const auto before = m_incomingLinks.size();
    std::erase_if(m_incomingLinks, [&](const WebLinkPtr& link) { return link->getURL() == url; });
    // Erasing shifts the later links down, which makes the stored positions wrong. When nothing
    // was erased the keys still fit and are kept.
    if (m_incomingLinks.size() != before) forgetIncomingKeys();
}

void WebDocument::clearIncomingLinks() {
    TraceScope trace(kModule, kFile, "WebDocument::clearIncomingLinks", [] { return std::string(); });
    m_incomingLinks.clear();
    forgetIncomingKeys();
}

void WebDocument::removeOutgoingLinks(const URL& url) {
    TraceScope trace(kModule, kFile, "WebDocument::removeOutgoingLinks", [&] { return url.toString(); });
    // The version rises once per call, however many links went, and not at all when none matched.
    if (std::erase_if(m_outgoingLinks, [&](const WebLinkPtr& link) { return link->getURL() == url; }) != 0)
        ++m_outgoingVersion;
}

std::size_t WebDocument::replaceOutgoingLinks(const URL& oldURL, const URL& newURL) {
    TraceScope trace(kModule, kFile, "WebDocument::replaceOutgoingLinks",
                     [&] { return oldURL.toString() + "," + newURL.toString(); });
    std::size_t changed = 0;
    for (WebLinkPtr& link : m_outgoingLinks) {
        if (link->getURL() != oldURL) continue;
        // A link to a place inside the page (page.htm#part) still names that
        // place after the page moves.
        URL target = newURL;
        target.setRef(link->getURL().getRef());
        // Puts a new record in place rather than editing the old one, which other holders of the
        // shared pointer may still be using.
        link = makeWebLink(std::move(target), link->getKind());
        ++changed;
    }
    if (changed != 0) ++m_outgoingVersion;
    return changed;
}

bool WebDocument::replaceIncomingLink(const URL& oldURL, const URL& newURL) {
    TraceScope trace(kModule, kFile, "WebDocument::replaceIncomingLink",
                     [&] { return oldURL.toString() + "," + newURL.toString(); });
    // Without this exit newURL would be found in the list already, and the loop would erase the
    // very link it should keep.
    if (oldURL == newURL) return false;
    // Asked before the loop, because the loop changes the list without updating the hashes this
    // check depends on.
    const bool newThere = hasIncomingLink(newURL, equalityHash(newURL));
    bool changed = false;
    bool placed = newThere;
    for (auto it = m_incomingLinks.begin(); it != m_incomingLinks.end();) {
        if ((*it)->getURL() != oldURL) {
            ++it;
            continue;
        }
        changed = true;
        // The first old entry takes the new URL in its place and with its kind; further ones are
        // erased. If newURL was there from the start, all old entries are erased. The entry gets a
        // new record because a referrer's record is shared with other documents' lists.
        if (!placed) {
            *it = makeWebLink(newURL, (*it)->getKind());
            placed = true;
            ++it;
        } else {
            it = m_incomingLinks.erase(it);
        }
    }
    if (changed) forgetIncomingKeys();
    return changed;
}

void WebDocument::writeTo(NVPStreamWriter& out) const {
    TraceScope trace(kModule, kFile, "WebDocument::writeTo", [&] { return m_url.toString(); });
    out.writeBool(m_present);
    out.writeBool(m_inexactName);
    out.writeBool(m_caseMismatch);
    writeURLRecord(out, m_url);
    out.writeInt(m_depth);
    out.writeInt(m_retryCount);
    // readFrom loops by this count, so it must come before the pairs.
    out.writeInt(static_cast<std::int32_t>(m_metaPairs.size()));
    out.endLine();
    for (const auto& [name, content] : m_metaPairs) {
        out.writeString(name);
        out.writeString(content);
        out.endLine();
    }
    writeLinks(out, m_outgoingLinks);
    writeLinks(out, m_incomingLinks);
    out.writeInt(static_cast<std::int32_t>(m_state));
    out.writeString(m_errorText);
    out.writeInt(m_reservedA);
    out.writeInt(m_reservedB);
    out.writeString(m_mimeType);
    out.writeString(m_title);
    writeURLRecord(out, m_redirectURL.get());
}

bool WebDocument::readFrom(NVPStreamReader& in) {
    TraceScope trace(kModule, kFile, "WebDocument::readFrom", [] { return std::string(); });
    // Done before anything is read, so that an early return cannot leave keys or a referrer record
    // belonging to the earlier contents.
    forgetIncomingKeys();
    m_referrerLink.reset();
    in.readBool(m_present);
    in.readBool(m_inexactName);
    in.readBool(m_caseMismatch);
    readURLRecord(in, m_url);
    in.readInt(m_depth);
    in.readInt(m_retryCount);

    std::int32_t pairs = 0;
    if (!in.readCount(pairs)) return false;
    m_metaPairs.clear();
    std::string name;
    std::string content;
    for (std::int32_t i = 0; i < pairs; ++i) {
        if (!in.readString(name) || !in.readString(content)) return false;
        // The stored order is the multimap's order, so each pair goes last.
        m_metaPairs.emplace_hint(m_metaPairs.end(), name, content);
    }

    // Raised before the lists are read, because readLinks changes the list even when it fails
    // halfway.
    ++m_outgoingVersion;
    noteLinkMapChange();
    if (!readLinks(in, m_outgoingLinks) || !readLinks(in, m_incomingLinks)) return false;
    std::int32_t state = 0;
    in.readInt(state);
    m_state = static_cast<State>(state);
    in.readString(m_errorText);
    in.readInt(m_reservedA);
    in.readInt(m_reservedB);
    in.readString(m_mimeType);
    in.readString(m_title);
    // Read into a local first, so that set() can drop an empty URL instead of storing it.
    URL redirect;
    readURLRecord(in, redirect);
    m_redirectURL.set(redirect);
    // The answers of the single reads above were not looked at; the reader's state stands for them
    // here.
    return in.good();
}

NVPStreamWriter& operator<<(NVPStreamWriter& out, const WebDocument& document) {
    document.writeTo(out);
    return out;
}

// The answer of readFrom is dropped; a caller that needs it should call readFrom itself.
NVPStreamReader& operator>>(NVPStreamReader& in, WebDocument& document) {
    document.readFrom(in);
    return in;
}

}  // namespace corvell
