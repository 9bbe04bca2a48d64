#pragma once
// Shared link records for the links a link map repeats. A site's pages
// repeat the same links (navigation, style sheets, the home page) thousands
// of times; each document's list holds a handle to one record instead of a
// copy of its URL. Records never change, so sharing them is invisible to
// readers.
//
// A pool is used from one thread at a time, like the collection owning it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "weblib/WebLink.h"

namespace corvell {

class LinkPool {
public:
    // The pool's record equal in every field to (url, kind), made when there
    // is none.
    WebLinkPtr intern(URL url, std::int32_t kind);
    // Lets go of every record (documents keep theirs).
    void clear();

private:
    // A direct-mapped table: a link's hash picks one slot, and a new link
    // takes the slot over. Looking up costs one slot whatever the size of
    // the site; the links a site repeats stay, and one seldom repeated only
    // goes unshared. The table starts small and grows with the links seen,
    // up to a bound.
    static constexpr std::size_t kFirstSlots = std::size_t{1} << 12;
    static constexpr std::size_t kMostSlots = std::size_t{1} << 18;
    struct Slot {
        std::size_t hash = 0;
        WebLinkPtr link;
    };
    void grow();
    std::vector<Slot> m_slots;
    std::size_t m_made = 0;  // records made since the table last grew
};

}  // namespace corvell
