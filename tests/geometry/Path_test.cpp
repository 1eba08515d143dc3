// Paths: flattening and control-point chains by the kind words, repeated
// points and degenerate segments, lengths, boxes, the handle properties,
// the archive image and the derived polyline.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cQLOfltarray.h"
#include "core/core_fixture.h"
#include "geometry/cCubicBezier.h"
#include "geometry_fixture.h"
#include "platform/classlib/CException.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using geometry_test::ExpectPoints;
using geometry_test::Fill;
using geometry_test::MakePath;
using geometry_test::Points;

namespace {

// Kinds pair with points by index. M or MC opens an outline, each L adds a straight segment, and a
// run of three C points makes one curve from the point before it: two handles, then the end.
constexpr uint16_t M = PATH_MOVE_LINE, L = PATH_LINE, MC = PATH_MOVE_CURVE, C = PATH_CURVE;

Vector3 V(float x, float y, float z = 0.0f) {
    return Vector3(x, y, z);
}

// Returns the flattened outline as plain vectors. The format check runs on each call, so a format
// 1 path or an empty one must also leave a format 2 array.
std::vector<Vector3> Flat(const cPath& path, const Matrix4* matrix = nullptr) {
    cVertArray out(1, 7); // another format and stale points: both replaced
    path.Flatten(&out, matrix);
    EXPECT_EQ(out.GetFormat(), 2);
    return Points(out);
}

// Returns the path as joined cubics. Neighbouring segments share their end point, so k segments
// give 3k + 1 points.
std::vector<Vector3> Chain(const cPath& path, const Matrix4* matrix = nullptr) {
    cVertArray out(1, 7);
    path.GetCubicControlPoints(&out, matrix);
    EXPECT_EQ(out.GetFormat(), 2);
    return Points(out);
}

void ExpectSame(const std::vector<Vector3>& got, const std::vector<Vector3>& expect,
                float tolerance = 1e-6f) {
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the
    // shorter vector. The calling test goes on.
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expect[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].y, expect[i].y, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].z, expect[i].z, tolerance) << "point " << i;
    }
}

// Computes expected samples with cCubicBezier itself, so the flattening is held to the curve
// evaluator and not to hand-worked numbers.
Vector3 CurveAt(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float t) {
    cCubicBezier curve;
    curve.SetPoints(a, b, c, d);
    Vector3 p;
    curve.PointAt(t, p);
    return p;
}

// The constructor argument is the format of the point array. Format 2 makes the path 3D and format
// 1 does not. The polyline stays null until Update.
TEST(PathCreation, FieldsAndArrays) {
    cPath path(2);
    EXPECT_EQ(path.GetKind(), kPathKind);
    EXPECT_EQ(path.GetClosed(), 0);
    EXPECT_EQ(path.GetCurveSegments(), 4);
    ASSERT_NE(path.GetPoints(), nullptr);
    EXPECT_EQ(path.GetPoints()->GetFormat(), 2);
    EXPECT_EQ(path.GetPoints()->GetCount(), 0);
    ASSERT_NE(path.GetKinds(), nullptr);
    EXPECT_EQ(path.GetKinds()->GetSize(), 0);
    EXPECT_EQ(path.GetPolyline(), nullptr);
    EXPECT_EQ(path.Duplicate(), nullptr);
    EXPECT_TRUE(path.Is3D());
    EXPECT_FALSE(cPath(1).Is3D());
}

// Closing adds the first point unless the outline already ends on it.
TEST(PathFlatten, ClosedSquare) {
    auto square = MakePath(1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {M, L, L, L});
    square->SetClosed(1);
    ExpectSame(Flat(*square), {V(0, 0), V(1, 0), V(1, 1), V(0, 1), V(0, 0)});
    square->SetClosed(2); // only exactly 1 closes
    ExpectSame(Flat(*square), {V(0, 0), V(1, 0), V(1, 1), V(0, 1)});

    auto ending = MakePath(1, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {M, L, L, L});
    ending->SetClosed(1);
    ExpectSame(Flat(*ending), {V(0, 0), V(1, 0), V(1, 1), V(0, 0)});
}

