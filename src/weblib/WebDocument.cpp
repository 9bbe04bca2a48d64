#include "weblib/WebDocument.h"

#include <algorithm>

#include "weblib/NVPStream.h"

namespace corvell {

namespace {

// Below this many incoming links a plain scan is cheaper than the key set.
constexpr std::size_t kIncomingKeysFrom = 16;

// Equal URLs have equal keys: valid URLs are equal only with equal paths,
// invalid ones only with equal specs.
std::string equalityKey(const URL& url) {
    std::string key;
    const std::string& part = url.isValid() ? url.getPath() : url.getSpec();
    key.reserve(part.size() + 1);
    key.push_back(url.isValid() ? 'v' : 'i');
    key.append(part);
    return key;
}

URL withoutRef(const URL& url) {
    URL copy = url;
    copy.setRef({});
    return copy;
}

// A list length read from a file may be garbage: room is made as items
// arrive, never in advance for more than a modest number.
constexpr std::int32_t kMaxReserve = 1024;

bool readLinks(NVPStreamReader& in, WebDocument::Links& links) {
    std::int32_t count = 0;
    if (!in.readCount(count)) return false;
    links.clear();
    links.reserve(static_cast<std::size_t>(std::min(count, kMaxReserve)));
    for (std::int32_t i = 0; i < count; ++i) {
        auto link = std::make_shared<WebLink>();
        if (!link->readFrom(in)) return false;
        links.push_back(std::move(link));
    }
    return true;
}

void writeLinks(NVPStreamWriter& out, const WebDocument::Links& links) {
    out.writeInt(static_cast<std::int32_t>(links.size()));
    // Links live scattered over the heap; saving a large map waits mostly on
    // memory, so fetch the next link while this one is written.
    const std::size_t n = links.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 < n) __builtin_prefetch(links[i + 2].get());
        links[i]->writeTo(out);
    }
}

}  // namespace

WebDocument::WebDocument() = default;

WebDocument::WebDocument(const URL& url, std::int32_t depth)
    : m_present(true), m_url(withoutRef(url)), m_depth(depth), m_state(kUnscanned) {}

void WebDocument::setURL(const URL& url) {
    m_url = withoutRef(url);
}

void WebDocument::addMetaPair(std::string_view name, std::string_view content) {
    // A multimap inserts an equal key after the ones already there.
    m_metaPairs.emplace(std::string(name), std::string(content));
}

void WebDocument::addOutgoingLink(WebLinkPtr link) {
    if (link) m_outgoingLinks.push_back(std::move(link));
}

bool WebDocument::hasIncomingLink(const URL& url) {
    if (m_incomingLinks.size() >= kIncomingKeysFrom) {
        if (!m_incomingKeysBuilt) {
            m_incomingKeys.clear();
            for (const WebLinkPtr& link : m_incomingLinks) m_incomingKeys.insert(equalityKey(link->getURL()));
            m_incomingKeysBuilt = true;
        }
        if (m_incomingKeys.find(equalityKey(url)) == m_incomingKeys.end()) return false;
    }
    return std::any_of(m_incomingLinks.begin(), m_incomingLinks.end(),
                       [&](const WebLinkPtr& link) { return link->getURL() == url; });
}

void WebDocument::forgetIncomingKeys() {
    m_incomingKeys.clear();
    m_incomingKeysBuilt = false;
}

void WebDocument::addIncomingLink(const URL& url) {
    if (hasIncomingLink(url)) return;
    m_incomingLinks.push_back(makeWebLink(url, WebLink::kNoKind));
    if (m_incomingKeysBuilt) m_incomingKeys.insert(equalityKey(url));
}

void WebDocument::addIncomingLink(const WebDocumentPtr& referrer) {
    if (referrer) addIncomingLink(referrer->getURL());
}

void WebDocument::removeIncomingLinks(const URL& url) {
    const auto before = m_incomingLinks.size();
    std::erase_if(m_incomingLinks, [&](const WebLinkPtr& link) { return link->getURL() == url; });
    if (m_incomingLinks.size() != before) forgetIncomingKeys();
}

void WebDocument::clearIncomingLinks() {
    m_incomingLinks.clear();
    forgetIncomingKeys();
}

void WebDocument::removeOutgoingLinks(const URL& url) {
    std::erase_if(m_outgoingLinks, [&](const WebLinkPtr& link) { return link->getURL() == url; });
}

std::size_t WebDocument::replaceOutgoingLinks(const URL& oldURL, const URL& newURL) {
    std::size_t changed = 0;
    for (WebLinkPtr& link : m_outgoingLinks) {
        if (link->getURL() != oldURL) continue;
        // A link to a place inside the page (page.htm#part) still names that
        // place after the page moves.
        URL target = newURL;
        target.setRef(link->getURL().getRef());
        link = makeWebLink(std::move(target), link->getKind());
        ++changed;
    }
    return changed;
}

bool WebDocument::replaceIncomingLink(const URL& oldURL, const URL& newURL) {
    if (oldURL == newURL) return false;
    const bool newThere = hasIncomingLink(newURL);
    bool changed = false;
    bool placed = newThere;
    for (auto it = m_incomingLinks.begin(); it != m_incomingLinks.end();) {
        if ((*it)->getURL() != oldURL) {
            ++it;
            continue;
        }
        changed = true;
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
    out.writeBool(m_present);
    out.writeBool(m_inexactName);
    out.writeBool(m_caseMismatch);
    writeURLRecord(out, m_url);
    out.writeInt(m_depth);
    out.writeInt(m_retryCount);
    out.writeInt(static_cast<std::int32_t>(m_metaPairs.size()));
    out.endLine();
    for (const auto& [name, content] : m_metaPairs) {
        out.writeString(name);
        out.writeString(content);
        out.endLine();
    }
    writeLinks(out, m_outgoingLinks);
    writeLinks(out, m_incomingLinks);
    out.writeInt(m_state);
    out.writeString(m_errorText);
    out.writeInt(m_reservedA);
    out.writeInt(m_reservedB);
    out.writeString(m_mimeType);
    out.writeString(m_title);
    writeURLRecord(out, m_redirectURL);
}

bool WebDocument::readFrom(NVPStreamReader& in) {
    forgetIncomingKeys();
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

    if (!readLinks(in, m_outgoingLinks) || !readLinks(in, m_incomingLinks)) return false;
    in.readInt(m_state);
    in.readString(m_errorText);
    in.readInt(m_reservedA);
    in.readInt(m_reservedB);
    in.readString(m_mimeType);
    in.readString(m_title);
    readURLRecord(in, m_redirectURL);
    return in.good();
}

NVPStreamWriter& operator<<(NVPStreamWriter& out, const WebDocument& document) {
    document.writeTo(out);
    return out;
}

NVPStreamReader& operator>>(NVPStreamReader& in, WebDocument& document) {
    document.readFrom(in);
    return in;
}

}  // namespace corvell
