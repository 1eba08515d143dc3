// Bezier patches: evaluation at the corners, derivatives and normals, the
// tessellation and its counts, texture coordinates, property 175, the
// archive image, the wireframe, and grids the surface cannot read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Matrix4.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cMesh.h"
#include "geometry/cPatch.h"
#include "mesh_fixture.h"
#include "scene/scene_fixture.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using mesh_test::ExpectNear;
using mesh_test::V;
using Bytes = std::vector<uint8_t>;

namespace {

// The flat patch P(u, v) = (u, v, 0): point 4 r + c at (c / 3, r / 3, 0).
std::unique_ptr<cPatch> FlatPatch() {
    auto patch = std::make_unique<cPatch>(4, 4);
    Vector3 points[kPatchPoints];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            points[4 * r + c] = V(c / 3.0f, r / 3.0f, 0.0f);
    patch->SetControlPoints(points);
    patch->Update();
    return patch;
}

// A bulging patch: the flat one with its four middle points raised.
std::unique_ptr<cPatch> BulgingPatch() {
    auto patch = FlatPatch();
    for (int i : {5, 6, 9, 10}) {
        Vector3 p;
        patch->GetControlPoints()->GetPoint(i, p);
        p.z = 1.0f;
        patch->GetControlPoints()->SetPoint(i, p);
    }
    patch->Update();
    return patch;
}

std::unique_ptr<cMesh> TargetMesh(int vertices, int faces) {
    auto mesh = std::make_unique<cMesh>(2 | 8 | 16, 2, 0, vertices, faces);
    mesh->SetVerticesPerFace(3);
    return mesh;
}

int IntProperty(cQLOobj& object, int id) {
    int32_t v = -1;
    EXPECT_EQ(object.GetProperty(id, &v, 4), kPropertyOk) << id;
    return v;
}

int SetArray(cPatch& patch, CObject* array) {
    return patch.SetProperty(PROPERTY_PATCH_CONTROL_POINTS, &array, int(sizeof array));
}

Bytes StorePatch(cPatch& patch) {
    return Store([&](CArchive& ar) { ar.WriteObject(&patch); });
}

std::unique_ptr<cPatch> LoadPatch(const Bytes& bytes) {
    std::unique_ptr<cPatch> patch;
    Load(bytes, [&](CArchive& ar) {
        patch.reset(static_cast<cPatch*>(ar.ReadObject(RUNTIME_CLASS(cPatch))));
    });
    return patch;
}

} // namespace

TEST(Patch, ConstructionSizesTheGridAndSetsTheKind) {
    cPatch patch(4, 4);
    EXPECT_EQ(patch.GetKind(), kPatchKind);
    ASSERT_TRUE(patch.GetControlPoints());
    EXPECT_EQ(patch.GetControlPoints()->GetCount(), 16);
    EXPECT_EQ(patch.GetControlPoints()->GetFormat(), 2);
    EXPECT_EQ(IntProperty(patch, PROPERTY_PATCH_ROWS), 4);
    EXPECT_EQ(IntProperty(patch, PROPERTY_PATCH_SEGMENTS_V), 4);
    EXPECT_EQ(patch.Duplicate(), nullptr);

    cPatch byName;
    EXPECT_EQ(byName.GetControlPoints(), nullptr);
    byName.Update(); // makes the array it lacks
    ASSERT_TRUE(byName.GetControlPoints());
    EXPECT_EQ(byName.GetControlPoints()->GetCount(), 16);
}

TEST(Patch, CornersAreTheGridsCornerPoints) {
    auto patch = BulgingPatch();
    struct Case {
        float u, v;
        int point;
    } cases[] = {{0, 0, 0}, {1, 0, 3}, {0, 1, 12}, {1, 1, 15}};
    for (const Case& c : cases) {
        Vector3 at, expected;
        patch->Evaluate(c.u, c.v, at);
        patch->GetControlPoints()->GetPoint(c.point, expected);
        ExpectNear(at, expected, 1e-6f);
    }
    // A raised middle lifts the centre.
    Vector3 centre;
    patch->Evaluate(0.5f, 0.5f, centre);
    EXPECT_NEAR(centre.z, 0.5625f, 1e-6f);
}

