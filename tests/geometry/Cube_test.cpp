// The cube: its sides and counts, side materials through the high-quality
// renderer and material changes, and the regeneration at every hand-over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cFaceArray.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cCube.h"
#include "hq_bridge_fixture.h"
#include "mesh_fixture.h"
#include "platform/rwl/node.h"
#include "platform/rwl/rwl20.h"
#include "scene/scene_fixture.h"
#include "surface_fixture.h"

using core_test::Catch;
using namespace surface_test;

namespace {

// A node has to go back to the library that made it, so Node calls rwlDestroyNode where a plain
// unique_ptr would use delete.
struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};
using Node = std::unique_ptr<RwlNode, NodeDeleter>;

// The six side ids travel as one block of 24 bytes, four for each side.
void SetIds(cCube& cube, const Block24& ids) {
    EXPECT_EQ(cube.SetProperty(PROPERTY_CUBE_SIDE_IDS, &ids, 24), kPropertyOk);
}

// Returns one id for each triangle, in face order, so a test can see which side each triangle was
// given to.
std::vector<int> FaceIds(const cMesh& mesh) {
    std::vector<int> ids;
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        ids.push_back(mesh.GetFaces()->GetValue(kMeshComponentMaterial, f));
    return ids;
}

TEST(Cube, CountsFollowTheSubdivisions) {
    // Each side is its own grid of (n + 1)² vertices and 2n² triangles, and sides share no
    // vertices. For n = 4 that gives 6 * 25 = 150 and 6 * 32 = 192. For n = 0 the vertex formula
    // would still yield 6, but the cube stays empty.
    const struct { int n, vertices, triangles; } cases[] = {{4, 150, 192}, {1, 24, 12}, {0, 0, 0}};
    for (const auto& c : cases) {
        cCube cube(Vector3(1.0f, 1.0f, 1.0f));
        SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, c.n);
        cube.Update();
        EXPECT_EQ(cube.GetVertexCount(), c.vertices) << c.n;
        EXPECT_EQ(cube.GetFaceCount(), c.triangles) << c.n;
    }
    cCube huge(Vector3(1.0f, 1.0f, 1.0f));
    // The count is read as unsigned, so -1 becomes 4,294,967,295 and Update refuses it by
    // throwing.
    SetInt(huge, PROPERTY_CUBE_SUBDIVISIONS, -1);
    EXPECT_TRUE(Catch<cQLOException>([&] { huge.Update(); }));
}

TEST(Cube, ConstructionSetsKindMappingAndNoGeometry) {
    cCube cube(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cube.GetKind(), kCubeKind);
    EXPECT_EQ(GetInt(cube, PROPERTY_PART_MAPPING), MAPPING_GENERATOR);
    EXPECT_EQ(GetInt(cube, PROPERTY_CUBE_SUBDIVISIONS), 4);
    // The constructor takes the parameters only; vertices appear with the first Update.
    EXPECT_EQ(cube.GetVertexCount(), 0);
    EXPECT_EQ(cube.Duplicate(), nullptr);
}

TEST(Cube, SidesLieOnTheBoxFacingOutward) {
    cCube cube(Vector3(1.0f, 2.0f, 3.0f));
    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 1);
    cube.Update();
    // The vector holds half extents, so the box reaches that far to both sides of the origin and
    // is twice as long on each axis.
    mesh_test::ExpectNear(cube.GetBBox()->min, Vector3(-1.0f, -2.0f, -3.0f));
    mesh_test::ExpectNear(cube.GetBBox()->max, Vector3(1.0f, 2.0f, 3.0f));
    const auto faces = mesh_test::Faces(cube);
    // With one subdivision a side has the vertices 0 to 3, and its two triangles share the
    // diagonal from 0 to 3.
    EXPECT_EQ(faces[0], (mesh_test::Face{0, 2, 3}));
    EXPECT_EQ(faces[1], (mesh_test::Face{0, 3, 1}));
    for (int f = 0; f < cube.GetFaceCount(); ++f) {
        Vector3 n;
        cube.GetFaceNormals()->GetNormal(f, n);
        // The box is centred on the origin, so a normal points outward exactly when its dot
        // product with the face centre is positive.
        EXPECT_GT(n.Dot(cube.FaceCentre(f)), 0.0f) << f;
    }
    // Side 4 (y = +hy) starts at (-hx, hy, -hz) with (0, 0).
    mesh_test::ExpectNear(Point(cube, 16), Vector3(-1.0f, 2.0f, -3.0f), 0.0f);
    // Each side has four vertices here, so side 4 begins at 4 * 4 = 16 and its opposite corner is
    // 19.
    EXPECT_EQ(cube.GetVertices()->GetValue(kMeshChannelU, 16), 0.0f);
    EXPECT_EQ(cube.GetVertices()->GetValue(kMeshChannelU + 1, 16), 0.0f);
    EXPECT_EQ(cube.GetVertices()->GetValue(kMeshChannelU, 19), 1.0f);
}

