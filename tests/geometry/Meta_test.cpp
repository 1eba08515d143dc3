// Metafile parts from exact records: shapes and their colour materials, the
// map modes, text as glyphs, the objects and saved states, failures that keep
// nothing, the image path, the kept metafile and the archive image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "extrusion_fixture.h"
#include "geometry/MetaPlayer.h"
#include "geometry/cTrueType.h"
#include "image/cPixmap.h"
#include "meta_fixture.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_user.h"
#include "scene/scene_fixture.h"

using namespace meta_test;
using extrusion_test::ContourOf;

namespace {

// Colours are laid out as in the Windows COLORREF, with red in the lowest byte and blue in the
// third, so they read the other way round from the usual RRGGBB notation.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

struct Pt {
    float x, y;
};

// Reads only channels 0 and 1, the x and y of contour k, without converting them. The points are
// those the part holds, with the map mode already applied and y pointing up.
std::vector<Pt> ContourPoints(const cExtrusion& e, int k = 0) {
    std::vector<Pt> out;
    const cVertArray* v = ContourOf(e, k)->GetPoints();
    for (int i = 0; i < v->GetCount(); ++i)
        out.push_back({v->GetValue(0, i), v->GetValue(1, i)});
    return out;
}

// A shape's colour is kept as an index into the scene's material list, so the tests compare
// material numbers and not colours.
int32_t Front(cBevelPart* part) {
    return part->GetBevelParams()->materialIds[BEVEL_MATERIAL_FRONT];
}
int32_t Back(cBevelPart* part) {
    return part->GetBevelParams()->materialIds[BEVEL_MATERIAL_BACK];
}

// Shapes become children of the internal group in drawing order, so i counts the drawn shapes that
// were kept. A record that makes no shape takes no number.
cExtrusion* ShapeAt(const cMeta& meta, int i) {
    return PartAt<cExtrusion>(*meta.GetInternalGroup(), i);
}

TEST(Meta, RedRectangleMakesOneExtrusionAndOneMaterial) {
    // The scene starts with materials 0 and 1, so the new one must get index 2 and bring the count
    // to 3. With an empty scene, a fixed index of 0 would pass unnoticed.
    auto scene = SceneWith(2);
    Conversion c = Convert(MetaWriter().Fill(kRed).Rectangle(10, 20, 30, 50).Finish(), *scene);
    ASSERT_EQ(c.failed, nullptr);
    cMeta& meta = *c.meta;
    EXPECT_EQ(meta.GetKind(), kMetaKind);
    EXPECT_EQ(meta.GetBevelParams()->depth, 400.0f);
    EXPECT_EQ(meta.GetBevelParams()->size, 100.0f);
    ASSERT_EQ(meta.GetInternalGroup()->GetChildCount(), 1);
    cExtrusion* e = ShapeAt(meta, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetContours()->GetSize(), 1);
    const std::vector<Pt> p = ContourPoints(*e);
    ASSERT_EQ(p.size(), 4u);
    // The corners start at the rectangle's left and top, 10 and 20, and point 2 is the opposite
    // corner. Only y changes sign, because the picture counts downwards and the part upwards.
    EXPECT_EQ(p[0].x, 10.0f);
    EXPECT_EQ(p[0].y, -20.0f); // y turned upwards
    EXPECT_EQ(p[2].x, 30.0f);
    EXPECT_EQ(p[2].y, -50.0f);
    EXPECT_EQ(ContourOf(*e, 0)->GetClosed(), 1);
    EXPECT_EQ(extrusion_test::Words(ContourOf(*e, 0)->GetKinds()), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(Front(e), 2);
    EXPECT_EQ(Back(e), 2);
    ASSERT_EQ(scene->GetMaterials()->GetSize(), 3);
    CObject* added = nullptr;
    scene->GetMaterials()->GetAt(2, &added);
    const SurfaceRecord& s = static_cast<cMaterial*>(added)->GetSurface();
    EXPECT_EQ(s.red, 1.0f);
    EXPECT_EQ(s.green, 0.0f);
    EXPECT_EQ(s.blue, 0.0f);
    EXPECT_EQ(s.opacity, 1.0f);
    EXPECT_EQ(meta.GetFlags(), kMetaFromMetafile);
    // The flags did not ask for the metafile to be dropped, so the part keeps a handle.
    EXPECT_NE(meta.GetMetafile(), 0u);
}

TEST(Meta, ShapesOfOneColourShareAMaterial) {
    // The third rectangle uses a brush of its own, number 3, but the same red as brush 1.
    // Materials are matched by colour and not by brush, so it shares index 0 and only green adds a
    // second one.
    auto scene = SceneWith(0);
    Conversion c = Convert(MetaWriter()
                               .Fill(kRed, 1)
                               .Rectangle(0, 0, 5, 5)
                               .Fill(kGreen, 2)
                               .Ellipse(0, 0, 8, 8)
                               .Fill(kRed, 3)
                               .Rectangle(10, 0, 15, 5)
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    EXPECT_EQ(scene->GetMaterials()->GetSize(), 2);
    EXPECT_EQ(Front(ShapeAt(*c.meta, 0)), 0);
    EXPECT_EQ(Front(ShapeAt(*c.meta, 1)), 1);
    EXPECT_EQ(Front(ShapeAt(*c.meta, 2)), 0);
}

// Failures keep nothing: no part, no material, the metafile still the
// caller's.
TEST(Meta, FailedConversionsLeaveTheSceneAndHandle) {
    MetaWriter many(4);
    // Each turn makes a colour not used before, since i * 0x010101 + 1 differs for every i, and
    // deletes the brush again so that slot 1 is free. What runs out is therefore the number of new
    // materials, not the object table.
    for (uint32_t i = 0; i < 100; ++i)
        many.Fill(i * 0x010101u + 1).Rectangle(0, 0, 5, 5).Delete(1);
    MetaWriter background;
    // The rectangle fills the window exactly, so it counts as background and is left out. That
    // leaves no shape, and a conversion without shapes fails just like one in which nothing was
    // drawn.
    background.Fill(kRed).WindowExtent(100, 100).Rectangle(0, 0, 100, 100);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a hundredth colour", many.Finish()},
        {"only a background", background.Finish()},
        {"nothing drawn", MetaWriter().Fill(kRed).Finish()},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto scene = SceneWith(1);
        Conversion c = Convert(t.bytes, *scene);
        EXPECT_NE(c.failed, nullptr);
        EXPECT_EQ(c.meta, nullptr);
        // The hundred-colour case fails late, after many colours have been seen, yet the scene
        // still has only the material it started with.
        EXPECT_EQ(scene->GetMaterials()->GetSize(), 1);
        // Deleting succeeds only for a handle that still exists, so this proves that the failed
        // conversion did not free it. The handle is then set to zero, so that nothing deletes it a
        // second time.
        EXPECT_EQ(DeleteEnhMetaFile(c.handle), TRUE); // still there
        c.handle = 0;
    }
}

TEST(Meta, RecordsWithoutAConversionAreRefused) {
    auto scene = SceneWith(0);
    const std::vector<uint8_t> bytes = MetaWriter().Fill(kRed).Rectangle(0, 0, 5, 5).Finish();
    const struct {
        const char* name;
        int32_t flags;
        bool withScene;
    } cases[] = {{"neither flag", 0, true}, {"no scene", kMetaFromMetafile, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Each attempt makes a new metafile from the same bytes, so no case depends on what the
        // one before did with its handle.
        Conversion c = Convert(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()),
                               t.withScene ? scene.get() : nullptr, t.flags);
        EXPECT_NE(c.failed, nullptr);
    }
    // A material is a valid object but not a scene. The conversion has to check the class of what
    // it is given before it uses it as one.
    cMaterial notAScene(nullptr);
    Conversion c = Convert(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()), &notAScene);
    EXPECT_NE(c.failed, nullptr);
    Conversion none = Convert(HENHMETAFILE(0), scene.get());
    EXPECT_NE(none.failed, nullptr);
    EXPECT_EQ(scene->GetMaterials()->GetSize(), 0);
}

TEST(Meta, BackgroundRectangleIsLeftOut) {
    auto scene = SceneWith(0);
    // The first rectangle equals the 200 by 100 window and is dropped; the second is one unit
    // narrower and stays. Only an exact fit counts as background, and the window extent must come
    // before the rectangle for the two to be compared.
    Conversion c = Convert(MetaWriter()
                               .WindowExtent(200, 100)
                               .Fill(kRed)
                               .Rectangle(0, 0, 200, 100)
                               .Rectangle(0, 0, 199, 100)
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    EXPECT_EQ(c.meta->GetInternalGroup()->GetChildCount(), 1);
}

TEST(Meta, EllipseAndPieContours) {
    // After the box, a pie names the points through which its start and end radials pass. With the
    // centre at (20, 20), the point (40, 20) lies east and (20, 0) north, and the arc runs
    // counter-clockwise from the first to the second.
    auto scene = SceneWith(0);
    Conversion c = Convert(MetaWriter()
                               .Fill(kRed)
                               .Ellipse(0, 0, 40, 20)
                               .Pie(0, 0, 40, 40, 40, 20, 20, 0)  // a quarter: east to north
                               .Pie(0, 0, 40, 40, 20, 0, 40, 20)  // three quarters: north to east
                               .Pie(0, 0, 40, 40, 40, 20, 40, 20) // a whole turn
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    const std::vector<Pt> ellipse = ContourPoints(*ShapeAt(*c.meta, 0));
    // Sixty points make steps of 6 degrees, starting in the east at (40, -10). Fifteen steps are
    // 90 degrees, which puts point 15 on the top edge, where y is 0.
    ASSERT_EQ(ellipse.size(), 60u);
    EXPECT_FLOAT_EQ(ellipse[0].x, 40.0f);
    EXPECT_FLOAT_EQ(ellipse[0].y, -10.0f);
    EXPECT_NEAR(ellipse[15].y, 0.0f, 1e-4f); // a quarter on, the top edge (y up)
    // A quarter, three quarters and a whole turn in radians. The last pie has equal start and end
    // points, which means the full circle and not an empty slice.
    const float sweeps[] = {1.5707964f, 4.712389f, 6.2831855f};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::vector<Pt> pie = ContourPoints(*ShapeAt(*c.meta, k + 1));
        // Sixty points on the arc and one on the centre, which turns the open arc into a slice.
        ASSERT_EQ(pie.size(), 61u);
        EXPECT_FLOAT_EQ(pie[60].x, 20.0f); // ends on the centre
        EXPECT_FLOAT_EQ(pie[60].y, -20.0f);
        EXPECT_NEAR(pie[0].x, k == 1 ? 20.0f : 40.0f, 1e-4f);
        // The last arc point lies one step before the end radial,
        // counter-clockwise as the picture shows it.
        const float a0 = std::atan2(pie[0].y + 20.0f, pie[0].x - 20.0f);
        const float a59 = std::atan2(pie[59].y + 20.0f, pie[59].x - 20.0f);
        float swept = a59 - a0;
        // atan2 gives angles from -pi to pi, so an arc that crosses the west side seems to run
        // backwards. The second pie goes from 1.571 to -0.078, a difference of -1.649, and adding
        // a full turn gives the true 4.634, which is 59/60 of its sweep.
        if (swept < 0.0f) swept += 6.2831855f;
        EXPECT_NEAR(swept, sweeps[k] * 59.0f / 60.0f, 1e-4f);
        const float a1 = std::atan2(pie[1].y + 20.0f, pie[1].x - 20.0f);
        float first = a1 - a0;
        // The limit is -3 and not 0 on purpose. One step is at most about 0.1, so only a jump
        // across the ends of atan2's range is corrected; a small negative step is an arc drawn the
        // wrong way and must still fail the next check.
        if (first < -3.0f) first += 6.2831855f;
        EXPECT_GT(first, 0.0f);
    }
}

TEST(Meta, MapModesScaleAndWindowExtentsKeepDirection) {
    // Modes 4, 5 and 6 are hundredths of an inch, thousandths of an inch and twips. With 4 units
    // for a thousandth, a hundredth is 40 and a twip, 1/1440 inch, is 4000 / 1440 = 2.7777778.
    // Modes 1 and 8 leave the numbers as they are.
    const struct {
        int mode;
        float scale;
    } modes[] = {{1, 1.0f}, {2, 100.0f},     {3, 10.0f}, {4, 40.0f},
                 {5, 4.0f}, {6, 2.7777778f}, {8, 1.0f}};
    for (const auto& t : modes) {
        SCOPED_TRACE(t.mode);
        auto scene = SceneWith(0);
        Conversion c =
            Convert(MetaWriter().MapMode(t.mode).Fill(kRed).Rectangle(1, 2, 3, 4).Finish(), *scene);
        ASSERT_EQ(c.failed, nullptr);
        const std::vector<Pt> p = ContourPoints(*ShapeAt(*c.meta, 0));
        EXPECT_FLOAT_EQ(p[0].x, 1.0f * t.scale);
        EXPECT_FLOAT_EQ(p[0].y, -2.0f * t.scale);
    }
    // A window drawn upwards keeps its direction; a later extent decides
    // the sign and the origin moves the picture.
    const struct {
        const char* name;
        std::vector<int> extents;
        float y;
    } windows[] = {
        {"upwards", {100, -100}, 2.0f - 5.0f},
        {"upwards twice", {100, -100, 100, -50}, 2.0f - 5.0f},
        {"down again", {100, -100, 100, 100}, -(2.0f - 5.0f)},
    };
    for (const auto& t : windows) {
        SCOPED_TRACE(t.name);
        MetaWriter w;
        w.WindowOrigin(0, 5);
        // The list holds width and height in pairs, and each pair becomes an extent record of its
        // own, in order.
        for (size_t i = 0; i < t.extents.size(); i += 2)
            w.WindowExtent(t.extents[i], t.extents[i + 1]);
        auto scene = SceneWith(0);
        Conversion c = Convert(w.Fill(kRed).Rectangle(1, 2, 3, 4).Finish(), *scene);
        ASSERT_EQ(c.failed, nullptr);
        EXPECT_FLOAT_EQ(ContourPoints(*ShapeAt(*c.meta, 0))[0].y, t.y);
    }
}

TEST(Meta, PolygonsSkipEmptyOnesAndSignExtendSmallPoints) {
    auto scene = SceneWith(0);
    // The first record holds three polygons with an empty one in the middle. They become a single
    // extrusion whose contours are numbered without the gap, so contour 1 is the four-point
    // square. The third record has nothing but an empty polygon and makes no shape.
    Conversion c = Convert(MetaWriter()
                               .Fill(kRed)
                               .PolyPolygon({{0, 0, 10, 0, 10, 10}, {}, {2, 2, 4, 2, 4, 4, 2, 4}})
                               .PolyPolygon({{-3, -4, 5, -4, 5, 6}}, true)
                               .PolyPolygon({{}})
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    ASSERT_EQ(c.meta->GetInternalGroup()->GetChildCount(), 2);
    cExtrusion* holed = ShapeAt(*c.meta, 0);
    ASSERT_EQ(holed->GetContours()->GetSize(), 2);
    EXPECT_EQ(ContourPoints(*holed, 1).size(), 4u);
    const std::vector<Pt> small = ContourPoints(*ShapeAt(*c.meta, 1));
    // The second record stores its points as 16-bit numbers. Without sign extension, -3 would
    // arrive as 65533.
    EXPECT_EQ(small[0].x, -3.0f);
    EXPECT_EQ(small[0].y, 4.0f);
}

// The objects: a stock brush or a deleted one leaves no brush; a writer that
// reuses a higher free index still gets its own brush.
TEST(Meta, BrushSelection) {
    const struct {
        const char* name;
        MetaWriter writer;
        int32_t id;
    } cases[] = {
        {"stock brush", MetaWriter().Fill(kRed).Select(0x80000000u | 4).Rectangle(0, 0, 5, 5), 0},
        {"deleted brush", MetaWriter().Fill(kRed).Delete(1).Rectangle(0, 0, 5, 5), 0},
        {"pen selected",
         MetaWriter()
             .Fill(kRed)
             .Record(EMR_CREATEPEN, {2, 0, 1, 0, 0})
             .Select(2)
             .Rectangle(0, 0, 5, 5),
         0 + 1},
        {"higher free index",
         MetaWriter().Brush(1, kRed).Brush(5, kGreen).Brush(3, kBlue).Select(3).Rectangle(0, 0, 5,
                                                                                          5),
         1 + 2},
        {"nothing selected", MetaWriter().Brush(1, kRed).Rectangle(0, 0, 5, 5), 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto scene = SceneWith(1);
        MetaWriter w = t.writer;
        Conversion c = Convert(w.Finish(), *scene);
        ASSERT_EQ(c.failed, nullptr);
        EXPECT_EQ(Front(ShapeAt(*c.meta, 0)), t.id);
    }
}

// Eight nested saves, each changing the map mode, then restores back out,
// and one restore more than there were saves.
TEST(Meta, NestedSavesRestoreTheirStates) {
    MetaWriter w;
    w.Fill(kRed);
    // The state is saved before the mode changes, so save 0 holds the initial mode 8, the odd
    // saves hold mode 5 and the later even ones mode 3. After the loop mode 3 is in force, and x =
    // 1 becomes 10.
    for (int i = 0; i < 8; ++i)
        w.Record(EMR_SAVEDC, {}).MapMode(i % 2 ? 3 : 5);
    w.Rectangle(1, 1, 2, 2);
    for (int i = 0; i < 7; ++i)
        w.Record(EMR_RESTOREDC, {uint32_t(-1)});
    w.Rectangle(1, 1, 2, 2); // after the first save: mode 5
    // The first restore uses up the last save and returns to mode 8. The second finds nothing
    // saved; it must leave the state alone, and the rectangle that follows is still drawn with
    // scale 1.
    w.Record(EMR_RESTOREDC, {uint32_t(-1)}).Record(EMR_RESTOREDC, {uint32_t(-1)});
    w.Rectangle(1, 1, 2, 2); // the first state: mode 8
    auto scene = SceneWith(0);
    Conversion c = Convert(w.Finish(), *scene);
    ASSERT_EQ(c.failed, nullptr);
    EXPECT_EQ(ContourPoints(*ShapeAt(*c.meta, 0))[0].x, 10.0f);
    EXPECT_EQ(ContourPoints(*ShapeAt(*c.meta, 1))[0].x, 4.0f);
    EXPECT_EQ(ContourPoints(*ShapeAt(*c.meta, 2))[0].x, 1.0f);
}

float TranslationX(const cGroup& g) {
    // Element 3 holds the x translation because the matrix is stored by rows; the y translation is
    // element 7, which the tests read directly.
    return g.GetMatrix().m[3];
}

TEST(Meta, TextBecomesGlyphsAtTheirAdvances) {
    // Mode 5 scales by 4 and the origin is x = 100, so text at (110, 7) starts at (10 * 4, -7 * 4)
    // = (40, -28). The scene's one material makes the text colour material 1.
    auto scene = SceneWith(1);
    Conversion c = Convert(MetaWriter()
                               .MapMode(5)
                               .WindowOrigin(100, 0)
                               .Font(1, -12, "DejaVu Sans")
                               .Select(1)
                               .TextColour(kBlue)
                               .Text(110, 7, "AB C", {3, 5, 7, 9})
                               .Text(110, 7, std::vector<uint16_t>{'x', 0x263A, 'y'}, {2, 2, 2})
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    cGroup* text = c.meta->GetInternalGroup()->GetChild(0);
    EXPECT_FLOAT_EQ(TranslationX(*text), (110.0f - 100.0f) * 4.0f);
    EXPECT_FLOAT_EQ(text->GetMatrix().m[7], -28.0f);
    // Four characters give three glyphs: the space makes none, but its advance still counts. C
    // therefore sits at (3 + 5 + 7) * 4 = 60 and not at 32. The last advance, 9, moves nothing, as
    // no character follows it.
    ASSERT_EQ(text->GetChildCount(), 3);
    // Advances are scaled by the map mode and not moved by the origin.
    const float at[] = {0.0f, 3.0f * 4, (3.0f + 5 + 7) * 4};
    const int codes[] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(TranslationX(*text->GetChild(i)), at[i]);
        auto* glyph = PartAt<cTrueType>(*text, i);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetCode(), codes[i]);
        EXPECT_STREQ(glyph->GetFont().lfFaceName, "DejaVu Sans");
        // The height is kept as the file gives it, without the factor of 4 that is applied to
        // positions and advances.
        EXPECT_EQ(glyph->GetFont().lfHeight, -12);
        // In the Windows font record 7 asks for TrueType fonts only, which have the outlines that
        // a glyph part needs.
        EXPECT_EQ(glyph->GetFont().lfOutPrecision, 7);
        EXPECT_EQ(Front(glyph), 1);
        EXPECT_EQ(Back(glyph), 1);
    }
    // A character above U+00FF makes no glyph and keeps its place.
    cGroup* wide = c.meta->GetInternalGroup()->GetChild(1);
    ASSERT_EQ(wide->GetChildCount(), 2);
    // The skipped character keeps its advance of 2, so y sits at (2 + 2) * 4 = 16.
    EXPECT_FLOAT_EQ(TranslationX(*wide->GetChild(1)), 16.0f);
    // Both strings are blue, so they share one new material beside the one that was there.
    EXPECT_EQ(scene->GetMaterials()->GetSize(), 2);
}

TEST(Meta, TextWithoutAFontAndDoubleByteLeads) {
    auto scene = SceneWith(0);
    // No font is selected, so the glyphs get an empty font record with height 0 and no face name,
    // instead of the text being refused. The codes 0x82 and 0xA0 are two characters in a
    // single-byte setting, and a lead and trail byte in a double-byte one.
    const std::vector<uint8_t> bytes =
        MetaWriter().Text(0, 0, std::vector<uint16_t>{0x82, 0xA0, 'Z'}, {4, 4, 4}).Finish();
    {
        Conversion c = Convert(bytes, *scene);
        ASSERT_EQ(c.failed, nullptr);
        cGroup* text = c.meta->GetInternalGroup()->GetChild(0);
        ASSERT_EQ(text->GetChildCount(), 3);
        EXPECT_EQ(PartAt<cTrueType>(*text, 0)->GetFont().lfHeight, 0);
        EXPECT_EQ(PartAt<cTrueType>(*text, 0)->GetFont().lfFaceName[0], 0);
    }
    qlowinSetDoubleByte(1);
    Conversion c = Convert(bytes, *scene);
    // The double-byte setting is global, so it is reset straight after the conversion and before
    // any assertion can leave the test; otherwise a failure here would upset the tests that
    // follow.
    qlowinSetDoubleByte(0);
    ASSERT_EQ(c.failed, nullptr);
    cGroup* text = c.meta->GetInternalGroup()->GetChild(0);
    ASSERT_EQ(text->GetChildCount(), 2);
    EXPECT_EQ(PartAt<cTrueType>(*text, 0)->GetCode(), 0x82A0);
    // The pair becomes one glyph with the code 0x82A0 but uses both advances, so Z starts at 4 + 4
    // = 8.
    EXPECT_FLOAT_EQ(TranslationX(*text->GetChild(1)), 8.0f);
}

// The player refuses a record whose count runs past its end, even where the
// layer would have let it through.
TEST(MetaPlayer, CountsPastTheRecordRaise) {
    auto scene = SceneWith(0);
    const struct {
        const char* name;
        std::vector<uint32_t> words;
    } cases[] = {
        {"polygon points", {EMR_POLYGON, 44, 0, 0, 9, 9, 3, 0, 0, 1, 1}},
        {"poly-polygon counts", {EMR_POLYPOLYGON, 48, 0, 0, 9, 9, 1, 2, 3, 0, 0, 1, 1}},
        {"poly-polygon points", {EMR_POLYPOLYGON16, 40, 0, 0, 9, 9, 1, 9, 9, 0}},
        {"text characters",
         {EMR_EXTTEXTOUTA, 80, 0, 0, 9, 9, 1, 0, 0, 0, 0, 9, 76, 0, 0, 0, 0, 0, 0, 0x41414141}},
        {"short rectangle", {EMR_RECTANGLE, 20, 0, 0, 9}},
        {"font slot past the table", {EMR_CREATEBRUSHINDIRECT, 24, 21, 0, 0, 0}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<uint8_t> bytes;
        for (uint32_t w : t.words)
            core_test::PutU32(bytes, w);
        cGroup root(1);
        // The records go straight to a player, so the checks made when a metafile is opened cannot
        // catch the bad count first.
        MetaPlayer player(scene.get(), &root, 20, 10);
        EXPECT_NE(
            core_test::Catch<cQLOException>([&] { player.PlayRecord(bytes.data(), bytes.size()); }),
            nullptr);
        // The exception has to come before a shape is added, so a refused record leaves no
        // half-built child in the group.
        EXPECT_EQ(root.GetChildCount(), 0);
    }
    // Through the layer such a file is no metafile at all.
    std::vector<uint8_t> lying = MetaWriter().Fill(kRed).Rectangle(0, 0, 5, 5).Finish();
    lying[100 + 24 + 8] = 9; // the rectangle's record would be 9 words... a count
    Conversion c = Convert(lying, *scene);
    EXPECT_NE(c.failed, nullptr);
    EXPECT_EQ(scene->GetMaterials()->GetSize(), 0);
}

TEST(MetaPlayer, ShapeLimitIsTheRecordCount) {
    cGroup root(1);
    auto scene = SceneWith(0);
    // With a record count of 0 the player cannot tell how many shapes to expect and falls back to
    // 35. A handle count of 0 likewise gives 20 slots, as the next player shows.
    EXPECT_EQ(MetaPlayer(scene.get(), &root, 0, 0).ShapeLimit(), 35);
    MetaPlayer player(scene.get(), &root, 0, 2);
    EXPECT_EQ(player.Table().SlotCount(), 20);
    std::vector<uint8_t> rect;
    // A complete rectangle record as raw words: type, length of 24 bytes and the four edges. The
    // player was made for two records, so its limit is reached by the second shape and not by the
    // first.
    for (uint32_t w : {uint32_t(EMR_RECTANGLE), 24u, 0u, 0u, 5u, 5u})
        core_test::PutU32(rect, w);
    player.PlayRecord(rect.data(), rect.size());
    EXPECT_FALSE(player.AtShapeLimit());
    player.PlayRecord(rect.data(), rect.size());
    EXPECT_TRUE(player.AtShapeLimit());
}

// A header without a record count plays 35 shapes.
TEST(Meta, UncountedMetafileStopsAfter35Shapes) {
    MetaWriter w;
    w.Fill(kRed);
    for (int i = 0; i < 40; ++i)
        w.Rectangle(i, 0, i + 1, 1);
    auto scene = SceneWith(0);
    // Passing false leaves the record count out of the header. The surplus rectangles end the
    // playing quietly: the conversion succeeds with the first 35 shapes and is not treated as a
    // failure.
    Conversion c = Convert(w.Finish(false), *scene);
    ASSERT_EQ(c.failed, nullptr);
    EXPECT_EQ(c.meta->GetInternalGroup()->GetChildCount(), 35);
}

// Every Update hands the part's settings down except the materials.
TEST(Meta, UpdateHandsDownTheSettingsButNotTheColours) {
    auto scene = SceneWith(0);
    Conversion c = Convert(MetaWriter()
                               .Fill(kRed)
                               .Rectangle(0, 0, 5, 5)
                               .Fill(kGreen, 2)
                               .Rectangle(0, 0, 9, 9)
                               .Finish(),
                           *scene);
    ASSERT_EQ(c.failed, nullptr);
    cMeta& meta = *c.meta;
    // The settings already agree straight after the conversion, before the test calls Update
    // itself.
    EXPECT_EQ(ShapeAt(meta, 0)->GetBevelParams()->contourSegments,
              meta.GetBevelParams()->contourSegments);
    meta.GetBevelParams()->contourSegments = 7;
    meta.GetBevelParams()->depth = 12.0f;
    meta.Update();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ShapeAt(meta, i)->GetBevelParams()->contourSegments, 7);
        EXPECT_EQ(ShapeAt(meta, i)->GetBevelParams()->depth, 12.0f);
        // Red is material 0 and green material 1, so each shape still has its own colour although
        // both received the new depth and segment count from the same parameters.
        EXPECT_EQ(Front(ShapeAt(meta, i)), i);
    }
    EXPECT_EQ(meta.GetBBox()->max.x, 9.0f);
    int32_t flags = 0;
    EXPECT_EQ(meta.GetProperty(PROPERTY_META_FLAGS, &flags, 4), 0);
    EXPECT_EQ(flags, kMetaFromMetafile);
    BevelParams mask;
    EXPECT_EQ(meta.GetProperty(PROPERTY_META_MASK, &mask, sizeof mask), 0);
    // The mask has a field for each setting: 1 hands the part's value down to the shapes and 0
    // leaves theirs alone. The front is 0 because it carries the colour from the file, while the
    // side material is still handed down.
    EXPECT_EQ(mask.materialIds[BEVEL_MATERIAL_FRONT], 0);
    EXPECT_EQ(mask.materialIds[BEVEL_MATERIAL_SIDE], 1);
    cGroup* group = nullptr;
    EXPECT_EQ(meta.GetProperty(PROPERTY_META_GROUP, &group, sizeof group), 0);
    // The property gives out the group itself, not a copy. It still belongs to the part, so the
    // caller must not delete it.
    EXPECT_EQ(group, meta.GetInternalGroup());
}

// Bit 0 drops the metafile; a version-2 image keeps it, a version-1 image
// only the group.
TEST(Meta, KeptMetafileAndArchiveVersions) {
    auto scene = SceneWith(0);
    const std::vector<uint8_t> bytes = MetaWriter().Fill(kRed).Rectangle(0, 0, 5, 5).Finish();
    Conversion dropped = Convert(bytes, *scene, kMetaFromMetafile | kMetaDropMetafile);
    ASSERT_EQ(dropped.failed, nullptr);
    // The shapes were made, but no handle and no size are kept.
    EXPECT_EQ(dropped.meta->GetMetafile(), 0u);
    EXPECT_EQ(dropped.meta->GetMetafileSize(), 0);

    Conversion kept = Convert(bytes, *scene);
    ASSERT_EQ(kept.failed, nullptr);
    EXPECT_EQ(kept.meta->GetMetafileSize(), int32_t(bytes.size()));
    auto loaded = extrusion_test::RoundTrip(*kept.meta, RUNTIME_CLASS(cMeta));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetMetafile(), 0u);
    std::vector<uint8_t> back(bytes.size());
    GetEnhMetaFileBits(loaded->GetMetafile(), UINT(back.size()), back.data());
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(loaded->GetInternalGroup()->GetChildCount(), 1);

    // The version word follows the bevelled part's image.
    const std::vector<uint8_t> image =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(kept.meta.get()); });
    // The qualified call runs the base class's Serialize alone, without virtual dispatch, so its
    // length tells how many bytes come before the part's own fields.
    const std::vector<uint8_t> base =
        core_test::Store([&](CArchive& ar) { kept.meta->cBevelPart::Serialize(ar); });
    const std::vector<uint8_t> whole =
        core_test::Store([&](CArchive& ar) { kept.meta->Serialize(ar); });
    // WriteObject puts class information in front of the data, and its length is the difference
    // between the image and the plain data. Adding the base part's length leads to the version
    // word. The check for 2 on the next line fails if this layout ever changes.
    const size_t version = image.size() - whole.size() + base.size();
    ASSERT_EQ(image[version], 2);
    std::vector<uint8_t> old = image;
    // The metafile's bytes stay in the image. A version 1 reader stops after the group and does
    // not look at them, so the part loads with its shape but without a metafile.
    old[version] = 1;
    std::unique_ptr<cMeta> v1;
    core_test::Load(old, [&](CArchive& ar) {
        v1.reset(static_cast<cMeta*>(ar.ReadObject(RUNTIME_CLASS(cMeta))));
    });
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->GetMetafile(), 0u);
    EXPECT_EQ(v1->GetMetafileSize(), 0);
    EXPECT_EQ(v1->GetInternalGroup()->GetChildCount(), 1);

    // The last byte belongs to the metafile, so one byte less must already raise an archive error
    // and not give a part with a shortened metafile.
    const std::vector<uint8_t> cut(image.begin(), image.end() - 1);
    EXPECT_NE(core_test::Catch<CArchiveException>([&] {
                  core_test::Load(
                      cut, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(cMeta)); });
              }),
              nullptr);
}

