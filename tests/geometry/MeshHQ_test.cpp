// What a mesh hands to the high-quality renderer, through a bridge over the
// renderer's real polygon, triangle-mesh and grid classes: the triangle list
// and its grid, per-face polygons, vertex records, and the restored mesh after
// a lattice hand-over or a failing renderer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cMesh.h"
#include "hq_bridge_fixture.h"
#include "image/cZEB_Exception.h"
#include "mesh_fixture.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/system/ObjectHeader.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"

using core_test::Catch;
using hq_test::Bridge;
using namespace mesh_test;

namespace {

std::vector<float> Record(const float* vertices, int floats, int vertex) {
    return std::vector<float>(vertices + floats * vertex, vertices + floats * (vertex + 1));
}

} // namespace

TEST(MeshHQ, ATriangleListInAGridSplitsQuadsAlongTheSecondDiagonal) {
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 1}},
                         {{0, 1, 2, 3}, {2, 3, 4}});
    const int32_t material = 2;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    Bridge bridge;
    mesh->EmitHQ(&bridge);
    const MeshData* list = bridge.List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(bridge.added[0].boxed);
    EXPECT_EQ(bridge.added[0].prim->flags & PRIM_IS_GRID, PRIM_IS_GRID);
    EXPECT_EQ(list->attribute, 2);
    EXPECT_EQ(list->triangleCount, 3);
    EXPECT_EQ(list->vertexCount, 5);
    EXPECT_EQ(std::vector<int32_t>(list->indices, list->indices + 9),
              (std::vector<int32_t>{0, 1, 3, 1, 2, 3, 2, 3, 4}));
    // Positions and the normals made for the hand-over (the mesh keeps none).
    ASSERT_EQ(list->floatsPerVertex, 6);
    EXPECT_EQ(Record(list->vertices, 6, 0), (std::vector<float>{0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(mesh->GetVertices()->GetChannel(kMeshChannelNormal), nullptr);
    EXPECT_EQ(bridge.numbered, 101); // the list is numbered, the grid is not
    // The grid's box bounds the triangles.
    ASSERT_EQ(bridge.box.size(), 6u);
    EXPECT_LE(bridge.box[0], 0.0f);
    EXPECT_GE(bridge.box[3], 2.0f);
}

TEST(MeshHQ, FaceMaterialsChooseOneListOrAPolygonPerFace) {
    auto mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}, {0, 1, 2}});
    const int32_t material = 2;
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    SetMaterialIds(*mesh, {5, 5});
    mesh->Update();
    {
        Bridge bridge;
        mesh->EmitHQ(&bridge);
        const MeshData* list = bridge.List();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->attribute, 5);
    }
    SetMaterialIds(*mesh, {5, 6});
    Bridge bridge;
    bridge.formats.assign(7, 0);
    bridge.formats[6] = 0x10; // the second material wants texture coordinates
    mesh->EmitHQ(&bridge);
    ASSERT_EQ(bridge.added.size(), 2u);
    const struct { int corners, attribute, floats; } expect[] = {{4, 5, 6}, {3, 6, 8}};
    for (size_t i = 0; i < 2; ++i) {
        const Prim* prim = bridge.added[i].prim;
        EXPECT_EQ(bridge.ClassOf(prim), PRIM_POLYGON);
        EXPECT_FALSE(bridge.added[i].boxed);
        const auto* polygon = static_cast<const PolyData*>(prim->data);
        EXPECT_EQ(polygon->vertexCount, expect[i].corners);
        EXPECT_EQ(polygon->attribute, expect[i].attribute);
        EXPECT_EQ(polygon->floatsPerVertex, expect[i].floats);
    }
    EXPECT_EQ(bridge.numbered, 100); // polygons are not numbered
    // The quad's corners in face order.
    const auto* quad = static_cast<const PolyData*>(bridge.added[0].prim->data);
    EXPECT_EQ(Record(quad->vertices, 6, 2), (std::vector<float>{1, 1, 0, 0, 0, -1}));
}

TEST(MeshHQ, AMeshWithoutFacesEmitsNothing) {
    auto mesh = MakeMesh({{0, 0, 0}}, {});
    mesh->Update();
    Bridge bridge;
    mesh->EmitHQ(&bridge);
    EXPECT_TRUE(bridge.added.empty());
}

