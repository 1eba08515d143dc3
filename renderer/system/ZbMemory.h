// The renderer's counting allocator: every block carries its requested size in
// a 16-byte prefix (so blocks stay 16-byte aligned), and two process-wide
// counters report the bytes held now and at most. The prefix is never counted.
#pragma once

#include <cstddef>
#include <cstdint>

// Current bytes (the sum of the requested sizes of all live blocks) and the
// highest value that has ever reached; both start at 0 with the process.
int32_t bytesCurr();
int32_t bytesHigh();

// A counted block of n bytes, or null (also for n above INT32_MAX).
void* allocBytes(size_t n);

// The same, for callers that allocate pointer arrays.
void* allocBytesAlt(size_t n);

// Resizes a counted block; null p gives null without allocating. On failure
// the old block and the counters stay as they were and the answer is null.
void* reallocBytes(void* p, size_t n);

// Frees a counted block (null is ignored); answers 0.
int32_t freeBytes(void* p);

// The requested size of a counted block.
size_t countedSize(const void* p);

// A test aid for out-of-memory paths: the next n counted allocations (and
// resizes) succeed and every later one answers null as if the heap were
// exhausted. A negative n (the state at load) lets every allocation through.
void setAllocFailAfter(int32_t n);

// The allocations refused since the last setAllocFailAfter.
int32_t allocFailures();
