// Lattice deformers: construction, Bernstein weights, deformation of points
// and boxes, degenerate boxes, drawing order, picking and archive images;
// and the chain of lattices a part composes through its groups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"
#include "scene/cShaper.h"
#include "scene_fixture.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {

Vector3 V(float x, float y, float z) {
    return Vector3(x, y, z);
}

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min.Set(x0, y0, z0);
    b.max.Set(x1, y1, z1);
    return b;
}

void ExpectNear(const Vector3& v, const Vector3& w, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, w.x, tolerance);
    EXPECT_NEAR(v.y, w.y, tolerance);
    EXPECT_NEAR(v.z, w.z, tolerance);
}

void ExpectBoxNear(const BoundingBox& a, const BoundingBox& b, float tolerance = 1e-4f) {
    ExpectNear(a.min, b.min, tolerance);
    ExpectNear(a.max, b.max, tolerance);
}

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m;
    m.SetTranslation(x, y, z);
    return m;
}

// A part with a box of its own.
class BoxPart : public cPart {
  public:
    explicit BoxPart(const BoundingBox& b) : cPart(1) { m_bbox = b; }
};

} // namespace

TEST(Shaper, NewDeformer) {
    cShaper shaper(1);
    EXPECT_EQ(shaper.GetKind(), 11);
    int32_t valid = -1;
    EXPECT_EQ(shaper.GetProperty(PROPERTY_SHAPER_VALID, &valid, 4), kPropertyOk);
    EXPECT_EQ(valid, 0);
    int32_t settings[19];
    EXPECT_EQ(shaper.GetProperty(PROPERTY_SHAPER_SETTINGS, settings, sizeof settings), kPropertyOk);
    EXPECT_EQ(settings[0], 1);
    for (int i = 1; i < 19; ++i)
        EXPECT_EQ(settings[i], 0) << i;
    EXPECT_TRUE(shaper.IsEnabled());
    cVertArray* rest = nullptr;
    ASSERT_EQ(shaper.GetProperty(PROPERTY_SHAPER_REST, &rest, sizeof rest), kPropertyOk);
    ASSERT_EQ(rest, shaper.GetRestLattice());
    Vector3 p;
    rest->GetPoint(21, p);
    ExpectNear(p, V(1.0f / 3, 1.0f / 3, 1.0f / 3), 1e-6f);
    rest->GetPoint(63, p);
    ExpectNear(p, V(1.0f, 1.0f, 1.0f), 1e-6f);
    for (int n = 0; n < kLatticePoints; ++n) {
        shaper.GetDeformedPoint(n, p);
        ASSERT_EQ(p.LengthSquared(), 0.0f) << n;
    }
    // Dynamic creation leaves the lattices to the archive.
    cShaper empty;
    EXPECT_EQ(empty.GetRestLattice(), nullptr);
    EXPECT_EQ(empty.GetDeformedLattice(), nullptr);
}