// The image path through a stand-in tracer.
cQLOobj* TraceSquare(cPixmap*, const void*) {
    auto group = std::make_unique<cGroup>(1);
    group->SetPart(extrusion_test::MakeExtrusion({extrusion_test::Square(0, 0, 4)}).release());
    return group.release();
}
// A null result means that the picture gave no outline, and the conversion has to turn it into an
// exception.
cQLOobj* TraceNothing(cPixmap*, const void*) {
    return nullptr;
}

TEST(Meta, ImagePathTakesTheTracedGroup) {
    cPixmap pixmap(1, 24, 16, 8, 0);
    MetaCreateRecord record{};
    // Both source flags are set while the object is a picture, so this also checks that the image
    // flag takes precedence over the metafile flag.
    record.flags = kMetaFromImage | kMetaFromMetafile;
    record.object = &pixmap;
    SetMetaTracer(TraceSquare);
    std::unique_ptr<cMeta> meta;
    CExceptionPtr failed = TryScope([&] { meta = std::make_unique<cMeta>(record); });
    SetMetaTracer(TraceNothing);
    CExceptionPtr none = TryScope([&] { cMeta m(record); });
    SetMetaTracer(nullptr);
    ASSERT_EQ(failed, nullptr);
    EXPECT_EQ(meta->GetFlags(), 0x401);
    BoundingBox box;
    meta->GetProperty(PROPERTY_PART_TEXBOX, &box, sizeof box);
    // The texture box is the picture's own area, 16 by 8, and not the box of the traced 4-unit
    // square. A texture made from the picture therefore lines up with the outline.
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.x, 16.0f);
    EXPECT_EQ(box.max.y, 8.0f);
    // The picture is flat, so the box is given a tiny depth in place of zero.
    EXPECT_EQ(box.max.z, 1e-6f);
    int32_t follows = 1;
    meta->GetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, 4);
    // Switched off so that a later Update does not replace the picture's area with the box of the
    // shape.
    EXPECT_EQ(follows, 0);
    EXPECT_EQ(meta->GetInternalGroup()->GetChildCount(), 0);
    EXPECT_NE(meta->GetInternalGroup()->GetPart(), nullptr);
    EXPECT_NE(none, nullptr);
}

