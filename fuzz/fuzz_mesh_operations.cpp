// Runs the mesh operations in any order on arbitrary vertex and face arrays:
// indices out of range, face sizes other than 3 or 4, missing components,
// any vertices-per-face value and any float positions (non-finite ones
// included). Each operation either refuses with cQLOException and leaves the
// arrays as they were, or leaves a mesh that passes the face check with the
// counts it promises.
//
// Input: a header byte (bits 0-1 vertices per face 0, 3, 4 or 7; bit 2 quads
// in the face format; bit 3 lattice positions; bit 4 texture coordinates),
// a vertex count byte (at most 255), a face count byte, the positions (three
// int8 quarters on the lattice, else three little-endian floats), the faces
// (a count byte, then four index bytes each), then operation codes, one byte
// each (taken modulo 6: weld, unshare, orient, reverse, split, and 5 for
// splitting with a face-normal array). The seeds were written by hand in this
// form: a welded quad pair, an unshared cube side with a bad index, and
// triangles with repeated corners.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshOperations.h"
#include "platform/classlib/TryScope.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t left;
    bool Take(void* out, size_t n) {
        if (left < n) return false;
        std::memcpy(out, data, n);
        data += n;
        left -= n;
        return true;
    }
};

void Check(bool ok) {
    if (!ok) std::abort();
}

// The arrays' contents, to hold a refused operation to its promise.
struct Snapshot {
    explicit Snapshot(const cVertArray& v, const cFaceArray& f) {
        for (int c = 0; c < kVertChannelCount; ++c)
            if (v.GetChannel(c))
                for (int i = 0; i < v.GetCount(); ++i) {
                    const float x = v.GetValue(c, i);
                    uint32_t bits;
                    std::memcpy(&bits, &x, 4);
                    values.push_back(bits);
                }
        for (int c = 0; c < kFaceComponentCount; ++c)
            if (f.GetComponent(c))
                for (int i = 0; i < f.GetCount(); ++i)
                    values.push_back(f.GetValue(c, i));
        counts = {v.GetCount(), f.GetCount()};
    }
    bool operator==(const Snapshot& o) const { return values == o.values && counts == o.counts; }
    std::vector<uint32_t> values;
    std::vector<int> counts;
};

int Corners(const cFaceArray& f, int vpf) {
    int n = 0;
    for (int i = 0; i < f.GetCount(); ++i)
        n += vpf ? vpf : f.GetValue(0, i);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    uint8_t header = 0, vertexCount = 0, faceCount = 0;
    if (!in.Take(&header, 1) || !in.Take(&vertexCount, 1) || !in.Take(&faceCount, 1)) return 0;
    const int vpfChoices[4] = {0, 3, 4, 7};
    const int vpf = vpfChoices[header & 3];
    const int faceFormat = 1 | ((header & 4) ? 4 : 2) | 8;
    const int vertexFormat = 2 | ((header & 16) ? 0x10 : 0);
    auto vertices = std::make_unique<cVertArray>(vertexFormat, vertexCount);
    cVertArray& v = *vertices;
    cFaceArray f(faceFormat, faceCount);
    for (int i = 0; i < vertexCount; ++i)
        for (int a = 0; a < 3; ++a) {
            float x = 0.0f;
            if (header & 8) {
                int8_t q = 0;
                if (!in.Take(&q, 1)) return 0;
                x = q * 0.25f;
            } else if (!in.Take(&x, 4)) {
                return 0;
            }
            v.SetValue(a, i, x);
            if (header & 16) v.SetValue(7 + (a & 1), i, static_cast<float>(i));
        }
    for (int i = 0; i < faceCount; ++i) {
        uint8_t corners[5] = {0, 0, 0, 0, 0};
        if (!in.Take(corners, 5)) return 0;
        f.SetValue(0, i, corners[0]);
        for (int k = 1; k <= ((header & 4) ? 4 : 3); ++k)
            f.SetValue(k, i, corners[k]);
        f.SetValue(10, i, static_cast<uint16_t>(i));
    }

    uint8_t op = 0;
    for (int steps = 0; steps < 8 && in.Take(&op, 1); ++steps) {
        const Snapshot before(*vertices, f);
        const int corners = Corners(f, vpf);
        const int faces = f.GetCount();
        const int count = vertices->GetCount();
        cVertArray normals(8, faces);
        bool split = false;
        CExceptionPtr failure = TryScope([&] {
            switch (op % 6) {
            case 0:
                WeldVertices(*vertices, f, vpf);
                break;
            case 1:
                vertices = UnshareVertices(*vertices, f, vpf);
                break;
            case 2:
                OrientFaces(*vertices, f, vpf);
                break;
            case 3:
                ReverseFaces(*vertices, f, vpf);
                break;
            case 4:
                split = SplitFacesAtCentre(*vertices, f, nullptr, vpf);
                break;
            default:
                split = SplitFacesAtCentre(*vertices, f, &normals, vpf);
                break;
            }
        });
        if (failure) {
            Check(dynamic_cast<cQLOException*>(failure.get()) != nullptr);
            Check(Snapshot(*vertices, f) == before);
            continue;
        }
        // A success leaves a good mesh.
        Check(!TryScope([&] { CheckMeshFaces(*vertices, f, vpf); }));
        switch (op % 6) {
        case 0:
            Check(vertices->GetCount() <= count && f.GetCount() == faces);
            break;
        case 1:
            Check(vertices->GetCount() == corners);
            break;
        case 4:
        case 5:
            if (split) {
                Check(vertices->GetCount() == count + faces && f.GetCount() == corners);
                if (op % 6 == 5) Check(normals.GetCount() == corners);
            }
            break;
        default:
            Check(Snapshot(*vertices, f).counts == before.counts);
            break;
        }
    }
    return 0;
}