TEST(Shaper, BernsteinWeightsAtTheEnds) {
    const float at0[4] = {1, 0, 0, 0}, at1[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(BernsteinWeight(i, 0.0f), at0[i]) << i;
        EXPECT_EQ(BernsteinWeight(i, 1.0f), at1[i]) << i;
    }
    EXPECT_EQ(BernsteinWeight(4, 0.5f), 0.0f);
    EXPECT_EQ(BernsteinWeight(-1, 0.5f), 0.0f);
    float sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += BernsteinWeight(i, 0.3f);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST(Shaper, UndeformedLatticeKeepsBoxAndPoints) {
    cShaper shaper(1);
    const BoundingBox original = Box(-1, 2, 3, 5, 4, 9);
    BoundingBox box = original;
    shaper.DeformBox(box);
    ExpectBoxNear(box, original);
    EXPECT_EQ(shaper.IsValid(), 0); // rebuilding does not mark it valid
    // The deformed lattice is the grid on thirds of the box.
    Vector3 p;
    shaper.GetDeformedPoint(16 * 1 + 4 * 2 + 3, p);
    ExpectNear(p, V(1, 2 + 2 * 2.0f / 3, 9));
    // ... which maps every point to itself, inside and outside the box.
    for (const Vector3& q : {V(0.5f, 3.0f, 4.0f), V(7.0f, 0.0f, 10.0f)}) {
        shaper.DeformPoint(q, original, p);
        ExpectNear(p, q);
    }
}

TEST(Shaper, MovingTheMaxCornerGrowsTheBox) {
    cShaper shaper(1);
    BoundingBox box = Box(0, 0, 0, 1, 1, 1);
    shaper.DeformBox(box);
    const int32_t valid = 1; // keep the edited lattice
    shaper.SetProperty(PROPERTY_SHAPER_VALID, &valid, 4);
    shaper.SetDeformedPoint(63, V(2, 2, 2));
    BoundingBox out;
    shaper.ComputeDeformedBox(Box(0, 0, 0, 1, 1, 1), out);
    EXPECT_NEAR(out.max.x, 2.0f, 1e-5f); // the corner sample reaches it
    ExpectNear(out.min, V(0, 0, 0));
}

TEST(Shaper, ValidLatticeIsNotRebuilt) {
    cShaper shaper(1);
    shaper.SetFromBox(Translation(10, 0, 0), Box(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(shaper.IsValid(), 1);
    BoundingBox box = Box(0, 0, 0, 3, 3, 3);
    shaper.DeformBox(box);
    ExpectBoxNear(box, Box(10, 0, 0, 11, 1, 1));
}

TEST(Shaper, CollapsedLatticeMapsEverythingToOnePoint) {
    cShaper shaper(1);
    for (int n = 0; n < kLatticePoints; ++n)
        shaper.SetDeformedPoint(n, V(4, 5, 6));
    Vector3 p;
    shaper.DeformPoint(V(0.2f, 0.9f, 0.4f), Box(0, 0, 0, 1, 1, 1), p);
    ExpectNear(p, V(4, 5, 6));
    scene_test::RecordingView view;
    shaper.DrawLattice(&view, BoundingBox(), BoundingBox());
    ASSERT_EQ(view.GetSegments().size(), 36u);
    for (const auto& s : view.GetSegments())
        EXPECT_EQ((s.to - s.from).LengthSquared(), 0.0f);
}

// A box with no extent along an axis (a flat part) deforms without dividing
// by zero: that axis maps to the lattice's first layer.
TEST(Shaper, FlatBoxesDeformWithoutNaN) {
    const BoundingBox flats[] = {Box(0, 0, 2, 1, 1, 2), Box(3, 0, 0, 3, 1, 1),
                                 Box(1, 1, 1, 1, 1, 1)};
    for (const BoundingBox& flat : flats) {
        cShaper shaper(1);
        BoundingBox box = flat;
        shaper.DeformBox(box);
        for (const Vector3& v : {box.min, box.max}) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
        ExpectBoxNear(box, flat);
        Vector3 p;
        shaper.DeformPoint(flat.min, flat, p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        ExpectNear(p, flat.min);
    }
}

TEST(Shaper, RebuildFollowsTheAxes) {
    cShaper shaper(1);
    // Each rest coordinate is read along its axis and laid out along it,
    // scaled by the box's extent on the axis of the same name.
    const Vector3 x = V(0, 1, 0), y = V(1, 0, 0);
    shaper.SetProperty(PROPERTY_SHAPER_AXIS_X, &x, 12);
    shaper.SetProperty(PROPERTY_SHAPER_AXIS_Y, &y, 12);
    shaper.RebuildLattice(Box(0, 0, 0, 2, 4, 1));
    Vector3 p;
    shaper.GetDeformedPoint(
        48, p); // rest (1, 0, 0): its part along the y axis (1, 0, 0), by the y extent
    ExpectNear(p, V(4, 0, 0));
    shaper.GetDeformedPoint(
        4, p); // rest (0, 1/3, 0): its part along the x axis (0, 1, 0), by the x extent
    ExpectNear(p, V(0, 2.0f / 3, 0));
}

TEST(Shaper, TransformCopyAndDeformLattices) {
    cShaper a(1), b(1), c(1);
    a.SetFromBox(Identity(), Box(0, 0, 0, 3, 3, 3));
    a.TransformLatticeInto(Translation(1, 2, 3), &b);
    Vector3 p;
    b.GetDeformedPoint(0, p);
    ExpectNear(p, V(1, 2, 3));
    c.CopyLattice(&b);
    c.GetDeformedPoint(63, p);
    ExpectNear(p, V(4, 5, 6));
    // An identity lattice over a box leaves another lattice where it is.
    a.DeformLattice(&c, Box(0, 0, 0, 3, 3, 3));
    c.GetDeformedPoint(63, p);
    ExpectNear(p, V(4, 5, 6));
    cVertArray points(2, 2);
    points.SetPoint(0, V(1, 1, 1));
    points.SetPoint(1, V(3, 0, 0));
    b.DeformArray(&points, Box(0, 0, 0, 3, 3, 3));
    points.GetPoint(0, p);
    ExpectNear(p, V(2, 3, 4));
}

TEST(Shaper, OuterEdgesInOrder) {
    cShaper shaper(1);
    for (int n = 0; n < kLatticePoints; ++n)
        shaper.SetDeformedPoint(n, Vector3(static_cast<float>(n), 0, 1));
    scene_test::RecordingView view;
    shaper.DrawLattice(&view, BoundingBox(), BoundingBox());
    const int expected[12][4] = {{0, 16, 32, 48},  {48, 52, 56, 60}, {60, 44, 28, 12},
                                 {12, 8, 4, 0},    {3, 19, 35, 51},  {51, 55, 59, 63},
                                 {63, 47, 31, 15}, {15, 11, 7, 3},   {0, 1, 2, 3},
                                 {48, 49, 50, 51}, {60, 61, 62, 63}, {12, 13, 14, 15}};
    const auto& s = view.GetSegments();
    ASSERT_EQ(s.size(), 36u);
    for (int e = 0; e < 12; ++e)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s[3 * e + k].from.x, expected[e][k]) << e << " " << k;
            EXPECT_EQ(s[3 * e + k].to.x, expected[e][k + 1]) << e << " " << k;
        }
}

// Seen from the origin, a lattice straight ahead shows only its near face.
// View space has y pointing down (the view matrix mirrors y), which is the
// orientation the face normals are formed for.
TEST(Shaper, CulledDrawingShowsTheFacesTowardsTheEye) {
    cShaper shaper(1);
    Matrix4 mirror;
    mirror.SetScale(1, -1, 1);
    shaper.SetFromBox(mirror, Box(-1, -1, 5, 1, 1, 7));
    scene_test::RecordingView view;
    shaper.DrawLatticeCulled(&view, BoundingBox(), BoundingBox());
    const auto& s = view.GetSegments();
    ASSERT_EQ(s.size(), 12u); // one face, four curves of three segments
    for (const auto& seg : s) {
        EXPECT_EQ(seg.from.z, 5.0f);
        EXPECT_EQ(seg.to.z, 5.0f);
    }
}

TEST(Shaper, PickingThroughAFixedProjection) {
    cShaper shaper(1);
    // A lattice at depth 10 spanning screen [0, 100] with scale 100 / 10.
    shaper.SetFromBox(Identity(), Box(0, 0, 10, 10, 10, 10));
    scene_test::RecordingView view;
    view.SetProjection(100, 100, 0, 0);
    struct Case {
        const char* name;
        Vector3 pick;
        int rect, segments;
    } const cases[] = {
        {"on a grid line", V(50, 33.333f, 0), 1, 1},
        {"inside a cell", V(16, 16, 0), 1, 0},
        {"on the border, bounds included", V(100, 50, 0), 1, 1},
        {"outside", V(120, 50, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shaper.HitTestRect(&view, c.pick), c.rect);
        EXPECT_EQ(shaper.HitTestSegments(&view, c.pick), c.segments);
    }
}

// Nothing behind the eye is projected: a lattice around the eye is hit
// everywhere in area mode, and one wholly behind it nowhere.
TEST(Shaper, PickingNeverProjectsPointsBehindTheEye) {
    scene_test::RecordingView view;
    view.SetProjection(100, 100, 0, 0);
    view.SetClipDistances(1.0f, 1000.0f);
    struct Case {
        const char* name;
        BoundingBox box;
        Vector3 pick;
        int rect, segments;
    } const cases[] = {
        {"around the eye", Box(-5, -5, -5, 5, 5, 5), V(900, -900, 0), 1, 0},
        // Mirrored, its corners would land around the pick.
        {"behind the eye", Box(-10, -10, -20, -5, -5, -10), V(50, 50, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cShaper shaper(1);
        shaper.SetFromBox(Identity(), c.box);
        EXPECT_EQ(shaper.HitTestRect(&view, c.pick), c.rect);
        EXPECT_EQ(shaper.HitTestSegments(&view, c.pick), c.segments);
    }
}

TEST(Shaper, ArchiveKeepsTheLatticeAndSettings) {
    cShaper shaper(1);
    shaper.SetFromBox(Translation(1, 0, 0), Box(0, 0, 0, 3, 3, 3));
    int32_t settings[19] = {0, 7};
    shaper.SetProperty(PROPERTY_SHAPER_SETTINGS, settings, sizeof settings);
    const Vector3 axis = V(0, 0, 2);
    shaper.SetProperty(PROPERTY_SHAPER_AXIS_Z, &axis, 12);
    const Bytes image = Store([&](CArchive& ar) { ar.WriteObject(&shaper); });
    cShaper* loaded = nullptr;
    Load(image, [&](CArchive& ar) { ar >> loaded; });
    std::unique_ptr<cShaper> owned(loaded);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsEnabled());
    EXPECT_EQ(loaded->IsValid(), 1);
    Vector3 p;
    loaded->GetDeformedPoint(63, p);
    ExpectNear(p, V(4, 3, 3));
    loaded->GetRestLattice()->GetPoint(21, p);
    ExpectNear(p, V(1.0f / 3, 1.0f / 3, 1.0f / 3));
    int32_t back[19];
    loaded->GetProperty(PROPERTY_SHAPER_SETTINGS, back, sizeof back);
    EXPECT_EQ(back[1], 7);
    Vector3 z;
    loaded->GetProperty(PROPERTY_SHAPER_AXIS_Z, &z, 12);
    ExpectNear(z, axis);
}

// Every evaluation reads 64 points: a stream with a shorter lattice, or
// none, is refused and the deformer keeps what it had.
TEST(Shaper, ArchiveRefusesLatticesOfTheWrongSize) {
    cShaper source(1);
    std::unique_ptr<cVertArray> shortArray(new cVertArray(2, 10));
    Bytes image = Store([&](CArchive& ar) {
        static_cast<cQLOobj&>(source).cQLOobj::Serialize(ar);
        ar << kShaperVersion;
        ar.WriteObject(shortArray.get());
        ar.WriteObject(source.GetRestLattice());
    });
    cShaper target(1);
    target.SetDeformedPoint(5, V(9, 9, 9));
    EXPECT_NE(
        Catch<CArchiveException>([&] { Load(image, [&](CArchive& ar) { target.Serialize(ar); }); }),
        nullptr);
    Vector3 p;
    target.GetDeformedPoint(5, p);
    ExpectNear(p, V(9, 9, 9));
    Bytes none = Store([&](CArchive& ar) {
        static_cast<cQLOobj&>(source).cQLOobj::Serialize(ar);
        ar << kShaperVersion;
        ar.WriteObject(nullptr);
        ar.WriteObject(nullptr);
    });
    EXPECT_NE(
        Catch<CArchiveException>([&] { Load(none, [&](CArchive& ar) { target.Serialize(ar); }); }),
        nullptr);
}

// The composed lattice of a part two groups below the lattice group maps the
// holding group's undeformed box to the lattice group's coordinates.
TEST(ShaperChain, ComposesThroughTheGroupsBelowTheLatticeGroup) {
    cGroup top(1);
    auto* middle = new cGroup(1);
    auto* holder = new cGroup(1);
    top.AddChild(middle);
    middle->AddChild(holder);
    auto* part = new BoxPart(Box(0, 0, 0, 1, 1, 1));
    holder->SetPart(part);
    holder->SetMatrix(TransformRecord{V(2, 0, 0), V(1, 1, 1), V(0, 0, 1), 0}, MATRIX_REPLACE);
    middle->SetMatrix(TransformRecord{V(0, 3, 0), V(1, 1, 1), V(0, 0, 1), 0}, MATRIX_REPLACE);
    top.SetShaper(new cShaper(1));
    top.Update();
    top.UpdateBBox(); // the lattice is rebuilt over the undeformed box: identity
    cShaper out(1);
    part->ComposeShaperChain(&top, &out);
    // Identity lattices: the holder's box lands where the matrices put it.
    Vector3 p;
    out.GetDeformedPoint(0, p);
    ExpectNear(p, V(2, 3, 0));
    out.GetDeformedPoint(63, p);
    ExpectNear(p, V(3, 4, 1));
    // A part held by the lattice group itself gets the group's own lattice.
    BoxPart alone(Box(0, 0, 0, 1, 1, 1));
    alone.SetGroup(&top);
    alone.ComposeShaperChain(&top, &out);
    Vector3 q;
    top.GetShaper()->GetDeformedPoint(63, q);
    out.GetDeformedPoint(63, p);
    ExpectNear(p, q);
}

TEST(ShaperChain, RefusesALatticeGroupThatIsNotAbove) {
    cGroup a(1), b(1);
    a.SetShaper(new cShaper(1));
    BoxPart part(Box(0, 0, 0, 1, 1, 1));
    part.SetGroup(&b);
    cShaper out(1);
    EXPECT_NE(Catch<cQLOException>([&] { part.ComposeShaperChain(&a, &out); }), nullptr);
    EXPECT_NE(Catch<cQLOException>([&] { part.ComposeShaperChain(&b, &out); }), nullptr);
}