// The image path through the real tracer: a bright square on black makes a
// traced shape; an all-black picture has no outline and fails.
TEST(Meta, ImagePathThroughTheTracer) {
    for (const bool bright : {true, false}) {
        SCOPED_TRACE(bright);
        cPixmap picture(1, 40, 40, 256);
        uint8_t row[40] = {};
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x)
                row[x] = bright && x >= 5 && x < 35 && y >= 5 && y < 35 ? 255 : 0;
            picture.WriteRow(y, row);
        }
        MetaCreateRecord record{};
        record.flags = kMetaFromImage;
        record.object = &picture;
        record.u.trace.greyThreshold = 128;
        record.u.trace.minimumSize = 3;
        record.u.trace.fittingTolerance = 2.0f;
        std::unique_ptr<cMeta> meta;
        CExceptionPtr failed = TryScope([&] { meta = std::make_unique<cMeta>(record); });
        if (!bright) {
            EXPECT_NE(failed, nullptr);
            continue;
        }
        ASSERT_EQ(failed, nullptr);
        EXPECT_EQ(meta->GetFlags(), 0x401);
        auto* traced = dynamic_cast<cExtrusion*>(meta->GetInternalGroup()->GetPart());
        ASSERT_NE(traced, nullptr);
        // One bright square gives one contour; the dark surroundings do not add an outline of the
        // picture's border.
        EXPECT_EQ(traced->GetContours()->GetSize(), 1);
        // The right edge is at 35 in pixels, but the fitting may move the curve within its
        // tolerance, hence the margin of 1.
        EXPECT_NEAR(meta->GetBBox()->max.x, 35.0f, 1.0f); // the fitted curves
    }
}

} // namespace

