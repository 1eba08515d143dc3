// A map from object addresses to 32-bit numbers for an archive's bookkeeping:
// open addressing with linear probing in one block, so that a lookup or an
// insertion is a hash and a short scan, without an allocation per entry.
//
// Invariant: the slot count is 0 or a power of two, fewer than half of the
// slots hold a key (so every probe ends at an empty slot), and an empty slot's
// key is null. Null is never a key. Entries are never removed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PointerIndexMap {
  public:
    // The number stored for the key, or null. The pointer stays valid until
    // the next Set.
    const uint32_t* Find(const void* key) const;
    // Stores the number for the key, replacing what it had.
    void Set(const void* key, uint32_t value);
    size_t Size() const { return m_used; }

  private:
    struct Slot {
        const void* key;
        uint32_t value;
    };
    size_t Home(const void* key) const;
    void Grow();

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};