TEST(Patch, TransformedEvaluationUsesTheMatrix) {
    auto patch = BulgingPatch();
    Matrix4 shift;
    shift.SetIdentity();
    shift.m[3] = 10.0f; // x + 10
    Vector3 plain, moved, untransformed;
    patch->Evaluate(0.25f, 0.75f, plain);
    patch->EvaluateTransformed(0.25f, 0.75f, &shift, moved);
    patch->EvaluateTransformed(0.25f, 0.75f, nullptr, untransformed);
    ExpectNear(moved, plain + V(10, 0, 0));
    ExpectNear(untransformed, plain, 0.0f);
}

TEST(Patch, DerivativesAndNormals) {
    auto flat = FlatPatch();
    Vector3 du, dv, n;
    flat->DerivativeU(0.3f, 0.6f, du);
    flat->DerivativeV(0.3f, 0.6f, dv);
    ExpectNear(du, V(1, 0, 0));
    ExpectNear(dv, V(0, 1, 0));
    // dP/dv x dP/du points down for P(u, v) = (u, v, 0).
    flat->Normal(0.3f, 0.6f, n);
    ExpectNear(n, V(0, 0, -1));

    // Collapse the first row to one point: dP/du vanishes along v = 0.
    Vector3 points[kPatchPoints];
    for (int i = 0; i < kPatchPoints; ++i)
        flat->GetControlPoints()->GetPoint(i, points[i]);
    for (int c = 1; c < 4; ++c)
        points[c] = points[0];
    flat->SetControlPoints(points);
    flat->Normal(0.0f, 0.0f, n);
    ExpectNear(n, V(0, 0, 1), 0.0f);
}

