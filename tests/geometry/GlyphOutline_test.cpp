// Native glyph outlines parsed from hand-made records: fixed-point values,
// lines, quadratic splines of two and three points, the refused types and
// sizes, and the contours built from the points.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/GlyphOutline.h"
#include "geometry/cPath.h"

using core_test::PutU32;

namespace {

// 1.0 in 16.16 fixed point; whole coordinates are written as multiples of it.
constexpr uint32_t kOne = 0x10000;

struct Pt {
    uint32_t x, y; // raw 16.16
};

// A run of points that continues from the last point before it. Type 1 is lines and 2 a quadratic
// spline; type 3, cubic, is used only to be refused.
struct Curve {
    uint16_t type;
    std::vector<Pt> points;
};

// One polygon record: header (size, type, start) and its curve records.
void PutPolygon(std::vector<uint8_t>& out, Pt start, const std::vector<Curve>& curves,
                uint32_t type = 24) {
    // The curves are gathered first because the header in front of them states the size of the
    // whole polygon.
    std::vector<uint8_t> body;
    for (const Curve& c : curves) {
        // Type and count are 16-bit values, low byte first.
        body.push_back(static_cast<uint8_t>(c.type));
        body.push_back(static_cast<uint8_t>(c.type >> 8));
        body.push_back(static_cast<uint8_t>(c.points.size()));
        body.push_back(static_cast<uint8_t>(c.points.size() >> 8));
        for (const Pt& p : c.points) {
            PutU32(body, p.x);
            PutU32(body, p.y);
        }
    }
    // The 16 bytes are the four header fields. One curve with one point adds 4 + 8, which makes
    // 28; the refusal cases below edit such a record.
    PutU32(out, static_cast<uint32_t>(16 + body.size()));
    PutU32(out, type);
    PutU32(out, start.x);
    PutU32(out, start.y);
    out.insert(out.end(), body.begin(), body.end());
}

// The result starts at -1, which is neither the 1 of success nor the 0 of a refusal.
struct Parsed {
    int result = -1, points = 0, contours = 0;
    std::vector<float> x, y;
    std::vector<int32_t> kinds;
};

Parsed Parse(const std::vector<uint8_t>& bytes) {
    Parsed p;
    // The parser gets bare pointers and no array length, so the arrays must be given the full
    // capacity for this byte count beforehand.
    const size_t capacity =
        static_cast<size_t>(GlyphOutlineCapacity(static_cast<uint32_t>(bytes.size())));
    p.x.resize(capacity);
    p.y.resize(capacity);
    p.kinds.resize(capacity);
    p.result = ParseGlyphOutline(bytes.data(), static_cast<uint32_t>(bytes.size()), p.x.data(),
                                 p.y.data(), p.kinds.data(), p.points, p.contours);
    // Trimmed to the points reported so that tests can compare the whole vector; x and y keep
    // their full capacity.
    p.kinds.resize(static_cast<size_t>(p.points));
    return p;
}

TEST(GlyphOutline, FixedPointHasAnUnsignedFractionAndSignedIntegerPart) {
    // The upper half is -1 and the lower half 0x8000 / 0x10000 = 0.5, which add up to -0.5.
    EXPECT_EQ(FixedToFloat(static_cast<int32_t>(0xFFFF8000u)), -0.5f);
    EXPECT_EQ(FixedToFloat(0x00018000), 1.5f);
    EXPECT_EQ(FixedToFloat(static_cast<int32_t>(0xFFFE0000u)), -2.0f);
    EXPECT_EQ(FixedToFloat(0), 0.0f);
}

TEST(GlyphOutline, LinesKeepTheirPoints) {
    std::vector<uint8_t> bytes;
    PutPolygon(bytes, {0, 0}, {{1, {{2 * kOne, 0}, {2 * kOne, 2 * kOne}, {0, 0}}}});
    const Parsed p = Parse(bytes);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.contours, 1);
    ASSERT_EQ(p.points, 4);
    // Kind 0 is a start followed by a line and 1 a line point. The closing point stays although it
    // repeats the start, hence four points.
    EXPECT_EQ(p.kinds, (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(p.x[2], 2.0f);
    EXPECT_EQ(p.y[2], 2.0f);
}

// A spline record of two points is one quadratic: three cubic points, the
// inner ones at (A + 2B) / 3 and (2B + C) / 3. Of three points, two
// quadratics meeting at the midpoint of the two controls.
TEST(GlyphOutline, QuadraticSplinesBecomeCubics) {
    std::vector<uint8_t> two;
    // With A = (0, 0), B = (3, 3) and C = (6, 0), the inner x values are (0 + 6) / 3 = 2 and (6 +
    // 6) / 3 = 4, and both inner y values are 2.
    PutPolygon(two, {0, 0}, {{2, {{3 * kOne, 3 * kOne}, {6 * kOne, 0}}}});
    Parsed p = Parse(two);
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.points, 4);
    // The start is 2 here, not 0, because a curve follows it.
    EXPECT_EQ(p.kinds, (std::vector<int32_t>{2, 3, 3, 3}));
    EXPECT_EQ(p.x[1], 2.0f);
    EXPECT_EQ(p.y[1], 2.0f);
    EXPECT_EQ(p.x[2], 4.0f);
    EXPECT_EQ(p.y[2], 2.0f);
    EXPECT_EQ(p.x[3], 6.0f);

    std::vector<uint8_t> three;
    // The controls (0, 6) and (6, 6) imply a joint at (3, 6). One start and three points for each
    // of the two cubics make seven.
    PutPolygon(three, {0, 0}, {{2, {{0, 6 * kOne}, {6 * kOne, 6 * kOne}, {6 * kOne, 0}}}});
    p = Parse(three);
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.points, 7);
    EXPECT_EQ(p.x[3], 3.0f); // the implied midpoint of the two controls
    EXPECT_EQ(p.y[3], 6.0f);
    EXPECT_EQ(p.x[6], 6.0f);
    EXPECT_EQ(p.y[6], 0.0f);
}

