// The lattice permutation: the sixteen published leading entries, then the
// other 240 values in an order fixed by a small shuffle below, so the whole
// table is a constant of the project and never depends on a generator's state.
#include "hqrender/NoisePermutation.h"

namespace {

constexpr uint8_t kLeading[16] = {225, 155, 210, 108, 175, 199, 221, 144,
                                  203, 116, 70,  213, 69,  158, 33,  252};

// The values the leading entries leave, ascending, then shuffled (Fisher-Yates)
// by a fixed 32-bit linear congruential sequence.
constexpr std::array<uint8_t, 256> makePermutation() {
    std::array<uint8_t, 256> table{};
    bool used[256] = {};
    for (int i = 0; i < 16; ++i) {
        table[i] = kLeading[i];
        used[kLeading[i]] = true;
    }
    int n = 16;
    for (int v = 0; v < 256; ++v)
        if (!used[v]) table[n++] = static_cast<uint8_t>(v);
    uint32_t state = 0x2545F491u;
    for (int i = 255; i > 16; --i) {
        state = state * 1664525u + 1013904223u;
        const int j = 16 + static_cast<int>((state >> 8) % static_cast<uint32_t>(i - 16 + 1));
        const uint8_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
    return table;
}

} // namespace

extern const std::array<uint8_t, 256> kNoisePermutation = makePermutation();
