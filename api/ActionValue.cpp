// Storage of the values that actions keep.
#include "api/ActionValue.h"

#include <cstring>

// Replaces a kept value by dropping the old one first and then filling the cell or a new heap
// block, so the data given to Assign must not point into this value's own storage.
void* ActionValue::Reserve(int size, bool inlineFits) {
    m_heap.reset();
    m_cell = 0;
    m_bInline = inlineFits;
    if (inlineFits) return &m_cell;
    m_heap = std::make_unique<uint8_t[]>(static_cast<size_t>(size > 0 ? size : 1));
    return m_heap.get();
}

void ActionValue::Assign(const void* data, int size, bool inlineFits) {
    void* target = Reserve(size, inlineFits);
    if (size > 0) std::memcpy(target, data, static_cast<size_t>(size));
}

void ActionValue::Clear() {
    m_heap.reset();
    m_cell = 0;
    m_bInline = false;
}
