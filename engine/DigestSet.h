#pragma once
// The visited set of the link base: 16-byte MD5 digests kept in admission
// order (the order the pause file stores them in) with a hash index beside
// them, so that a test for a digest takes constant time however long the run.
//
// The index is open addressing over positions in the ordered array (4 bytes a
// slot, at most half full), so a digest costs about 24 bytes in all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class DigestSet {
public:
    using Digest = std::array<unsigned char, 16>;

    // Adds a digest at the end of the order; false (nothing added) when the
    // set holds it already.
    bool Insert(const Digest& digest);
    bool Contains(const Digest& digest) const;
    void Clear();

    size_t Size() const { return m_ordered.size(); }
    bool Empty() const { return m_ordered.empty(); }
    // Oldest first.
    const std::vector<Digest>& Ordered() const { return m_ordered; }
    void Reserve(size_t count);

private:
    static uint64_t Hash(const Digest& digest);
    // The slot that holds the digest, or the empty slot where it would go.
    size_t FindSlot(const Digest& digest) const;
    void Rehash(size_t slotCount);

    std::vector<Digest> m_ordered;
    std::vector<uint32_t> m_slots;  // position + 1 in m_ordered; 0 for an empty slot
    size_t m_mask = 0;
};
