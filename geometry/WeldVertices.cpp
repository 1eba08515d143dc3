// Welding a mesh's vertices: the position hash of the weld, and the packing
// of the survivors and renumbering of the corners after the matching of
// WeldPositions.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/FaceCorners.h"
#include "geometry/MeshOperations.h"
#include "geometry/WeldPositions.h"
#include "geometry/cMesh.h"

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

void cMesh::WeldVertices() {
    CheckFaces();
    cVertArray& vertices = *m_pVertices;
    const int n = vertices.GetCount();
    if (n == 0) return;
    const float* channel[3] = {nullptr, nullptr, nullptr};
    for (int a = 0; a < 3; ++a)
        if (cQLOfltarray* c = vertices.GetChannel(a)) channel[a] = c->GetArray().GetData();
    const WeldMap map = WeldPositions(channel, n);
    const std::vector<int32_t>& first = map.first;
    const std::vector<int32_t>& remap = map.remap;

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
    const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
    for (int f = 0; f < fc.faceCount; ++f)
        for (int k = 0, size = fc.Size(f); k < size; ++k)
            fc.Corner(f, k) = static_cast<uint16_t>(remap[fc.Corner(f, k)]);
}
