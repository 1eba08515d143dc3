// The torus and the grid mesh under it: the torus's build from its radii and
// exponents, the grid's quads, its texture coordinates and seam-smoothed
// normals, and what it hands to the renderers, VRML and the archive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/cMeshGrid.h"
#include "geometry/cTorus.h"
#include "hq_bridge_fixture.h"
#include "mesh_fixture.h"
#include "platform/rwl/node.h"
#include "platform/rwl/rwl20.h"
#include "scene/scene_fixture.h"
#include "surface_fixture.h"

using core_test::Catch;
using namespace surface_test;

namespace {

// The array carries a third value, 99, which is none of the radii the tests expect, so a
// constructor that took it for a radius would show up at once. The torus returned has its
// parameters set but no geometry; a test has to call Update before it reads points.
std::unique_ptr<cTorus> MakeTorus(float major, float minor) {
    const float values[3] = {major, minor, 99.0f};
    return std::make_unique<cTorus>(values);
}

// Lets a unique_ptr release the node through rwlDestroyNode instead of delete, so it is also freed
// when an ASSERT leaves the test early.
struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};

// No Update is called here, so the radii and grid properties must be readable from construction
// alone while the vertex count is still 0.
TEST(Torus, ConstructionSetsTheGridDefaultsAndNoGeometry) {
    auto torus = MakeTorus(2.0f, 0.5f);
    EXPECT_EQ(torus->GetKind(), kTorusKind);
    EXPECT_EQ(GetInt(*torus, PROPERTY_PART_MAPPING), MAPPING_GRID_CHORD);
    EXPECT_EQ(GetInt(*torus, PROPERTY_GRID_ROWS), 16);
    EXPECT_EQ(GetInt(*torus, PROPERTY_GRID_COLUMNS), 16);
    EXPECT_EQ(GetInt(*torus, PROPERTY_GRID_WRAP_ROWS), 1);
    EXPECT_EQ(GetInt(*torus, PROPERTY_GRID_WRAP_COLUMNS), 1);
    EXPECT_EQ(GetFloat(*torus, PROPERTY_TORUS_MAJOR_RADIUS), 2.0f);
    EXPECT_EQ(GetFloat(*torus, PROPERTY_TORUS_MINOR_RADIUS), 0.5f);
    EXPECT_FALSE(torus->IsGeometryStored());
    EXPECT_EQ(torus->GetVertexCount(), 0);
    // Duplicate gives null for a torus, so code that calls it must be ready for that result.
    EXPECT_EQ(torus->Duplicate(), nullptr);
}

TEST(Torus, TheDefaultGridAndItsClosingVertices) {
    auto torus = MakeTorus(2.0f, 0.5f);
    torus->Update();
    // The closing row and column are stored as vertices of their own, so a 16 x 16 grid has 17 *
    // 17 = 289 vertices for its 16 * 16 = 256 quads.
    EXPECT_EQ(torus->GetVertexCount(), 289);
    EXPECT_EQ(torus->GetFaceCount(), 256);
    EXPECT_EQ(torus->GetVerticesPerFace(), 4);
    // Column 0 is on the inner side of the tube: x = 2 - 0.5 = 1.5.
    mesh_test::ExpectNear(Point(*torus, 0), Vector3(1.5f, 0.0f, 0.0f));
    mesh_test::ExpectNear(Point(*torus, 16), Point(*torus, 0));
    // The last row closes the ring onto the first.
    mesh_test::ExpectNear(Point(*torus, 16 * 17), Point(*torus, 0));
    // The last angles are the stated ones, not sums: the ring ends at
    // 6.2831845 (just short of 2 pi, sine below 0) and the tube at 6.2831855
    // (just past it, sine above 0), where the first angles have sines below 0.
    EXPECT_LT(Point(*torus, 16 * 17).z, 0.0f);
    // These checks compare signs only: the values differ from 0 by rounding amounts, too small for
    // the position checks above to tell apart.
    EXPECT_GT(Point(*torus, 16).y, 0.0f);
    EXPECT_LT(Point(*torus, 0).y, 0.0f);
}