namespace {

// Metafiles written by drawing tools (see data/README.md).
struct ToolFile {
    // The scene has to be declared before the conversion. Members are built in this order, and the
    // conversion's initialiser already uses the scene; they are destroyed in reverse, so the scene
    // also outlives the converted part.
    std::unique_ptr<cScene> scene = SceneWith(0);
    Conversion c;
    explicit ToolFile(const char* name)
        : c(Convert(GetEnhMetaFileA((std::string(QUILO_TEST_DATA_DIR) + "/" + name).c_str()),
                    scene.get())) {}
};

TEST(MetaTools, LibreOfficeFillsBecomeExtrusionsInTheirColours) {
    ToolFile f("libreoffice_shapes.emf");
    // An unreadable file gives a null handle. Checking it first separates a file that is not there
    // from one that failed to convert.
    ASSERT_NE(f.c.handle, 0u);
    ASSERT_EQ(f.c.failed, nullptr);
    cMeta& meta = *f.c.meta;
    // The two rectangles and the holed square; the ellipse and the curve are
    // paths, which are passed over.
    ASSERT_EQ(meta.GetInternalGroup()->GetChildCount(), 3);
    // Every brush colour has its material, red first.
    EXPECT_EQ(f.scene->GetMaterials()->GetSize(), 4);
    EXPECT_EQ(Front(ShapeAt(meta, 0)), 0);
    EXPECT_EQ(Front(ShapeAt(meta, 1)), 0);
    EXPECT_EQ(Front(ShapeAt(meta, 2)), 3);
    // The first rectangle's corners as the file gives them, y up.
    const std::vector<Pt> first = ContourPoints(*ShapeAt(meta, 0));
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[1].x, 187.0f);
    EXPECT_EQ(first[1].y, -2187.0f);
    EXPECT_EQ(first[3].x, 3187.0f);
    EXPECT_EQ(first[3].y, -187.0f);
    cExtrusion* holed = ShapeAt(meta, 2);
    ASSERT_EQ(holed->GetContours()->GetSize(), 2);
    // The group is built first because the marks for holes are read from it afterwards. They come
    // out as 0 for the outer contour and 1 for the one inside it.
    ASSERT_NE(holed->BuildGroup(), nullptr);
    EXPECT_EQ(extrusion_test::Words(holed->GetHoles()), (std::vector<int>{0, 1}));
}

