// Lookup, insertion and growth of the address map.
#include "platform/classlib/PointerIndexMap.h"

#include <new>
#include <stdexcept>

#include "platform/classlib/CException.h"

// Objects are aligned, so the low bits carry little; a multiplicative hash
// spreads the rest over the slots.
size_t PointerIndexMap::Home(const void* key) const {
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    return static_cast<size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 20) & (m_slots.size() - 1);
}

const uint32_t* PointerIndexMap::Find(const void* key) const {
    if (m_slots.empty() || !key) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
        const Slot& slot = m_slots[i];
        if (slot.key == key) return &slot.value;
        if (!slot.key) return nullptr;
    }
}

void PointerIndexMap::Set(const void* key, uint32_t value) {
    if (!key) return;
    if (2 * (m_used + 1) > m_slots.size()) Grow();
    for (size_t i = Home(key);; i = (i + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[i];
        if (slot.key == key) {
            slot.value = value;
            return;
        }
        if (!slot.key) {
            slot = {key, value};
            ++m_used;
            return;
        }
    }
}

// Doubles the slots (64 at first) and places every key again.
void PointerIndexMap::Grow() {
    std::vector<Slot> old;
    try {
        old.assign(m_slots.empty() ? 64 : 2 * m_slots.size(), Slot{nullptr, 0});
    } catch (const std::bad_alloc&) {
        CMemoryException::Throw();
    } catch (const std::length_error&) {
        CMemoryException::Throw();
    }
    old.swap(m_slots);
    m_used = 0;
    for (const Slot& slot : old)
        if (slot.key) Set(slot.key, slot.value);
}
