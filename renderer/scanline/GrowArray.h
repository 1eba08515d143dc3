// Counted arrays that grow in steps: room for `first` items at first, then
// `step` more at a time, as the shadow-volume records are sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/system/ZbMemory.h"

// Makes room for need items; false when out of memory or past 32-bit sizes,
// the array then as it was.
template <typename T>
bool growArray(T*& array, int32_t& room, int32_t need, int32_t first, int32_t step) {
    if (need <= room) return true;
    int64_t next = room == 0 ? first : int64_t(room) + step;
    while (next < need)
        next += step;
    if (next > int64_t(0x7FFFFFFF) / int64_t(sizeof(T))) return false;
    void* moved = array == nullptr ? allocBytes(size_t(next) * sizeof(T))
                                   : reallocBytes(array, size_t(next) * sizeof(T));
    if (moved == nullptr) return false;
    array = static_cast<T*>(moved);
    room = int32_t(next);
    return true;
}