TEST(MetaTools, LibreOfficeTextBecomesGlyphsInPlace) {
    ToolFile f("libreoffice_text.emf");
    ASSERT_EQ(f.c.failed, nullptr);
    cGroup* root = f.c.meta->GetInternalGroup();
    ASSERT_EQ(root->GetChildCount(), 2);
    const struct {
        const char* face;
        int glyphs;
        float x, y;
    } lines[] = {{"DejaVu Sans", 3, 227.0f, -1227.0f}, {"Liberation Serif", 5, 227.0f, -2926.0f}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lines[i].face);
        cGroup* text = root->GetChild(i);
        ASSERT_EQ(text->GetChildCount(), lines[i].glyphs);
        EXPECT_EQ(TranslationX(*text), lines[i].x);
        EXPECT_EQ(text->GetMatrix().m[7], lines[i].y);
        EXPECT_STREQ(PartAt<cTrueType>(*text, 0)->GetFont().lfFaceName, lines[i].face);
        // Each line of text has a colour of its own, so the first uses material 0 and the second
        // material 1.
        EXPECT_EQ(Front(PartAt<cTrueType>(*text, 0)), i);
        // Glyph positions are relative to their line's group, so the second one must lie to the
        // right of zero however far the line itself has been moved.
        EXPECT_GT(TranslationX(*text->GetChild(1)), 0.0f);
    }
    EXPECT_EQ(PartAt<cTrueType>(*root->GetChild(0), 0)->GetCode(), 'A');
    EXPECT_EQ(f.scene->GetMaterials()->GetSize(), 2);
}

