#pragma once
// One shared link record for every equal link of a link map. A site's pages
// repeat the same links (navigation, style sheets, the home page) thousands
// of times; each document's list holds a handle to the one record instead of
// a copy of its URL. Records never change, so sharing them is invisible to
// readers.
//
// A pool is used from one thread at a time, like the collection owning it.
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "weblib/WebLink.h"

namespace corvell {

class LinkPool {
public:
    // The pool's record equal in every field to (url, kind), made when there
    // is none.
    WebLinkPtr intern(URL url, std::int32_t kind);
    // The pool's record equal to link (link itself when there is none).
    WebLinkPtr intern(const WebLinkPtr& link);
    // Lets go of the records no document holds any more.
    void prune();
    void clear() { m_links.clear(); }
    std::size_t size() const { return m_links.size(); }

private:
    struct Key {
        const URL& url;
        std::int32_t kind;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const WebLinkPtr& link) const { return of(link->getURL(), link->getKind()); }
        std::size_t operator()(const Key& key) const { return of(key.url, key.kind); }
        static std::size_t of(const URL& url, std::int32_t kind) {
            return url.fieldHash() ^ static_cast<std::size_t>(kind + 1);
        }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const WebLinkPtr& a, const WebLinkPtr& b) const { return same(*b, a->getURL(), a->getKind()); }
        bool operator()(const Key& a, const WebLinkPtr& b) const { return same(*b, a.url, a.kind); }
        bool operator()(const WebLinkPtr& a, const Key& b) const { return same(*a, b.url, b.kind); }
        static bool same(const WebLink& link, const URL& url, std::int32_t kind) {
            return link.getKind() == kind && link.getURL().sameFields(url);
        }
    };

    std::unordered_set<WebLinkPtr, Hash, Equal> m_links;
};

}  // namespace corvell
