// The input of a fuzz target read front to back in fixed-size pieces, and
// the check that ends the run as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzzinput {

// Invariant: data points at the first unread byte and left counts the bytes
// after it; a piece that does not fit is not taken and nothing moves.
struct Reader {
    const uint8_t* data;
    size_t left;
    bool Take(void* out, size_t n) {
        if (left < n) return false;
        std::memcpy(out, data, n);
        data += n;
        left -= n;
        return true;
    }
};

inline void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace fuzzinput
