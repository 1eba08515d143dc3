// The header of every reference-counted renderer record: a holder count and
// the procedure that frees the record and what it owns.
#pragma once

#include <cstddef>

#include "renderer/system/ZvStatus.h"

struct ObjectHeader;

// Frees a record; records place their ObjectHeader first, so the procedure
// casts the header back to its own record type.
using DestroyProc = ZvStatus (*)(ObjectHeader* record);

struct ObjectHeader {
    int32_t refCount; // number of holders; 0 when the record is made
    DestroyProc destroy;
};

// A holder takes a record.
inline void takeObject(ObjectHeader* record) {
    ++record->refCount;
}

// A holder gives a record back: at 0 or below the record is destroyed. Null is
// ignored. Answers the destroy procedure's status, else 0.
inline ZvStatus releaseObject(ObjectHeader* record) {
    if (record == nullptr) return 0;
    if (--record->refCount <= 0) return record->destroy(record);
    return 0;
}

// A counted record of n bytes (at least the header) with refCount 0 and
// destroy = freeObject; null when out of memory.
ObjectHeader* newObject(size_t n);

// A record that ends in an array whose first element is counted in headerSize.
ObjectHeader* newObjectArray(size_t headerSize, size_t elementSize, int32_t count);

// The default destroy procedure: frees the record; answers 0.
ZvStatus freeObject(ObjectHeader* record);
