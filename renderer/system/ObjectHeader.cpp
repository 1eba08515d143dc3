// Creation and the default destruction of reference-counted records.
#include "renderer/system/ObjectHeader.h"

#include <cstdint>

#include "renderer/system/ZbMemory.h"

// A new record: zero holders, freed as a whole by default.
ObjectHeader* newObject(size_t n) {
    if (n < sizeof(ObjectHeader)) n = sizeof(ObjectHeader);
    auto* record = static_cast<ObjectHeader*>(allocBytes(n));
    if (record == nullptr) return nullptr;
    record->refCount = 0;
    record->destroy = freeObject;
    return record;
}

// The trailing array's size is checked so that a huge count cannot wrap.
ObjectHeader* newObjectArray(size_t headerSize, size_t elementSize, int32_t count) {
    if (count < 1) return newObject(headerSize);
    const uint64_t extra = static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(count - 1);
    if (extra > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    return newObject(headerSize + static_cast<size_t>(extra));
}

ZvStatus freeObject(ObjectHeader* record) {
    return freeBytes(record);
}
