// A value that an action keeps: up to four bytes in the action's own cell,
// anything larger (or of variable size) in a heap block of its own. An empty
// heap value answers null.
#pragma once

#include <cstdint>
#include <memory>

class ActionValue {
  public:
    // Makes room for size bytes, inline when inlineFits, else on the heap,
    // and answers where they go. Drops what was kept before.
    void* Reserve(int size, bool inlineFits);
    // Keeps size bytes copied from data.
    void Assign(const void* data, int size, bool inlineFits);
    // No value (a heap value that is null).
    void Clear();

    const void* Get() const { return m_bInline ? static_cast<const void*>(&m_cell) : m_heap.get(); }
    void* Get() { return m_bInline ? static_cast<void*>(&m_cell) : m_heap.get(); }
    bool IsInline() const { return m_bInline; }

  private:
    uint32_t m_cell = 0;
    std::unique_ptr<uint8_t[]> m_heap;
    bool m_bInline = true;
};
