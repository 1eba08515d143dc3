// Surfaces of revolution: the four builds (closed or open profile, full or
// partial turn), winding by the profile's direction, end caps and their
// texture coordinates, degenerate input, the property of the profile, the
// archive image and VRML read by an independent reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cSOR.h"
#include "mesh_fixture.h"
#include "profile_fixture.h"
#include "scene/scene_fixture.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using mesh_test::ExpectNear;
using mesh_test::Face;
using mesh_test::Faces;
using mesh_test::V;
using profile_test::Reversed;
using profile_test::SignedVolume;
using profile_test::XY;

namespace {

// The cSOR constructor takes its angle as an int holding the float's bit pattern, not a converted
// number: 1.25f is passed as 0x3FA00000, where a plain conversion would pass 1. memcpy copies the
// bits without breaking the aliasing rules.
int AngleBits(float angle) {
    int bits = 0;
    std::memcpy(&bits, &angle, sizeof bits);
    return bits;
}

// Fills the profile the surface already owns and then builds it, so the caller gets finished
// geometry. An exception from Update passes through, and the unique_ptr frees the surface.
std::unique_ptr<cSOR> MakeSOR(const std::vector<XY>& profile, int segments, float angle) {
    auto sor = std::make_unique<cSOR>(segments, AngleBits(angle));
    profile_test::FillProfile(*sor->GetProfile(), profile);
    sor->Update();
    return sor;
}

// A profile is closed when its last point repeats the first: five points here make four edges. The
// arc below is open, with both ends on the axis x = 0.
const std::vector<XY> kClosedSquare = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}, {0.5f, 0}};
const std::vector<XY> kOpenArc = {{0, -1}, {1, 0}, {0, 1}};
constexpr float kFullTurn = 6.2831855f;

} // namespace

TEST(SurfaceOfRevolution, ConstructionTakesTheAngleBitsAndSetsTheGeneratorsMapping) {
    cSOR sor(16, AngleBits(1.25f));
    EXPECT_EQ(sor.GetKind(), kSORKind);
    EXPECT_EQ(sor.GetSegments(), 16u);
    EXPECT_EQ(sor.GetAngle(), 1.25f);
    int32_t mapping = 0;
    ASSERT_EQ(sor.GetProperty(PROPERTY_PART_MAPPING, &mapping, 4), kPropertyOk);
    EXPECT_EQ(mapping, MAPPING_GENERATOR);
    EXPECT_EQ(sor.GetVertexCount(), 0);
    EXPECT_EQ(sor.Duplicate(), nullptr);
}

