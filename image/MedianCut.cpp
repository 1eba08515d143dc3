// Median cut over a colour histogram. Boxes live in one vector and name
// their children by index; the walk keeps its pending boxes in a vector, so a
// chain of splits as deep as the palette needs no fixed stack.
#include "image/MedianCut.h"

#include <cstdint>
#include <vector>

namespace {
constexpr int kAxes = 3; // red, green, blue
constexpr int kNoChild = -1;

struct ColorBox {
    int lo[kAxes]; // nominal bounds, cells 0..31
    int hi[kAxes];
    int occupiedLo[kAxes]; // the cells with a count inside the nominal bounds
    int occupiedHi[kAxes];
    uint64_t count = 0;
    int first = kNoChild;
    int second = kNoChild;
    uint8_t mean[kAxes] = {}; // red, green, blue
};

uint32_t CellCount(const ColorHistogram& h, const int cell[kAxes]) {
    return h.Count(cell[0], cell[1], cell[2]);
}

// The occupied bounds, the count and the mean colour of the cells inside the
// nominal bounds. Means are taken in 64 bits, the multiplication first.
void Update(ColorBox& box, const ColorHistogram& h) {
    uint64_t sums[kAxes] = {};
    for (int a = 0; a < kAxes; ++a) {
        box.occupiedLo[a] = box.hi[a];
        box.occupiedHi[a] = box.lo[a];
    }
    box.count = 0;
    int cell[kAxes];
    for (cell[0] = box.lo[0]; cell[0] <= box.hi[0]; ++cell[0])
        for (cell[1] = box.lo[1]; cell[1] <= box.hi[1]; ++cell[1])
            for (cell[2] = box.lo[2]; cell[2] <= box.hi[2]; ++cell[2]) {
                const uint32_t n = CellCount(h, cell);
                if (n == 0) continue;
                for (int a = 0; a < kAxes; ++a) {
                    if (cell[a] < box.occupiedLo[a]) box.occupiedLo[a] = cell[a];
                    if (cell[a] > box.occupiedHi[a]) box.occupiedHi[a] = cell[a];
                    sums[a] += uint64_t(n) * uint64_t(cell[a]);
                }
                box.count += n;
            }
    for (int a = 0; a < kAxes; ++a)
        box.mean[a] = box.count ? static_cast<uint8_t>(8 * sums[a] / box.count) : 0;
}

int64_t Volume(const ColorBox& box) {
    int64_t v = 1;
    for (int a = 0; a < kAxes; ++a)
        v *= box.hi[a] - box.lo[a] + 1;
    return v;
}

// Splits boxes[index] at the median of its longest occupied extent (ties to
// red, then green); a single occupied cell on that axis fails.
bool Split(std::vector<ColorBox>& boxes, int index, const ColorHistogram& h) {
    const ColorBox box = boxes[static_cast<size_t>(index)];
    int axis = 0;
    for (int a = 1; a < kAxes; ++a)
        if (box.occupiedHi[a] - box.occupiedLo[a] > box.occupiedHi[axis] - box.occupiedLo[axis])
            axis = a;
    const int last = box.occupiedHi[axis] - box.occupiedLo[axis];
    if (last <= 0) return false;

    const int u = (axis + 1) % kAxes, w = (axis + 2) % kAxes;
    const uint64_t half = box.count / 2;
    uint64_t running = 0;
    int j = 0;
    for (; j <= last; ++j) {
        int cell[kAxes];
        cell[axis] = box.occupiedLo[axis] + j;
        for (cell[u] = box.occupiedLo[u]; cell[u] <= box.occupiedHi[u]; ++cell[u])
            for (cell[w] = box.occupiedLo[w]; cell[w] <= box.occupiedHi[w]; ++cell[w])
                running += CellCount(h, cell);
        if (running >= half) break;
    }
    if (j >= last) j = last - 1;

    ColorBox first = box, second = box;
    first.first = first.second = second.first = second.second = kNoChild;
    first.hi[axis] = box.occupiedLo[axis] + j;
    second.lo[axis] = box.occupiedLo[axis] + j + 1;
    Update(first, h);
    Update(second, h);
    boxes.push_back(first);
    boxes.push_back(second);
    boxes[static_cast<size_t>(index)].first = static_cast<int>(boxes.size()) - 2;
    boxes[static_cast<size_t>(index)].second = static_cast<int>(boxes.size()) - 1;
    return true;
}
} // namespace

int MedianCut(const ColorHistogram& histogram, RGBQUAD* palette, int n) {
    if (histogram.Total() == 0) return 0;
    if (n < 1) n = 1;
    if (n > 256) n = 256;
    std::vector<ColorBox> boxes;
    boxes.reserve(2 * size_t(n));
    ColorBox root;
    for (int a = 0; a < kAxes; ++a) {
        root.lo[a] = 0;
        root.hi[a] = 31;
    }
    Update(root, histogram);
    boxes.push_back(root);

    std::vector<int> candidates{0};
    int colours = 1;
    while (colours < n && !candidates.empty()) {
        size_t pick = 0;
        for (size_t i = 1; i < candidates.size(); ++i)
            if (Volume(boxes[size_t(candidates[i])]) >= Volume(boxes[size_t(candidates[pick])]))
                pick = i;
        const int index = candidates[pick];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
        if (Split(boxes, index, histogram)) {
            candidates.push_back(boxes[size_t(index)].first);
            candidates.push_back(boxes[size_t(index)].second);
            ++colours;
        }
    }

    // Second child before first: the box of the larger cells comes first.
    int written = 0;
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const ColorBox& box = boxes[size_t(pending.back())];
        pending.pop_back();
        if (box.first == kNoChild) {
            RGBQUAD& entry = palette[written++];
            entry.rgbRed = box.mean[0];
            entry.rgbGreen = box.mean[1];
            entry.rgbBlue = box.mean[2];
        } else {
            pending.push_back(box.first);
            pending.push_back(box.second);
        }
    }
    return written;
}
