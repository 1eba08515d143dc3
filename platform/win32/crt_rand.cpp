// C runtime: the 15-bit pseudo-random generator.
#include <atomic>
#include <cstdint>

#include "platform/win32/win32_crt.h"

namespace {

// The generator's whole state: one 32-bit word shared by the process.
std::atomic<uint32_t> next_state{1};

uint32_t step(uint32_t state) {
    return state * 1103515245u + 12345u;
}

} // namespace

namespace crt {

int rand() noexcept {
    uint32_t state = next_state.load(std::memory_order_relaxed);
    uint32_t advanced = step(state);
    // A draw from another thread moves on from whichever state won.
    while (!next_state.compare_exchange_weak(state, advanced, std::memory_order_relaxed)) {
        advanced = step(state);
    }
    return static_cast<int>((advanced / 65536u) % 32768u);
}

void srand(unsigned seed) noexcept {
    next_state.store(seed, std::memory_order_relaxed);
}

} // namespace crt