TEST(PathFlatten, CurveSamplesAndChain) {
    const Vector3 a = V(0, 0), b = V(0, 2), c = V(2, 2), d = V(2, 0);
    auto curve = MakePath(1, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {M, C, C, C});
    // The default four segments give samples at t = 0, 0.25, 0.5 and 0.75, and then the end point
    // d, five points in all.
    ExpectSame(Flat(*curve), {CurveAt(a, b, c, d, 0.0f), CurveAt(a, b, c, d, 0.25f),
                              CurveAt(a, b, c, d, 0.5f), CurveAt(a, b, c, d, 0.75f), d});
    ExpectSame(Chain(*curve), {a, b, c, d});

    // With no segments the curve still contributes its two ends. The chain carries control points
    // and not samples, so the segment count leaves it alone.
    curve->SetCurveSegments(0);
    ExpectSame(Flat(*curve), {a, d});
    curve->SetCurveSegments(-1); // below 0 counts as 0
    ExpectSame(Flat(*curve), {a, d});
    ExpectSame(Chain(*curve), {a, b, c, d});
}

// Lines, then a curve started by kind 2, mixed with the curve ending on a line.
TEST(PathFlatten, MixedOutline) {
    // The curve starts at (1, 0), the end of the line before it, and its three C points end at (2,
    // 0), where the last line begins.
    auto path = MakePath(1, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}}, {M, L, C, C, C, L});
    path->SetCurveSegments(2);
    const Vector3 half = CurveAt(V(1, 0), V(1, 1), V(2, 1), V(2, 0), 0.5f);
    ExpectSame(Flat(*path), {V(0, 0), V(1, 0), half, V(2, 0), V(3, 0)});
    // Each straight segment becomes a cubic with handles at its thirds, so line, curve and line
    // give 1 + 3 + 3 + 3 = 10 points.
    ExpectSame(Chain(*path),
               {V(0, 0), V(1.0f / 3, 0), V(2.0f / 3, 0), V(1, 0), V(1, 1), V(2, 1), V(2, 0),
                V(2 + 1.0f / 3, 0), V(2 + 2.0f / 3, 0), V(3, 0)},
               1e-6f);

    // Opening with MC where the earlier curve used M changes neither result: one segment leaves
    // the two ends, and the chain holds the four control points.
    auto curveFirst = MakePath(1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {MC, C, C, C});
    curveFirst->SetCurveSegments(1);
    ExpectSame(Flat(*curveFirst), {V(0, 0), V(1, 0)});
    ExpectSame(Chain(*curveFirst), {V(0, 0), V(0, 1), V(1, 1), V(1, 0)});
}

TEST(PathFlatten, RepeatedPointsMergeWhateverTheirZ) {
    auto path =
        MakePath(2, {{0, 0, 0}, {1, 0, 1}, {1, 5e-7f, 2}, {1, 0, 3}, {2, 0, 4}}, {M, L, L, L, L});
    // The three middle points differ by at most 5e-7 in y but by whole units in z. They still
    // merge, so only x and y are compared, and z = 3 shows that the last copy stays.
    ExpectSame(Flat(*path), {V(0, 0, 0), V(1, 0, 3), V(2, 0, 4)});

    // A long run of one point goes in one pass and leaves its last copy.
    cPath run(1);
    cVertArray* points = run.GetPoints();
    const int n = 200000;
    points->SetSize(n);
    for (int i = 0; i < n; ++i) {
        points->SetValue(0, i, i < n - 1 ? 0.0f : 1.0f);
        points->SetValue(1, i, 0.0f);
        const uint16_t kind = i == 0 ? M : L;
        // A kind must be added for each point, since the path reads only as far as the shorter
        // array. The first 199,999 points sit at the origin and the last at x = 1.
        run.GetKinds()->Add(&kind);
    }
    ExpectSame(Flat(run), {V(0, 0), V(1, 0)});
}

