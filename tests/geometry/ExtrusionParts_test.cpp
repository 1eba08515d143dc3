// The generated parts of an extrusion: the caps at the front and back planes
// with their single normals, the side and bevel parts and their patches, the
// texture placement along the contour, the mesh of the whole extrusion, the
// order of the internal group's children, the empty caps after requests and
// the VRML read back by an independent reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "extrusion_fixture.h"
#include "geometry/cExtrusionCap.h"
#include "geometry/cExtrusionSide.h"
#include "geometry/cMesh.h"
#include "geometry/cPath.h"
#include "platform/rwl/rwl20.h"
#include "scene/cGroup.h"
#include "scene/scene_fixture.h"

using namespace extrusion_test;

namespace {

// Update throws the internal group away, so BuildGroup has to come after it and after the last
// parameter is set; tests can then read the children straight away. The bevel size is 1 for every
// style. The group is checked with EXPECT because ASSERT needs a function that returns void.
std::unique_ptr<cExtrusion> Built(const std::vector<Polygon>& contours, int style, float depth,
                                  int solid = 1) {
    auto e = MakeExtrusion(contours);
    e->GetBevelParams()->style = style;
    e->GetBevelParams()->size = 1.0f;
    e->GetBevelParams()->depth = depth;
    e->SetSolid(solid);
    e->Update();
    EXPECT_NE(e->BuildGroup(), nullptr);
    return e;
}

// The part still belongs to the extrusion's group, so the pointer is good only until the next
// Update. Index 0 is the front cap and 1 the back cap; sides and bevels start at 2, and a flat
// shape has index 0 alone.
cPart* ChildPart(cExtrusion& e, int i) {
    return e.GetInternalGroup()->GetChild(i)->GetPart();
}

TEST(ExtrusionCaps, FrontAtZeroBackAtDepthReversed) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    auto* front = dynamic_cast<cExtrusionCap*>(ChildPart(*e, 0));
    auto* back = dynamic_cast<cExtrusionCap*>(ChildPart(*e, 1));
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(front->GetEnd(), EXTRUSION_FRONT);
    EXPECT_EQ(back->GetEnd(), EXTRUSION_BACK);
    // A cap reports the runtime class of a plain mesh, so only dynamic_cast tells it from other
    // meshes.
    EXPECT_EQ(front->GetRuntimeClass(), RUNTIME_CLASS(cMesh));

    // A cap holds no triangles until it is asked for them. Faces, vertices and normals can be read
    // from here to the SetCounts calls at the end, which put both caps back to empty.
    front->TriangulateFront();
    back->TriangulateBack();
    ASSERT_GT(front->GetFaceCount(), 0);
    ASSERT_EQ(front->GetFaceCount(), back->GetFaceCount());
    EXPECT_TRUE(front->HasSingleNormal());
    EXPECT_EQ(front->GetSingleNormal().z, -1.0f);
    EXPECT_EQ(back->GetSingleNormal().z, 1.0f);
    for (int i = 0; i < front->GetVertexCount(); ++i) {
        // Channel 2 is z. The planes are compared exactly: 0 for the front and the depth of 4 for
        // the back, with no tolerance.
        EXPECT_EQ(front->GetVertices()->GetValue(2, i), 0.0f);
        EXPECT_EQ(back->GetVertices()->GetValue(2, i), 4.0f);
    }
    // The face normals agree with the single normals: the back is reversed.
    EXPECT_LT(front->ComputeFaceNormal(0).z, 0.0f);
    EXPECT_GT(back->ComputeFaceNormal(0).z, 0.0f);
    front->SetCounts(0, 0);
    back->SetCounts(0, 0);
}

