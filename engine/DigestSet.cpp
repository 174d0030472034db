/*
 * Keeps a set of 16-byte digests in insertion order, with an open-addressing table on top for
 * lookup. Each slot holds 0 when it is empty, or an entry's index in m_ordered plus one. The table
 * size is a power of two, at least kMinSlots, and it is kept at least twice the number of entries.
 * Because at least half the slots are always empty, linear probing always ends.
 */
#include "engine/DigestSet.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kMinSlots = 1024;

} // namespace

uint64_t DigestSet::Hash(const Digest& digest)
{
    // MD5 output is already well mixed; fold both halves and spread them so
    // that the low bits the table uses depend on every byte.
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, digest.data(), 8);
    std::memcpy(&b, digest.data() + 8, 8);
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

size_t DigestSet::FindSlot(const Digest& digest) const
{
    // The mask acts as a modulus because the slot count is a power of two; probing moves to the
    // next slot and wraps at the end.
    size_t slot = Hash(digest) & m_mask;
    while (true) {
        const uint32_t entry = m_slots[slot];
        if (entry == 0 || m_ordered[entry - 1] == digest)
            return slot;
        slot = (slot + 1) & m_mask;
    }
}

void DigestSet::Rehash(size_t slotCount)
{
    std::vector<uint32_t> slots(slotCount, 0);  // may throw; the set is unchanged then
    m_slots.swap(slots);
    m_mask = slotCount - 1;
    for (size_t i = 0; i < m_ordered.size(); ++i)
        m_slots[FindSlot(m_ordered[i])] = static_cast<uint32_t>(i + 1);
}

void DigestSet::Reserve(size_t count)
{
    m_ordered.reserve(count);
    size_t slots = kMinSlots;
    // For example, a count of 600 needs 1200 slots, so 1024 doubles once to 2048; the table never
    // shrinks here.
    while (slots < count * 2)
        slots *= 2;
    if (slots > m_slots.size())
        Rehash(slots);
}

bool DigestSet::Insert(const Digest& digest)
{
    if (m_slots.empty())
        Rehash(kMinSlots);
    size_t slot = FindSlot(digest);
    if (m_slots[slot] != 0)
        return false;
    // Each index plus one must fit in a 32-bit slot, with 0 kept for empty.
    if (m_ordered.size() >= UINT32_MAX - 1)
        throw std::length_error("visited set full");
    // With 1024 slots, 512 entries fit; the 513th grows the table to 2048, and its slot is looked
    // up again because every position changes.
    if ((m_ordered.size() + 1) * 2 > m_slots.size()) {
        Rehash(m_slots.size() * 2);
        slot = FindSlot(digest);
    }
    m_ordered.push_back(digest);
    m_slots[slot] = static_cast<uint32_t>(m_ordered.size());
    return true;
}

bool DigestSet::Contains(const Digest& digest) const
{
    if (m_slots.empty())
        return false;
    return m_slots[FindSlot(digest)] != 0;
}

void DigestSet::Clear()
{
    // Swapping with empty vectors frees their memory, which clear() alone would keep.
    std::vector<Digest>().swap(m_ordered);
    std::vector<uint32_t>().swap(m_slots);
    m_mask = 0;
}
