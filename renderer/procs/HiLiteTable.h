// The highlight table of phong and metal: entry k is the highlight strength
// in 256ths at index k. Entries 0 to HILITE_LENGTH - 1 are non-zero and never
// increase; the rest are 0.
#pragma once

#include <cstdint>

constexpr int32_t HILITE_SIZE = 2048;
constexpr int16_t HILITE_LENGTH = 1515;

// The table (made once, on first use).
const uint8_t* hiLiteTable();

// Scale and cut-off of a highlight shape parameter sp: scale 8 sp + 0.5,
// cut-off 1 - (1515 / 2048) / scale. A scale at or below 0 has no highlight.
struct HighlightShape {
    float scale;
    float cutoff;
    bool on;
};
HighlightShape highlightShape(float sp);

// The strength of a cosine: 0 below the cut-off (and for no highlight or a
// cosine that is not a number), else the table entry at (1 - c) x scale x
// 2048, the index clamped to 0 .. 2047.
float highlight(const HighlightShape& shape, float cosine);

// The same with the table at hand, for loops over many samples.
inline float highlightFrom(const uint8_t* table, const HighlightShape& shape, float cosine) {
    if (!shape.on || !(cosine >= shape.cutoff)) return 0.0f;
    float k = (1.0f - cosine) * shape.scale * float(HILITE_SIZE);
    if (!(k > 0.0f)) k = 0.0f;
    if (k > float(HILITE_SIZE - 1)) k = float(HILITE_SIZE - 1);
    return float(table[int32_t(k)]) / 256.0f;
}
