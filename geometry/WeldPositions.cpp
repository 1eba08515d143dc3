// Welding positions: candidates are found through a grid of 4e-6 cells
// rather than by probing the buckets, so positions whose hashes collide (a
// whole unit square falls into about a thousand values) cost no more than
// any others; a repeated position is answered from a table of the exact
// positions already seen.
#include "geometry/WeldPositions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/FlatHashIndex.h"
#include "geometry/MeshOperations.h"

namespace {

constexpr double kWeldTolerance = 1e-6;
constexpr double kCellsPerUnit = 250000.0; // cells of 4e-6: a neighbour is at most a quarter away
// From this magnitude on, distinct floats are further apart than the
// tolerance, so a position's cell is its exact value.
constexpr float kExactFrom = 32.0f;

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A cell: per axis a cell of kCellsPerUnit, or from kExactFrom on the
// coordinate's own bits with its sign (beyond any cell number).
struct CellKey {
    int32_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
uint64_t HashOf(const CellKey& k) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32 | static_cast<uint32_t>(k.y)) ^
           MixBits(static_cast<uint32_t>(k.z));
}
uint64_t HashOf(const float* p) {
    return (static_cast<uint64_t>(Bits(p[0])) << 32 | Bits(p[1])) ^ MixBits(Bits(p[2]));
}

// A coordinate's cell and the one neighbouring cell that a position within
// the tolerance may fall into (the cell itself when none can).
struct AxisCells {
    int32_t own, other;
};
AxisCells CellsOf(float v) {
    if (std::fabs(v) >= kExactFrom) {
        const auto magnitude = static_cast<int32_t>(Bits(v) & 0x7fffffffu);
        const int32_t k = v < 0.0f ? -magnitude : magnitude;
        return {k, k};
    }
    const double s = static_cast<double>(v) * kCellsPerUnit;
    const double c = std::floor(s);
    const double frac = s - c;
    const auto k = static_cast<int32_t>(c);
    return {k, frac < 0.3 ? k - 1 : (frac > 0.7 ? k + 1 : k)};
}

bool Near(const float* a, const float* b) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(static_cast<double>(a[i]) - b[i]) < kWeldTolerance)) return false;
    return true;
}

} // namespace

WeldMap WeldPositions(const float* const (&channel)[3], int n) {
    return WeldPositions(channel, n, 3 * static_cast<uint32_t>(n > 0 ? n : 0) + 333);
}

WeldMap WeldPositions(const float* const (&channel)[3], int n, uint32_t buckets) {
    WeldMap map;
    if (n <= 0) return map;
    std::vector<int32_t>& first = map.first;
    std::vector<int32_t>& remap = map.remap;

    auto positionOf = [&](int i, float* p) {
        for (int a = 0; a < 3; ++a)
            p[a] = channel[a] ? channel[a][i] + 0.0f : 0.0f; // + 0 makes -0 into 0
    };

    // Records: the vertex each was first seen at, its position, bucket and
    // cell, and the next record of the same cell. The cell table holds the
    // latest record of each cell, the position table the first vertex at
    // each exact position.
    std::vector<int32_t> cellNext;
    std::vector<float> recordPos;
    std::vector<uint32_t> recordBucket;
    std::vector<CellKey> recordCell;
    first.reserve(n);
    cellNext.reserve(n);
    recordPos.reserve(3 * static_cast<size_t>(n));
    recordBucket.reserve(n);
    recordCell.reserve(n);
    remap.resize(static_cast<size_t>(n));
    IndexProbeTable seen(n);
    IndexProbeTable cells(n);

    for (int i = 0; i < n; ++i) {
        float p[3];
        positionOf(i, p);
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        int32_t* seenSlot = nullptr;
        if (finite) {
            seenSlot = &seen.Probe(HashOf(p), [&](int32_t v) {
                float q[3];
                positionOf(v, q);
                return q[0] == p[0] && q[1] == p[1] && q[2] == p[2];
            });
            if (*seenSlot >= 0) {
                remap[i] = remap[*seenSlot];
                continue;
            }
        }
        const uint32_t bucket = WeldHashBucket(p[0], p[1], p[2], buckets);
        int32_t answer = -1;
        int32_t* ownCell = nullptr;
        AxisCells axis[3] = {};
        if (finite) {
            for (int a = 0; a < 3; ++a)
                axis[a] = CellsOf(p[a]);
            for (int m = 0; m < 8; ++m) {
                const CellKey key{(m & 1) ? axis[0].other : axis[0].own,
                                  (m & 2) ? axis[1].other : axis[1].own,
                                  (m & 4) ? axis[2].other : axis[2].own};
                // A neighbour that is the cell itself was visited already.
                if (((m & 1) && key.x == axis[0].own) || ((m & 2) && key.y == axis[1].own) ||
                    ((m & 4) && key.z == axis[2].own))
                    continue;
                int32_t& head =
                    cells.Probe(HashOf(key), [&](int32_t r) { return recordCell[r] == key; });
                if (m == 0) ownCell = &head;
                for (int32_t r = head; r >= 0; r = cellNext[r])
                    if ((answer < 0 || r < answer) && recordBucket[r] == bucket &&
                        Near(&recordPos[3 * static_cast<size_t>(r)], p))
                        answer = r;
            }
        }
        if (answer < 0) {
            answer = static_cast<int32_t>(first.size());
            first.push_back(i);
            recordPos.insert(recordPos.end(), p, p + 3);
            recordBucket.push_back(bucket);
            recordCell.push_back(CellKey{axis[0].own, axis[1].own, axis[2].own});
            cellNext.push_back(-1);
            if (ownCell) {
                cellNext.back() = *ownCell;
                *ownCell = answer;
            }
        }
        remap[i] = answer;
        if (seenSlot) *seenSlot = i;
    }

    return map;
}
