// The 16-bit pseudo-random generator whose state the caller holds (the
// shading procedures use the library context's first word).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

void ourSRand(uint16_t* state, uint16_t seed);

// x' = ((65535 - x) x 397) mod 65537, with 65536 kept as 0; stored and answered.
// The product p = 65536 hi + lo is congruent to lo - hi, since 65536 is -1
// modulo 65537; a negative lo - hi takes 65537 more, which as 16 bits is one
// more, and 65536 as 16 bits is the 0 that it is kept as.
inline uint16_t ourRand(uint16_t* state) {
    const uint32_t product = (65535u - *state) * 397u;
    const uint32_t lo = product & 0xFFFFu;
    const uint32_t hi = product >> 16;
    *state = static_cast<uint16_t>(lo - hi + (lo < hi ? 1u : 0u));
    return *state;
}

namespace our_rand_detail {

// Over the residues modulo 65537 a draw is the affine step x -> a x + b, and
// k draws compose to one such step, as long as the walk does not meet 65536
// (kept as 0, which is another residue) before its last draw.
constexpr uint32_t kModulus = 65537;
constexpr uint32_t kStepA = kModulus - 397;
constexpr uint32_t kStepB = 65535u * 397u % kModulus;
constexpr int32_t kMaxSkip = 16;

struct Affine {
    uint32_t a, b;
};

constexpr std::array<Affine, kMaxSkip + 1> makeSkips() {
    std::array<Affine, kMaxSkip + 1> skips{};
    skips[0] = {1, 0};
    for (int32_t k = 1; k <= kMaxSkip; ++k) {
        skips[k].a = uint32_t(uint64_t(skips[k - 1].a) * kStepA % kModulus);
        skips[k].b = uint32_t((uint64_t(skips[k - 1].b) * kStepA + kStepB) % kModulus);
    }
    return skips;
}

constexpr uint32_t powMod(uint32_t base, uint32_t exponent) {
    uint64_t result = 1, square = base;
    for (; exponent != 0; exponent >>= 1) {
        if ((exponent & 1u) != 0) result = result * square % kModulus;
        square = square * square % kModulus;
    }
    return uint32_t(result);
}

// The states from which the walk meets 65536 within kMaxSkip draws, by a
// hash that holds each in its own slot (checked below); other slots hold a
// value no state has.
constexpr uint32_t kNearWrapFactor = 79049;
constexpr int32_t kNearWrapBits = 6;
constexpr uint32_t nearWrapSlot(uint32_t state) {
    return (state * kNearWrapFactor) >> (32 - kNearWrapBits);
}

struct NearWrap {
    std::array<uint32_t, 1u << kNearWrapBits> slots;
    bool distinct;
};

constexpr NearWrap makeNearWrap() {
    NearWrap table{{}, true};
    for (uint32_t& slot : table.slots)
        slot = kModulus;
    const uint32_t inverseA = powMod(kStepA, kModulus - 2);
    uint64_t x = 65536; // walked back: the state m draws before 65536
    for (int32_t m = 1; m <= kMaxSkip; ++m) {
        x = (x + kModulus - kStepB) % kModulus * inverseA % kModulus;
        uint32_t& slot = table.slots[nearWrapSlot(uint32_t(x))];
        if (slot != kModulus) table.distinct = false;
        slot = uint32_t(x);
    }
    return table;
}

inline constexpr std::array<Affine, kMaxSkip + 1> kSkips = makeSkips();
inline constexpr NearWrap kNearWrap = makeNearWrap();
static_assert(kNearWrap.distinct, "the near-wrap states need slots of their own");

} // namespace our_rand_detail

// Advances the state by count draws (none when count <= 0), exactly as
// count calls of ourRand would, in a few operations when count is at most
// 16 and the walk stays clear of the one value kept as 0.
inline void ourRandSkip(uint16_t* state, int32_t count) {
    using namespace our_rand_detail;
    const uint32_t x = *state;
    if (count >= 0 && count <= kMaxSkip && kNearWrap.slots[nearWrapSlot(x)] != x) {
        const Affine& skip = kSkips[std::size_t(count)];
        *state = static_cast<uint16_t>((uint64_t(skip.a) * x + skip.b) % kModulus);
        return;
    }
    for (; count > 0; --count)
        ourRand(state);
}