TEST(PathChain, ShortStraightSegmentsLeave) {
    auto path = MakePath(1, {{0, 0}, {5e-7f, 5e-7f}, {1, 0}}, {M, L, L});
    const std::vector<Vector3> chain = Chain(*path);
    // The first segment is only 5e-7 long on each axis and drops out, so the chain starts at the
    // second point. The count shows it: four points here, where keeping the short segment would
    // give seven.
    ExpectSame(chain,
               {V(5e-7f, 5e-7f), V(5e-7f + (1 - 5e-7f) / 3, 5e-7f * 2 / 3),
                V(5e-7f + 2 * (1 - 5e-7f) / 3, 5e-7f / 3), V(1, 0)},
               1e-6f);
}

TEST(PathChain, ClosedUnitSquareMeasures) {
    auto square = MakePath(1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {M, L, L, L});
    square->SetClosed(1);
    cVertArray chain(1, 0);
    square->GetCubicControlPoints(&chain, nullptr);
    // Closing adds a fourth side, and four segments need 3 * 4 + 1 = 13 points. The last must
    // return to the start exactly, hence the comparison without a tolerance.
    ASSERT_EQ(chain.GetCount(), 13);
    Vector3 last;
    chain.GetPoint(12, last);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 0.0f);

    cQLOfltarray lengths(1);
    EXPECT_NEAR(square->MeasureCurves(&chain, &lengths), 4.0f, 1e-6f);
    ASSERT_EQ(lengths.GetSize(), 4);
    // The lengths are running totals, not single sides: 1, 2, 3, 4. The last entry equals the
    // returned sum.
    for (int g = 0; g < 4; ++g)
        EXPECT_NEAR(lengths.GetArray().GetAt(g), g + 1.0f, 1e-6f);

    square->SetCurveSegments(0); // no chords measure nothing
    EXPECT_EQ(square->MeasureCurves(&chain, &lengths), 0.0f);
}

// A host's chain of 3k points holds k - 1 whole segments; the last three
// points are never read as a segment past the end.
TEST(PathChain, MeasuresWholeSegmentsOnly) {
    // Nine points at x = 0 to 8 hold the segments 0 to 3 and 3 to 6. A third would need point 9,
    // so points 7 and 8 add nothing and the length is 3 + 3 = 6.
    cVertArray chain(2, 9);
    for (int i = 0; i < 9; ++i)
        chain.SetPoint(i, V(static_cast<float>(i), 0, 0));
    cPath path(1);
    // The points lie on a straight line, so a single chord per segment already measures it
    // exactly.
    path.SetCurveSegments(1);
    cQLOfltarray lengths(1);
    EXPECT_NEAR(path.MeasureCurves(&chain, &lengths), 6.0f, 1e-6f);
    EXPECT_EQ(lengths.GetSize(), 2);
    // The two lengths from the call before must be cleared as well, not left behind beside a
    // result of 0.
    cVertArray none(8, 4); // no x and y
    EXPECT_EQ(path.MeasureCurves(&none, &lengths), 0.0f);
    EXPECT_EQ(lengths.GetSize(), 0);
}

TEST(PathChain, MatrixAppliesAfterInterpolation) {
    auto path = MakePath(1, {{0, 0}, {3, 0}}, {M, L});
    Matrix4 m;
    m.SetTranslation(10, 20, 30);
    // The handles are the thirds of 0 to 3, at x = 1 and 2, moved by 10. The z shift of 30 reaches
    // the output although the path's own points have no z.
    ExpectSame(Chain(*path, &m), {V(10, 20, 30), V(11, 20, 30), V(12, 20, 30), V(13, 20, 30)});
    ExpectSame(Flat(*path, &m), {V(10, 20, 30), V(13, 20, 30)});
}

