/*
 * Builds cylinders from their parameters and checks the resulting mesh by counts, positions,
 * texture coordinates and face indices. Each test sets properties, calls Update and only then
 * reads geometry, because neither the constructor nor loading from an archive produces any
 * vertices. The fixed indices rest on the vertex order: with caps on, the cap vertices come first,
 * then the side rows from top to bottom. Parameters that would give too many vertices make Update
 * throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/cCylinder.h"
#include "mesh_fixture.h"
#include "scene/scene_fixture.h"
#include "surface_fixture.h"

using core_test::Catch;
using namespace surface_test;

namespace {

float U(const cMesh& mesh, int vertex) {
    return mesh.GetVertices()->GetValue(kMeshChannelU, vertex);
}
// The second texture coordinate is stored in the channel right after U.
float V(const cMesh& mesh, int vertex) {
    return mesh.GetVertices()->GetValue(kMeshChannelU + 1, vertex);
}

TEST(Cylinder, CountsFollowSegmentsRingsAndCaps) {
    // A row has one vertex more than there are segments, because the seam is doubled to carry both
    // U = 0 and U = 1. By default the sides have 17 * 2 = 34 vertices and the caps 2 * (1 + 17) =
    // 36, together 70; the faces are 32 for the sides and 32 for the caps. Three rings without
    // caps give 17 * 4 = 68 vertices and 16 * 3 * 2 = 96 faces.
    struct Case {
        const char* name;
        int segments, rings, caps;
        int vertices, faces;
    } cases[] = {
        {"default", 16, 1, 1, 70, 64},
        {"no caps, 3 rings", 16, 3, 0, 68, 96},
        {"no segments", 0, 3, 1, 0, 0},
        {"no rings", 16, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        cCylinder cylinder(Vector3(1.0f, 1.0f, 2.0f));
        SetInt(cylinder, PROPERTY_CYLINDER_SEGMENTS, c.segments);
        SetInt(cylinder, PROPERTY_CYLINDER_RINGS, c.rings);
        SetInt(cylinder, PROPERTY_CYLINDER_CAPS, c.caps);
        cylinder.Update();
        EXPECT_EQ(cylinder.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(cylinder.GetFaceCount(), c.faces) << c.name;
    }
}

TEST(Cylinder, ConstructionTakesTheSizeAndTheGeneratorMapping) {
    // The vector is not a box size: x is the top radius, y the bottom radius and z the height.
    cCylinder cylinder(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cylinder.GetKind(), kCylinderKind);
    EXPECT_EQ(GetInt(cylinder, PROPERTY_PART_MAPPING), MAPPING_GENERATOR);
    EXPECT_EQ(GetFloat(cylinder, PROPERTY_CYLINDER_TOP_RADIUS), 1.0f);
    EXPECT_EQ(GetFloat(cylinder, PROPERTY_CYLINDER_BOTTOM_RADIUS), 2.0f);
    EXPECT_EQ(GetFloat(cylinder, PROPERTY_CYLINDER_HEIGHT), 3.0f);
    EXPECT_EQ(cylinder.GetVertexCount(), 0);
    EXPECT_EQ(cylinder.Duplicate(), nullptr);
}

TEST(Cylinder, RingsDivideTheHeightAndTheTextureV) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 6.0f));
    SetInt(cylinder, PROPERTY_CYLINDER_CAPS, 0);
    SetInt(cylinder, PROPERTY_CYLINDER_RINGS, 3);
    cylinder.Update();
    // A height of 6 is centred on the origin and cut into three rings of 2, while V falls from 1
    // at the top to 0 at the bottom.
    const float y[4] = {3.0f, 1.0f, -1.0f, -3.0f}, v[4] = {1.0f, 2.0f / 3, 1.0f / 3, 0.0f};
    for (int row = 0; row < 4; ++row) {
        // Vertices 0 and 16 of a row are the two ends of the seam, so they share a height and V
        // and differ in U.
        for (int k : {0, 16}) {
            EXPECT_NEAR(Point(cylinder, 17 * row + k).y, y[row], 1e-5f) << row;
            EXPECT_NEAR(V(cylinder, 17 * row + k), v[row], 1e-6f) << row;
        }
        EXPECT_EQ(U(cylinder, 17 * row), 0.0f);
        EXPECT_EQ(U(cylinder, 17 * row + 16), 1.0f);
    }
    EXPECT_EQ(Point(cylinder, 51).y, -3.0f);
}

TEST(Cylinder, AZeroTopRadiusBuildsATinyTipAndStillReadsZero) {
    cCylinder cylinder(Vector3(0.0f, 1.0f, 2.0f));
    // Without caps, vertex 0 is the first point of the top row and not a cap centre, so its x
    // shows the radius really used.
    SetInt(cylinder, PROPERTY_CYLINDER_CAPS, 0);
    cylinder.Update();
    EXPECT_EQ(GetFloat(cylinder, PROPERTY_CYLINDER_TOP_RADIUS), 0.0f);
    EXPECT_FLOAT_EQ(Point(cylinder, 0).x, 0.00001f);
}

TEST(Cylinder, LobesAreClampedToTwo) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 2.0f));
    // An amplitude of 5 would push the outline far past 2. The limit applies to x and z
    // separately, and the exact 2 expected at the end shows that it was reached.
    SetFloat(cylinder, PROPERTY_CYLINDER_LOBE_AMPLITUDE, 5.0f);
    SetInt(cylinder, PROPERTY_CYLINDER_LOBES, 3);
    cylinder.Update();
    float widest = 0.0f;
    for (const Vector3& p : Points(cylinder)) {
        EXPECT_LE(std::fabs(p.x), 2.0f);
        EXPECT_LE(std::fabs(p.z), 2.0f);
        widest = std::max(widest, std::max(std::fabs(p.x), std::fabs(p.z)));
    }
    EXPECT_EQ(widest, 2.0f);
}

TEST(Cylinder, CapsHaveCentredCoordinatesAndComeFirst) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 2.0f));
    cylinder.Update();
    for (int centre : {0, 1}) {
        EXPECT_EQ(U(cylinder, centre), 0.5f);
        EXPECT_EQ(V(cylinder, centre), 0.5f);
    }
    EXPECT_EQ(U(cylinder, 2), 1.0f); // top rim point k = 0
    EXPECT_EQ(V(cylinder, 2), 0.5f);
    // After the two centres the rim points alternate, top on even and bottom on odd indices. The
    // caps wind in opposite directions so that both face outward: 0, 4, 2 on top and 1, 3, 5
    // below. They fill faces 0 to 31, and a side row is 17 vertices long, so the point below 36 is
    // 53.
    const auto faces = mesh_test::Faces(cylinder);
    EXPECT_EQ(faces[0], (mesh_test::Face{0, 4, 2}));
    EXPECT_EQ(faces[1], (mesh_test::Face{1, 3, 5}));
    // The first side quad starts at the top row after the 36 cap vertices.
    EXPECT_EQ(faces[32], (mesh_test::Face{36, 37, 54}));
    EXPECT_EQ(faces[33], (mesh_test::Face{36, 54, 53}));
}

TEST(Cylinder, AFlatCylinderHasDegenerateSidesWithTheDefaultNormal) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 0.0f));
    SetInt(cylinder, PROPERTY_CYLINDER_CAPS, 0);
    cylinder.Update();
    Vector3 n;
    cylinder.GetFaceNormals()->GetNormal(0, n);
    // With height 0 the two rows coincide and the side triangles have no area to take a normal
    // from. The default is (1, 1, 1) scaled to unit length.
    mesh_test::ExpectNear(n, Vector3(0.57735f, 0.57735f, 0.57735f));
}

TEST(Cylinder, TooManyVerticesAreRefused) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 2.0f));
    // The sides alone would need 1001 * 101 = 101,101 vertices.
    SetInt(cylinder, PROPERTY_CYLINDER_SEGMENTS, 1000);
    SetInt(cylinder, PROPERTY_CYLINDER_RINGS, 100);
    EXPECT_TRUE(Catch<cQLOException>([&] { cylinder.Update(); }));
    SetInt(cylinder, PROPERTY_CYLINDER_SEGMENTS, -1); // 4,294,967,295 as unsigned
    EXPECT_TRUE(Catch<cQLOException>([&] { cylinder.Update(); }));
}

TEST(Cylinder, SaveAndLoadKeepParametersNotGeometry) {
    cCylinder cylinder(Vector3(1.0f, 2.0f, 3.0f));
    SetInt(cylinder, PROPERTY_CYLINDER_SEGMENTS, 5);
    SetInt(cylinder, PROPERTY_CYLINDER_RINGS, 2);
    SetFloat(cylinder, PROPERTY_CYLINDER_SECTION_EXPONENT, 0.5f);
    SetFloat(cylinder, PROPERTY_CYLINDER_LOBE_EXPONENT, 2.0f);
    SetInt(cylinder, PROPERTY_CYLINDER_CAPS, 0);
    SetInt(cylinder, PROPERTY_CYLINDER_LOBES, 4);
    SetFloat(cylinder, PROPERTY_CYLINDER_LOBE_AMPLITUDE, 0.25f);
    cylinder.Update();
    auto loaded = LOAD_OBJECT(cCylinder, StoreObject(cylinder));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    // The loop relies on these property ids being consecutive. Every value is read as four raw
    // bytes, so floats are compared bit for bit. The different start values of a and b keep a read
    // that writes nothing from passing.
    for (int id = PROPERTY_CYLINDER_SEGMENTS; id <= PROPERTY_CYLINDER_LOBE_AMPLITUDE; ++id) {
        int32_t a = 0, b = 1;
        ASSERT_EQ(cylinder.GetProperty(id, &a, 4), kPropertyOk);
        ASSERT_EQ(loaded->GetProperty(id, &b, 4), kPropertyOk);
        EXPECT_EQ(a, b) << id;
    }
    loaded->Update();
    EXPECT_EQ(Points(*loaded).size(), Points(cylinder).size());
    // The plain mesh made here stores its vertices, unlike the cylinder, so it is complete right
    // after loading.
    std::unique_ptr<cPart> copy(loaded->CreateMesh());
    auto reloaded = LOAD_OBJECT(cMesh, StoreObject(*copy));
    EXPECT_EQ(reloaded->GetVertexCount(), cylinder.GetVertexCount());
}

TEST(Cylinder, VRMLIsTheMeshBetweenCylinderComments) {
    cCylinder cylinder(Vector3(1.0f, 1.0f, 1.0f));
    cylinder.Update();
    const std::string text = scene_test::VRMLText(cylinder, 0);
    EXPECT_EQ(text.rfind("#cylinder begin\n", 0), 0u) << text;
    // 14 is the length of the closing comment with its newline, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 14), "#cylinder end\n");
}

} // namespace