TEST(MeshHQ, VertexRecordsFollowTheMaterialsChannels) {
    // Colour, normalised position and texture coordinates; the box is flat in z.
    auto mesh = MakeMesh({{0, 0, 0}, {2, 0, 0}, {2, 4, 0}}, {{0, 2, 1}}, kXYZNormal | 0x10 | 0x80);
    cVertArray* v = mesh->GetVertices();
    v->SetUV(1, 1.4f, -0.5f);
    for (int k = 0; k < 4; ++k)
        v->SetValue(kMeshChannelColour + k, 1, 0.1f * float(k + 1));
    v->SetNormal(1, V(0, 0, 1));
    mesh->Update();
    int32_t map[30], floats = 0, layout = 0;
    const int32_t format = 0x2 | 0x8 | 0x10 | 0x20 | 0x80;
    MapVertexChannels(map, format, floats, layout);
    ASSERT_EQ(floats, 15);
    std::vector<float> record(15, -9.0f);
    mesh->FillHQVertex(1, record.data(), format, map);
    // Stored u, v unclamped; x normalised into the box, the flat z axis 0.
    EXPECT_EQ(record,
              (std::vector<float>{2, 0, 0, 0, 0, 1, 1.4f, -0.5f, 1, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f}));

    // Without vertex colours: the normal as a colour, or the index over 255.
    auto plain = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}}, kXYZNormal);
    plain->GetVertices()->SetNormal(2, V(0, 1, 0));
    plain->Update();
    const int32_t colour = 0x2 | 0x8 | 0x80;
    MapVertexChannels(map, colour, floats, layout);
    record.assign(static_cast<size_t>(floats), -9.0f);
    plain->FillHQVertex(2, record.data(), colour, map);
    EXPECT_EQ(std::vector<float>(record.begin() + 6, record.end()),
              (std::vector<float>{0.5f, 1.0f, 0.5f, 1.0f}));
    const int32_t off = 0;
    plain->SetProperty(PROPERTY_PART_NORMAL_COLOUR, &off, 4);
    plain->FillHQVertex(2, record.data(), colour, map);
    EXPECT_FLOAT_EQ(record[6], 2 * 0.003921569f);
    EXPECT_EQ(record[9], 1.0f);
}

// A triangle list's records are FillHQVertex's, whichever way they are
// filled: straight from the position and normal channels (vertex normals, a
// single normal, normals made for the hand-over) or vertex by vertex (a
// format with colours); triangle faces give their corners in order.
TEST(MeshHQ, ATriangleListCarriesTheSameRecordsAsFillHQVertex) {
    const std::vector<P> points = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 1}};
    const std::vector<Face> faces = {{0, 2, 1}, {0, 3, 2}};
    const struct {
        const char* name;
        int vertexFormat;
        bool singleNormal;
        int32_t materialFormat;
    } cases[] = {{"vertex normals", kXYZNormal, false, 0},
                 {"a single normal", kXYZNormal, true, 0},
                 {"normals made for the hand-over", kXYZ, false, 0},
                 {"colours", kXYZNormal, false, 0x80}};
    for (const auto& c : cases) {
        auto mesh = MakeMesh(points, faces, c.vertexFormat, kFaceTriangles);
        if (c.vertexFormat & 8)
            for (int i = 0; i < 4; ++i)
                mesh->GetVertices()->SetNormal(i, V(0.1f * float(i), 0.5f, -0.25f * float(i)));
        if (c.singleNormal) mesh->SetSingleNormal(V(0.6f, 0.0f, 0.8f));
        mesh->Update();
        Bridge bridge;
        bridge.formats = {c.materialFormat};
        mesh->EmitHQ(&bridge);
        const MeshData* list = bridge.List();
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(std::vector<int32_t>(list->indices, list->indices + 6),
                  (std::vector<int32_t>{0, 2, 1, 0, 3, 2}))
            << c.name;
        int32_t map[30], floats = 0, layout = 0;
        const int32_t format = c.materialFormat | 0xA;
        MapVertexChannels(map, format, floats, layout);
        ASSERT_EQ(list->floatsPerVertex, floats) << c.name;
        // Normals made for the hand-over are gone again: make them alike.
        if (!(c.vertexFormat & 8)) {
            mesh->GetVertices()->SetFormat(kXYZNormal);
            mesh->ComputeVertexNormals();
        }
        for (int i = 0; i < 4; ++i) {
            std::vector<float> expected(static_cast<size_t>(floats), 0.0f);
            mesh->FillHQVertex(i, expected.data(), format, map);
            EXPECT_EQ(Record(list->vertices, floats, i), expected) << c.name << " vertex " << i;
        }
    }
}

