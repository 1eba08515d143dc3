// Consistent winding by a breadth-first walk over edge-connected faces. The
// neighbour across an edge (A, B) is the latest face other than the current
// one whose corners include A and B (a vertex's face list, newest first,
// searched from its head), so for every pair of vertices that share a face
// the two latest such faces are kept: the answer is the latest one unless
// that is the current face. Levels are 32-bit face indices.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/FaceCorners.h"
#include "geometry/FlatHashIndex.h"
#include "geometry/cMesh.h"

namespace {

struct PairHash {
    uint64_t operator()(uint32_t k) const { return k; }
};

// The two latest faces holding a pair of vertices (-1 while there is none).
struct LatestFaces {
    int32_t latest = -1, before = -1;
    void Add(int32_t face) {
        if (face == latest) return;
        before = latest;
        latest = face;
    }
    int32_t Other(int32_t face) const { return latest == face ? before : latest; }
};

uint32_t PairKey(uint16_t a, uint16_t b) {
    return a < b ? (uint32_t{a} << 16 | b) : (uint32_t{b} << 16 | a);
}

} // namespace

void cMesh::OrientFaces() {
    CheckFaces();
    const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
    const int f = fc.faceCount;
    if (f == 0) return;

    // Every pair of distinct corners of a face, and per vertex the faces
    // that use it (an edge from a vertex to itself finds any such face).
    size_t pairCount = 0;
    for (int32_t face = 0; face < f; ++face)
        pairCount += fc.Size(face) == 3 ? 3 : 6;
    FlatHashIndex<uint32_t, LatestFaces, PairHash> pairs(pairCount);
    std::vector<LatestFaces> users(static_cast<size_t>(GetVertexCount()));
    for (int32_t face = 0; face < f; ++face) {
        const int size = fc.Size(face);
        for (int i = 0; i < size; ++i) {
            const uint16_t a = fc.Corner(face, i);
            users[a].Add(face);
            for (int j = i + 1; j < size; ++j)
                if (fc.Corner(face, j) != a)
                    pairs.Insert(PairKey(a, fc.Corner(face, j)), LatestFaces{}).first->Add(face);
        }
    }
    auto latestHolding = [&](uint16_t a, uint16_t b) -> const LatestFaces& {
        return a == b ? users[a] : *pairs.Find(PairKey(a, b));
    };

    std::vector<uint8_t> visited(static_cast<size_t>(f), 0);
    std::vector<int32_t> level, next;
    for (int32_t start = 0; start < f; ++start) {
        if (visited[start]) continue;
        visited[start] = 1;
        level.assign(1, start);
        while (!level.empty()) {
            next.clear();
            for (const int32_t face : level) {
                const int size = fc.Size(face);
                for (int e = 0; e < size; ++e) {
                    const uint16_t a = fc.Corner(face, e);
                    const uint16_t b = fc.Corner(face, (e + 1) % size);
                    const int32_t other = latestHolding(a, b).Other(face);
                    if (other < 0 || visited[other]) continue;
                    visited[other] = 1;
                    next.push_back(other);
                    // When the corner after A's first place in the neighbour is B,
                    // it runs along the edge the same way: it turns.
                    const int k = fc.Size(other);
                    int at = 0;
                    while (fc.Corner(other, at) != a)
                        ++at;
                    if (fc.Corner(other, (at + 1) % k) != b) continue;
                    for (int j = 0; j < k / 2; ++j)
                        std::swap(fc.Corner(other, j), fc.Corner(other, k - 1 - j));
                }
            }
            level.swap(next);
        }
    }
}
