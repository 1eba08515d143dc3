// Counted allocation over the C runtime heap with a 16-byte size prefix.
#include "renderer/system/ZbMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes in front of every block: the requested size, padded to keep alignment.
constexpr size_t kPrefix = 16;

// The process-wide counters of the renderer's memory, zero at load, and the
// allocations left before the allocator refuses (-1: no limit).
struct ZbMemoryCounters {
    int32_t bytesCurr;
    int32_t bytesHigh;
    int32_t allowed;
    int32_t refused;
};
ZbMemoryCounters gCounters = {0, 0, -1, 0};

// Whether an allocation may go to the heap; counts down a set limit.
bool allocationAllowed() {
    if (gCounters.allowed < 0) return true;
    if (gCounters.allowed == 0) {
        ++gCounters.refused;
        return false;
    }
    --gCounters.allowed;
    return true;
}

// Counter arithmetic in unsigned 32-bit so that it never overflows undefinedly.
void addCount(size_t n) {
    gCounters.bytesCurr =
        static_cast<int32_t>(static_cast<uint32_t>(gCounters.bytesCurr) + static_cast<uint32_t>(n));
    if (gCounters.bytesCurr > gCounters.bytesHigh) gCounters.bytesHigh = gCounters.bytesCurr;
}

void subCount(size_t n) {
    gCounters.bytesCurr =
        static_cast<int32_t>(static_cast<uint32_t>(gCounters.bytesCurr) - static_cast<uint32_t>(n));
}

// The size word stored in a block's prefix.
size_t& sizeWord(void* base) {
    return *static_cast<size_t*>(base);
}

void* userAddress(void* base) {
    return static_cast<unsigned char*>(base) + kPrefix;
}

void* baseAddress(void* p) {
    return static_cast<unsigned char*>(p) - kPrefix;
}

} // namespace

// Counter readers.
int32_t bytesCurr() {
    return gCounters.bytesCurr;
}
int32_t bytesHigh() {
    return gCounters.bytesHigh;
}

// Allocation: the size word goes into the prefix, the caller gets what follows.
void* allocBytes(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX)) return nullptr;
    if (!allocationAllowed()) return nullptr;
    void* base = std::malloc(n + kPrefix);
    if (base == nullptr) return nullptr;
    sizeWord(base) = n;
    addCount(n);
    return userAddress(base);
}

void* allocBytesAlt(size_t n) {
    return allocBytes(n);
}

// Resizing keeps the old block intact when the heap refuses.
void* reallocBytes(void* p, size_t n) {
    if (p == nullptr) return nullptr;
    if (n > static_cast<size_t>(INT32_MAX)) return nullptr;
    if (!allocationAllowed()) return nullptr;
    void* base = baseAddress(p);
    const size_t old = sizeWord(base);
    void* moved = std::realloc(base, n + kPrefix);
    if (moved == nullptr) return nullptr;
    sizeWord(moved) = n;
    subCount(old);
    addCount(n);
    return userAddress(moved);
}

// Freeing subtracts the stored size.
int32_t freeBytes(void* p) {
    if (p == nullptr) return 0;
    void* base = baseAddress(p);
    subCount(sizeWord(base));
    std::free(base);
    return 0;
}

size_t countedSize(const void* p) {
    return *reinterpret_cast<const size_t*>(static_cast<const unsigned char*>(p) - kPrefix);
}

// The failure budget of the tests' out-of-memory sweeps.
void setAllocFailAfter(int32_t n) {
    gCounters.allowed = n < 0 ? -1 : n;
    gCounters.refused = 0;
}

int32_t allocFailures() {
    return gCounters.refused;
}
