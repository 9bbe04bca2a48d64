/*
 * Finds a repeated link by looking at one slot of a hash table, and overwrites that slot when it
 * holds something else. A record pushed out lives on through the handles already given out.
 */
#include "weblib/LinkPool.h"

namespace corvell {

WebLinkPtr LinkPool::intern(URL url, std::int32_t kind) {
    if (m_slots.empty()) m_slots.resize(kFirstSlots);
    std::size_t hash = url.fieldHash() ^ (static_cast<std::size_t>(kind + 1) * 0x9e3779b97f4a7c15ULL);
    hash ^= hash >> 29;
    // Table sizes are powers of two, from 4096 to 262144 in steps of four, so this mask always
    // gives a valid index.
    Slot& slot = m_slots[hash & (m_slots.size() - 1)];
    if (slot.link && slot.hash == hash && slot.link->getKind() == kind && slot.link->getURL().sameFields(url))
        return slot.link;
    slot.hash = hash;
    slot.link = makeWebLink(std::move(url), kind);
    // Copied before grow, which replaces the table and leaves the slot reference dangling.
    WebLinkPtr link = slot.link;
    if (++m_made > m_slots.size() / 2 && m_slots.size() < kMostSlots) grow();
    return link;
}

void LinkPool::grow() {
    std::vector<Slot> larger(m_slots.size() * 4);
    // The wider mask keeps the old index bits, so records from different slots cannot collide
    // here.
    for (Slot& slot : m_slots)
        if (slot.link) larger[slot.hash & (larger.size() - 1)] = std::move(slot);
    m_slots.swap(larger);
    m_made = 0;
}

void LinkPool::clear() {
    std::vector<Slot>().swap(m_slots);
    m_made = 0;
}

}  // namespace corvell
