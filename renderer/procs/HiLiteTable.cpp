// The highlight table: straight lines between the rows that fix its shape
// (among them the indices where it first falls to each power of two),
// rounded; so it starts at 255, never rises, holds 1 at its last non-zero
// index and 0 from HILITE_LENGTH on.
#include "renderer/procs/HiLiteTable.h"

namespace {

struct Row {
    int16_t index;
    uint8_t value;
};

constexpr Row kRows[] = {
    {0, 255},   {1, 254},   {8, 249},  {64, 211}, {128, 174}, {192, 143}, {226, 129},
    {227, 128}, {256, 117}, {320, 96}, {384, 78}, {440, 65},  {441, 64},  {448, 63},
    {512, 51},  {576, 41},  {640, 33}, {641, 33}, {642, 32},  {704, 26},  {768, 21},
    {827, 17},  {828, 16},  {832, 16}, {896, 13}, {960, 10},  {996, 9},   {997, 8},
    {1024, 8},  {1088, 6},  {1144, 5}, {1145, 4}, {1152, 4},  {1216, 3},  {1267, 3},
    {1268, 2},  {1280, 2},  {1344, 2}, {1361, 2}, {1362, 1},  {1408, 1},  {1514, 1},
};

struct Table {
    uint8_t entries[HILITE_SIZE];
    Table() : entries{} {
        constexpr int count = sizeof kRows / sizeof kRows[0];
        for (int r = 0; r + 1 < count; ++r) {
            const Row a = kRows[r];
            const Row b = kRows[r + 1];
            for (int k = a.index; k < b.index; ++k) {
                const int span = b.index - a.index;
                const int num = (a.value * (b.index - k) + b.value * (k - a.index)) * 2 + span;
                entries[k] = static_cast<uint8_t>(num / (2 * span));
            }
        }
        entries[kRows[count - 1].index] = kRows[count - 1].value;
    }
};

} // namespace

const uint8_t* hiLiteTable() {
    static const Table table;
    return table.entries;
}

HighlightShape highlightShape(float sp) {
    HighlightShape shape{};
    shape.scale = 8.0f * sp + 0.5f;
    shape.on = shape.scale > 0.0f;
    shape.cutoff =
        shape.on ? 1.0f - (float(HILITE_LENGTH) / float(HILITE_SIZE)) / shape.scale : 1.0f;
    return shape;
}

float highlight(const HighlightShape& shape, float cosine) {
    return highlightFrom(hiLiteTable(), shape, cosine);
}
