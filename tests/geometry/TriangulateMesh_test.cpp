// The triangulator writing into a mesh: the faces it makes are the mesh's
// own, they update into normals facing -z (clockwise from +z), and a refused
// contour set leaves the mesh empty.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "geometry/TriangulateContours.h"
#include "mesh_fixture.h"

using core_test::Catch;
using namespace mesh_test;

namespace {

// The contours as the object array the triangulator reads, owning them.
struct Contours {
    explicit Contours(const std::vector<std::vector<P>>& rings) {
        for (const auto& r : rings) {
            auto v = std::make_unique<cVertArray>(1, static_cast<int>(r.size()));
            for (size_t i = 0; i < r.size(); ++i) {
                v->SetValue(0, static_cast<int>(i), r[i].x);
                v->SetValue(1, static_cast<int>(i), r[i].y);
            }
            const CObject* o = v.get();
            array.Add(&o);
            owned.push_back(std::move(v));
        }
    }
    cQLOobarray array{0};
    std::vector<std::unique_ptr<cVertArray>> owned;
};

} // namespace

TEST(TriangulateMesh, ASquareWithAHoleBecomesTheMeshsFaces) {
    const Contours square({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}});
    // A target whose face format also has triangles still reads per-face counts.
    cMesh mesh(kXYZ, kFaceCountAndQuads | kFaceTriangles, kFaceNormals, 0, 0);
    ASSERT_EQ(mesh.GetVerticesPerFace(), 3);
    TriangulateContours(square.array, mesh, 2.5f);
    EXPECT_EQ(mesh.GetVerticesPerFace(), 0);
    ASSERT_EQ(mesh.GetFaceCount(), 4);
    EXPECT_EQ(mesh.GetTriangleCount(), 8);
    EXPECT_EQ(mesh.GetFaceNormals()->GetCount(), 4);
    mesh.Update();
    ExpectNear(mesh.GetBBox()->min, V(0, 0, 2.5f));
    ExpectNear(mesh.GetBBox()->max, V(4, 4, 2.5f));
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(mesh.GetFaceSize(f), 4);
        Vector3 n;
        mesh.GetFaceNormals()->GetNormal(f, n);
        ExpectNear(n, V(0, 0, -1));
    }
}

TEST(TriangulateMesh, ARefusedContourSetLeavesTheMeshEmpty) {
    auto mesh = UnitQuad();
    const Contours bad({{{0, 0}, {1, 0}, {std::numeric_limits<float>::infinity(), 1}}});
    EXPECT_TRUE(Catch<cQLOException>([&] { TriangulateContours(bad.array, *mesh, 0.0f); }));
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_EQ(mesh->GetFaceCount(), 0);
    // An empty contour set changes nothing.
    auto kept = UnitQuad();
    const Contours none({});
    TriangulateContours(none.array, *kept, 0.0f);
    EXPECT_EQ(kept->GetFaceCount(), 1);
}
