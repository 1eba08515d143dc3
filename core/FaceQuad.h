#pragma once

#include <cstdint>

// The four vertex indices of a quad; 8 bytes.
struct FaceQuad {
    uint16_t a = 0, b = 0, c = 0, d = 0;

    FaceQuad& Set(uint16_t ia, uint16_t ib, uint16_t ic, uint16_t id) {
        a = ia;
        b = ib;
        c = ic;
        d = id;
        return *this;
    }
};
static_assert(sizeof(FaceQuad) == 8, "FaceQuad is 8 bytes");
