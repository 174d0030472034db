/*
 * Counts records for each 17-byte key in a linear-probing hash table whose size is always a power
 * of two, so a mask replaces the modulo. Add finds or inserts the key's slot and increments its
 * count. Remove only decrements, which leaves the slot in place so probe chains never break.
 * Contains requires a count above 0. Insert grows the table so that used slots never exceed half
 * of it.
 */
#include "core/UniqueStringIndex.h"

#include <cstring>

void UniqueStringIndex::Clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
}

void UniqueStringIndex::Reserve(size_t records)
{
    // For example, 100 records need at least 200 slots, giving 16, 32, 64, 128 and then 256.
    // Reserve never shrinks the table.
    size_t capacity = 16;
    while (capacity < records * 2)
        capacity *= 2;
    if (capacity > slots_.size())
        Grow(capacity);
}

void UniqueStringIndex::KeyOf(const char* unique, uint64_t& a, uint64_t& b, uint8_t& c)
{
    // memcpy allows unaligned reads; machine byte order does not matter because the keys are only
    // compared and hashed.
    std::memcpy(&a, unique + 2, 8);
    std::memcpy(&b, unique + 10, 8);
    c = static_cast<uint8_t>(unique[18]);
}

uint64_t UniqueStringIndex::Hash(uint64_t a, uint64_t b, uint8_t c)
{
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ ((b + c) * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}

void UniqueStringIndex::Grow(size_t capacity)
{
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    used_ = 0;
    // Only slots whose count is above 0 are moved, so keys whose count fell to 0 are reclaimed
    // only on growth, and used_ is recounted.
    for (const Slot& s : old) {
        if (s.used && s.count > 0) {
            // The new table is at least twice the old one, which was at most half used, so these
            // inserts cannot trigger another growth.
            Slot* slot = Insert(s.a, s.b, s.c);
            slot->count = s.count;
        }
    }
}

const UniqueStringIndex::Slot* UniqueStringIndex::Lookup(uint64_t a, uint64_t b, uint8_t c) const
{
    if (slots_.empty())
        return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(a, b, c) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        // The table is never more than half used, so a probe always reaches an empty slot and
        // ends.
        if (!s.used)
            return nullptr;
        if (s.a == a && s.b == b && s.c == c)
            return &s;
    }
}

UniqueStringIndex::Slot* UniqueStringIndex::Insert(uint64_t a, uint64_t b, uint8_t c)
{
    // Growing before probing ensures the new key finds a free slot; the first insert creates 16
    // slots.
    if ((used_ + 1) * 2 > slots_.size())
        Grow(slots_.empty() ? 16 : slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(a, b, c) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.used) {
            s.a = a;
            s.b = b;
            s.c = c;
            s.used = true;
            // A new slot starts at 0 and Add then increments it.
            s.count = 0;
            ++used_;
            return &s;
        }
        if (s.a == a && s.b == b && s.c == c)
            return &s;
    }
}

void UniqueStringIndex::Add(const char* unique)
{
    uint64_t a, b;
    uint8_t c;
    KeyOf(unique, a, b, c);
    // A key whose count has dropped to 0 reuses its old slot.
    ++Insert(a, b, c)->count;
}

void UniqueStringIndex::Remove(const char* unique)
{
    uint64_t a, b;
    uint8_t c;
    KeyOf(unique, a, b, c);
    Slot* s = const_cast<Slot*>(Lookup(a, b, c));
    // Removing an unknown key, or one already at 0, does nothing, so counts never wrap below zero.
    if (s != nullptr && s->count > 0)
        --s->count;
}

bool UniqueStringIndex::Contains(const char* unique) const
{
    uint64_t a, b;
    uint8_t c;
    KeyOf(unique, a, b, c);
    const Slot* s = Lookup(a, b, c);
    return s != nullptr && s->count > 0;
}
