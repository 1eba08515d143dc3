// C runtime: the 15-bit pseudo-random generator.
//
// Kept beside libc's own rand (never replacing it), so results that depend on
// the generator's sequence and its 0..32767 range are the same on every host.
#pragma once

#include "platform/win32/win32_types.h"

namespace crt {

// The largest value rand gives.
inline constexpr int kRandMax = 32767;

// The next value of the process-wide sequence, 0..kRandMax: the linear
// congruential generator the C standard gives as its example, so a fresh
// process (seed 1) starts 16838, 5758, 10113.
QLOWIN_API int rand() noexcept;
// Restarts the sequence from seed; srand(1) restores the starting state.
QLOWIN_API void srand(unsigned seed) noexcept;

} // namespace crt
