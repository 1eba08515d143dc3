/*
 * Checks the plain value records: their arithmetic, their defaults and the exact bytes they take
 * in an archive. Layouts are tested in two ways, by storing records and loading them back, and by
 * building an image by hand with PutU32 and PutF32 and loading that. The streams carry no field
 * tags, so the order in an image is the order in which the record reads its fields. Where a load
 * must fail, the target is compared with its earlier state, because a refused record may not be
 * left half filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/BevelParams.h"
#include "core/Block24.h"
#include "core/BoundingBox.h"
#include "core/ColorRGBA.h"
#include "core/FaceQuad.h"
#include "core/FaceTri.h"
#include "core/LightRecord.h"
#include "core/Matrix4.h"
#include "core/RenderSettings.h"
#include "core/Sign.h"
#include "core/TransformRecord.h"
#include "core/Vector3.h"
#include "core_fixture.h"

// The stated examples of the value records, one case each.
TEST(ValueRecords, StatedExamples) {
    // Each case carries its own assertions in check; what names the case in the failure output.
    struct Case {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"empty box extended by a point is that point",
         [] {
             BoundingBox box;
             box.SetEmpty();
             box.ExtendByPoint(Vector3(1.0f, -2.0f, 3.0f));
             EXPECT_EQ(box.min.x, 1.0f);
             EXPECT_EQ(box.min.y, -2.0f);
             EXPECT_EQ(box.min.z, 3.0f);
             EXPECT_EQ(box.max.x, 1.0f);
             EXPECT_EQ(box.max.y, -2.0f);
             EXPECT_EQ(box.max.z, 3.0f);
             EXPECT_FALSE(box.IsEmpty());
         }},
        {"minimum x of 1e10 reads as empty whatever else",
         [] {
             BoundingBox box;
             // The x coordinates carry the empty mark: a minimum of 1e10 or a maximum of -1e10 is
             // enough, although y and z here span a normal range.
             box.min.Set(1e10f, -5.0f, -5.0f);
             box.max.Set(5.0f, 5.0f, 5.0f);
             EXPECT_TRUE(box.IsEmpty());
             box.min.x = -1.0f;
             EXPECT_FALSE(box.IsEmpty());
             box.max.x = -1e10f;
             EXPECT_TRUE(box.IsEmpty());
         }},
        {"Normalize of zero gives the unit diagonal",
         [] {
             Vector3 v(0.0f, 0.0f, 0.0f);
             v.Normalize();
             // The zero vector has no direction, so Normalize answers a fixed one, 1/sqrt(3) per
             // axis cut to five decimals. The length is therefore only nearly 1.
             EXPECT_EQ(v.x, 0.57735f);
             EXPECT_EQ(v.y, 0.57735f);
             EXPECT_EQ(v.z, 0.57735f);
         }},
        {"ToColorRef of (1, 0.5, 0)",
         [] { EXPECT_EQ(Vector3(1.0f, 0.5f, 0.0f).ToColorRef(), 255u | 127u << 8 | 0u << 16); }},
        {"CopyMasked with a depth mask of 0.5 leaves the depth",
         [] {
             BevelParams source, target, mask;
             source.Fill(7);
             mask.Fill(1);
             // A field is copied where its mask value is 1. With 0.5 the depth is left at its
             // default of 4, while the fields masked with 1 take the 7.
             mask.depth = 0.5f;
             target.CopyMasked(source, &mask);
             EXPECT_EQ(target.depth, 4.0f);
             EXPECT_EQ(target.size, 7.0f);
             EXPECT_EQ(target.contourSegments, 7);
             EXPECT_EQ(target.materialIds[3], 7);
         }},
        {"version-1 render settings load their numbers and name, the rest stays",
         [] {
             std::vector<uint8_t> image;
             core_test::PutU32(image, 1);
             core_test::PutU32(image, 1); // fog on
             // The order is four distance and percentage values, then the three fog colour parts,
             // so 50 lands in the far distance and 0.3 in fogColor[2].
             for (float f : {5.0f, 0.25f, 50.0f, 0.75f, 0.1f, 0.2f, 0.3f})
                 core_test::PutF32(image, f);
             core_test::PutU32(image, 77);
             core_test::PutU32(image, 1); // background on
             for (float f : {0.4f, 0.5f, 0.6f, 0.7f})
                 core_test::PutF32(image, f);
             const char name[] = "sky.bmp";
             image.insert(image.end(), name, name + sizeof name);
             // The version word is followed by 56 bytes of numbers and a name field of 100 bytes,
             // 156 in all. "sky.bmp" and its NUL use 8 of the 100, and 92 fillers follow.
             image.resize(4 + 156, 'q'); // the rest of the 100 characters
             RenderSettings rs;
             // The old contents show which bytes the load touches: the short name field covers 0
             // to 99, byte 150 keeps its 'x', and the last byte, 299, is set to NUL so that the
             // text is ended in any case.
             std::memset(rs.environmentName, 'x', sizeof rs.environmentName);
             core_test::Load(image, [&](CArchive& ar) { ar >> rs; });
             EXPECT_EQ(rs.fogOn, 1);
             EXPECT_EQ(rs.fogFarDistance, 50.0f);
             EXPECT_EQ(rs.fogColor[2], 0.3f);
             EXPECT_EQ(rs.unused, 77);
             EXPECT_EQ(rs.backgroundOn, 1);
             EXPECT_EQ(rs.backgroundColor[3], 0.7f);
             EXPECT_STREQ(rs.environmentName, "sky.bmp");
             EXPECT_EQ(rs.environmentName[150], 'x');
             EXPECT_EQ(rs.environmentName[299], '\0');
         }},
        {"Sign of negative zero is zero",
         [] {
             EXPECT_EQ(Sign(-0.0), 0.0);
             EXPECT_EQ(Sign(-3.0), -1.0);
             // There is no tolerance around zero. 1e-300 would become 0 as a float, so the
             // argument must stay a double.
             EXPECT_EQ(Sign(1e-300), 1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(ValueRecords, ColourBytesWrapWithoutUndefinedConversions) {
    const float inf = std::numeric_limits<float>::infinity();
    // The value is multiplied by 255, cut toward zero and reduced to its low 8 bits. So 1.5 gives
    // 382 and then 126, and -0.5 gives -127 and then 129. Huge values, infinities and NaN give 0.
    struct Case {
        float in;
        uint8_t out;
    } cases[] = {{1.0f, 255},  {0.5f, 127}, {1.5f, 126},
                 {-0.5f, 129}, {0.0f, 0},   {-0.0f, 0},
                 {2.0f, 254},  {1e30f, 0},  {-1e30f, 0},
                 {inf, 0},     {-inf, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        // Red sits in the low byte and blue in bits 16 to 23. Shifting by 16 without a mask also
        // checks that the top byte is 0.
        const uint32_t ref = Vector3(c.in, 0.0f, c.in).ToColorRef();
        EXPECT_EQ(ref & 0xFF, c.out) << c.in;
        EXPECT_EQ(ref >> 16, c.out) << c.in;
        ColorRGBA colour;
        // ToBytes puts green at index 1 and alpha at index 3, where 1.0 gives 255.
        colour.Set(0.0f, c.in, 0.0f, 1.0f);
        uint8_t bytes[4];
        colour.ToBytes(bytes);
        EXPECT_EQ(bytes[1], c.out) << c.in;
        EXPECT_EQ(bytes[3], 255);
    }
}

TEST(ValueRecords, VectorArithmetic) {
    const Vector3 a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    Vector3 cross;
    // Cross writes into its second argument and returns a reference to it, so calls can be
    // chained.
    EXPECT_EQ(&a.Cross(b, cross), &cross);
    EXPECT_EQ(cross.x, -3.0f);
    EXPECT_EQ(cross.y, 6.0f);
    EXPECT_EQ(cross.z, -3.0f);
    EXPECT_EQ(a.Dot(b), 32.0f);
    EXPECT_EQ((b - a).x, 3.0f);
    EXPECT_EQ((a / 2.0f).z, 1.5f);
    EXPECT_EQ(Vector3(3.0, 4.0, 0.0).Length(), 5.0f);
    Vector3 n(0.0f, 0.0f, 5.0f);
    n.Normalize();
    EXPECT_EQ(n.z, 1.0f);
}

TEST(ValueRecords, PointNearSegment) {
    const Vector3 a(0.0f, 0.0f, 0.0f), b(10.0f, 0.0f, 0.0f);
    // The points have z = 99, which must not count. The tolerance also lengthens the segment: x =
    // 11 is 1 past the end and hits, x = -2 is 2 before the start and misses.
    struct Case {
        float x, y, tolerance;
        int hit;
    } cases[] = {{5, 0.5f, 1, 1}, {5, 1.5f, 1, 0}, {-2, 0, 1, 0}, {11, 0, 1, 1}, {5, -0.9f, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Vector3(c.x, c.y, 99.0f).IsNearSegment2D(a, b, c.tolerance), c.hit)
            << c.x << "," << c.y;
    // Inside the rectangle of a diagonal segment the distance decides: the hit
    // reaches sqrt(2) t from the line.
    const Vector3 d(10.0f, 10.0f, 0.0f);
    // The point is 1.3 above the line, a distance of 1.3 / sqrt(2), about 0.92. The next one is 3
    // above it, about 2.12 away and beyond the reach of 1.41.
    EXPECT_EQ(Vector3(5.0f, 6.3f, 0.0f).IsNearSegment2D(a, d, 1.0f), 1);
    EXPECT_EQ(Vector3(3.0f, 6.0f, 0.0f).IsNearSegment2D(a, d, 1.0f), 0);
    // A zero-length segment never hits.
    EXPECT_EQ(a.IsNearSegment2D(a, a, 1.0f), 0);
}

TEST(ValueRecords, BoxCornersAndHalfExtents) {
    BoundingBox box;
    // The signs are dropped, so the box runs from (-1, -2, -3) to (1, 2, 3) and minimum stays
    // below maximum.
    box.SetHalfExtents(Vector3(-1.0f, 2.0f, -3.0f));
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.z, 3.0f);
    Vector3 corners[8];
    box.GetCorners(corners);
    for (int k = 0; k < 8; ++k) {
        // The bits of the corner number choose the maximum: 4 for x, 2 for y, 1 for z. Corner 5 is
        // therefore (1, -2, 3).
        EXPECT_EQ(corners[k].x, k & 4 ? 1.0f : -1.0f) << k;
        EXPECT_EQ(corners[k].y, k & 2 ? 2.0f : -2.0f) << k;
        EXPECT_EQ(corners[k].z, k & 1 ? 3.0f : -3.0f) << k;
    }
    BoundingBox other;
    other.min.Set(0.0f, -5.0f, 0.0f);
    other.max.Set(4.0f, 0.0f, 0.0f);
    // The union is taken side by side: the minimum y goes from -2 to -5 and the maximum x from 1
    // to 4.
    box.ExtendByBox(other);
    EXPECT_EQ(box.min.y, -5.0f);
    EXPECT_EQ(box.max.x, 4.0f);
}

TEST(ValueRecords, DefaultsAndPlainRecords) {
    RenderSettings rs;
    // Filling the record with a pattern first makes a field that SetDefaults forgets stand out.
    std::memset(static_cast<void*>(&rs), 0x5A, sizeof rs);
    rs.SetDefaults();
    EXPECT_EQ(rs.fogOn, 0);
    EXPECT_EQ(rs.fogNearDistance, 100.0f);
    EXPECT_EQ(rs.fogFarDistance, 32768.0f);
    EXPECT_EQ(rs.fogFarPercentage, 1.0f);
    EXPECT_EQ(rs.fogColor[2], 0.7f);
    EXPECT_EQ(rs.unused, 0);
    EXPECT_EQ(rs.backgroundColor[0], 0.0f);
    EXPECT_EQ(rs.backgroundColor[3], 1.0f);
    for (char c : rs.environmentName)
        EXPECT_EQ(c, 0);

    const BevelParams bevel;
    EXPECT_EQ(bevel.depth, 4.0f);
    EXPECT_EQ(bevel.contourSegments, 4);
    EXPECT_EQ(bevel.profileSegments, 1);
    EXPECT_EQ(bevel.size, 1.0f);
    EXPECT_EQ(bevel.style, 0);

    BevelParams all;
    // A null mask is allowed.
    all.CopyMasked(BevelParams(), nullptr);
    EXPECT_EQ(std::memcmp(&all, &bevel, sizeof all), 0);

    TransformRecord t;
    t.angle = 2.0f;
    t.scale.x = 3.0f;
    TransformRecord copy;
    copy.Assign(t);
    EXPECT_EQ(copy.scale.x, 3.0f);
    // Clear zeroes the scale as well, so a cleared record is not an identity transform.
    copy.Clear();
    EXPECT_EQ(copy.angle, 0.0f);
    EXPECT_EQ(copy.scale.x, 0.0f);

    FaceTri tri;
    // Set hands the record back, which lets the field be read in the same expression.
    EXPECT_EQ(tri.Set(1, 2, 3).c, 3);
    FaceQuad quad;
    // 65535 must survive, so the indices use the full unsigned 16-bit range.
    EXPECT_EQ(quad.Set(1, 2, 3, 65535).d, 65535);
    Block24 block;
    block.words[5] = 9;
    block.Clear();
    EXPECT_EQ(block.words[5], 0);
}

TEST(ValueRecords, ArchiveFormsRoundTrip) {
    Vector3 v(1.0f, -2.0f, 3.5f);
    BoundingBox box;
    box.min.Set(-1, -2, -3);
    box.max.Set(4, 5, 6);
    ColorRGBA colour;
    colour.Set(0.1f, 0.2f, 0.3f, 0.4f);
    TransformRecord t;
    t.translation.Set(1, 2, 3);
    t.scale.Set(4, 5, 6);
    t.axis.Set(7, 8, 9);
    t.angle = 10.0f;
    Block24 block;
    for (int i = 0; i < 6; ++i)
        block.words[i] = -i * 1000;
    Matrix4 m;
    // Thirds have no exact binary form, so the bytewise comparison below would show a loss of
    // precision on the way.
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i) / 3.0f;
    RenderSettings rs;
    rs.fogOn = 1;
    rs.backgroundColor[1] = 0.5f;
    std::strcpy(rs.environmentName, "env.tga");
    BevelParams bevel;
    bevel.Fill(3);
    bevel.depth = 2.5f;

    // The records follow each other without separators; the load further down must name them in
    // the same order. The sum expected below is 580 bytes.
    const std::vector<uint8_t> bytes = core_test::Store(
        [&](CArchive& ar) { ar << v << box << colour << t << block << m << rs << bevel; });
    // Every field at its fixed width, two version words included.
    EXPECT_EQ(bytes.size(), 12u + 24 + 16 + 40 + 24 + 64 + (4 + 356) + (4 + 36));
    EXPECT_EQ(bytes[0], 0x00); // 1.0f little-endian: 00 00 80 3F
    EXPECT_EQ(bytes[3], 0x3F);

    Vector3 v2;
    BoundingBox box2;
    ColorRGBA colour2;
    TransformRecord t2;
    Block24 block2;
    Matrix4 m2;
    RenderSettings rs2;
    BevelParams bevel2;
    core_test::Load(bytes, [&](CArchive& ar) {
        ar >> v2 >> box2 >> colour2 >> t2 >> block2 >> m2 >> rs2 >> bevel2;
    });
    // Comparing the bytes covers whole records, including the unused part of the name and fields
    // that were not set here.
    EXPECT_EQ(std::memcmp(&v, &v2, sizeof v), 0);
    EXPECT_EQ(std::memcmp(&box, &box2, sizeof box), 0);
    EXPECT_EQ(std::memcmp(&colour, &colour2, sizeof colour), 0);
    EXPECT_EQ(std::memcmp(&t, &t2, sizeof t), 0);
    EXPECT_EQ(std::memcmp(&block, &block2, sizeof block), 0);
    EXPECT_EQ(std::memcmp(&m, &m2, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&rs, &rs2, sizeof rs), 0);
    EXPECT_EQ(std::memcmp(&bevel, &bevel2, sizeof bevel), 0);
}

TEST(ValueRecords, RenderSettingsRefuseBadImages) {
    RenderSettings original;
    original.fogNearDistance = 12.0f;

    // An unknown version is refused rather than leaving the stream misaligned.
    std::vector<uint8_t> unknown;
    core_test::PutU32(unknown, 3);
    // The image has the full length of a version-2 record, so the version is the one reason to
    // refuse it.
    unknown.resize(4 + 356, 0);
    RenderSettings rs = original;
    auto e = core_test::Catch<CArchiveException>(
        [&] { core_test::Load(unknown, [&](CArchive& ar) { ar >> rs; }); });
    EXPECT_EQ(std::memcmp(&rs, &original, sizeof rs), 0);

    // A stream that ends inside the record leaves the record as it was.
    std::vector<uint8_t> truncated =
        core_test::Store([&](CArchive& ar) { ar << RenderSettings(); });
    // 100 bytes hold the version, all 56 bytes of numbers and 40 of the name. The numbers could be
    // read, yet none may reach the target when the rest is absent.
    truncated.resize(100);
    core_test::Catch<CArchiveException>(
        [&] { core_test::Load(truncated, [&](CArchive& ar) { ar >> rs; }); });
    EXPECT_EQ(std::memcmp(&rs, &original, sizeof rs), 0);

    // A version-2 name without its NUL is cut at the last byte.
    RenderSettings full;
    std::memset(full.environmentName, 'n', sizeof full.environmentName);
    const std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar << full; });
    core_test::Load(bytes, [&](CArchive& ar) { ar >> rs; });
    // The field has 300 bytes; the last 'n' gives way to the NUL, which leaves 299 characters.
    EXPECT_EQ(std::strlen(rs.environmentName), 299u);
}

TEST(ValueRecords, BevelParamsSkipTheirVersion) {
    std::vector<uint8_t> image;
    // The version word is read and ignored. The fields follow as depth, two segment counts, size,
    // style and four material ids.
    core_test::PutU32(image, 7); // whatever the version says
    core_test::PutF32(image, 9.0f);
    for (uint32_t w : {1u, 2u})
        core_test::PutU32(image, w);
    core_test::PutF32(image, 0.5f);
    for (uint32_t w : {3u, 10u, 11u, 12u, 13u})
        core_test::PutU32(image, w);
    BevelParams b;
    core_test::Load(image, [&](CArchive& ar) { ar >> b; });
    EXPECT_EQ(b.depth, 9.0f);
    EXPECT_EQ(b.profileSegments, 2);
    EXPECT_EQ(b.size, 0.5f);
    EXPECT_EQ(b.style, 3);
    EXPECT_EQ(b.materialIds[3], 13);
}

TEST(ValueRecords, LightRecordImages) {
    LightRecord light;
    // The first argument is a byte offset into the record, not a field number. The check of
    // bytes[0] below shows that the low byte comes first.
    light.SetInt(0, 4);
    light.SetFloat(4, 0.5f);
    light.SetInt(24, -2);
    // 379 is the last of the 380 bytes, so a record saved one byte short would be noticed.
    light.bytes[379] = 0x7E;
    EXPECT_EQ(light.bytes[0], 4);
    EXPECT_EQ(light.GetInt(24), -2);
    EXPECT_EQ(light.GetFloat(4), 0.5f);

    const std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar << light; });
    ASSERT_EQ(bytes.size(), 4u + 380u);
    EXPECT_EQ(bytes[0], 2); // version
    EXPECT_EQ(std::memcmp(bytes.data() + 4, light.bytes, 380), 0);
    LightRecord back;
    core_test::Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(std::memcmp(back.bytes, light.bytes, 380), 0);

    // The first layout: the version word, then 164 bytes.
    std::vector<uint8_t> first;
    core_test::PutU32(first, 1);
    // Each byte holds its own index, so a load that starts at a wrong offset would show in
    // old[163].
    for (int i = 0; i < 164; ++i)
        first.push_back(uint8_t(i));
    first.push_back(0xEE); // what follows stays in the stream
    uint8_t old[LightRecord::kFirstLayoutSize];
    uint8_t next = 0;
    core_test::Load(first, [&](CArchive& ar) {
        // This reads the version word and the 164 bytes, 168 in all, and must stop there so that
        // the next read finds the 0xEE.
        LoadFirstLightRecord(ar, old);
        ar >> next;
    });
    EXPECT_EQ(old[163], 163);
    EXPECT_EQ(next, 0xEE);

    // A record cut short leaves the target as it was.
    std::vector<uint8_t> shortImage(bytes.begin(), bytes.begin() + 200);
    LightRecord untouched;
    core_test::Catch<CArchiveException>(
        [&] { core_test::Load(shortImage, [&](CArchive& ar) { ar >> untouched; }); });
    EXPECT_EQ(untouched.GetInt(0), 0);
}