TEST(MeshHQ, TextureCoordinatesByTheMappingType) {
    // Planar mapping computes (u, v) from the texture box; the generator's own
    // reads channels 7-8 or gives none; the texture matrix applies after.
    auto mesh = MakeMesh({{0, 0, 0}, {4, 2, 0}, {0, 2, 0}}, {{0, 1, 2}}, kXYZNormal | 0x10);
    mesh->GetVertices()->SetUV(1, 0.25f, 0.75f);
    mesh->Update();
    float u = -1, v = -1;
    ASSERT_TRUE(mesh->GetVertexTexCoord(1, u, v));
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.75f);
    const int32_t planar = MAPPING_PLANAR;
    mesh->SetProperty(PROPERTY_PART_MAPPING, &planar, 4);
    ASSERT_TRUE(mesh->GetVertexTexCoord(1, u, v));
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 1.0f);
    auto bare = MakeMesh({{0, 0, 0}, {4, 2, 0}, {0, 2, 0}}, {{0, 1, 2}});
    const int32_t generator = MAPPING_GENERATOR;
    bare->SetProperty(PROPERTY_PART_MAPPING, &generator, 4);
    EXPECT_FALSE(bare->GetVertexTexCoord(1, u, v));
}

// A mesh held by a group whose lattice moves everything by +10 in x.
struct LatticeScene {
    LatticeScene() {
        mesh = MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}}, {{0, 1, 2}, {0, 2, 3}},
                        kXYZNormal)
                   .release();
        for (int i = 0; i < 4; ++i)
            mesh->GetVertices()->SetNormal(i, V(0.6f, 0.8f, 0));
        top.SetPart(mesh);
        hq_test::ShiftByLattice(top, V(10, 0, 0));
    }
    void ExpectHostGeometry() const {
        Vector3 p, n;
        mesh->GetVertices()->GetPoint(3, p);
        ExpectNear(p, V(1, 0, 1));
        for (int i = 0; i < 4; ++i) {
            mesh->GetVertices()->GetNormal(i, n);
            ExpectNear(n, V(0.6f, 0.8f, 0));
        }
        EXPECT_FALSE(mesh->IsDeformed());
    }
    cGroup top{1};
    cMesh* mesh = nullptr; // owned by the group
};

TEST(MeshHQ, ALatticeHandOverDeformsTheRecordsAndRestoresTheHost) {
    LatticeScene scene;
    Bridge bridge;
    scene.mesh->SubmitHQ(nullptr, &scene.top, &bridge, &scene.top);
    scene.mesh->EmitHQ(&bridge);
    const MeshData* list = bridge.List();
    ASSERT_NE(list, nullptr);
    EXPECT_NEAR(list->vertices[6 * 3], 11.0f, 1e-4f); // vertex 3's x, deformed
    // The records carry normals of the deformed shape, not the host's.
    EXPECT_NE(list->vertices[6 * 3 + 3], 0.6f);
    // Host positions and normals after the lattice render.
    scene.ExpectHostGeometry();
}

TEST(MeshHQ, ARendererFailureRaisesAndStillRestoresTheMesh) {
    for (const bool perFace : {false, true}) {
        LatticeScene scene;
        if (perFace) SetMaterialIds(*scene.mesh, {1, 2});
        Bridge bridge;
        bridge.failWith = 4; // out of memory
        scene.mesh->SubmitHQ(nullptr, &scene.top, &bridge, &scene.top);
        auto e = Catch<cZEB_Exception>([&] { scene.mesh->EmitHQ(&bridge); });
        ASSERT_TRUE(e) << perFace;
        EXPECT_EQ(e->GetStatus(), 4);
        scene.ExpectHostGeometry();
    }
    // A malformed mesh is refused before anything is made.
    auto bad = MakeMesh({{0, 0, 0}}, {{0, 0, 3}});
    Bridge bridge;
    EXPECT_TRUE(Catch<cQLOException>([&] { bad->EmitHQ(&bridge); }));
    EXPECT_TRUE(bridge.added.empty());
}
