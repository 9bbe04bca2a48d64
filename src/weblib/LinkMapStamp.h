#pragma once
// A count of the changes to the shape of this process's link maps: a
// document added to, replaced in or dropped from a collection, a document
// given a new address, a project record made or dropped. A reader that
// keeps what it resolved from a link map between uses (which record an
// address names, which document a record shows) compares the count with
// the one it kept, and starts over when they differ, so that nothing it
// holds was moved or freed meanwhile. A document's own links are counted
// by the document (WebDocument::outgoingVersion).
#include <atomic>
#include <cstdint>

namespace corvell {

namespace detail {
inline std::atomic<std::uint64_t> g_linkMapStamp{0};
}

inline std::uint64_t linkMapStamp() { return detail::g_linkMapStamp.load(std::memory_order_acquire); }
inline void noteLinkMapChange() { detail::g_linkMapStamp.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace corvell