TEST(Cube, SideIdsApplyOnlyWithSideMaterialsOn) {
    cCube cube(Vector3(1.0f, 1.0f, 1.0f));
    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 1);
    // With side materials off, this one id covers all twelve triangles and the six side ids are
    // merely stored.
    SetInt(cube, PROPERTY_PART_MATERIAL_ID, 9);
    SetIds(cube, Block24{{1, 2, 3, 4, 5, 6}});
    cube.Update();
    EXPECT_EQ(FaceIds(cube), std::vector<int>(12, 9));
    SetInt(cube, PROPERTY_CUBE_SIDE_MATERIALS, 1);
    cube.Update();
    // Two triangles for each side, in side order, so every id appears twice in a row.
    EXPECT_EQ(FaceIds(cube), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
}

TEST(Cube, TheRendererGetsPolygonsForMixedSidesAndOneListForEqualOnes) {
    cCube cube(Vector3(1.0f, 1.0f, 1.0f));
    SetInt(cube, PROPERTY_CUBE_SIDE_MATERIALS, 1);
    SetIds(cube, Block24{{1, 2, 3, 4, 5, 6}});
    {
        // A triangle list carries a single attribute for all its triangles, so mixed side ids
        // force one polygon for each of the 192 triangles. Equal ids let the cube send one list.
        // No Update is called in this test: EmitHQ builds the default four subdivisions itself.
        hq_test::Bridge bridge;
        cube.EmitHQ(&bridge);
        EXPECT_EQ(bridge.added.size(), 192u);
        for (const auto& a : bridge.added)
            EXPECT_EQ(bridge.ClassOf(a.prim), PRIM_POLYGON);
    }
    SetIds(cube, Block24{{4, 4, 4, 4, 4, 4}});
    hq_test::Bridge bridge;
    cube.EmitHQ(&bridge);
    const MeshData* list = bridge.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->attribute, 4);
    EXPECT_EQ(list->triangleCount, 192);
}

// The parameters of the moment reach each hand-over without an Update.
TEST(Cube, EveryHandOverRegeneratesFromTheParameters) {
    mesh_test::MaterialScene s;
    cCube cube(Vector3(1.0f, 1.0f, 1.0f));
    cube.Update();
    // These changes come after the Update, so the mesh in the cube is out of date when BuildSolid
    // is called.
    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 1);
    SetVector(cube, PROPERTY_CUBE_HALF_EXTENTS, Vector3(2.0f, 2.0f, 2.0f));
    Node group(cube.BuildSolid(&s.scene, nullptr));
    ASSERT_TRUE(group);
    // The geometry is not in the returned node but in its only child, which has 24 positions and
    // 12 polygons for one subdivision.
    EXPECT_TRUE(group->positions.empty());
    ASSERT_EQ(group->children.size(), 1u);
    const RwlNode* mesh = group->children[0];
    EXPECT_EQ(mesh->positions.size(), 24u);
    EXPECT_EQ(mesh->polygons.size(), 12u);
    // The bounding box was renewed together with the vertices.
    EXPECT_EQ(cube.GetBBox()->max.x, 2.0f);

    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 2);
    const std::string text = scene_test::VRMLText(cube, 0, &s.scene);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The 11
    // below is the length of the closing line including its newline.
    EXPECT_EQ(text.rfind("# cube start\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 11), "# cube end\n");
    // Two subdivisions give 6 * 9 = 54 vertices, so writing the text has rebuilt the cube's own
    // mesh.
    EXPECT_EQ(cube.GetVertexCount(), 54);

    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 3);
    hq_test::Bridge bridge;
    cube.EmitHQ(&bridge);
    const MeshData* list = bridge.List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->triangleCount, 108);
}