// The limits apply to the radius used for building: a minor radius of 3 on a major of 2 builds
// with 1.99999, and 0 builds with 0.000001.
TEST(Torus, MinorRadiusIsKeptBelowTheMajorAndAboveZero) {
    const struct {
        float major, minor, built;
    } cases[] = {{2.0f, 0.5f, 0.5f}, {2.0f, 3.0f, 1.99999f}, {2.0f, 0.0f, 0.000001f}};
    for (const auto& c : cases) {
        auto torus = MakeTorus(c.major, c.minor);
        torus->Update();
        // Column 8 lies half way round the tube, at the ring's outside.
        EXPECT_NEAR(Point(*torus, 8).x, c.major + c.built, 2e-6f) << c.minor;
        // For the minor radius 3 the inner side lies at 2 - 1.99999 = 0.00001. The tolerance of
        // 2e-6 is small enough to tell that from a ring that closes on the axis.
        EXPECT_NEAR(Point(*torus, 0).x, c.major - c.built, 2e-6f) << c.minor;
        // The getter still returns the value as it was set; the limited one is not written back.
        EXPECT_EQ(torus->GetMinorRadius(), c.minor);
    }
}

TEST(Torus, ExponentsBelowTheLimitBuildWithTheLimit) {
    auto torus = MakeTorus(2.0f, 1.0f);
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    SetVector(*torus, PROPERTY_TORUS_EXPONENTS, zero);
    torus->Update();
    // Column 2 is at about 45 degrees round the tube: |sin t|^0.00001.
    const float expect = std::pow(std::sin(2 * 6.28318530717958f / 16), 0.00001f);
    // The sine of 45 degrees is about 0.7071, and raised to 0.00001 it gives about 0.9999965. That
    // is some 3.5e-6 below 1, more than the tolerance, so an exponent of exactly 0 would fail
    // here.
    EXPECT_NEAR(Point(*torus, 2).y, expect, 1e-6f);
    EXPECT_NE(Point(*torus, 2).y, 1.0f);
    mesh_test::ExpectNear(torus->GetExponents(), zero, 0.0f);
}

TEST(Torus, GridFacesFollowTheLayout) {
    auto torus = MakeTorus(2.0f, 0.5f);
    SetInt(*torus, PROPERTY_GRID_ROWS, 4);
    SetInt(*torus, PROPERTY_GRID_COLUMNS, 3);
    torus->Update();
    EXPECT_EQ(torus->GetVertexCount(), 20);
    // With 3 columns a row holds 4 vertices. Face 5 is row 1, column 2, so its first corner is 1 *
    // 4 + 2 = 6; the others are 10 in the next row, 11 beside it and 7 back in the first row.
    EXPECT_EQ(mesh_test::Faces(*torus)[5], (mesh_test::Face{6, 10, 11, 7}));
}

TEST(Torus, ZeroRowsOrColumnsBuildAnEmptyMesh) {
    for (int id : {PROPERTY_GRID_ROWS, PROPERTY_GRID_COLUMNS}) {
        auto torus = MakeTorus(2.0f, 0.5f);
        // The first Update fills the arrays, so the zero counts further down prove that the second
        // one emptied them.
        torus->Update();
        SetInt(*torus, id, 0);
        torus->Update();
        EXPECT_EQ(torus->GetVertexCount(), 0) << id;
        EXPECT_EQ(torus->GetFaceCount(), 0) << id;
    }
    auto huge = MakeTorus(2.0f, 0.5f);
    // A count of -1 is not treated like 0: Update raises cQLOException instead of leaving an empty
    // mesh.
    SetInt(*huge, PROPERTY_GRID_ROWS, -1);
    EXPECT_TRUE(Catch<cQLOException>([&] { huge->Update(); }));
}

TEST(Torus, APropertyTakesEffectAtTheNextUpdate) {
    auto torus = MakeTorus(2.0f, 0.5f);
    torus->Update();
    const Vector3 before = Point(*torus, 0);
    SetFloat(*torus, PROPERTY_TORUS_MAJOR_RADIUS, 5.0f);
    // Tolerance 0: setting the property must not move the point at all. Only the Update that
    // follows moves it, to 5 - 0.5 = 4.5.
    mesh_test::ExpectNear(Point(*torus, 0), before, 0.0f);
    torus->Update();
    EXPECT_NEAR(Point(*torus, 0).x, 4.5f, 1e-5f);
}

