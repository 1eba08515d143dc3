#pragma once

#include <cstdint>

// The three vertex indices of a triangle; 6 bytes.
struct FaceTri {
    uint16_t a = 0, b = 0, c = 0;

    FaceTri& Set(uint16_t ia, uint16_t ib, uint16_t ic) {
        a = ia;
        b = ib;
        c = ic;
        return *this;
    }
};
static_assert(sizeof(FaceTri) == 6, "FaceTri is 6 bytes");
