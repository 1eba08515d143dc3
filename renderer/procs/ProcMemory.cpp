// Counted allocation of procedure code.
#include "renderer/procs/ProcMemory.h"

#include <cstring>

#include "renderer/system/ZbMemory.h"

// Forwards procedure allocation and release to the renderer's counted allocator, and copies blocks
// without allocating.
void* procAlloc(size_t n) {
    return allocBytes(n);
}

void procFree(void* p) {
    freeBytes(p);
}

void* procCopy(void* dst, const void* src, size_t n) {
    if (n != 0) std::memmove(dst, src, n);
    return dst;
}
