// The byte-to-float table and the remainder without a division.
#include "renderer/table/TableSample.h"

const float byteToFloat[256] = {
#define ZB_B4(n) float(n), float(n + 1), float(n + 2), float(n + 3)
#define ZB_B16(n) ZB_B4(n), ZB_B4(n + 4), ZB_B4(n + 8), ZB_B4(n + 12)
#define ZB_B64(n) ZB_B16(n), ZB_B16(n + 16), ZB_B16(n + 32), ZB_B16(n + 48)
    ZB_B64(0), ZB_B64(64), ZB_B64(128), ZB_B64(192)
#undef ZB_B64
#undef ZB_B16
#undef ZB_B4
};

// Twice the divisor comes off while the value is at least twice it (far larger
// values are first brought below nine times it), then once more if needed.
int32_t fastMod(int32_t a, int32_t b) {
    if (a < b) return a;
    const int64_t nine = static_cast<int64_t>(b) * 9;
    int64_t v = a;
    if (v >= nine) v %= b;
    const int64_t twice = static_cast<int64_t>(b) * 2;
    while (v >= twice)
        v -= twice;
    if (v >= b) v -= b;
    return static_cast<int32_t>(v);
}