// Averages of values near the 32-bit limits do not overflow, and truncate
// as integer division does.
TEST(GlyphOutline, AveragesAreComputedWithoutOverflow) {
    // Three times this value no longer fits 32 bits, and even the sum of two exceeds the signed
    // range, so both the thirds and the midpoint are put to the test.
    const uint32_t big = 0x7FFF0000u; // 32767.0
    std::vector<uint8_t> bytes;
    PutPolygon(bytes, {big, big}, {{2, {{big, big}, {big, big}, {big, big}}}});
    const Parsed p = Parse(bytes);
    ASSERT_EQ(p.result, 1);
    for (int i = 0; i < p.points; ++i)
        EXPECT_EQ(p.x[static_cast<size_t>(i)], 32767.0f) << i;
    std::vector<uint8_t> odd;
    PutPolygon(odd, {0, 0}, {{2, {{1, 0}, {0, 0}}}}); // (0 + 2) / 3 = 0 and (2 + 0) / 3 = 0
    const Parsed q = Parse(odd);
    // Rounding 2 / 3 of a raw unit would give 1 / 65536 instead of 0.
    EXPECT_EQ(q.x[1], 0.0f);
}

struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
};

// Each case breaks one thing in an otherwise well-formed record. PutPolygon appends, so the buffer
// is cleared between cases.
std::vector<Refusal> Refusals() {
    std::vector<Refusal> out;
    std::vector<uint8_t> b;
    PutPolygon(b, {0, 0}, {{1, {{kOne, 0}}}}, 25);
    out.push_back({"polygon type 25", b});
    b.clear();
    PutPolygon(b, {0, 0}, {{3, {{kOne, 0}, {kOne, kOne}, {0, kOne}}}});
    out.push_back({"cubic record", b});
    b.clear();
    PutPolygon(b, {0, 0}, {{1, {{kOne, 0}}}});
    // 28 becomes 36, with only 28 bytes in the buffer.
    b[0] = static_cast<uint8_t>(b[0] + 8); // polygon size beyond the buffer
    out.push_back({"polygon too long", b});
    b.clear();
    PutPolygon(b, {0, 0}, {{1, {{kOne, 0}}}});
    b[0] = 8; // smaller than its header
    out.push_back({"polygon too short", b});
    b.clear();
    PutPolygon(b, {0, 0}, {{1, {{kOne, 0}}}});
    // Byte 18 is the low byte of the point count, after the 16-byte header and the 2-byte type.
    // Two points would need 20 bytes where 12 remain.
    b[18] = 2; // two points announced, one there
    out.push_back({"count beyond polygon", b});
    b.clear();
    PutPolygon(b, {0, 0}, {{1, {{kOne, 0}}}});
    b.resize(b.size() + 7); // a trailing piece shorter than a header
    out.push_back({"trailing bytes", b});
    return out;
}

TEST(GlyphOutline, MalformedOutlinesAreRefused) {
    for (const Refusal& r : Refusals()) {
        const Parsed p = Parse(r.bytes);
        EXPECT_EQ(p.result, 0) << r.name;
        // The point count must stay within the arrays even after a refusal.
        EXPECT_LE(p.points, GlyphOutlineCapacity(static_cast<uint32_t>(r.bytes.size()))) << r.name;
    }
}

TEST(GlyphOutline, ContoursSplitAtStartPoints) {
    std::vector<uint8_t> bytes;
    PutPolygon(bytes, {0, 0}, {{1, {{kOne, 0}, {0, 0}}}});
    // Start, three cubic points and one line point make the five points checked below; the line is
    // at index 4 and the spline ends at index 3.
    PutPolygon(bytes, {0, 0}, {{2, {{kOne, kOne}, {2 * kOne, 0}}}, {1, {{0, 0}}}});
    const Parsed p = Parse(bytes);
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.contours, 2);
    cQLOobarray contours(1);
    EXPECT_EQ(
        BuildGlyphContours(contours, p.x.data(), p.y.data(), p.kinds.data(), p.points, p.contours),
        1);
    ASSERT_EQ(contours.GetSize(), 2);
    auto* first = static_cast<cPath*>(contours.GetArray().GetAt(0));
    auto* second = static_cast<cPath*>(contours.GetArray().GetAt(1));
    EXPECT_EQ(first->GetClosed(), 1);
    EXPECT_EQ(first->GetPoints()->GetCount(), 3);
    EXPECT_EQ(second->GetPoints()->GetCount(), 5);
    // Preset to a value that neither check expects, so a read that stores nothing is noticed.
    uint16_t kind = 9;
    second->GetKinds()->GetAt(0, &kind);
    EXPECT_EQ(kind, PATH_MOVE_CURVE);
    second->GetKinds()->GetAt(4, &kind);
    EXPECT_EQ(kind, PATH_LINE);
    EXPECT_EQ(second->GetPoints()->GetValue(0, 3), 2.0f);
    // The contours are the caller's to delete.
    for (int i = 0; i < contours.GetSize(); ++i)
        delete contours.GetArray().GetAt(i);
}

} // namespace
