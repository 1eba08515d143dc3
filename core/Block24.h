#pragma once

#include <cstdint>

class CArchive;

// Six 32-bit words, zero by default (a cube's face materials, a scene's spare block).
struct Block24 {
    int32_t words[6] = {0, 0, 0, 0, 0, 0};

    void Clear() {
        for (int32_t& w : words)
            w = 0;
    }
};
static_assert(sizeof(Block24) == 24, "Block24 is 24 bytes");

// Archive form: the six words.
CArchive& operator<<(CArchive& ar, const Block24& b);
CArchive& operator>>(CArchive& ar, Block24& b);
