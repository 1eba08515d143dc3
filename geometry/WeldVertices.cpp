// Welding: each vertex joins the first record (an earlier surviving vertex)
// within 1e-6 on each axis in the same hash bucket. Candidates are found
// through a grid of 4e-6 cells rather than by probing the buckets, so
// positions whose hashes collide (a whole unit square falls into about a
// thousand values) cost no more than any others; a repeated position is
// answered from a table of the exact positions already seen.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/FaceCorners.h"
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

struct PositionKey {
    uint32_t x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
    uint64_t operator()(const PositionKey& k) const {
        return (static_cast<uint64_t>(k.x) << 32 | k.y) ^ MixBits(k.z);
    }
};

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
    uint64_t operator()(const CellKey& k) const {
        return static_cast<uint64_t>(k.x) ^
               MixBits(static_cast<uint64_t>(k.y) ^ MixBits(static_cast<uint64_t>(k.z)));
    }
};

// A coordinate's cell and the one neighbouring cell that a position within
// the tolerance may fall into (the cell itself when none can).
struct AxisCells {
    int64_t own, other;
};
AxisCells CellsOf(float v) {
    if (std::fabs(v) >= kExactFrom) {
        const int64_t k = (int64_t{1} << 40) + Bits(v);
        return {k, k};
    }
    const double s = static_cast<double>(v) * kCellsPerUnit;
    const double c = std::floor(s);
    const double frac = s - c;
    const auto k = static_cast<int64_t>(c);
    return {k, frac < 0.3 ? k - 1 : (frac > 0.7 ? k + 1 : k)};
}

bool Near(const float* a, const float* b) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(static_cast<double>(a[i]) - b[i]) < kWeldTolerance)) return false;
    return true;
}

} // namespace

uint32_t WeldHashBucket(float x, float y, float z, uint32_t buckets) {
    const float h = 103.0f * x + 1070.0f * y + 97.0f * z;
    if (!std::isfinite(h)) return 0;
    // The low 64 bits of the truncated integer; only those at 2^63 and above
    // need the mantissa shifted by hand, and from 2^88 on they are all zero.
    const float a = std::fabs(h);
    uint64_t low = 0;
    if (a < 0x1p63f) {
        low = static_cast<uint64_t>(a);
    } else {
        int e = 0;
        const float m = std::frexp(a, &e); // a = m 2^e, m in [0.5, 1)
        const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 24));
        const int shift = e - 24;
        low = shift >= 64 ? 0 : mantissa << shift;
    }
    // The magnitude of those bits read as a signed value (the same for h and -h).
    const uint64_t magnitude = (low >> 63) ? 0 - low : low;
    return static_cast<uint32_t>(magnitude % buckets);
}

void WeldVertices(cVertArray& vertices, cFaceArray& faces, int verticesPerFace) {
    CheckMeshFaces(vertices, faces, verticesPerFace);
    const int n = vertices.GetCount();
    if (n == 0) return;
    const uint32_t buckets = 3 * static_cast<uint32_t>(n) + 333;
    const float* channel[3] = {nullptr, nullptr, nullptr};
    for (int a = 0; a < 3; ++a)
        if (cQLOfltarray* c = vertices.GetChannel(a)) channel[a] = c->GetArray().GetData();

    // Records: the vertex each was first seen at, its position and bucket,
    // and the next record of the same cell.
    std::vector<int32_t> first;
    std::vector<float> recordPos;
    std::vector<uint32_t> recordBucket;
    std::vector<int32_t> cellNext;
    first.reserve(n);
    recordPos.reserve(3 * static_cast<size_t>(n));
    recordBucket.reserve(n);
    cellNext.reserve(n);
    std::vector<uint16_t> remap(static_cast<size_t>(n));
    FlatHashIndex<PositionKey, int32_t, PositionHash> seen(n);
    FlatHashIndex<CellKey, int32_t, CellHash> cells(n);

    for (int i = 0; i < n; ++i) {
        float p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = channel[a] ? channel[a][i] + 0.0f : 0.0f; // + 0 makes -0 into 0
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        const PositionKey key{Bits(p[0]), Bits(p[1]), Bits(p[2])};
        if (finite) {
            if (const int32_t* known = seen.Find(key)) {
                remap[i] = static_cast<uint16_t>(*known);
                continue;
            }
        }
        const uint32_t bucket = WeldHashBucket(p[0], p[1], p[2], buckets);
        int32_t answer = -1;
        AxisCells axis[3];
        if (finite) {
            for (int a = 0; a < 3; ++a)
                axis[a] = CellsOf(p[a]);
            for (int m = 0; m < 8; ++m) {
                const int64_t cx = (m & 1) ? axis[0].other : axis[0].own;
                const int64_t cy = (m & 2) ? axis[1].other : axis[1].own;
                const int64_t cz = (m & 4) ? axis[2].other : axis[2].own;
                // A neighbour that is the cell itself was visited already.
                if (((m & 1) && cx == axis[0].own) || ((m & 2) && cy == axis[1].own) ||
                    ((m & 4) && cz == axis[2].own))
                    continue;
                const int32_t* head = cells.Find(CellKey{cx, cy, cz});
                for (int32_t r = head ? *head : -1; r >= 0; r = cellNext[r])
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
            cellNext.push_back(-1);
            if (finite) {
                auto slot = cells.Insert(CellKey{axis[0].own, axis[1].own, axis[2].own}, answer);
                if (!slot.second) {
                    cellNext.back() = *slot.first;
                    *slot.first = answer;
                }
            }
        }
        remap[i] = static_cast<uint16_t>(answer);
        if (finite) seen.Insert(key, answer);
    }

    // Records are in vertex order and each sits at or before its first
    // vertex, so the channels pack forward in place.
    const int count = static_cast<int>(first.size());
    for (int c = 0; c < kVertChannelCount; ++c) {
        cQLOfltarray* ch = vertices.GetChannel(c);
        if (!ch) continue;
        float* d = ch->GetArray().GetData();
        for (int r = 0; r < count; ++r)
            d[r] = d[first[r]];
    }
    vertices.SetSize(count);
    const FaceCorners fc(faces, verticesPerFace);
    for (int f = 0; f < fc.faceCount; ++f)
        for (int k = 0, size = fc.Size(f); k < size; ++k)
            fc.Corner(f, k) = remap[fc.Corner(f, k)];
}