TEST(ExtrusionCaps, MaterialsAndPlanarMapping) {
    auto e = MakeExtrusion({Square(0, 0, 1)});
    // The four ids differ (10 to 13), so a cap or side that took its material from the wrong slot
    // would show. They are set before BuildGroup, which makes the parts that carry them.
    for (int i = 0; i < 4; ++i)
        e->GetBevelParams()->materialIds[i] = 10 + i;
    e->Update();
    e->BuildGroup();
    int32_t mapping = 0;
    ChildPart(*e, 0)->GetProperty(PROPERTY_PART_MAPPING, &mapping, 4);
    EXPECT_EQ(mapping, MAPPING_PLANAR);
    EXPECT_EQ(ChildPart(*e, 0)->GetMaterialId(), 10 + BEVEL_MATERIAL_FRONT);
    EXPECT_EQ(ChildPart(*e, 1)->GetMaterialId(), 10 + BEVEL_MATERIAL_BACK);
    EXPECT_EQ(ChildPart(*e, 2)->GetMaterialId(), 10 + BEVEL_MATERIAL_SIDE);
}

TEST(ExtrusionCaps, FlatShapeHasOnlyTheFrontCap) {
    // Solid 0 overrides the rest: in spite of the chamfer and the depth of 4 there is no back cap,
    // side or bevel.
    auto e = Built({Square(0, 0, 1)}, BEVEL_CHAMFER, 4.0f, 0);
    EXPECT_EQ(e->GetInternalGroup()->GetChildCount(), 1);
}

TEST(ExtrusionCaps, EmptyAfterEveryRequest) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    auto* front = static_cast<cExtrusionCap*>(ChildPart(*e, 0));
    // The cap fills itself, hands the result over as a separate mesh that the caller owns, and
    // empties itself again. The mesh therefore stays readable below while the cap counts 0
    // vertices.
    std::unique_ptr<cPart> mesh(front->CreateMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(front->GetVertexCount(), 0);
    const std::string text = scene_test::VRMLText(*front, 0);
    EXPECT_EQ(front->GetVertexCount(), 0);
    // rfind with start position 0 can match only at the beginning, so this tests that the text
    // starts with the line.
    EXPECT_EQ(text.rfind("# extrusion front mesh begin \n", 0), 0u) << text;
    EXPECT_NE(text.find("# front or back mesh end \n"), std::string::npos);
    // The mesh handed out carries planar texture coordinates over the box.
    auto* m = static_cast<cMesh*>(mesh.get());
    EXPECT_TRUE(m->GetVertices()->GetFormat() & 0x10);
    EXPECT_FALSE(m->HasSingleNormal());
    EXPECT_EQ(m->GetTriangleCount(), 2);
}

// Children: front, back, then per contour its side and (style not 0) its bevel.
TEST(ExtrusionSides, PatchesPerPartByStyle) {
    auto straight = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    ASSERT_EQ(straight->GetInternalGroup()->GetChildCount(), 3);
    auto* side = dynamic_cast<cExtrusionSide*>(ChildPart(*straight, 2));
    ASSERT_NE(side, nullptr);
    // One patch for each contour segment and profile segment: 4 edges times 1 segment over the
    // depth.
    EXPECT_EQ(side->GetPatchCount(), 4);
    // A side reports only the base class, so code that needs the side itself has to use
    // dynamic_cast.
    EXPECT_EQ(side->GetRuntimeClass(), RUNTIME_CLASS(cPart));

    auto bevelled = Built({Square(0, 0, 10), Square(2, 2, 6)}, BEVEL_CHAMFER, 4.0f);
    // Two caps, then a side and a bevel for each of the two contours: 2 + 2 * 2 = 6. Contour 0 has
    // children 2 and 3, contour 1 has 4 and 5.
    ASSERT_EQ(bevelled->GetInternalGroup()->GetChildCount(), 6);
    for (int contour = 0; contour < 2; ++contour) {
        auto* s = dynamic_cast<cExtrusionSide*>(ChildPart(*bevelled, 2 + 2 * contour));
        auto* b = dynamic_cast<cExtrusionSide*>(ChildPart(*bevelled, 3 + 2 * contour));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(s->GetContourIndex(), contour);
        EXPECT_EQ(s->GetPatchCount(), 4);
        // A chamfer bevel has 2 profile segments, so 4 edges give 4 * 2 = 8 patches, while the
        // side keeps one segment and 4 patches.
        EXPECT_EQ(b->GetPatchCount(), 8);
    }
}