// The path is read over the shorter of its arrays; points without x and y
// are none.
TEST(PathRead, ShortArrays) {
    auto shortKinds = MakePath(1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {M, L});
    EXPECT_EQ(shortKinds->GetReadCount(), 2);
    ExpectSame(Flat(*shortKinds), {V(0, 0), V(1, 0)});
    ExpectSame(Chain(*shortKinds), {V(0, 0), V(1.0f / 3, 0), V(2.0f / 3, 0), V(1, 0)});
    BoundingBox box;
    // The box keeps to the same read count: the unread points at x = 2 and 3 must not widen it
    // past 1.
    shortKinds->ComputeBBox(box);
    EXPECT_EQ(box.max.x, 1.0f);

    // The opposite case: the three kinds without a point are ignored.
    auto shortPoints = MakePath(1, {{0, 0}, {1, 0}}, {M, L, L, L, L});
    ExpectSame(Flat(*shortPoints), {V(0, 0), V(1, 0)});

    cPath noXY(8);
    noXY.GetPoints()->SetSize(3);
    const uint16_t kinds[] = {M, L, L};
    for (uint16_t k : kinds)
        noXY.GetKinds()->Add(&k);
    EXPECT_EQ(noXY.GetReadCount(), 0);
    EXPECT_TRUE(Flat(noXY).empty());
    EXPECT_TRUE(Chain(noXY).empty());

    cPath empty(1);
    EXPECT_TRUE(Flat(empty).empty());
    EXPECT_TRUE(Chain(empty).empty());
}

TEST(PathBox, FlatPathSitsAtItsZ) {
    auto path = MakePath(1, {{-1, 2}, {3, -4}}, {M, L});
    path->SetZ(5.0f);
    BoundingBox box;
    path->ComputeBBox(box);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.y, 2.0f);
    // A flat path gets a thin box, padded by 1e-6 on either side of its z. Floats near 5 are about
    // 5e-7 apart, so the padding survives rounding and the box keeps some depth.
    EXPECT_EQ(box.min.z, 5.0f - 1e-6f);
    EXPECT_EQ(box.max.z, 5.0f + 1e-6f);
    // Update writes the path's z into each polyline point and stores the same padded box in the
    // part.
    path->Update();
    ASSERT_NE(path->GetPolyline(), nullptr);
    for (const Vector3& p : Points(*path->GetPolyline()))
        EXPECT_EQ(p.z, 5.0f);
    const BoundingBox* partBox = path->GetBBox();
    EXPECT_EQ(partBox->min.z, 5.0f - 1e-6f);

    // The curve itself climbs only to y = 0.75 * 9 = 6.75, yet the box reaches 9.
    auto bent = MakePath(2, {{0, 0, -2}, {0, 9, 1}, {4, 9, 7}, {4, 0, 0}}, {M, C, C, C});
    bent->ComputeBBox(box); // the control points count
    EXPECT_EQ(box.max.y, 9.0f);
    EXPECT_EQ(box.min.z, -2.0f);
    EXPECT_EQ(box.max.z, 7.0f);
}

// A failing update leaves no polyline and the old box, and says so.
TEST(PathUpdate, FailureLeavesNoPolyline) {
    auto path = MakePath(1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {M, C, C, C});
    path->Update();
    ASSERT_NE(path->GetPolyline(), nullptr);
    // A copy, not the pointer: the part's box has to be compared with its values from before the
    // failing update.
    const BoundingBox before = *path->GetBBox();
    // The new points reach 7 on both axes, so a box that had been updated would show at once
    // against the old maximum of 1.
    Fill(*path, {{0, 0}, {0, 7}, {7, 7}, {7, 0}}, {M, C, C, C});
    path->SetCurveSegments(INT_MAX); // more samples than any array holds
    EXPECT_TRUE(Catch<CMemoryException>([&] { path->Update(); }));
    EXPECT_EQ(path->GetPolyline(), nullptr);
    EXPECT_EQ(path->GetBBox()->max.x, before.max.x);
    EXPECT_EQ(path->GetBBox()->max.y, before.max.y);
}

