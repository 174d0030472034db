#pragma once
// The duplicate test's index: how many records of a picture list have each
// key, the key being characters 3 to 19 of a unique string (0-based bytes 2
// to 18). An open-addressing table of flat slots, so that opening a project
// of 100,000 pictures makes no allocation per record.
#include <cstddef>
#include <cstdint>
#include <vector>

class UniqueStringIndex {
public:
    static constexpr size_t kUniqueBytes = 20;  // what a record keeps; the key is bytes 2..18

    void Clear();
    void Reserve(size_t records);
    // `unique` points at the 20 bytes of a record's unique string.
    void Add(const char* unique);
    void Remove(const char* unique);
    bool Contains(const char* unique) const;

private:
    struct Slot {
        uint64_t a = 0;      // key bytes 2..9
        uint64_t b = 0;      // key bytes 10..17
        uint8_t c = 0;       // key byte 18
        bool used = false;
        uint32_t count = 0;  // records with the key; a slot at 0 stays for its key
    };
    static void KeyOf(const char* unique, uint64_t& a, uint64_t& b, uint8_t& c);
    static uint64_t Hash(uint64_t a, uint64_t b, uint8_t c);
    const Slot* Lookup(uint64_t a, uint64_t b, uint8_t c) const;
    Slot* Insert(uint64_t a, uint64_t b, uint8_t c);
    void Grow(size_t capacity);

    std::vector<Slot> slots_;
    size_t used_ = 0;
};
