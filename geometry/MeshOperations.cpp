// Unsharing, reversing and splitting faces at their centres; welding and
// orienting have files of their own.
#include "geometry/MeshOperations.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/FaceCorners.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "platform/classlib/TryScope.h"

// Rewrites a mesh's face corners in place through FaceCorners, which borrows raw pointers into the
// face component arrays and holds null where a component is absent. Resizing an array may move its
// data, so splitting builds a second FaceCorners once the arrays have grown. Unsharing finishes
// its copy before it touches a corner, splitting undoes a growth that fails, and reversing needs
// no storage at all.
FaceCorners::FaceCorners(const cFaceArray& faces, int vpf)
    : verticesPerFace(vpf), faceCount(faces.GetCount()) {
    auto data = [&](int component) -> uint16_t* {
        cQLOwordarray* c = faces.GetComponent(component);
        return c ? c->GetArray().GetData() : nullptr;
    };
    counts = data(0);
    for (int k = 0; k < 4; ++k)
        corner[k] = data(k + 1);
}

void cMesh::UnshareVertices() {
    CheckFaces();
    const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
    long long corners = 0;
    for (int f = 0; f < fc.faceCount; ++f)
        corners += fc.Size(f);
    // The sum is 64-bit, so it cannot wrap before this test, and the cast to int below it is
    // exact.
    if (corners > kMaxMeshVertices) ThrowException();
    auto out = std::make_unique<cVertArray>(m_pVertices->GetFormat(), static_cast<int>(corners));
    for (int c = 0; c < kVertChannelCount; ++c) {
        const cQLOfltarray* from = m_pVertices->GetChannel(c);
        cQLOfltarray* to = out->GetChannel(c);
        if (!from || !to) continue;
        const float* src = from->GetArray().GetData();
        float* dst = to->GetArray().GetData();
        int next = 0;
        // Must walk faces and corners in the same order as the renumbering loop below, so that
        // element n of a channel belongs to the corner later numbered n. Triangles (0, 1, 2) and
        // (2, 1, 3) copy vertices 0, 1, 2, 2, 1, 3 and then become (0, 1, 2) and (3, 4, 5).
        for (int f = 0; f < fc.faceCount; ++f)
            for (int k = 0, size = fc.Size(f); k < size; ++k)
                dst[next++] = src[fc.Corner(f, k)];
    }
    // Nothing above changed the mesh; from here on nothing fails.
    int next = 0;
    for (int f = 0; f < fc.faceCount; ++f)
        for (int k = 0, size = fc.Size(f); k < size; ++k)
            fc.Corner(f, k) = static_cast<uint16_t>(next++);
    SetVertices(out.release());
}

void cMesh::ReverseFaces() {
    CheckFaces();
    const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
    for (int f = 0; f < fc.faceCount; ++f) {
        const int size = fc.Size(f);
        // Half the size is enough: a triangle (A, B, C) becomes (C, B, A) with its middle corner
        // untouched, and a four-cornered face takes two swaps.
        for (int k = 0; k < size / 2; ++k)
            std::swap(fc.Corner(f, k), fc.Corner(f, size - 1 - k));
    }
}

void cMesh::SplitFacesAtCentre() {
    CheckFaces();
    if (m_nVertsPerFace == 4) return;
    const int v = GetVertexCount();
    const int f = GetFaceCount();
    if (static_cast<long long>(v) + f > kMaxMeshVertices) ThrowException();
    // Each face's corners, read before the arrays move.
    std::vector<uint16_t> corners(static_cast<size_t>(f) * 4);
    std::vector<uint8_t> sizes(static_cast<size_t>(f));
    long long written = 0;
    {
        const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
        for (int i = 0; i < f; ++i) {
            sizes[i] = static_cast<uint8_t>(fc.Size(i));
            // Each side of a face yields one triangle, so the sum of the sizes is the new face
            // count: two triangles give 6.
            written += sizes[i];
            for (int k = 0; k < sizes[i]; ++k)
                corners[static_cast<size_t>(i) * 4 + k] = fc.Corner(i, k);
        }
    }
    // Growing may fail part way; shrinking back cannot.
    const int normalsBefore = m_pFaceNormals->GetCount();
    // The second step puts the three counts back. The normals have their own saved count because
    // nothing here ties it to the face count.
    TryWithCleanup(
        [&] {
            m_pVertices->SetSize(v + f);
            m_pFaces->SetSize(static_cast<int>(written));
            m_pFaceNormals->SetSize(static_cast<int>(written));
        },
        [&] {
            m_pVertices->SetSize(v);
            m_pFaces->SetSize(f);
            m_pFaceNormals->SetSize(normalsBefore);
        });

    const PositionChannels pos(*m_pVertices);
    float* axis[3] = {pos.x, pos.y, pos.z};
    const FaceCorners fc(*m_pFaces, m_nVertsPerFace);
    std::vector<uint16_t*> extra; // face components 7 to 14 that the array has
    for (int c = 7; c < kFaceComponentCount; ++c)
        if (cQLOwordarray* d = m_pFaces->GetComponent(c)) extra.push_back(d->GetArray().GetData());
    int next = f;
    for (int i = 0; i < f; ++i) {
        // The saved copy is needed here too, since the first triangle overwrites face i's corner 2
        // with the centre before the later triangles read it.
        const uint16_t* k = &corners[static_cast<size_t>(i) * 4];
        const int size = sizes[i];
        const auto centre = static_cast<uint16_t>(v + i);
        if (axis[0])
            for (float* a : axis) {
                float sum = 0.0f;
                for (int j = 0; j < size; ++j)
                    sum += a[k[j]];
                a[centre] = sum / static_cast<float>(size);
            }
        for (int j = 0; j < size; ++j) {
            // With two triangles, face 0 keeps slot 0 and adds 2 and 3, while face 1 keeps slot 1
            // and adds 4 and 5. New slots start at the old count, so no unread face is
            // overwritten.
            const int face = j == 0 ? i : next++;
            fc.Corner(face, 0) = k[j];
            fc.Corner(face, 1) = k[(j + 1) % size];
            fc.Corner(face, 2) = centre;
            if (m_nVertsPerFace == 0) fc.counts[face] = 3;
            for (uint16_t* d : extra)
                d[face] = d[i];
        }
    }
    Update();
}