TEST(Cube, ARefusedEngineNodeRaisesAndLeavesNothing) {
    for (const char* operation : {"rwlCreateNode", "rwlNodeAddChild"}) {
        cCube cube(Vector3(1.0f, 1.0f, 1.0f));
        rwlTestSetFailure(operation, 1);
        EXPECT_TRUE(Catch<cQLOException>([&] { cube.BuildSolid(nullptr, nullptr); })) << operation;
        // The failure setting is global to the library, so it must be cleared before the next pass
        // and before other tests. EXPECT_TRUE does not return on failure, so this line is still
        // reached.
        rwlTestClearFailures();
    }
}

TEST(Cube, MaterialChangesReachTheSideIdsWhenTheyAreOn) {
    cCube cube(Vector3(1.0f, 1.0f, 1.0f));
    SetInt(cube, PROPERTY_PART_MATERIAL_ID, 3);
    SetIds(cube, Block24{{1, 2, 3, 3, 5, 6}});
    // Off: the part's own id changes.
    cube.ChangeMaterial(MaterialChange(kMaterialReplace, 3, 8), nullptr);
    EXPECT_EQ(GetInt(cube, PROPERTY_PART_MATERIAL_ID), 8);
    // Side 2 also has id 3 but keeps it, since only the part's own id takes part while side
    // materials are off.
    EXPECT_EQ(cube.GetSideIds().words[2], 3);

    SetInt(cube, PROPERTY_CUBE_SIDE_MATERIALS, 1);
    cMaterialRecord record;
    // Now it is the other way round: both sides with id 3 change to 7 and the part's own id stays
    // at 8.
    cube.ChangeMaterial(MaterialChange(kMaterialReplace, 3, 7), &record);
    const Block24 replaced{{1, 2, 7, 7, 5, 6}};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(cube.GetSideIds().words[k], replaced.words[k]) << k;
    EXPECT_EQ(GetInt(cube, PROPERTY_PART_MATERIAL_ID), 8);

    cQLOdwordarray used;
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &used;
    cube.ChangeMaterial(collect, nullptr);
    // The side ids 1, 2, 7, 7, 5, 6 are collected as 1, 2, 5, 6, 7: sorted, with 7 only once and
    // without the part's own 8.
    ASSERT_EQ(used.GetSize(), 5);
    EXPECT_EQ(used.GetArray().GetAt(2), 5u);
    EXPECT_EQ(used.GetArray().GetAt(4), 7u);

    // No Rewind is needed, because nothing has been read from the record since the replacement
    // filled it.
    cube.ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
    const Block24 restored{{1, 2, 3, 3, 5, 6}};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(cube.GetSideIds().words[k], restored.words[k]) << k;
}

TEST(Cube, SaveAndLoadKeepParametersNotGeometry) {
    cCube cube(Vector3(1.0f, 2.0f, 3.0f));
    SetInt(cube, PROPERTY_CUBE_SUBDIVISIONS, 2);
    SetInt(cube, PROPERTY_CUBE_SIDE_MATERIALS, 1);
    SetIds(cube, Block24{{6, 5, 4, 3, 2, 1}});
    cube.Update();
    auto loaded = LOAD_OBJECT(cCube, StoreObject(cube));
    ASSERT_TRUE(loaded);
    // Only the parameters were stored, so the loaded cube is empty until Update builds it again.
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    mesh_test::ExpectNear(loaded->GetHalfExtents(), Vector3(1.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_EQ(loaded->GetSubdivisions(), 2u);
    EXPECT_EQ(GetInt(*loaded, PROPERTY_CUBE_SIDE_MATERIALS), 1);
    EXPECT_EQ(loaded->GetSideIds().words[0], 6);
    loaded->Update();
    EXPECT_EQ(FaceIds(*loaded), FaceIds(cube));
    // CreateMesh returns a separate part for the caller to delete. Stored as a plain mesh it does
    // keep its geometry, so it comes back with all 54 vertices and no Update.
    std::unique_ptr<cPart> copy(loaded->CreateMesh());
    auto reloaded = LOAD_OBJECT(cMesh, StoreObject(*copy));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->GetVertexCount(), 54);
    EXPECT_EQ(FaceIds(*reloaded), FaceIds(cube));
}

} // namespace
