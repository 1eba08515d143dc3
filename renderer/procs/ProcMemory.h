// Allocation for procedure code: every procedure allocates and frees through
// these, so its blocks are counted with the rest of the renderer's memory.
#pragma once

#include <cstddef>

// A counted block of n bytes; null when memory runs out.
void* procAlloc(size_t n);

// Gives a block of procAlloc back; null is ignored.
void procFree(void* p);

// Copies n bytes from src to dst, also when the two overlap; answers dst.
void* procCopy(void* dst, const void* src, size_t n);
