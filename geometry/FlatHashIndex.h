// A fixed-capacity open-addressing map from small keys to small values, for
// the mesh operations' lookups. Invariant: every used slot holds a distinct
// key, each key sits in the probe run that starts at its hash's slot with no
// empty slot in between, and the capacity (a power of two) stays at least
// twice the most entries the caller declared, so a probe run always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Spreads the bits of a 64-bit value over all of them.
inline uint64_t MixBits(uint64_t v) {
    v ^= v >> 30;
    v *= 0xbf58476d1ce4e5b9ULL;
    v ^= v >> 27;
    v *= 0x94d049bb133111ebULL;
    v ^= v >> 31;
    return v;
}

// The slot count for at most maxEntries entries: a power of two, at least
// twice as many.
inline size_t HashCapacityFor(size_t maxEntries) {
    size_t capacity = 16;
    while (capacity < 2 * maxEntries)
        capacity *= 2;
    return capacity;
}

// Key needs ==; Hash maps a key to a 64-bit value that MixBits spreads.
template <class Key, class Value, class Hash> class FlatHashIndex {
  public:
    explicit FlatHashIndex(size_t maxEntries) {
        const size_t capacity = HashCapacityFor(maxEntries);
        m_mask = capacity - 1;
        m_keys.resize(capacity);
        m_values.resize(capacity);
        m_used.assign(capacity, 0);
    }

    // The value stored under the key, or null.
    Value* Find(const Key& key) {
        for (size_t s = Slot(key);; s = (s + 1) & m_mask) {
            if (!m_used[s]) return nullptr;
            if (m_keys[s] == key) return &m_values[s];
        }
    }

    // The value stored under the key, stored as `fresh` first when the key
    // is new (second is then true). The caller keeps within its declared
    // number of entries.
    std::pair<Value*, bool> Insert(const Key& key, const Value& fresh) {
        for (size_t s = Slot(key);; s = (s + 1) & m_mask) {
            if (!m_used[s]) {
                m_used[s] = 1;
                m_keys[s] = key;
                m_values[s] = fresh;
                return {&m_values[s], true};
            }
            if (m_keys[s] == key) return {&m_values[s], false};
        }
    }

  private:
    size_t Slot(const Key& key) const { return static_cast<size_t>(MixBits(Hash{}(key))) & m_mask; }

    std::vector<Key> m_keys;
    std::vector<Value> m_values;
    std::vector<uint8_t> m_used;
    size_t m_mask = 0;
};

// Open addressing over 32-bit entries (-1 when empty) whose keys the caller
// derives from the entries themselves, so a slot is 4 bytes. Invariant as
// above: entries with equal keys are never stored twice, and at most half
// the slots are used.
class IndexProbeTable {
  public:
    explicit IndexProbeTable(size_t maxEntries) {
        m_slots.assign(HashCapacityFor(maxEntries), -1);
        m_mask = m_slots.size() - 1;
    }

    // The slot holding the entry whose key `same` accepts, or the empty slot
    // where such an entry goes. Valid until the next entry is stored.
    template <class Same> int32_t& Probe(uint64_t hash, Same&& same) {
        for (size_t s = static_cast<size_t>(MixBits(hash)) & m_mask;; s = (s + 1) & m_mask) {
            int32_t& slot = m_slots[s];
            if (slot < 0 || same(slot)) return slot;
        }
    }

  private:
    std::vector<int32_t> m_slots;
    size_t m_mask = 0;
};
