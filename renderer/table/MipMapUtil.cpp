// Level choice of mip pyramids and the table-driven logarithm.
#include <cmath>

#include "renderer/table/TableSample.h"

namespace {

// T[k] = log2(k + 1) for k = 0 to 1023.
struct Log2Table {
    float values[1024];
    Log2Table() {
        for (int k = 0; k < 1024; ++k)
            values[k] = static_cast<float>(std::log2(k + 1.0));
    }
};

const Log2Table kLog2;

} // namespace

// Linear between whole numbers; 10 from 1024 on, 0 up to 1 (and for NaN).
float fltlog2(float x) {
    if (!(x > 1.0f)) return 0.0f;
    const float a = x - 1.0f;
    if (a >= 1023.0f) return 10.0f;
    const int32_t k = static_cast<int32_t>(a);
    const float* t = kLog2.values;
    return t[k] + (a - static_cast<float>(k)) * (t[k + 1] - t[k]);
}

float mipLevel(const MipInfo* mip, float lod) {
    float level = fltlog2(static_cast<float>(mip->baseMinDim) * lod) - mip->bias;
    if (mip->bias != 0.0f && level < 0.0f) level = 0.0f;
    return level;
}

// (level, level + 1, fraction) while below the last level, else the last level alone.
void mipLevels(const MipInfo* mip, const float* lods, int32_t* levelPairs, float* fractions,
               int32_t count) {
    const int32_t last = mip->levelCount - 1;
    for (int32_t k = 0; k < count; ++k) {
        int32_t a = 0;
        int32_t b = 0;
        float t = 0.0f;
        if (mip->levelCount > 1 && lods != nullptr) {
            const float level = mipLevel(mip, lods[k]);
            if (level < static_cast<float>(last)) {
                a = level > 0.0f ? static_cast<int32_t>(level) : 0;
                b = a + 1;
                t = level > 0.0f ? level - static_cast<float>(a) : 0.0f;
            } else {
                a = last;
                b = last;
            }
        }
        levelPairs[2 * k] = a;
        levelPairs[2 * k + 1] = b;
        fractions[k] = t;
    }
}