// The rows, the column wrap and the smooth flag are set away from what a new torus has where the
// tests show it (6 against 16 rows, wrap 0 against 1), so a loader that left the defaults in place
// would fail.
TEST(Torus, SaveAndLoadKeepParametersNotGeometry) {
    auto torus = MakeTorus(3.0f, 0.75f);
    SetVector(*torus, PROPERTY_TORUS_EXPONENTS, Vector3(0.5f, 2.0f, 7.0f));
    SetInt(*torus, PROPERTY_GRID_ROWS, 6);
    SetInt(*torus, PROPERTY_GRID_WRAP_COLUMNS, 0);
    torus->SetSmooth(false);
    // Builds the geometry before storing, so the zero counts after loading show that the archive
    // leaves it out.
    torus->Update();
    auto loaded = LOAD_OBJECT(cTorus, StoreObject(*torus));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    EXPECT_EQ(loaded->GetFaceCount(), 0);
    EXPECT_EQ(loaded->GetMajorRadius(), 3.0f);
    EXPECT_EQ(loaded->GetMinorRadius(), 0.75f);
    mesh_test::ExpectNear(loaded->GetExponents(), Vector3(0.5f, 2.0f, 7.0f), 0.0f);
    EXPECT_EQ(loaded->GetRows(), 6u);
    EXPECT_EQ(GetInt(*loaded, PROPERTY_GRID_WRAP_COLUMNS), 0);
    EXPECT_FALSE(loaded->IsSmooth());
    // The loaded parameters are enough to rebuild: 7 * 17 = 119 points on both sides.
    loaded->Update();
    EXPECT_EQ(Points(*loaded).size(), Points(*torus).size());
}

TEST(Torus, AMeshCopyHasUniformCoordinatesAndKeepsThemThroughSaveAndLoad) {
    auto torus = MakeTorus(2.0f, 0.5f);
    SetInt(*torus, PROPERTY_GRID_ROWS, 4);
    SetInt(*torus, PROPERTY_GRID_COLUMNS, 2);
    torus->Update();
    std::unique_ptr<cPart> copy(torus->CreateMesh());
    auto loaded = LOAD_OBJECT(cMesh, StoreObject(*copy));
    ASSERT_TRUE(loaded);
    // 5 * 3 = 15 vertices are kept, while the 4 * 2 = 8 quads become 16 triangles.
    EXPECT_EQ(loaded->GetVertexCount(), 15);
    EXPECT_EQ(loaded->GetFaceCount(), 16);
    EXPECT_EQ(loaded->GetVerticesPerFace(), 3);
    // Starting at -1, outside the coordinate range, shows that the call really wrote both values.
    float u = -1.0f, v = -1.0f;
    ASSERT_TRUE(loaded->GetVertexTexCoord(3 * 2 + 1, u, v)); // vertex (2, 1)
    // Uniform coordinates are plain fractions of the grid, u = 2 / 4 and v = 1 / 2. Unlike the
    // chord mapping, u is not turned round.
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(Torus, PurgeDropsTheGeometry) {
    auto torus = MakeTorus(2.0f, 0.5f);
    torus->Update();
    torus->Purge();
    EXPECT_EQ(torus->GetVertexCount(), 0);
    EXPECT_EQ(torus->GetFaceCount(), 0);
    cMeshGrid unloaded;
    unloaded.Purge(); // no arrays: nothing to drop
}

// A 2 x 2 grid over the plane z = 0 whose middle row collapses to a point.
std::unique_ptr<cMeshGrid> CollapsedGrid() {
    auto grid = std::make_unique<cMeshGrid>(2, 5, 8);
    grid->SetGrid(2, 2);
    // A 2 x 2 grid needs 3 * 3 = 9 vertices and 4 faces. The points are written by hand before
    // Update, because a plain grid without its points stays empty.
    grid->SetCounts(9, 4);
    const float p[9][2] = {{0, 0}, {1, 0}, {3, 0}, {1, 1}, {1, 1}, {1, 1}, {0, 2}, {1, 2}, {3, 2}};
    for (int i = 0; i < 9; ++i)
        grid->GetVertices()->SetPoint(i, Vector3(p[i][0], p[i][1], 0.0f));
    grid->Update();
    return grid;
}

TEST(MeshGrid, ChordCoordinatesFollowDistancesAndFallBackOnACollapsedRow) {
    auto grid = CollapsedGrid();
    std::vector<float> xyz;
    for (const Vector3& p : Points(*grid))
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    std::vector<float> u, v;
    // The points go in as a flat array of 3 floats each, and the results are indexed like the
    // vertices, row * 3 + column.
    grid->ChordCoordinates(xyz.data(), 3, u, v);
    ASSERT_EQ(u.size(), 9u);
    // Row 0: v by the distances 1 and 2 along it; u = 0, stored as 1 - 0.
    EXPECT_FLOAT_EQ(v[1], 1.0f / 3);
    // u measures the way down a column and is stored as 1 minus that share, so row 0 has 1 and the
    // last row 0.
    EXPECT_FLOAT_EQ(u[1], 1.0f);
    // Row 1 has no length: v falls back to j / columns.
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[4], 0.5f);
    EXPECT_FLOAT_EQ(v[5], 1.0f);
    // Column 0 runs (0,0)-(1,1)-(0,2): half way at row 1.
    EXPECT_FLOAT_EQ(u[3], 0.5f);
    EXPECT_FLOAT_EQ(u[6], 0.0f);
}