TEST(ExtrusionSides, ChordMappingPlacesPatchesAlongTheContour) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    auto* side = static_cast<cExtrusionSide*>(ChildPart(*e, 2));
    // Each edge is 1 of a perimeter of 4, so it takes 0.25 of u and starts where the edges before
    // it end. The single profile segment takes the whole of v.
    const float offsets[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(side->GetPlacement(k).uOffset, offsets[k], 1e-6f) << k;
        EXPECT_NEAR(side->GetPlacement(k).uScale, 0.25f, 1e-6f) << k;
        EXPECT_NEAR(side->GetPlacement(k).vScale, 1.0f, 1e-6f) << k;
    }
}

// The tessellated side carries each patch's placement: a patch's first
// vertex at (u offset, v offset), its last at the far ends, whatever the
// grid (straight sides of one segment, rounded bevels of several).
TEST(ExtrusionSides, TessellatedPatchesCarryTheirPlacement) {
    for (const int style : {BEVEL_STRAIGHT, BEVEL_ROUNDED}) {
        auto e = Built({Square(0, 0, 1)}, style, 4.0f);
        // Starting at 2 skips the caps, which are not sides; the static_cast below relies on that.
        // The straight style has one part here, the rounded style a side and a bevel.
        for (int child = 2; child < e->GetInternalGroup()->GetChildCount(); ++child) {
            auto* side = static_cast<cExtrusionSide*>(ChildPart(*e, child));
            std::unique_ptr<cMesh> mesh = side->Tessellate(26, false);
            const cVertArray& v = *mesh->GetVertices();
            // Patches share no vertices and all have the same grid, so the vertices divide evenly
            // and patch n starts at n * perPatch. A straight side has 16 vertices for 4 patches:
            // patch 1 has vertices 4 to 7 and runs in u from 0.25 to 0.5.
            const int perPatch = mesh->GetVertexCount() / side->GetPatchCount();
            for (int n = 0; n < side->GetPatchCount(); ++n) {
                SCOPED_TRACE(testing::Message()
                             << "style " << style << " part " << child << " patch " << n);
                const PatchPlacement& place = side->GetPlacement(n);
                const int first = n * perPatch, last = first + perPatch - 1;
                EXPECT_FLOAT_EQ(v.GetValue(kMeshChannelU, first), place.uOffset);
                EXPECT_FLOAT_EQ(v.GetValue(kMeshChannelU + 1, first), place.vOffset);
                EXPECT_FLOAT_EQ(v.GetValue(kMeshChannelU, last), place.uOffset + place.uScale);
                EXPECT_FLOAT_EQ(v.GetValue(kMeshChannelU + 1, last), place.vOffset + place.vScale);
            }
        }
    }
}

// A solid straight unit square: two triangles a cap, two a straight side patch.
TEST(ExtrusionSides, SolidUnitSquareMeshesToTwelveTriangles) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    std::unique_ptr<cPart> mesh(e->CreateMesh());
    auto* m = dynamic_cast<cMesh*>(mesh.get());
    ASSERT_NE(m, nullptr);
    // Two caps of 2 triangles and 4 side patches of 2: 4 + 8 = 12.
    EXPECT_EQ(m->GetTriangleCount(), 12);
    // The side's normals point away from the square.
    auto* side = static_cast<cExtrusionSide*>(ChildPart(*e, 2));
    std::unique_ptr<cMesh> sideMesh = side->Tessellate(26, false);
    for (int f = 0; f < sideMesh->GetFaceCount(); ++f) {
        const Vector3 n = sideMesh->ComputeFaceNormal(f);
        const Vector3 c = sideMesh->FaceCentre(f);
        // The product of the normal with the direction from the square's middle (0.5, 0.5) to the
        // face is positive when the normal points outwards. On the edge y = 0 that direction has y
        // = -0.5, so the normal's y must be negative. z plays no part, as the sides run along it.
        EXPECT_GT(n.x * (c.x - 0.5f) + n.y * (c.y - 0.5f), 0.0f) << f;
    }
    // Two meshes without an update in between share the group.
    cGroup* group = e->GetInternalGroup();
    // CreateMesh reuses a group that is already built; only Update drops it. A rebuild here would
    // leave part pointers such as side above dangling.
    std::unique_ptr<cPart> again(e->CreateMesh());
    EXPECT_EQ(e->GetInternalGroup(), group);
}