// The group's VRML between the part's own lines, read by an independent
// reader; the real-time node holds a node per shape.
TEST(MetaTools, VRMLAndRealTimeNodesComeFromTheGroup) {
    ToolFile f("libreoffice_shapes.emf");
    ASSERT_EQ(f.c.failed, nullptr);
    cMeta& meta = *f.c.meta;
    const std::string text = scene_test::VRMLText(meta, 0);
    // The marker has to be the first thing written, and the matching end marker must also be
    // there; the group's own text stands between them.
    EXPECT_EQ(text.rfind("# metafile begin\n", 0), 0u);
    EXPECT_NE(text.find("# metafile end\n"), std::string::npos);
#ifdef QUILO_VRML_READER
    char path[] = "/tmp/quilo-meta-vrml-XXXXXX";
    // mkstemp creates the file under a unique name, so parallel runs do not share a path. Its
    // descriptor is closed again because the writer opens the file by name.
    const int fd = ::mkstemp(path);
    ::close(fd);
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.WriteString("#VRML V1.0 ascii\n\n");
        meta.OutputVRML(&file, 0, nullptr);
        file.Close();
    }
    bool ok = false;
    const std::string nodes = scene_test::ReadBack(path, ok);
    EXPECT_TRUE(ok) << scene_test::ReadText(path);
    EXPECT_NE(nodes.find("IndexedFaceSet"), std::string::npos) << nodes;
    ::remove(path);
