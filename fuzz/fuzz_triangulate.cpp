// Triangulates arbitrary contours: the bytes give rings of points, read either
// as raw floats (any value, non-finite ones included) or as small lattice
// coordinates that make shared heights, collinear runs and coincident
// crossings common. A triangulation either succeeds with faces of 3 or 4
// in-range indices, or is refused with both counts 0.
//
// Input: a mode byte (bit 0 lattice points, bit 1 another z), then rings, each
// a point count byte and its points (two int8 quarters, or two little-endian
// floats). The seeds were written by hand in this form: a square with a
// square hole and a bow-tie over a square (lattice), a closed pentagram
// (floats).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/TriangulateContours.h"
#include "platform/classlib/TryScope.h"

using fuzzinput::Check;
using fuzzinput::Reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    uint8_t mode = 0;
    if (!in.Take(&mode, 1)) return 0;
    const bool lattice = (mode & 1) != 0;
    std::vector<std::unique_ptr<cVertArray>> rings;
    cQLOobarray contours;
    uint8_t count = 0;
    while (in.Take(&count, 1)) {
        auto ring = std::make_unique<cVertArray>(1, count);
        for (int i = 0; i < count; ++i) {
            float x = 0.0f, y = 0.0f;
            if (lattice) {
                int8_t cx = 0, cy = 0;
                if (!in.Take(&cx, 1) || !in.Take(&cy, 1)) break;
                x = cx * 0.25f;
                y = cy * 0.25f;
            } else if (!in.Take(&x, 4) || !in.Take(&y, 4)) {
                break;
            }
            ring->SetValue(0, i, x);
            ring->SetValue(1, i, y);
        }
        const CObject* element = ring.get();
        contours.Add(&element);
        rings.push_back(std::move(ring));
    }

    cVertArray vertices(2, 3);
    cFaceArray faces(5, 2);
    cVertArray normals(8, 2);
    const float z = (mode & 2) ? -1.5f : 0.0f;
    CExceptionPtr failure =
        TryScope([&] { TriangulateContours(contours, vertices, faces, &normals, z); });
    const int vc = vertices.GetCount(), fc = faces.GetCount();
    if (failure) {
        Check(dynamic_cast<cQLOException*>(failure.get()) != nullptr);
        Check(vc == 0 && fc == 0 && normals.GetCount() == 0);
        return 0;
    }
    if (rings.empty()) return 0;
    Check(vc <= kMaxTriangulationVertices);
    Check(normals.GetCount() == fc);
    for (int f = 0; f < fc; ++f) {
        const int n = faces.GetValue(0, f);
        Check(n == 3 || n == 4);
        for (int k = 1; k <= n; ++k)
            Check(faces.GetValue(k, f) < vc);
    }
    for (int v = 0; v < vc; ++v)
        Check(vertices.GetValue(2, v) == z);
    return 0;
}