TEST(ExtrusionSides, CountsAskedEqualCountsFilled) {
    auto e = Built({Square(0, 0, 10), Square(2, 2, 6)}, BEVEL_ROUNDED, 4.0f);
    for (int child = 2; child < e->GetInternalGroup()->GetChildCount(); ++child) {
        auto* side = static_cast<cExtrusionSide*>(ChildPart(*e, child));
        // The flag chooses between the reduced grid for straight patches and the full subdivision
        // used under a lattice. The count takes no vertex format, so it has to agree with the mesh
        // whichever format is asked for.
        for (bool full : {false, true}) {
            int vertices = 0, triangles = 0;
            side->CountTessellation(full, vertices, triangles);
            std::unique_ptr<cMesh> mesh = side->Tessellate(full ? 18 : 26, full);
            EXPECT_EQ(mesh->GetVertexCount(), vertices);
            EXPECT_EQ(mesh->GetTriangleCount(), triangles);
        }
    }
}

// Only contours with a segment get side parts; a profile of no length
// shares v equally instead of dividing by zero.
TEST(ExtrusionSides, NeedASegmentAndShareZeroLengthsEqually) {
    // The empty contour yields no side but keeps its place in the numbering: two caps and one side
    // make 3 children, and that side names contour 1. With depth 0 the profile has no length, so
    // its single segment gets all of v, while u still follows the edge lengths.
    auto e = Built({{}, Square(0, 0, 1)}, BEVEL_STRAIGHT, 0.0f);
    ASSERT_EQ(e->GetInternalGroup()->GetChildCount(), 3);
    auto* side = static_cast<cExtrusionSide*>(ChildPart(*e, 2));
    EXPECT_EQ(side->GetContourIndex(), 1);
    EXPECT_EQ(side->GetPlacement(0).vScale, 1.0f);
    EXPECT_EQ(side->GetPlacement(0).vOffset, 0.0f);
    EXPECT_NEAR(side->GetPlacement(1).uOffset, 0.25f, 1e-6f);
}

// A host's profile of 6 points holds one whole segment: the patches read
// points 0 to 3 only, and with one segment the bevel part carries it all.
TEST(ExtrusionSides, HostProfileOfPartialSegmentsUsesWholeOnes) {
    auto e = MakeExtrusion({Square(0, 0, 1)});
    e->GetBevelParams()->style = BEVEL_PROFILE;
    auto profile = std::make_unique<cPath>(2);
    cVertArray* v = profile->GetPoints();
    cQLOwordarray* k = profile->GetKinds();
    v->SetSize(6);
    k->SetSize(6);
    for (int i = 0; i < 6; ++i) {
        // z equals the point's index, so the z of a patch corner tells which profile point it was
        // taken from. Points 4 and 5 begin a second segment that lacks its last point.
        v->SetValue(0, i, 0.1f * static_cast<float>(i % 4));
        v->SetValue(1, i, 0.0f);
        v->SetValue(2, i, static_cast<float>(i));
        const uint16_t kind = i == 0 ? PATH_MOVE_CURVE : PATH_CURVE;
        k->SetAt(i, &kind);
    }
    e->SetProfile(profile.release());
    e->Update();
    ASSERT_NE(e->BuildGroup(), nullptr);
    // Two caps and one bevel. A separate side part would have made 4 children.
    ASSERT_EQ(e->GetInternalGroup()->GetChildCount(), 3);
    auto* bevel = static_cast<cExtrusionSide*>(ChildPart(*e, 2));
    // 4 edges times the 1 whole segment; counting the partial one as well would give 8.
    EXPECT_EQ(bevel->GetPatchCount(), 4);
    // Counter-clockwise: row 0 samples the segment's end, point 3.
    EXPECT_EQ(bevel->GetPatch(0)[0].z, 3.0f);
    // Control points are stored in rows of four, so index 12 starts row 3, which samples the
    // segment's start, point 0.
    EXPECT_EQ(bevel->GetPatch(0)[12].z, 0.0f);
    std::unique_ptr<cPart> mesh(e->CreateMesh());
    EXPECT_NE(mesh, nullptr);
}

TEST(ExtrusionSides, NoPatchesRaise) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    cExtrusionSide empty(e.get(), 0, 4, 1, 0);
    // Building a node or submitting raises when there are no patches, and does so with null
    // arguments, so the patches are checked before the target is used. CreateMesh answers null
    // instead of raising.
    EXPECT_NE(core_test::Catch<cQLOException>([&] { empty.BuildSolid(nullptr, nullptr); }),
              nullptr);
    EXPECT_NE(core_test::Catch<cQLOException>([&] { empty.EmitHQ(nullptr); }), nullptr);
    EXPECT_EQ(empty.CreateMesh(), nullptr);
}

TEST(ExtrusionVRML, BeginAndEndLines) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    const std::string text = scene_test::VRMLText(*e, 0);
    // The group's opening line must come first, and the marker texts are matched to the exact
    // spacing, including the two blanks before "side".
    EXPECT_EQ(text.rfind("# extrusion part group begin\n", 0), 0u) << text;
    EXPECT_NE(text.find("# extrusion  side mesh begin\n"), std::string::npos);
    EXPECT_NE(text.find("# extrusion back mesh begin \n"), std::string::npos);
    EXPECT_NE(text.find("# extrusion part group end\n"), std::string::npos);
    cExtrusion none(0);
    none.Update();
    // Without contours not even the group's begin and end lines are written.
    EXPECT_EQ(scene_test::VRMLText(none, 0), "");
}

#ifdef QUILO_VRML_READER
TEST(ExtrusionVRML, AnIndependentReaderReadsIt) {
    auto e = Built({Square(0, 0, 10), Square(2, 2, 6)}, BEVEL_CHAMFER, 4.0f);
    // mkstemp writes the name it picks over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/quilo-extrusion-vrml-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    {
        // The file is opened again by name and cut to nothing. It is closed before the reader
        // runs, so that buffered text has reached the disk.
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        // OutputVRML writes only the nodes; the header line that a VRML 1.0 file must start with
        // comes from the caller.
        file.WriteString("#VRML V1.0 ascii\n\n");
        e->OutputVRML(&file, 0, nullptr);
        file.Close();
    }
    bool ok = false;
    const std::string nodes = scene_test::ReadBack(path, ok);
    EXPECT_TRUE(ok) << scene_test::ReadText(path);
    EXPECT_NE(nodes.find("IndexedFaceSet"), std::string::npos) << nodes;
    ::remove(path);
}
#endif

} // namespace

namespace {

TEST(ExtrusionSolid, RealTimeNodeHoldsTheGeneratedParts) {
    auto e = Built({Square(0, 0, 1)}, BEVEL_STRAIGHT, 4.0f);
    RwlNode* node = e->BuildSolid(nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    // The caller destroys the node; the extrusion and its parts live on, and the front cap was
    // emptied once its triangles had been passed to the node.
    rwlDestroyNode(node);
    EXPECT_EQ(static_cast<cMesh*>(ChildPart(*e, 0))->GetVertexCount(), 0);
}

} // namespace