TEST(PathProperties, SizesAndValues) {
    cPath path(1);
    int32_t word = 0;
    cVertArray* points = nullptr;
    // The getter hands out the path's own array, not a copy. A handle needs a buffer of pointer
    // size, so the four-byte reads below are refused.
    EXPECT_EQ(path.GetProperty(PROPERTY_PATH_POINTS, &points, sizeof points), kPropertyOk);
    EXPECT_EQ(points, path.GetPoints());
    cQLOwordarray* kinds = nullptr;
    EXPECT_EQ(path.GetProperty(PROPERTY_PATH_KINDS, &kinds, sizeof kinds), kPropertyOk);
    EXPECT_EQ(kinds, path.GetKinds());
    EXPECT_EQ(path.GetProperty(PROPERTY_PATH_POINTS, &word, 4), kPropertyUnknown);
    EXPECT_EQ(path.GetProperty(PROPERTY_PATH_KINDS, &word, 4), kPropertyUnknown);
    word = 1;
    EXPECT_EQ(path.SetProperty(PROPERTY_PATH_CLOSED, &word, 4), kPropertyOk);
    EXPECT_EQ(path.GetClosed(), 1);
    word = 9;
    EXPECT_EQ(path.SetProperty(PROPERTY_PATH_SEGMENTS, &word, 4), kPropertyOk);
    EXPECT_EQ(path.GetCurveSegments(), 9);
    // The size must also match the other way round: an integer property refuses a buffer as wide
    // as a pointer.
    EXPECT_EQ(path.GetProperty(PROPERTY_PATH_SEGMENTS, &points, sizeof points), kPropertyUnknown);
}

// Handles take only their class; a replaced array goes back to the caller,
// who may write it back (as undo does) and destroy the other.
TEST(PathProperties, HandlesTakeTheirClassAndHandBackTheOld) {
    cPath path(1);
    cVertArray* const original = path.GetPoints();
    cQLOwordarray* const originalKinds = path.GetKinds();
    auto replacement = std::make_unique<cVertArray>(1, 2);
    cVertArray noXY(8, 2);
    cQLOwordarray words(1);
    // One handle for each reason to refuse: the right class without x and y, another class, and
    // null. SetProperty takes the address of the handle, hence &object in the loop.
    const void* refused[] = {&noXY, &words, nullptr};
    for (const void* object : refused)
        EXPECT_EQ(path.SetProperty(PROPERTY_PATH_POINTS, &object, sizeof object), kPropertyUnknown);
    const void* wrongKinds[] = {&noXY, nullptr};
    for (const void* object : wrongKinds)
        EXPECT_EQ(path.SetProperty(PROPERTY_PATH_KINDS, &object, sizeof object), kPropertyUnknown);
    EXPECT_EQ(path.GetPoints(), original);
    EXPECT_EQ(path.GetKinds(), originalKinds);

    cVertArray* next = replacement.get();
    // Success passes the new array to the path, while the replacement pointer still holds it too.
    // That pointer has to let go before the test ends.
    ASSERT_EQ(path.SetProperty(PROPERTY_PATH_POINTS, &next, sizeof next), kPropertyOk);
    EXPECT_EQ(path.GetPoints(), next);
    std::unique_ptr<cVertArray> handedBack(original); // the path no longer owns it
    // Undo writes the old handle back; redo the new one; the path owns the last.
    cVertArray* old = handedBack.get();
    // After this call the path holds the old array again. The next call takes it back out, which
    // leaves handedBack its sole owner.
    ASSERT_EQ(path.SetProperty(PROPERTY_PATH_POINTS, &old, sizeof old), kPropertyOk);
    ASSERT_EQ(path.SetProperty(PROPERTY_PATH_POINTS, &next, sizeof next), kPropertyOk);
    // The path now owns this array and deletes it, so the pointer must give it up or it would be
    // deleted twice.
    replacement.release();
}

