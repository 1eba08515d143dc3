/*
 * Exercises cSphere, which turns radii, exponents, a level and two flags into a triangle mesh.
 * Parameters go in through the constructor and setters, and Update then builds the geometry from
 * them, so the tests set first, update next and inspect last. Counts, welding, shaping and the
 * seam are checked on the built mesh. The archive tests rely on a sphere storing its parameters
 * without its geometry, so a loaded one has no vertices until it is updated. ImageOfVersion
 * rewrites the end of a stored image for the two version tests and depends on the layout that
 * kSphereTail measures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshOperations.h"
#include "geometry/cSphere.h"
#include "mesh_fixture.h"
#include "scene/scene_fixture.h"
#include "surface_fixture.h"

using core_test::Catch;
using namespace surface_test;

namespace {

// The sphere's own fields close its image: version, radii, exponents, level,
// keep faceted and seam, 40 bytes.
constexpr size_t kSphereTail = 40;

struct SphereCase {
    const char* name;
    uint32_t level;
    bool seam, faceted;
    int triangles, vertices;
};

// From level 1 on, each level multiplies the triangles by four: 8 * 4 * 4 = 128 at level 3, 32768
// at level 7. A faceted mesh gives each triangle its own three vertices, 3 * 128 = 384. A welded
// closed one has half as many vertices as triangles plus two, 128 / 2 + 2 = 66. At level 3 the
// seam adds 32 triangles, hence 160 and 480.
const SphereCase kCounts[] = {
    {"level 0 is the octahedron", 0, false, false, 8, 6},
    {"level 1 faceted", 1, false, true, 8, 24},
    {"level 1 welded", 1, false, false, 8, 6},
    {"level 3 faceted", 3, false, true, 128, 384},
    {"level 3 welded", 3, false, false, 128, 66},
    {"level 3 with the seam", 3, true, true, 160, 480},
    {"level 7 welded", 7, false, false, 32768, 16386},
    {"level 9 builds level 7", 9, false, false, 32768, 16386},
};

TEST(Sphere, LevelsGiveTheirTriangleAndVertexCounts) {
    for (const SphereCase& c : kCounts) {
        cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
        sphere.SetLevel(c.level);
        sphere.SetSeam(c.seam);
        sphere.SetKeepFaceted(c.faceted);
        sphere.Update();
        EXPECT_EQ(sphere.GetFaceCount(), c.triangles) << c.name;
        EXPECT_EQ(sphere.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(sphere.GetVerticesPerFace(), 3) << c.name;
        // A level above 7 reads back as 7, so the getter agrees with the mesh that was built.
        EXPECT_EQ(sphere.GetLevel(), c.level > 7 ? 7u : c.level) << c.name;
    }
}

TEST(Sphere, ConstructionSetsKindMappingAndNoGeometry) {
    cSphere sphere(Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(sphere.GetKind(), kSphereKind);
    EXPECT_EQ(GetInt(sphere, PROPERTY_PART_MAPPING), MAPPING_SPHERICAL);
    // The constructor builds nothing; the level of 3 and the exponents of 1 checked below are the
    // defaults other tests here lean on when they call Update straight away.
    EXPECT_FALSE(sphere.IsGeometryStored());
    EXPECT_EQ(sphere.GetVertexCount(), 0);
    mesh_test::ExpectNear(GetVector(sphere, PROPERTY_SPHERE_RADII), Vector3(2.0f, 3.0f, 4.0f));
    mesh_test::ExpectNear(GetVector(sphere, PROPERTY_SPHERE_EXPONENTS), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(GetInt(sphere, PROPERTY_SPHERE_LEVEL), 3);
    EXPECT_EQ(sphere.Duplicate(), nullptr);
    std::unique_ptr<CObject> made(RUNTIME_CLASS(cSphere)->CreateObject());
    EXPECT_TRUE(made && made->IsKindOf(RUNTIME_CLASS(cSphere)));
}

// Three property ids share one integer: a write through PROPERTY_INT2 shows through alias A, and a
// write through alias B shows through both others.
TEST(Sphere, Properties180And181AreTheObjectsFourth) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    SetInt(sphere, PROPERTY_INT2, 77);
    EXPECT_EQ(GetInt(sphere, PROPERTY_SPHERE_ALIAS_A), 77);
    SetInt(sphere, PROPERTY_SPHERE_ALIAS_B, 5);
    EXPECT_EQ(GetInt(sphere, PROPERTY_INT2), 5);
    EXPECT_EQ(GetInt(sphere, PROPERTY_SPHERE_ALIAS_A), 5);
}

// Welding while generating must equal generating faceted and welding after.
TEST(Sphere, WeldingWhileGeneratingEqualsTheWeldAfterwards) {
    struct Case {
        const char* name;
        uint32_t level;
        bool seam;
        Vector3 radii, exponents;
    } cases[] = {
        {"plain level 4", 4, false, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {"seam level 5", 5, true, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {"shaped and stretched", 4, false, {3.0f, 0.5f, 2.0f}, {0.3f, 2.5f, 0.0f}},
        {"level 6", 6, false, {1.0f, 2.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        // Tiny radii put distinct corners within the tolerance of each other.
        {"tiny radii", 3, false, {1e-7f, 1e-7f, 1e-7f}, {1.0f, 1.0f, 1.0f}},
        // Infinity times 0 is not a number: such corners never join.
        {"infinite radius", 3, false, {INFINITY, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {"exponent 0 folds corners together", 3, true, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        cSphere welded(c.radii), faceted(c.radii);
        // Both spheres get the same parameters; the keep-faceted flag set afterwards is the sole
        // difference between them.
        for (cSphere* s : {&welded, &faceted}) {
            s->SetLevel(c.level);
            s->SetSeam(c.seam);
            s->SetExponents(c.exponents);
        }
        faceted.SetKeepFaceted(true);
        welded.Update();
        faceted.Update();
        // The qualified call runs cMesh's own weld without virtual dispatch, so the reference
        // result comes from the general mesh operation.
        faceted.cMesh::Operation(MeshOperationRecord{MESH_OP_WELD});
        // The counts must match before the loop, which uses one index for both vertex arrays.
        ASSERT_EQ(welded.GetVertexCount(), faceted.GetVertexCount()) << c.name;
        for (int i = 0; i < welded.GetVertexCount(); ++i)
            ASSERT_TRUE(SameBits(Point(welded, i), Point(faceted, i))) << c.name << " vertex " << i;
        // Equal faces mean the corners were joined in the same order too, not just into the same
        // set of points.
        EXPECT_EQ(mesh_test::Faces(welded), mesh_test::Faces(faceted)) << c.name;
    }
}

// Level 7 has 32768 triangles, so faceted it needs 3 * 32768 = 98304 vertices and is refused,
// while the welded level 7 in kCounts fits with 16386.
TEST(Sphere, AFacetedLevelOverTheVertexLimitIsRefusedLeavingNoGeometry) {
    for (bool seam : {false, true}) {
        cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
        // A successful build comes first, so that the zero counts after the exception show the old
        // geometry being dropped rather than never made.
        sphere.Update();
        ASSERT_GT(sphere.GetVertexCount(), 0);
        sphere.SetLevel(7);
        sphere.SetSeam(seam);
        sphere.SetKeepFaceted(true);
        EXPECT_TRUE(Catch<cQLOException>([&] { sphere.Update(); })) << seam;
        EXPECT_EQ(sphere.GetVertexCount(), 0) << seam;
        EXPECT_EQ(sphere.GetFaceCount(), 0) << seam;
    }
}

TEST(Sphere, ExponentBelowTheLimitMakesEveryCoordinateOne) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    sphere.SetLevel(2);
    // Faceted vertices stay in face order, which lets the level 1 check below find the corners of
    // base face 0 at points 0, 1 and 2.
    sphere.SetKeepFaceted(true);
    sphere.SetExponents(Vector3(0.0f, 1.0f, 1.0f));
    sphere.Update();
    // An x exponent of 0 drops the size of x and leaves its sign, so even corners with x = 0 end
    // up at distance 1.
    for (const Vector3& p : Points(sphere))
        EXPECT_EQ(std::fabs(p.x), 1.0f);
    sphere.SetLevel(1);
    sphere.Update();
    // Base face 0 is (1, 0, 0), (0, 0, 1), (0, 1, 0).
    EXPECT_EQ(Point(sphere, 0).x, 1.0f);
    EXPECT_EQ(Point(sphere, 1).x, -1.0f); // x = 0 gives -1
    EXPECT_EQ(Point(sphere, 2).x, -1.0f); // (0, 1, 0)
}

TEST(Sphere, RadiiScaleTheBox) {
    cSphere sphere(Vector3(2.0f, 1.0f, 1.0f));
    sphere.Update();
    const BoundingBox* box = sphere.GetBBox();
    mesh_test::ExpectNear(box->min, Vector3(-2.0f, -1.0f, -1.0f));
    mesh_test::ExpectNear(box->max, Vector3(2.0f, 1.0f, 1.0f));
}

// With radii (2, 3, 4) the seam corner lies at z = -0.015625 * 4 = -0.0625, beside the +x corner
// at z = 0. The default sphere is welded, so each position must occur exactly once; two at +x and
// none at the seam would mean the seam had collapsed.
TEST(Sphere, TheSeamKeepsItsCornerApartFromPlusX) {
    cSphere sphere(Vector3(2.0f, 3.0f, 4.0f));
    sphere.SetSeam(true);
    sphere.Update();
    int onX = 0, onSeam = 0;
    for (const Vector3& p : Points(sphere)) {
        if (p.x == 2.0f && p.y == 0.0f && p.z == 0.0f) ++onX;
        // 0.015625 is 1/64, a power of two, so the product is exact and can be compared with ==.
        if (p.x == 2.0f && p.y == 0.0f && p.z == -0.015625f * 4.0f) ++onSeam;
    }
    EXPECT_EQ(onX, 1);
    EXPECT_EQ(onSeam, 1);
}

TEST(Sphere, SaveAndLoadKeepParametersNotGeometry) {
    cSphere sphere(Vector3(2.0f, 3.0f, 4.0f));
    sphere.SetExponents(Vector3(0.5f, 1.5f, 2.0f));
    sphere.SetLevel(5);
    sphere.SetKeepFaceted(true);
    sphere.SetSeam(true);
    sphere.Update();
    auto loaded = LOAD_OBJECT(cSphere, StoreObject(sphere));
    ASSERT_TRUE(loaded);
    // No vertices come back from the archive; the Update further down rebuilds them from the
    // loaded parameters.
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    mesh_test::ExpectNear(loaded->GetRadii(), Vector3(2.0f, 3.0f, 4.0f));
    mesh_test::ExpectNear(loaded->GetExponents(), Vector3(0.5f, 1.5f, 2.0f));
    EXPECT_EQ(loaded->GetLevel(), 5u);
    EXPECT_TRUE(loaded->IsKeptFaceted());
    EXPECT_TRUE(loaded->HasSeam());
    loaded->Update();
    EXPECT_EQ(loaded->GetVertexCount(), sphere.GetVertexCount());
}

// An image of the given version: the current one's tail rewritten, the
// fields that version lacks left off.
Bytes ImageOfVersion(cSphere& sphere, int32_t version) {
    Bytes bytes = StoreObject(sphere);
    // The sphere's fields must be the last bytes of the image. A field added to them changes
    // kSphereTail, or this cut lands in the wrong place.
    const size_t at = bytes.size() - kSphereTail;
    bytes.resize(at);
    core_test::PutU32(bytes, static_cast<uint32_t>(version));
    for (float f : {2.0f, 3.0f, 4.0f, 1.0f, 1.0f, 1.0f})
        core_test::PutF32(bytes, f);
    // Level 2 differs from the constructor's 3, so reading it back proves that it came from the
    // image.
    core_test::PutU32(bytes, 2);
    // The tail is 32 bytes for version 1, 36 for version 2 and 40 for version 3. Both flags are
    // written as 1, so a flag that loads as false was absent from the image.
    if (version >= 2) core_test::PutU32(bytes, 1);
    if (version >= 3) core_test::PutU32(bytes, 1);
    return bytes;
}

TEST(Sphere, OlderImagesReadTheFlagsTheyLackAsZero) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    for (int32_t version : {1, 2, 3}) {
        auto loaded = LOAD_OBJECT(cSphere, ImageOfVersion(sphere, version));
        ASSERT_TRUE(loaded) << version;
        EXPECT_EQ(loaded->GetLevel(), 2u);
        EXPECT_EQ(loaded->IsKeptFaceted(), version >= 2) << version;
        EXPECT_EQ(loaded->HasSeam(), version >= 3) << version;
    }
}

TEST(Sphere, AnImageOfAnUnknownVersionRaisesTheArchiveException) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    // Version 4 gets the same fields as version 3, so the version number alone has to cause the
    // refusal.
    for (int32_t version : {0, -1, 4}) {
        const Bytes bytes = ImageOfVersion(sphere, version);
        EXPECT_TRUE(Catch<CArchiveException>([&] { LOAD_OBJECT(cSphere, bytes); })) << version;
    }
}

TEST(Sphere, AMeshCopyKeepsItsVerticesThroughSaveAndLoad) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    sphere.Update();
    std::unique_ptr<cPart> copy(sphere.CreateMesh());
    ASSERT_TRUE(copy);
    // The copy is a plain cMesh, and unlike the sphere it stores its geometry: the default level 3
    // welded counts, 66 and 128, return without an Update.
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(cMesh));
    auto loaded = LOAD_OBJECT(cMesh, StoreObject(*copy));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 66);
    EXPECT_EQ(loaded->GetFaceCount(), 128);
}

TEST(Sphere, VRMLIsTheMeshBetweenSphereComments) {
    cSphere sphere(Vector3(1.0f, 1.0f, 1.0f));
    sphere.Update();
    const std::string text = scene_test::VRMLText(sphere, 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("\t# sphere begin\n", 0), 0u) << text;
    const std::string end = "\t# sphere end\n";
    // Without this check a shorter text would make the unsigned subtraction below wrap and substr
    // throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

} // namespace