// A surface has one row per profile point with segments + 1 vertices in it: the closed square at
// 16 segments gives 5 * 17 = 85 vertices and 4 edges * 16 * 2 = 128 triangles. On the arc each
// edge touches the axis and yields one triangle per segment, 2 * 8 = 16. A partial turn adds two
// caps with their own vertices, 8 in both capped cases here.
TEST(SurfaceOfRevolution, BuildCounts) {
    struct Case {
        const char* name;
        std::vector<XY> profile;
        int segments;
        // 6.2831845f lies two float steps below kFullTurn and still counts as full; 6.283184f is
        // the next float down and gets caps. A changed tolerance shows up between these two
        // neighbours.
        float angle;
        // perFace is 0 for the capped surfaces, whose faces carry their own sizes, and 3 for the
        // others, even when they are empty.
        int vertices, faces, perFace;
    } cases[] = {
        {"closed square, full turn", kClosedSquare, 16, kFullTurn, 85, 128, 3},
        {"open arc, full turn", kOpenArc, 8, kFullTurn, 27, 16, 3},
        {"6.2831845 is a full turn", kOpenArc, 8, 6.2831845f, 27, 16, 3},
        // The open arc's region (closed along the axis) is two triangles per cap.
        {"6.283184 gets caps", kOpenArc, 8, 6.283184f, 27 + 8, 16 + 4, 0},
        {"closed square, quarter turn", kClosedSquare, 4, 1.5707964f, 25 + 8, 32 + 2, 0},
        {"no segments", kClosedSquare, 0, kFullTurn, 0, 0, 3},
        {"an open profile of 2 points", {{0, 0}, {0, 1}}, 8, kFullTurn, 0, 0, 3},
        {"a closed profile of 1 point", {{1, 1}}, 8, kFullTurn, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sor = MakeSOR(c.profile, c.segments, c.angle);
        EXPECT_EQ(sor->GetVertexCount(), c.vertices);
        EXPECT_EQ(sor->GetFaceCount(), c.faces);
        EXPECT_EQ(sor->GetVerticesPerFace(), c.perFace);
    }
}

TEST(SurfaceOfRevolution, OpenProfileMakesFansAroundThePoles) {
    auto sor = MakeSOR(kOpenArc, 8, kFullTurn);
    const std::vector<Face> faces = Faces(*sor);
    // With 9 vertices per row the poles' rows start at 0 and 18. The first 8 faces share vertex 0
    // and the next 8 share vertex 18, though each pole has a whole row of coincident vertices.
    for (int l = 0; l < 8; ++l) {
        EXPECT_EQ(faces[static_cast<size_t>(l)][0], 0);
        EXPECT_EQ(faces[static_cast<size_t>(8 + l)][0], 18);
    }
    // Rows turn about y: point (1, 0) at a quarter of the turn lies on +z.
    Vector3 p;
    // Row 1 starts at vertex 9 and belongs to the point (1, 0); step 2 of 8 is a quarter of the
    // turn.
    sor->GetVertices()->GetPoint(9 + 2, p);
    ExpectNear(p, V(0, 0, 1));
    // U follows the turn, 2 / 8 = 0.25, and V the profile, whose middle point is halfway along.
    EXPECT_FLOAT_EQ(sor->GetVertices()->GetValue(kMeshChannelU, 9 + 2), 0.25f);
    EXPECT_FLOAT_EQ(sor->GetVertices()->GetValue(kMeshChannelU + 1, 9 + 2), 0.5f);
}

TEST(SurfaceOfRevolution, ReversingTheProfileReversesEveryFace) {
    // The winding follows the profile's direction, so the surface keeps
    // facing the same way: the volume its faces enclose keeps its sign.
    for (const auto& profile : {kClosedSquare, kOpenArc}) {
        auto forward = MakeSOR(profile, 12, kFullTurn);
        auto backward = MakeSOR(Reversed(profile), 12, kFullTurn);
        // At 12 segments a row has 13 vertices, so 13 and 14 are the first two of the second row.
        // Reversing the profile swaps them and thus the winding.
        EXPECT_EQ(Faces(*forward)[0], (Face{0, 13, 14}));
        EXPECT_EQ(Faces(*backward)[0], (Face{0, 14, 13}));
        const double a = SignedVolume(*forward), b = SignedVolume(*backward);
        // Rules out two volumes near zero, which would make the comparison below pass without
        // showing anything about the facing.
        EXPECT_GT(std::fabs(a), 0.1);
        EXPECT_NEAR(a, b, 1e-4);
    }
}

TEST(SurfaceOfRevolution, PartialTurnEndCapIsTheStartCapTurnedAndMirrored) {
    const float quarter = 1.5707964f;
    auto sor = MakeSOR(kClosedSquare, 4, quarter);
    // One quad per cap: vertices 0-3 start cap, 4-7 end cap, faces 0 and 1.
    ASSERT_EQ(sor->GetFaceSize(0), 4);
    // After a quarter turn the distance from the axis, x on the start cap, becomes z on the end
    // cap, while y stays. U is mirrored and V kept.
    for (int k = 0; k < 4; ++k) {
        Vector3 start, end;
        sor->GetVertices()->GetPoint(k, start);
        sor->GetVertices()->GetPoint(4 + k, end);
        EXPECT_NEAR(end.x, 0.0f, 1e-6f); // the plane x = 0
        EXPECT_FLOAT_EQ(end.y, start.y);
        EXPECT_NEAR(end.z, start.x, 1e-6f);
        const float u = sor->GetVertices()->GetValue(kMeshChannelU, k);
        EXPECT_FLOAT_EQ(sor->GetVertices()->GetValue(kMeshChannelU, 4 + k), 1.0f - u);
        EXPECT_FLOAT_EQ(sor->GetVertices()->GetValue(kMeshChannelU + 1, 4 + k),
                        sor->GetVertices()->GetValue(kMeshChannelU + 1, k));
        // The square's corners lie on the sides of the cap's bounding box, so u takes just the two
        // extreme values.
        EXPECT_TRUE(u == 0.0f || u == 1.0f);
    }
    // The end cap's face is the start cap's shifted and reversed.
    const std::vector<Face> faces = Faces(*sor);
    const Face& s = faces[0];
    // With a start face of {0, 1, 2, 3} this expects {5, 4, 7, 6}: the same corners, 4 higher,
    // walked the other way round so that the caps face apart.
    EXPECT_EQ(faces[1], (Face{s[1] + 4, s[0] + 4, s[3] + 4, s[2] + 4}));
    // Side faces are triangles with their own counts.
    EXPECT_EQ(sor->GetFaceSize(2), 3);
    sor->Update(); // normals and box over a well-formed mesh
}

TEST(SurfaceOfRevolution, CapOfAFlatProfileHasNoTextureSpread) {
    // A closed profile of no height: the cap box has no height, v is 0.
    auto sor = MakeSOR({{0.5f, 0}, {1, 0}, {0.5f, 0}}, 4, 1.0f);
    // Dividing by the zero height of the cap box would give NaN or infinity, which this looks for
    // across the side and cap vertices alike.
    for (int k = 0; k < sor->GetVertexCount(); ++k)
        EXPECT_TRUE(std::isfinite(sor->GetVertices()->GetValue(kMeshChannelU + 1, k)));
}

TEST(SurfaceOfRevolution, TooManyVerticesAreRefusedLeavingNoGeometry) {
    // Built once at a small size, so the zero counts below show that a refused Update discards the
    // earlier mesh.
    auto sor = MakeSOR(kClosedSquare, 4, kFullTurn);
    sor->SetSegments(20000); // 5 x 20,001 vertices
    EXPECT_TRUE(Catch<cQLOException>([&] { sor->Update(); }));
    EXPECT_EQ(sor->GetVertexCount(), 0);
    EXPECT_EQ(sor->GetFaceCount(), 0);
    // In 32 bits segments + 1 would wrap to 0 here and look like a tiny mesh; the request has to
    // be refused all the same.
    sor->SetSegments(0xFFFFFFFFu);
    EXPECT_TRUE(Catch<cQLOException>([&] { sor->Update(); }));
}

TEST(SurfaceOfRevolution, ProfilePropertyTakesOnlyAFreshArrayWithXY) {
    cSOR sor(8, AngleBits(kFullTurn));
    // The property's value is the pointer itself, so the call passes the address of p and the size
    // of a pointer.
    auto set = [&](CObject* p) { return sor.SetProperty(PROPERTY_SOR_PROFILE, &p, int(sizeof p)); };
    cVertArray xOnly(0x800000, 3);
    EXPECT_EQ(set(nullptr), kPropertyUnknown);
    EXPECT_EQ(set(&xOnly), kPropertyUnknown);
    // The surface's own arrays are refused as well: accepting one would leave the same array in
    // two roles or as its own replacement.
    EXPECT_EQ(set(sor.GetProfile()), kPropertyUnknown);
    EXPECT_EQ(set(sor.GetVertices()), kPropertyUnknown);
    cVertArray* old = sor.GetProfile();
    auto fresh = std::make_unique<cVertArray>(1, 0);
    ASSERT_EQ(set(fresh.get()), kPropertyOk);
    // On success the surface owns the new array, so release gives it up here; otherwise it would
    // be deleted twice. Had the call failed, the assertion above would have returned with fresh
    // still owning it.
    EXPECT_EQ(sor.GetProfile(), fresh.release());
    delete old; // the replaced profile is the caller's

    uint32_t segments = 0;
    float angle = 0;
    ASSERT_EQ(sor.GetProperty(PROPERTY_SOR_SEGMENTS, &segments, 4), kPropertyOk);
    ASSERT_EQ(sor.GetProperty(PROPERTY_SOR_ANGLE, &angle, 4), kPropertyOk);
    EXPECT_EQ(segments, 8u);
    EXPECT_EQ(angle, kFullTurn);
}

TEST(SurfaceOfRevolution, ArchiveKeepsTheProfileNotTheGeometry) {
    auto sor = MakeSOR(kClosedSquare, 16, kFullTurn);
    const auto bytes = Store([&](CArchive& ar) { ar.WriteObject(sor.get()); });
    std::unique_ptr<cSOR> loaded;
    Load(bytes, [&](CArchive& ar) {
        // ReadObject checks the stored class against the one given, which is what allows the
        // static_cast.
        loaded.reset(static_cast<cSOR*>(ar.ReadObject(RUNTIME_CLASS(cSOR))));
    });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexCount(), 0);
    EXPECT_EQ(loaded->GetProfile()->GetCount(), 5);
    EXPECT_EQ(loaded->GetSegments(), 16u);
    EXPECT_EQ(loaded->GetAngle(), kFullTurn);
    loaded->Update();
    EXPECT_EQ(loaded->GetVertexCount(), 85);
    // The loaded surface is stored after its Update, so equal bytes also show that built geometry
    // leaves no trace in the image.
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteObject(loaded.get()); }), bytes);
}