TEST(MeshGrid, UpdateWithoutTheGridsPointsLeavesItEmpty) {
    cMeshGrid grid(2, 5, 8);
    grid.Update();
    EXPECT_EQ(grid.GetVertexCount(), 0);
    EXPECT_EQ(grid.GetFaceCount(), 0);
}

// At vertex (0, 0) the wrapped torus also takes in the faces beyond both seams, so columns 0 and
// 8, which share one place, must get one normal.
TEST(MeshGrid, SeamSmoothedNormalsCrossOnlyWrappedSeams) {
    auto torus = MakeTorus(2.0f, 0.5f);
    SetInt(*torus, PROPERTY_GRID_ROWS, 8);
    SetInt(*torus, PROPERTY_GRID_COLUMNS, 8);
    torus->Update();
    Vector3 first, last;
    ASSERT_TRUE(torus->SeamSmoothedNormal(0, 0, first));
    ASSERT_TRUE(torus->SeamSmoothedNormal(0, 8, last));
    mesh_test::ExpectNear(first, last);
    // Column 0 is the tube's inner side at x = R - r, facing the axis.
    EXPECT_LT(first.x, -0.99f);
    // The wrap flags are read when the normal is asked for; no Update is needed in between.
    SetInt(*torus, PROPERTY_GRID_WRAP_COLUMNS, 0);
    SetInt(*torus, PROPERTY_GRID_WRAP_ROWS, 0);
    ASSERT_TRUE(torus->SeamSmoothedNormal(0, 0, first));
    Vector3 only;
    // With both wraps off, only face 0 touches vertex (0, 0), so the smoothed normal must equal
    // that face's own.
    torus->GetFaceNormals()->GetNormal(0, only);
    mesh_test::ExpectNear(first, only);
}

