// The real-time object node of a mesh: vertices and polygons with their
// materials, texture coordinates for the engine, a lattice that deforms the
// node but not the mesh, and the refusals.
#include <gtest/gtest.h>

#include <memory>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "geometry/MeshArrays.h"
#include "mesh_fixture.h"
#include "platform/rwl/node.h"
#include "platform/rwl/rwl20.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/cShaper.h"

using core_test::Catch;
using namespace mesh_test;

namespace {

// Builds engine nodes from small meshes with BuildSolid and compares their positions, polygons,
// materials and texture coordinates with the mesh they came from. Each node is held in a Node,
// which destroys it through the engine even when an assertion leaves the test early. The scene
// fixture supplies the materials and must outlive the builds that look them up. One test passes a
// group whose lattice bends the node, and the last one makes the build fail.
struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};
using Node = std::unique_ptr<RwlNode, NodeDeleter>;

} // namespace

TEST(MeshSolid, TheNodeHoldsTheVerticesAndOnePolygonPerFace) {
    MaterialScene s;
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}, {0, 2, 3}});
    const int32_t material = 2;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    Node node(mesh->BuildSolid(&s.scene, nullptr));
    ASSERT_TRUE(node);
    EXPECT_EQ(rwlNodeGetFlags(node.get()), RWL_NODE_PART);
    ASSERT_EQ(node->positions.size(), 4u);
    EXPECT_EQ(node->positions[2].x, 1.0f);
    ASSERT_EQ(node->polygons.size(), 2u);
    EXPECT_EQ(node->polygons[0].count, 4u);
    // The corners of all polygons lie in one flat list, split up by each polygon's count. The quad
    // takes the first four entries, so the triangle starts at entry 4.
    EXPECT_EQ(std::vector<uint32_t>(node->indices.begin() + 4, node->indices.end()),
              (std::vector<uint32_t>{0, 2, 3}));
    for (const rwl::Polygon& p : node->polygons) {
        EXPECT_EQ(p.material, s.scene.GetMaterial(2)->GetSolidMaterial());
        EXPECT_EQ(p.options, RWL_POLYGON_SMOOTH);
        EXPECT_TRUE(p.closed);
    }

    // Per-face ids choose each polygon's material.
    SetMaterialIds(*mesh, {0, 1});
    Node perFace(mesh->BuildSolid(&s.scene, nullptr));
    ASSERT_EQ(perFace->polygons.size(), 2u);
    EXPECT_EQ(perFace->polygons[0].material, s.scene.GetMaterial(0)->GetSolidMaterial());
    EXPECT_EQ(perFace->polygons[1].material, s.scene.GetMaterial(1)->GetSolidMaterial());

    // A mesh without faces gives a node without polygons.
    auto bare = MakeMesh({{0, 0, 0}}, {});
    Node empty(bare->BuildSolid(&s.scene, nullptr));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->polygons.empty());
}

TEST(MeshSolid, EngineTextureCoordinatesAreClampedFlippedAndScaled) {
    struct Case {
        float value, scale, expect;
    };
    // The value is first limited to 0..1, then multiplied by the size of the scale, and the
    // product is capped at 32. So 1.4 at scale 50 goes to 1.0, 50 and then 32, while 0.5 at scale
    // 50 stays at 25. A negative scale still gives a positive result.
    const Case cases[] = {
        {1.4f, 1.0f, 1.0f},   {-0.3f, 1.0f, 0.0f},  {0.5f, -4.0f, 2.0f},
        {1.4f, 50.0f, 32.0f}, {0.5f, 50.0f, 25.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SolidTexCoord(c.value, c.scale), c.expect) << c.value << " x " << c.scale;

    // Through the node: u = 1.4 becomes 1.0, v = 0.25 becomes 0.75.
    MaterialScene s;
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}}, kXYZ | 0x10);
    mesh->GetVertices()->SetUV(1, 1.4f, 0.25f);
    const int32_t textured = 1;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &textured, 4);
    mesh->Update();
    Node node(mesh->BuildSolid(&s.scene, nullptr));
    // An assertion, not an expectation, since the next lines index into the list.
    ASSERT_EQ(node->texCoords.size(), 3u);
    EXPECT_EQ(node->texCoords[1].u, 1.0f);
    EXPECT_EQ(node->texCoords[1].v, 0.75f);
    // The normals made for the coordinates are gone again.
    EXPECT_EQ(mesh->GetVertices()->GetChannel(kMeshChannelNormal), nullptr);
}

TEST(MeshSolid, ALatticeDeformsTheNodeAndLeavesTheMesh) {
    MaterialScene s;
    cGroup top(1);
    auto* mesh =
        MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}}, kXYZNormal | 0x10).release();
    for (int i = 0; i < 3; ++i)
        mesh->GetVertices()->SetNormal(i, V(0.6f, 0.8f, 0));
    const int32_t textured = 1;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &textured, 4);
    top.SetPart(mesh);
    top.SetShaper(new cShaper(1));
    top.Update();
    top.UpdateBBox();
    for (int i = 0; i < kLatticePoints; ++i) {
        Vector3 p;
        top.GetShaper()->GetDeformedPoint(i, p);
        // Every lattice point is read and written back 5 higher in y. Moving them all alike shifts
        // the whole node without bending it, so vertex 2 goes from y = 1 to y = 6.
        top.GetShaper()->SetDeformedPoint(i, p + V(0, 5, 0));
    }
    Node node(mesh->BuildSolid(&s.scene, &top));
    ASSERT_TRUE(node);
    EXPECT_NEAR(node->positions[2].y, 6.0f, 1e-4f);
    // The mesh remembers the group it was built for, although its own points and normals are as
    // before.
    EXPECT_EQ(mesh->GetLatticeGroup(), &top);
    Vector3 p, n;
    mesh->GetVertices()->GetPoint(2, p);
    ExpectNear(p, V(1, 1, 1));
    mesh->GetVertices()->GetNormal(2, n);
    ExpectNear(n, V(0.6f, 0.8f, 0)); // the host's normals come back
    EXPECT_FALSE(mesh->IsDeformed());
}

TEST(MeshSolid, RefusalsRaiseTheModelsException) {
    MaterialScene s;
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}});
    // The failure is set for the engine's node creation, so a good mesh is refused too. It has to
    // be cleared before the second half, where the face index 3 with just three vertices must be
    // what raises the exception.
    rwlTestSetFailure("rwlCreateNode", 1);
    EXPECT_TRUE(Catch<cQLOException>([&] { Node(mesh->BuildSolid(&s.scene, nullptr)); }));
    rwlTestClearFailures();
    auto bad = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 3}});
    // Wrapping the result in a Node frees it should the build succeed after all.
    EXPECT_TRUE(Catch<cQLOException>([&] { Node(bad->BuildSolid(&s.scene, nullptr)); }));
}