TEST(PathCopy, PointsAndKindsOnly) {
    auto from = MakePath(1, {{1, 2}, {3, 4}}, {M, L});
    cPath to(2);
    to.SetClosed(1);
    to.SetCurveSegments(7);
    to.CopyFrom(*from);
    // The target keeps its own format 2 although the source has format 1, and the copied points
    // get z = 0.
    EXPECT_EQ(to.GetPoints()->GetFormat(), 2);
    ExpectPoints(*to.GetPoints(), {V(1, 2, 0), V(3, 4, 0)});
    EXPECT_EQ(to.GetKinds()->GetSize(), 2);
    EXPECT_EQ(to.GetClosed(), 1);
    EXPECT_EQ(to.GetCurveSegments(), 7);
}

TEST(PathArchive, RoundTripWaitsForUpdate) {
    auto path = MakePath(1, {{0, 0}, {2, 0}, {2, 2}}, {M, L, L});
    path->SetClosed(1);
    path->SetCurveSegments(6);
    path->SetZ(3.0f);
    path->Update();
    const std::vector<uint8_t> image = Store([&](CArchive& ar) { ar.WriteObject(path.get()); });
    cPath* raw = nullptr;
    Load(image, [&](CArchive& ar) { ar >> raw; });
    std::unique_ptr<cPath> loaded(raw);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetKind(), kPathKind);
    EXPECT_EQ(loaded->GetClosed(), 1);
    EXPECT_EQ(loaded->GetCurveSegments(), 6);
    // The z of 3 is not restored, and neither is the polyline. Update rebuilds the polyline from
    // the loaded fields, closing point included.
    EXPECT_EQ(loaded->GetZ(), 0.0f);
    EXPECT_EQ(loaded->GetPolyline(), nullptr);
    EXPECT_EQ(loaded->GetKinds()->GetSize(), 3);
    ExpectSame(Points(*loaded->GetPoints()), {V(0, 0), V(2, 0), V(2, 2)});
    loaded->Update();
    ExpectSame(Points(*loaded->GetPolyline()), {V(0, 0), V(2, 0), V(2, 2), V(0, 0)});

    // The image: cPart's fields, then version 1, closed, segments and the two arrays.
    const std::vector<uint8_t> partOnly = Store([&](CArchive& ar) { path->cPart::Serialize(ar); });
    const std::vector<uint8_t> whole = Store([&](CArchive& ar) { path->Serialize(ar); });
    // Checked before the comparisons, so that neither reads past the end of the image. More than
    // twelve bytes must follow, because the arrays come after the words.
    ASSERT_GT(whole.size(), partOnly.size() + 12);
    EXPECT_TRUE(std::equal(partOnly.begin(), partOnly.end(), whole.begin()));
    // Three little-endian 32-bit integers: version 1, closed 1, segments 6.
    const uint8_t words[12] = {1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(std::memcmp(whole.data() + partOnly.size(), words, 12), 0);
}

TEST(PathArchive, WrongArraysRaise) {
    cPath path(1);
    const std::vector<uint8_t> partOnly = Store([&](CArchive& ar) {
        path.cPart::Serialize(ar);
        // The version, closed flag and segments are well formed, so the load gets as far as the
        // arrays and fails on the class of the first.
        ar << int32_t{1} << int32_t{0} << int32_t{4};
        cQLOwordarray words(1);
        ar.WriteObject(&words); // where the points belong
        ar.WriteObject(&words);
    });
    cPath target(1);
    EXPECT_TRUE(Catch<CArchiveException>(
        [&] { Load(partOnly, [&](CArchive& ar) { target.Serialize(ar); }); }));
    // After the failed load the path must still have a point array.
    EXPECT_NE(target.GetPoints(), nullptr);
}

} // namespace