TEST(MeshGrid, HighQualityRecordsGetGridCoordinatesAndSmoothedNormals) {
    auto torus = MakeTorus(2.0f, 0.5f);
    torus->Update();
    hq_test::Bridge bridge;
    bridge.formats.assign(1, 0x10 | 0x8);
    torus->EmitHQ(&bridge);
    const MeshData* list = bridge.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->vertexCount, 289);
    EXPECT_EQ(list->triangleCount, 512);
    // In each record of 8 floats the normal is at 3 to 5 and the texture coordinates at 6 and 7;
    // the 256 quads arrive as 512 triangles.
    ASSERT_EQ(list->floatsPerVertex, 8);
    const float* r0 = list->vertices;
    const float* r16 = list->vertices + 8 * 16;
    // The seam's two vertices share the smoothed normal; u is 1 - 0 in row 0.
    for (int k = 3; k < 6; ++k)
        EXPECT_NEAR(r0[k], r16[k], 1e-5f) << k;
    EXPECT_FLOAT_EQ(r0[6], 1.0f);
    EXPECT_FLOAT_EQ(r0[7], 0.0f);
    // v is 0 at one end of the seam and 1 at the other, which is why the two vertices stay
    // separate although place and normal agree.
    EXPECT_FLOAT_EQ(r16[7], 1.0f);
    // Uniform coordinates on request.
    SetInt(*torus, PROPERTY_PART_MAPPING, MAPPING_GRID_UNIFORM);
    hq_test::Bridge uniform;
    uniform.formats.assign(1, 0x10 | 0x8);
    torus->EmitHQ(&uniform);
    const MeshData* again = uniform.List();
    ASSERT_NE(again, nullptr);
    const float* r = again->vertices + 8 * (17 * 4 + 8); // vertex (4, 8)
    // Row 4 of 16 and column 8 of 16 give 0.25 and 0.5; the mapping was changed without another
    // Update.
    EXPECT_FLOAT_EQ(r[6], 0.25f);
    EXPECT_FLOAT_EQ(r[7], 0.5f);
}

TEST(MeshGrid, AGridWithoutFacesEmitsNothing) {
    auto torus = MakeTorus(2.0f, 0.5f);
    // Without Update the torus has no faces, and nothing at all must reach the bridge.
    hq_test::Bridge bridge;
    torus->EmitHQ(&bridge);
    EXPECT_TRUE(bridge.added.empty());
}

TEST(MeshGrid, TheEngineNodeGetsGridCoordinatesWhateverTheMaterial) {
    auto torus = MakeTorus(2.0f, 0.5f);
    SetInt(*torus, PROPERTY_GRID_ROWS, 4);
    SetInt(*torus, PROPERTY_GRID_COLUMNS, 2);
    torus->Update();
    std::unique_ptr<RwlNode, NodeDeleter> node(torus->BuildSolid(nullptr, nullptr));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->texCoords.size(), 15u);
    EXPECT_FLOAT_EQ(node->texCoords[0].u, 1.0f);
    // Here v is turned round as well: column 0 has 1 and the last column 0, the reverse of the
    // high-quality records. For vertex (1, 2) that makes u = 1 - 1/4 and v = 1 - 1.
    EXPECT_FLOAT_EQ(node->texCoords[0].v, 1.0f);
    EXPECT_FLOAT_EQ(node->texCoords[3 * 1 + 2].u, 0.75f); // vertex (1, 2)
    EXPECT_FLOAT_EQ(node->texCoords[3 * 1 + 2].v, 0.0f);
}

TEST(MeshGrid, VRMLCarriesGridCoordinatesOnlyForTheCall) {
    mesh_test::MaterialScene s;
    auto torus = MakeTorus(2.0f, 0.5f);
    SetInt(*torus, PROPERTY_GRID_ROWS, 2);
    SetInt(*torus, PROPERTY_GRID_COLUMNS, 2);
    SetInt(*torus, PROPERTY_PART_MATERIAL_ID, 1); // textured
    torus->Update();
    const std::string text = scene_test::VRMLText(*torus, 0, &s.scene);
    // A backward search limited to position 0 succeeds only if the text starts with the line.
    EXPECT_EQ(text.rfind("# torus begin\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 12), "# torus end\n");
    EXPECT_NE(text.find("TextureCoordinate2"), std::string::npos) << text;
    // The texture channels needed for writing must be gone afterwards, so the format is 2 again
    // and there is no U channel.
    EXPECT_EQ(torus->GetVertices()->GetFormat(), 2);
    EXPECT_EQ(torus->GetVertices()->GetChannel(kMeshChannelU), nullptr);
    // A plain grid writes no comments of its own.
    auto grid = CollapsedGrid();
    const std::string plain = scene_test::VRMLText(*grid, 0, &s.scene);
    EXPECT_EQ(plain.find('#'), std::string::npos) << plain;
}

} // namespace