#endif
    // The caller receives the node and has to destroy it, while each child group keeps a pointer
    // to its own. ReleaseSolid clears those pointers first, so that none is left pointing at a
    // destroyed node.
    RwlNode* node = meta.BuildSolid(f.scene.get(), nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(meta.GetInternalGroup()->GetChild(0)->GetSolidNode(), nullptr); // kept
    meta.ReleaseSolid();
    EXPECT_EQ(meta.GetInternalGroup()->GetChild(0)->GetSolidNode(), nullptr);
    rwlDestroyNode(node);
    // A part without a conversion has no group content. It gives a null node and an empty text,
    // without even the begin and end markers, so callers have to allow for both.
    cMeta empty;
    EXPECT_EQ(empty.BuildSolid(f.scene.get(), nullptr), nullptr);
    EXPECT_EQ(scene_test::VRMLText(empty, 0), "");
}

TEST(MetaTools, PathOnlyDrawingHasNoShape) {
    ToolFile f("inkscape_shapes.emf");
    // The file opens, so the failure below comes from its content: it draws with paths alone,
    // these are passed over, and no shape remains. The colours it names must not stay behind in
    // the scene either.
    ASSERT_NE(f.c.handle, 0u);
    EXPECT_NE(f.c.failed, nullptr);
    EXPECT_EQ(f.c.meta, nullptr);
    EXPECT_EQ(f.scene->GetMaterials()->GetSize(), 0);
}

} // namespace
