#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvell {

// Spreads a pointer's bits over a table index.
inline std::size_t pointerHash(const void* p) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<std::size_t>(v);
}

// A set of pointers in one flat open-addressed table: no allocation per
// entry, one probe for most look-ups. Only inserts; null is never stored.
class PointerSet {
public:
    explicit PointerSet(std::size_t expected = 0) { m_slots.resize(capacityFor(expected), nullptr); }

    // True when p was not in the set and is now.
    bool insert(const void* p) {
        if ((m_size + 1) * 4 > m_slots.size() * 3) grow();
        return place(p);
    }

    bool contains(const void* p) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == p) return true;
            if (!m_slots[i]) return false;
        }
    }

    std::size_t size() const { return m_size; }

private:
    static std::size_t capacityFor(std::size_t expected) {
        return std::bit_ceil(std::max<std::size_t>(16, expected + expected / 2 + 1));
    }

    static std::size_t hash(const void* p) { return pointerHash(p); }

    bool place(const void* p) {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == p) return false;
            if (!m_slots[i]) {
                m_slots[i] = p;
                ++m_size;
                return true;
            }
        }
    }

    void grow() {
        std::vector<const void*> old(m_slots.size() * 2, nullptr);
        old.swap(m_slots);
        m_size = 0;
        for (const void* p : old)
            if (p) place(p);
    }

    std::vector<const void*> m_slots;
    std::size_t m_size = 0;
};

// Numbers pointers 0, 1, 2, ... in the order they are first met, in one
// flat open-addressed table. Null is never stored.
class PointerNumbering {
public:
    // p's number, given it now when p is new.
    std::uint32_t numberOf(const void* p) {
        if ((m_size + 1) * 2 > m_slots.size()) grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(p) & mask;; i = (i + 1) & mask) {
            if (m_slots[i].pointer == p) return m_slots[i].number;
            if (!m_slots[i].pointer) {
                m_slots[i] = {p, static_cast<std::uint32_t>(m_size++)};
                return m_slots[i].number;
            }
        }
    }

    std::size_t size() const { return m_size; }

private:
    struct Slot {
        const void* pointer = nullptr;
        std::uint32_t number = 0;
    };

    static std::size_t hash(const void* p) { return pointerHash(p); }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, m_slots.size() * 2));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.pointer) continue;
            std::size_t i = hash(slot.pointer) & mask;
            while (m_slots[i].pointer) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

}  // namespace corvell