TEST(SurfaceOfRevolution, CreateMeshIsAPlainUpdatedCopy) {
    auto sor = MakeSOR(kClosedSquare, 16, 1.0f);
    std::unique_ptr<cPart> copy(sor->CreateMesh());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(cMesh));
    auto* mesh = static_cast<cMesh*>(copy.get());
    EXPECT_EQ(mesh->GetVertexCount(), sor->GetVertexCount());
    // Each cap's quad becomes two triangles, 128 + 4 = 132 faces, without new vertices.
    EXPECT_EQ(mesh->GetFaceCount(), 128 + 2 * 2); // the caps' quads split
    EXPECT_TRUE(mesh->IsGeometryStored());
}

TEST(SurfaceOfRevolution, VRMLIsBracketedByItsComments) {
    auto sor = MakeSOR(kOpenArc, 8, kFullTurn);
    const std::string text = scene_test::VRMLText(*sor, 1);
    EXPECT_EQ(text.rfind("\t# SOR begin \n", 0), 0u) << text;
    EXPECT_NE(text.find("\t# SOR end \n"), std::string::npos) << text;
}

#ifdef QUILO_VRML_READER
TEST(SurfaceOfRevolution, AnIndependentReaderCountsItsPointsAndFaces) {
    // The full turn covers the triangles alone; 2.0 adds the two quad caps, for 85 + 8 = 93 points
    // and 128 + 2 = 130 faces.
    for (float angle : {kFullTurn, 2.0f}) {
        auto sor = MakeSOR(kClosedSquare, 16, angle);
        // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/quilo-sor-XXXXXX";
        ::close(::mkstemp(path));
        {
            CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
            file.WriteString("#VRML V1.0 ascii\n\n");
            sor->OutputVRML(&file, 0, nullptr);
            // The file has to be closed, and its buffer flushed, before the reader opens it by
            // name.
            file.Close();
        }
        bool ok = false;
        const std::string nodes = scene_test::ReadBack(path, ok, "--counts");
        EXPECT_TRUE(ok) << scene_test::ReadText(path);
        // A quad counts as one face, so the full turn expects Coordinate3 85 followed by
        // IndexedFaceSet 128.
        const std::string expected = "Coordinate3 " + std::to_string(sor->GetVertexCount()) +
                                     "\nIndexedFaceSet " + std::to_string(sor->GetFaceCount()) +
                                     "\n";
        EXPECT_NE(nodes.find(expected), std::string::npos) << nodes;
        ::remove(path);
    }
}
#else
// Keeps the test's name in builds without the reader, so that it is reported as skipped instead of
// vanishing.
TEST(SurfaceOfRevolution, AnIndependentReaderCountsItsPointsAndFaces) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif
