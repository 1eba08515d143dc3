// Extrusions: which contours are holes and which way they run, the nudge of
// a first point at a vertex height, the bounds by style and solid flag, the
// internal group's life, the contour property and the archive image.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CaseName.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/core_fixture.h"
#include "extrusion_fixture.h"
#include "geometry/ExtrusionHoles.h"
#include "geometry/ExtrusionParts.h"
#include "geometry/cExtrusion.h"
#include "platform/win32/win32_crt.h"
#include "scene/cGroup.h"

using namespace extrusion_test;

namespace {

struct HoleCase {
    const char* name;
    std::vector<Polygon> contours;
    std::vector<int> holes;
};

const HoleCase kHoleCases[] = {
    {"one_square", {Square(0, 0, 10)}, {0}},
    {"nested_two", {Square(0, 0, 10), Square(2, 2, 6)}, {0, 1}},
    {"nested_three", {Square(0, 0, 10), Square(2, 2, 6), Square(4, 4, 2)}, {0, 1, 0}},
    {"inner_listed_first", {Square(2, 2, 6), Square(0, 0, 10)}, {1, 0}},
    {"side_by_side", {Square(0, 0, 10), Square(20, 0, 10)}, {0, 0}},
    // A contour without points is no hole and holds no other contour.
    {"empty_between", {Square(0, 0, 10), {}, Square(2, 2, 6)}, {0, 0, 1}},
};

class Holes : public ::testing::TestWithParam<HoleCase> {};

TEST_P(Holes, FirstPointInsideAnOddNumberOfOthers) {
    crt::srand(1);
    auto e = MakeExtrusion(GetParam().contours);
    e->Update();
    ASSERT_NE(e->BuildGroup(), nullptr);
    EXPECT_EQ(Words(e->GetHoles()), GetParam().holes);
}

INSTANTIATE_TEST_SUITE_P(Contours, Holes, ::testing::ValuesIn(kHoleCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(ExtrusionOrientation, SignedAreaNotNegativeIsCounterClockwise) {
    auto e = MakeExtrusion({Square(0, 0, 1), Square(5, 0, 1, true), {{0, 0}, {1, 1}, {2, 2}}});
    e->Update();
    e->BuildGroup();
    EXPECT_EQ(Words(e->GetOrientations()), (std::vector<int>{1, 0, 1}));
}

// An open contour has no closing edge: a U open to the left, whose closing
// edge would stand between the square and its right side, still counts the
// square inside it.
TEST(ExtrusionOrientation, OpenContourHasNoClosingEdge) {
    auto e = std::make_unique<cExtrusion>(2);
    FillPolygon(*ContourOf(*e, 0), Square(10, 0, 1));
    cPath* open = ContourOf(*e, 1);
    cVertArray* v = open->GetPoints();
    cQLOwordarray* k = open->GetKinds();
    const float pts[4][2] = {{20, -10}, {40, -10}, {40, 10}, {20, 10}};
    v->SetSize(4);
    k->SetSize(4);
    for (int i = 0; i < 4; ++i) {
        v->SetValue(0, i, pts[i][0]);
        v->SetValue(1, i, pts[i][1]);
        const uint16_t kind = i == 0 ? PATH_MOVE_LINE : PATH_LINE;
        k->SetAt(i, &kind);
    }
    e->Update();
    e->BuildGroup();
    EXPECT_EQ(Words(e->GetHoles()), (std::vector<int>{1, 0}));
}

// A first point at the height of another contour's vertex is moved up by a
// nudge of 1e-6 to 5e-5 before the ray is cast; held in double, the nudge is
// kept at y = 20,000 as at y = 50, where a float would lose it.
TEST(ExtrusionNudge, FirstPointAtVertexHeightMovesUpAtAnyHeight) {
    for (float base : {0.0f, 19950.0f}) {
        SCOPED_TRACE(base);
        crt::srand(1);
        // The outer contour has a vertex at (100, base + 50) on its right side.
        const Polygon outer = {
            {0, base}, {100, base}, {100, base + 50}, {100, base + 100}, {0, base + 100}};
        const Polygon inner = {{50, base + 50}, {60, base + 50}, {60, base + 60}, {50, base + 60}};
        auto e = MakeExtrusion({outer, inner});
        e->Update();
        e->BuildGroup();
        EXPECT_EQ(Words(e->GetHoles()), (std::vector<int>{0, 1}));

        RayPoint p{50.0, base + 50.0};
        const double start = p.y;
        EXPECT_EQ(
            CountRayCrossings(p, static_cast<cVertArray*>(e->GetPolylines()->GetArray().GetAt(0)),
                              ExtrusionNudgeSource()),
            1);
        EXPECT_GE(p.y - start, 1e-6 * (1 - 1e-6));
        EXPECT_LE(p.y - start, 1e-4); // at most two nudges (two edges meet the vertex)
    }
}

TEST(ExtrusionNudge, DrawsOnlyUpwardNudgesInRange) {
    int values[] = {0, 16383, 16711, 16712, 32767};
    static int* next;
    next = values;
    auto source = [] { return *next++; };
    const double nudge = DrawNudge(source);
    EXPECT_GE(nudge, 1e-6);
    EXPECT_EQ(next, values + 4); // 0, 16383 and 16711 fall below 1e-6
    EXPECT_NEAR(DrawNudge([] { return 32767; }), 5e-5, 1e-9);
}

TEST(ExtrusionRay, EdgeCases) {
    const RayPoint p{0.0, 0.0};
    EXPECT_FALSE(RayCrossesEdge(p, 1, 1, 2, 2));         // both above
    EXPECT_FALSE(RayCrossesEdge(p, 1, 0, 2, 0));         // horizontal through p
    EXPECT_FALSE(RayCrossesEdge(p, -1, -1, -1, 1));      // left of p
    EXPECT_TRUE(RayCrossesEdge(p, 1, -1, 1, 1));         // vertical on the right
    EXPECT_TRUE(RayCrossesEdge(p, -0.0f, -1, -0.0f, 1)); // negative zero is not left
    EXPECT_TRUE(RayCrossesEdge(p, -1, -1, 3, 1));        // slanted, meets at x = 1
    EXPECT_FALSE(RayCrossesEdge(p, -3, -1, 1, 1));       // slanted, meets at x = -1
}

// Bounds
TEST(ExtrusionBounds, StraightKeepsTheControlPointBox) {
    auto e = MakeExtrusion({Square(1, 2, 3)});
    e->GetBevelParams()->depth = 4.0f;
    e->Update();
    const BoundingBox& b = *e->GetBBox();
    EXPECT_FLOAT_EQ(b.min.x, 1.0f);
    EXPECT_FLOAT_EQ(b.min.y, 2.0f);
    EXPECT_FLOAT_EQ(b.max.x, 4.0f);
    EXPECT_FLOAT_EQ(b.max.y, 5.0f);
    EXPECT_FLOAT_EQ(b.min.z, -1e-6f);
    EXPECT_FLOAT_EQ(b.max.z, 4.0f + 1e-6f);
}

TEST(ExtrusionBounds, BevelGrowsByTwiceTheBevelSize) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->GetBevelParams()->style = BEVEL_CHAMFER;
    e->GetBevelParams()->size = 1.0f;
    e->Update();
    const BoundingBox& b = *e->GetBBox();
    EXPECT_FLOAT_EQ(b.min.x, -2.0f);
    EXPECT_FLOAT_EQ(b.min.y, -2.0f);
    EXPECT_FLOAT_EQ(b.max.x, 12.0f);
    EXPECT_FLOAT_EQ(b.max.y, 12.0f);
}

TEST(ExtrusionBounds, FlatShapeSpansOnlyTheFrontPlane) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->SetSolid(0);
    e->Update();
    EXPECT_FLOAT_EQ(e->GetBBox()->min.z, -1e-6f);
    EXPECT_FLOAT_EQ(e->GetBBox()->max.z, 1e-6f);
}

TEST(ExtrusionBounds, NoContoursLeaveAnEmptyBox) {
    for (int n : {0, 1}) {
        cExtrusion e(n); // one contour without points, or none
        e.Update();
        EXPECT_TRUE(e.GetBBox()->IsEmpty()) << n;
    }
}

// The internal group
TEST(ExtrusionGroup, KeptUntilUpdate) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->Update();
    cGroup* first = e->BuildGroup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetOwner(), e.get());
    EXPECT_EQ(e->BuildGroup(), first);
    e->Update();
    EXPECT_EQ(e->GetInternalGroup(), nullptr);
    EXPECT_EQ(e->GetPolylines(), nullptr);
    EXPECT_NE(e->BuildGroup(), nullptr);
}

TEST(ExtrusionGroup, NoContourArrayBuildsNothing) {
    cExtrusion e;
    e.Update();
    EXPECT_EQ(e.BuildGroup(), nullptr);
    EXPECT_EQ(e.CreateMesh(), nullptr);
    EXPECT_EQ(e.BuildSolid(nullptr, nullptr), nullptr);
}

// An empty array (an empty outline read by a glyph) gives no node and no
// mesh: its one cap encloses nothing.
TEST(ExtrusionGroup, EmptyArrayHasNoRealTimeNodeAndNoMesh) {
    cExtrusion e(0);
    e.Update();
    EXPECT_EQ(e.BuildSolid(nullptr, nullptr), nullptr);
    EXPECT_EQ(e.CreateMesh(), nullptr);
    EXPECT_NE(e.GetInternalGroup(), nullptr);
}

TEST(ExtrusionGroup, SetLODReachesTheGroup) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->Update();
    e->BuildGroup();
    e->SetLOD(3);
    EXPECT_EQ(e->GetLOD(), 3);
}

// The contour property takes only an object array; a null element ends the
// list; an element of another class makes the builds raise.
TEST(ExtrusionContours, PropertyTakesOnlyAnObjectArray) {
    cExtrusion e(1);
    cQLOwordarray words(1);
    CObject* object = &words;
    EXPECT_EQ(e.SetProperty(PROPERTY_EXTRUSION_CONTOURS, &object, sizeof object), kPropertyUnknown);
    EXPECT_NE(e.GetContours(), nullptr);
}

TEST(ExtrusionContours, NullEndsTheListAndOtherClassesRaise) {
    auto e = MakeExtrusion({Square(0, 0, 10), Square(2, 2, 6)});
    cQLOobarray* contours = e->GetContours();
    CObject* none = nullptr;
    contours->InsertAt(1, &none);
    e->Update();
    e->BuildGroup();
    EXPECT_EQ(e->GetPolylines()->GetSize(), 1);

    CObject* stranger = new cQLOwordarray(1);
    contours->SetAt(1, &stranger);
    EXPECT_NE(core_test::Catch<cQLOException>([&] { e->Update(); }), nullptr);
}

// Archive image
TEST(ExtrusionArchive, RoundTripKeepsWordContoursAndSolidFlag) {
    auto e = MakeExtrusion({Square(0, 0, 10), Square(2, 2, 6)});
    int32_t word = 77, solid = 0;
    e->SetProperty(PROPERTY_EXTRUSION_WORD, &word, 4);
    e->SetProperty(PROPERTY_EXTRUSION_SOLID, &solid, 4);
    e->Update();
    e->BuildGroup();
    auto loaded = RoundTrip(*e, RUNTIME_CLASS(cExtrusion));
    ASSERT_NE(loaded, nullptr);
    int32_t value = 0;
    loaded->GetProperty(PROPERTY_EXTRUSION_WORD, &value, 4);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(loaded->GetSolid(), 0);
    ASSERT_NE(loaded->GetContours(), nullptr);
    EXPECT_EQ(loaded->GetContours()->GetSize(), 2);
    EXPECT_EQ(loaded->GetInternalGroup(), nullptr);
    loaded->Update();
    EXPECT_FLOAT_EQ(loaded->GetBBox()->max.x, 10.0f);
}

TEST(ExtrusionArchive, VersionOneKeepsTheSolidFlag) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    const int32_t marker = 0x5A5A5A5A, solid = 0;
    e->SetProperty(PROPERTY_EXTRUSION_WORD, &marker, 4);
    e->SetProperty(PROPERTY_EXTRUSION_SOLID, &solid, 4);
    std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar.WriteObject(e.get()); });
    const size_t at = Find(bytes, Words32({2, 0x5A5A5A5A}));
    ASSERT_LT(at, bytes.size());
    bytes[at] = 1;
    bytes.resize(bytes.size() - 4); // a version-1 image ends before the solid flag
    std::unique_ptr<cExtrusion> loaded;
    core_test::Load(bytes, [&](CArchive& ar) {
        loaded.reset(static_cast<cExtrusion*>(ar.ReadObject(RUNTIME_CLASS(cExtrusion))));
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetSolid(), 1);
    EXPECT_EQ(loaded->GetContours()->GetSize(), 1);
}

TEST(ExtrusionArchive, TruncatedImageRaises) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar.WriteObject(e.get()); });
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_NE(core_test::Catch<CArchiveException>([&] {
                      core_test::Load(part, [](CArchive& ar) {
                          delete ar.ReadObject(RUNTIME_CLASS(cExtrusion));
                      });
                  }),
                  nullptr);
    }
}

TEST(ExtrusionProperties, KindMappingAndDefaults) {
    cExtrusion e(2);
    EXPECT_EQ(e.GetKind(), kExtrusionKind);
    int32_t mapping = 0, solid = 0;
    e.GetProperty(PROPERTY_PART_MAPPING, &mapping, 4);
    e.GetProperty(PROPERTY_EXTRUSION_SOLID, &solid, 4);
    EXPECT_EQ(mapping, MAPPING_GRID_CHORD);
    EXPECT_EQ(solid, 1);
    cQLOobarray* contours = nullptr;
    EXPECT_EQ(e.GetProperty(PROPERTY_EXTRUSION_CONTOURS, &contours, sizeof contours), kPropertyOk);
    EXPECT_EQ(contours, e.GetContours());
    EXPECT_EQ(e.GetProperty(PROPERTY_EXTRUSION_CONTOURS, &contours, 4), kPropertyUnknown);
    EXPECT_EQ(ContourOf(e, 0)->GetClosed(), 0);
    EXPECT_EQ(e.Duplicate(), nullptr);
}

} // namespace
