// Meshes drawn into a memory device context through a view and picked at
// screen points: back faces and what keeps them, malformed faces, the
// active lattice and vertex normals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh_fixture.h"
#include "platform/classlib/CDC.h"
#include "platform/win32/qlowin.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"
#include "view_fixture.h"

using namespace mesh_test;

namespace {

// The drawing view, with the view's flags set by property.
class MeshDrawing : public geometry_test::DrawingViewTest {
  protected:
    void Draw(cMesh& mesh) { DrawingViewTest::Draw(mesh, m_identity); }
    int Pick(cMesh& mesh, int x, int y) { return DrawingViewTest::Pick(mesh, x, y, m_identity); }
    void SetView(int id, int32_t value) { m_view.SetProperty(id, &value, 4); }
};

// The square [-1, 1]^2 at z = 1 (screen columns and rows 6 to 26), as one
// quad or two triangles in the given order.
std::unique_ptr<cMesh> Square(const std::vector<Face>& faces, int vertexFormat = kXYZ,
                              int normalFormat = kFaceNormals) {
    auto mesh = MakeMesh({{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}}, faces, vertexFormat,
                         kFaceCountAndQuads, normalFormat);
    mesh->Update();
    return mesh;
}

} // namespace

TEST_F(MeshDrawing, BackFacesAreLeftOutUnlessSomethingKeepsThem) {
    struct Case {
        const char* name;
        std::vector<Face> faces;
        bool showBackFaces, singleNormal, faceNormals, drawn;
    };
    const Case cases[] = {
        {"quad towards the eye", {{0, 1, 2, 3}}, false, false, true, true},
        {"triangles towards the eye", {{0, 1, 2}, {0, 2, 3}}, false, false, true, true},
        {"quad turned away", {{0, 3, 2, 1}}, false, false, true, false},
        {"triangles turned away", {{0, 2, 1}, {0, 3, 2}}, false, false, true, false},
        {"turned away, back faces shown", {{0, 3, 2, 1}}, true, false, true, true},
        {"turned away, one normal", {{0, 3, 2, 1}}, false, true, true, true},
        {"turned away, no face normals", {{0, 3, 2, 1}}, false, false, false, true},
    };
    for (const Case& c : cases) {
        auto mesh = Square(c.faces, kXYZ, c.faceNormals ? kFaceNormals : 0);
        if (c.singleNormal) mesh->SetSingleNormal(V(0, 0, 1));
        SetView(PROPERTY_VIEW_SHOW_BACK_FACES, c.showBackFaces);
        Clear();
        Draw(*mesh);
        EXPECT_EQ(Lit(6, 16), c.drawn) << c.name;
        EXPECT_EQ(Lit(26, 14), c.drawn) << c.name;
        EXPECT_FALSE(Lit(11, 20)) << c.name; // inside the square
        // Picking follows the same faces, near an edge only.
        EXPECT_EQ(Pick(*mesh, 6, 16), c.drawn ? 1 : 0) << c.name;
        EXPECT_EQ(Pick(*mesh, 11, 20), 0) << c.name;
    }
}

TEST_F(MeshDrawing, MalformedFacesAreSkipped) {
    auto mesh = Square({{0, 1, 2, 3}});
    // A second face naming a vertex that does not exist, and one of 5 corners.
    mesh->SetCounts(4, 3);
    cFaceArray* f = mesh->GetFaces();
    f->SetValue(0, 1, 3);
    f->SetValue(1, 1, 0);
    f->SetValue(2, 1, 9);
    f->SetValue(3, 1, 2);
    f->SetValue(0, 2, 5);
    Clear();
    Draw(*mesh);
    EXPECT_TRUE(Lit(6, 16));
    EXPECT_EQ(Pick(*mesh, 6, 16), 1);
    EXPECT_EQ(Pick(*mesh, 11, 20), 0);
}

TEST_F(MeshDrawing, TheTopLatticeDeformsEveryFaceOverTheMeshsOwnBox) {
    // Turned away, yet drawn: under a lattice there is no back-face test.
    auto mesh = Square({{0, 3, 2, 1}});
    // The identity lattice over the mesh's box, moved by +1 in x.
    cShaper* lattice = m_view.PushShaper();
    const BoundingBox& box = *mesh->GetBBox();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                const Vector3 extent = box.max - box.min;
                lattice->SetDeformedPoint(16 * i + 4 * j + k,
                                          V(box.min.x + extent.x * float(i) / 3.0f + 1.0f,
                                            box.min.y + extent.y * float(j) / 3.0f,
                                            box.min.z + extent.z * float(k) / 3.0f));
            }
    Clear();
    Draw(*mesh);
    EXPECT_TRUE(LitNear(16, 16)); // the left edge at x = 0 after the move
    EXPECT_FALSE(Lit(6, 16));
    EXPECT_EQ(Pick(*mesh, 16, 16), 1);
    EXPECT_EQ(Pick(*mesh, 6, 16), 0);
}

TEST_F(MeshDrawing, VertexNormalsAreDrawnWhenTheViewAsks) {
    // The square at z = 2 (screen 11 to 21) with an unused vertex that makes
    // the box 10 wide: normals are drawn 1.0 long.
    auto mesh = MakeMesh({{-1, -1, 2}, {-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-9, 0, 2}},
                         {{0, 1, 2, 3}}, kXYZNormal);
    mesh->Update();
    // Vertex 2 at (1, 1, 2) points along +x: screen columns 21 to 26 on row 21.
    mesh->GetVertices()->SetNormal(2, V(1, 0, 0));
    Clear();
    Draw(*mesh);
    EXPECT_FALSE(Lit(24, 21));
    SetView(PROPERTY_VIEW_SHOW_NORMALS, 1);
    Draw(*mesh);
    EXPECT_TRUE(Lit(24, 21));
}