TEST(Patch, TessellationCounts) {
    struct Case {
        const char* name;
        bool bulging;
        int full, segmentsU, segmentsV;
        int vertices, faces;
    } cases[] = {
        {"straight first row and column take one segment each", false, 0, 4, 4, 4, 2},
        {"the full flag takes every segment", false, 1, 4, 4, 25, 32},
        {"a curved first row and column take every segment", true, 0, 3, 2, 12, 12},
        {"segments of 0 give nothing", false, 1, 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto patch = c.bulging ? BulgingPatch() : FlatPatch();
        patch->SetSegments(c.segmentsU, c.segmentsV);
        if (c.bulging) {
            // Bend the first row and column too, so neither tests flat.
            Vector3 p;
            for (int i : {1, 2, 4, 8}) {
                patch->GetControlPoints()->GetPoint(i, p);
                p.z = 1.0f;
                patch->GetControlPoints()->SetPoint(i, p);
            }
        }
        // Count only: nothing of the (empty) mesh is touched.
        auto empty = TargetMesh(0, 0);
        int vertices = -1, faces = -1;
        patch->Tessellate(*empty, vertices, faces, c.full, 1);
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(empty->GetVertexCount(), 0);

        auto mesh = TargetMesh(vertices, faces);
        patch->Tessellate(*mesh, vertices, faces, c.full, 0);
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(faces, c.faces);
        mesh->Update(); // every corner lies below the vertex count
    }
}

TEST(Patch, TessellationFillsRowsAndTrianglePairs) {
    auto patch = FlatPatch();
    patch->SetSegments(2, 1);
    auto mesh = TargetMesh(6, 4);
    int vertices = 0, faces = 0;
    patch->Tessellate(*mesh, vertices, faces, 1, 0);
    // Row by row along u: (0, 0), (0.5, 0), (1, 0), then v = 1.
    Vector3 p;
    mesh->GetVertices()->GetPoint(1, p);
    ExpectNear(p, V(0.5f, 0, 0));
    mesh->GetVertices()->GetPoint(3, p);
    ExpectNear(p, V(0, 1, 0));
    mesh->GetVertices()->GetNormal(4, p);
    ExpectNear(p, V(0, 0, -1));
    // (a, c, c + 1) and (a, c + 1, a + 1) with c = a + 3.
    EXPECT_EQ(mesh_test::Faces(*mesh),
              (std::vector<mesh_test::Face>{{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2}}));
}

TEST(Patch, TextureCoordinatesScaleOffsetAndWrap) {
    auto patch = FlatPatch();
    patch->SetTextureScale(2.0f, 1.0f);
    patch->SetTextureOffset(0.0f, 0.25f);
    const int32_t on = 1;
    ASSERT_EQ(patch->SetProperty(PROPERTY_PART_WRAP_U, &on, 4), kPropertyOk);
    auto mesh = TargetMesh(25, 32);
    int vertices = 0, faces = 0;
    patch->Tessellate(*mesh, vertices, faces, 1, 0);
    // Vertex 3 of the first row lies at u = 0.75: s = fmod(1.5, 1) = 0.5.
    EXPECT_FLOAT_EQ(mesh->GetVertices()->GetValue(kMeshChannelU, 3), 0.5f);
    EXPECT_FLOAT_EQ(mesh->GetVertices()->GetValue(kMeshChannelU + 1, 3), 0.25f);
    // v is not wrapped: the last row reads 1.25.
    EXPECT_FLOAT_EQ(mesh->GetVertices()->GetValue(kMeshChannelU + 1, 24), 1.25f);
}

TEST(Patch, GridMappingsReachTheMeshAsTheGeneratorsOwn) {
    for (int32_t mapping : {int32_t(MAPPING_GRID_UNIFORM), int32_t(MAPPING_GRID_CHORD)}) {
        auto patch = FlatPatch();
        ASSERT_EQ(patch->SetProperty(PROPERTY_PART_MAPPING, &mapping, 4), kPropertyOk);
        auto mesh = TargetMesh(0, 0);
        int vertices = 0, faces = 0;
        patch->Tessellate(*mesh, vertices, faces, 1, 1);
        EXPECT_EQ(IntProperty(*mesh, PROPERTY_PART_MAPPING), MAPPING_GENERATOR);
        EXPECT_EQ(IntProperty(*patch, PROPERTY_PART_MAPPING), mapping);
    }
}

TEST(Patch, TooManyVerticesAreRefused) {
    auto patch = FlatPatch();
    patch->SetSegments(300, 300); // 90,601 vertices
    auto mesh = TargetMesh(0, 0);
    int vertices = 0, faces = 0;
    EXPECT_TRUE(Catch<cQLOException>([&] { patch->Tessellate(*mesh, vertices, faces, 1, 1); }));
    EXPECT_EQ(vertices, 0);
    patch->SetSegments(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_TRUE(Catch<cQLOException>([&] { patch->Tessellate(*mesh, vertices, faces, 1, 1); }));
}

TEST(Patch, ControlPointPropertyTakesOnlyAFreshArrayWithPositions) {
    cPatch patch(4, 4);
    cVertArray* held = nullptr;
    ASSERT_EQ(patch.GetProperty(PROPERTY_PATCH_CONTROL_POINTS, &held, int(sizeof held)),
              kPropertyOk);
    EXPECT_EQ(held, patch.GetControlPoints());

    cVertArray flat(1, 16); // x and y only
    cFaceArray wrongClass(2, 1);
    EXPECT_EQ(SetArray(patch, nullptr), kPropertyUnknown);
    EXPECT_EQ(SetArray(patch, &flat), kPropertyUnknown);
    EXPECT_EQ(SetArray(patch, &wrongClass), kPropertyUnknown);
    EXPECT_EQ(SetArray(patch, held), kPropertyUnknown);
    int32_t small = 0;
    EXPECT_EQ(patch.GetProperty(PROPERTY_PATCH_CONTROL_POINTS, &small, 4), kPropertyUnknown);

    // The replaced array stays the caller's: deleting it here is no double free.
    auto fresh = std::make_unique<cVertArray>(2, 16);
    ASSERT_EQ(SetArray(patch, fresh.get()), kPropertyOk);
    EXPECT_EQ(patch.GetControlPoints(), fresh.release());
    delete held;
}

TEST(Patch, ArchiveImageKeepsFieldsInOrder) {
    auto patch = BulgingPatch();
    patch->SetSegments(3, 5);
    patch->SetTextureOffset(0.25f, 0.5f);
    patch->SetTextureScale(2.0f, 3.0f);
    const Bytes bytes = StorePatch(*patch);
    // Version, rows, columns, segments, then offset u, scale u, offset v, scale v.
    const int32_t fields[5] = {kPatchVersion, 4, 4, 3, 5};
    const float texture[4] = {0.25f, 2.0f, 0.5f, 3.0f};
    uint8_t expected[36];
    std::memcpy(expected, fields, 20);
    std::memcpy(expected + 20, texture, 16);
    bool found = false;
    for (size_t i = 0; i + sizeof expected <= bytes.size() && !found; ++i)
        found = std::memcmp(&bytes[i], expected, sizeof expected) == 0;
    EXPECT_TRUE(found);

    std::unique_ptr<cPatch> loaded = LoadPatch(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(StorePatch(*loaded), bytes);
    Vector3 a, b;
    patch->Evaluate(0.3f, 0.4f, a);
    loaded->Evaluate(0.3f, 0.4f, b);
    ExpectNear(a, b, 0.0f);
}

TEST(Patch, GridsTheSurfaceCannotReadGiveNothing) {
    // 3 x 3 points: sized and boxed, never evaluated past the nine.
    cPatch small(3, 3);
    small.Update();
    EXPECT_EQ(small.GetControlPoints()->GetCount(), 9);
    EXPECT_FALSE(small.CanEvaluate());
    Vector3 p(5.0f);
    small.Evaluate(0.5f, 0.5f, p);
    ExpectNear(p, V(0, 0, 0), 0.0f);
    auto mesh = TargetMesh(0, 0);
    int vertices = -1, faces = -1;
    small.Tessellate(*mesh, vertices, faces, 1, 0);
    EXPECT_EQ(vertices, 0);
    EXPECT_EQ(faces, 0);
    EXPECT_EQ(small.BuildSolid(nullptr, nullptr), nullptr);
    small.EmitHQ(nullptr); // adds nothing, needs no render

    scene_test::RecordingView view;
    Matrix4 identity;
    identity.SetIdentity();
    small.DrawWire(&view, identity, identity);
    EXPECT_TRUE(view.GetSegments().empty());

    // A 4 x 4 grid whose array lost its points reads nothing either.
    cPatch shrunk(4, 4);
    shrunk.GetControlPoints()->SetSize(8);
    EXPECT_FALSE(shrunk.CanEvaluate());

    // Sizes past what a mesh could hold are refused before anything changes.
    cPatch huge(4, 4);
    const int32_t rows = 100000;
    ASSERT_EQ(huge.SetProperty(PROPERTY_PATCH_ROWS, &rows, 4), kPropertyOk);
    EXPECT_TRUE(Catch<cQLOException>([&] { huge.Update(); }));
    EXPECT_EQ(huge.GetControlPoints()->GetCount(), 16);
}

TEST(Patch, WireframeDrawsBothFamiliesOfIsoLines) {
    auto patch = BulgingPatch();
    patch->SetSegments(2, 3);
    scene_test::RecordingView view;
    Matrix4 identity;
    identity.SetIdentity();
    // z = 0 to 1 is not inside the view volume, so every line is clipped.
    patch->DrawWire(&view, identity, identity);
    // Three lines of constant u with three segments, four of constant v with two.
    ASSERT_EQ(view.GetSegments().size(), 3u * 3u + 4u * 2u);
    // The first line runs along v at u = 0 from P(0, 0).
    ExpectNear(view.GetSegments()[0].from, V(0, 0, 0));
    Vector3 end;
    patch->Evaluate(0.0f, 1.0f / 3.0f, end);
    ExpectNear(view.GetSegments()[0].to, end);
}
