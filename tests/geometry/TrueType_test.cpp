// Glyphs from the installed test fonts: the outline of "O" against
// FreeType's own reading of the font at an em of 72, another family's
// outline, a blank, the symbol set's font changes, and the archive image
// with its old 50-byte font form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "extrusion_fixture.h"
#include "geometry/cTrueType.h"
#include "scene/scene_fixture.h"

#if QUILO_TEST_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

using namespace extrusion_test;

namespace {

LOGFONTA FontOf(const char* family, int height = -12) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = FW_NORMAL;
    std::strncpy(f.lfFaceName, family, LF_FACESIZE - 1);
    return f;
}

std::unique_ptr<cTrueType> Glyph(int code, const LOGFONTA& font) {
    auto g = std::make_unique<cTrueType>(code);
    g->SetFont(font);
    g->Update();
    return g;
}

// Every point of the glyph's contours, in order.
std::vector<Vector3> AllPoints(const cTrueType& g) {
    std::vector<Vector3> out;
    for (int i = 0; g.GetContours() && i < g.GetContours()->GetSize(); ++i) {
        const cVertArray* v = ContourOf(g, i)->GetPoints();
        for (int k = 0; k < v->GetCount(); ++k)
            out.emplace_back(v->GetValue(0, k), v->GetValue(1, k), 0.0f);
    }
    return out;
}

TEST(TrueType, LetterOHasAnOuterContourAndAHole) {
    auto g = Glyph('O', FontOf("DejaVu Sans"));
    ASSERT_NE(g->GetContours(), nullptr);
    ASSERT_EQ(g->GetContours()->GetSize(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ContourOf(*g, i)->GetClosed(), 1);
    ASSERT_NE(g->BuildGroup(), nullptr);
    const std::vector<int> holes = Words(g->GetHoles());
    EXPECT_EQ(holes[0] + holes[1], 1);
    // The em is 72 units whatever height the font asks for.
    EXPECT_GT(g->GetBBox()->max.y, 50.0f);
    EXPECT_LT(g->GetBBox()->max.y, 60.0f);
}

#if QUILO_TEST_FREETYPE
// Every on-curve point FreeType reads from the font file at 72 pixels per
// em appears among the glyph's points.
TEST(TrueType, PointsAreFreeTypesAtAnEmOf72) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    FT_Set_Char_Size(face, 0, 72 * 64, 72, 72);
    ASSERT_EQ(FT_Load_Char(face, 'O', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const FT_Outline& outline = face->glyph->outline;
    auto g = Glyph('O', FontOf("DejaVu Sans"));
    const std::vector<Vector3> points = AllPoints(*g);
    int onCurve = 0;
    for (int i = 0; i < outline.n_points; ++i) {
        if (!(outline.tags[i] & 1)) continue;
        ++onCurve;
        const float x = outline.points[i].x / 64.0f, y = outline.points[i].y / 64.0f;
        bool found = false;
        for (const Vector3& p : points)
            found =
                found || (std::fabs(p.x - x) <= 2.0f / 65536 && std::fabs(p.y - y) <= 2.0f / 65536);
        EXPECT_TRUE(found) << "point " << i << " (" << x << ", " << y << ")";
    }
    EXPECT_GT(onCurve, 4);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
#endif

TEST(TrueType, AnotherFamilyGivesAnotherOutline) {
    auto sans = Glyph('O', FontOf("DejaVu Sans"));
    auto serif = Glyph('O', FontOf("Liberation Serif"));
    ASSERT_NE(serif->GetContours(), nullptr);
    EXPECT_EQ(serif->GetContours()->GetSize(), 2);
    EXPECT_NE(sans->GetBBox()->max.x, serif->GetBBox()->max.x);
}

// A blank has no outline: no contours, no mesh, no real-time node, an empty
// box, and no internal group left over from an earlier outline.
TEST(TrueType, BlankLeavesNothing) {
    auto g = Glyph('A', FontOf("DejaVu Sans"));
    ASSERT_NE(g->BuildGroup(), nullptr);
    int32_t code = ' ';
    g->SetProperty(PROPERTY_TRUETYPE_CODE, &code, 4);
    g->Update();
    EXPECT_EQ(g->GetContours(), nullptr);
    EXPECT_EQ(g->GetInternalGroup(), nullptr);
    EXPECT_TRUE(g->GetBBox()->IsEmpty());
    EXPECT_EQ(g->CreateMesh(), nullptr);
    EXPECT_EQ(g->BuildSolid(nullptr, nullptr), nullptr);
}

// The symbol set asks for an upright font of normal weight; every glyph asks
// for TrueType outlines only; the height stays the glyph's own.
TEST(TrueType, UpdateRewritesTheFontForOutlines) {
    LOGFONTA symbol = FontOf("DejaVu Sans", -30);
    symbol.lfCharSet = SYMBOL_CHARSET;
    symbol.lfItalic = 1;
    symbol.lfUnderline = 1;
    symbol.lfStrikeOut = 1;
    symbol.lfWeight = FW_BOLD;
    auto g = Glyph('A', symbol);
    LOGFONTA read{};
    ASSERT_EQ(g->GetProperty(PROPERTY_TRUETYPE_FONT, &read, sizeof read), kPropertyOk);
    EXPECT_EQ(read.lfWeight, FW_NORMAL);
    EXPECT_EQ(read.lfItalic, 0);
    EXPECT_EQ(read.lfUnderline, 0);
    EXPECT_EQ(read.lfStrikeOut, 0);
    EXPECT_EQ(read.lfOutPrecision, OUT_TT_ONLY_PRECIS);
    EXPECT_EQ(read.lfHeight, -30);

    LOGFONTA plain = FontOf("DejaVu Sans");
    plain.lfItalic = 1;
    auto italic = Glyph('A', plain);
    italic->GetProperty(PROPERTY_TRUETYPE_FONT, &read, sizeof read);
    EXPECT_EQ(read.lfItalic, 1);
    EXPECT_EQ(read.lfOutPrecision, OUT_TT_ONLY_PRECIS);
}

TEST(TrueType, VRMLWrapsTheExtrusionsLines) {
    auto g = Glyph('I', FontOf("DejaVu Sans"));
    const std::string text = scene_test::VRMLText(*g, 0);
    EXPECT_EQ(text.rfind("# true type begin \n# extrusion part group begin\n", 0), 0u) << text;
    EXPECT_GE(text.size(), 16u);
    EXPECT_EQ(text.substr(text.size() - 16), "# true type end\n");
}

TEST(TrueType, NewGlyphHasAZeroFontAndNoContours) {
    cTrueType g('A');
    LOGFONTA read;
    std::memset(&read, 0x55, sizeof read);
    g.GetProperty(PROPERTY_TRUETYPE_FONT, &read, sizeof read);
    const LOGFONTA zero{};
    EXPECT_EQ(std::memcmp(&read, &zero, sizeof read), 0);
    EXPECT_EQ(g.GetKind(), kTrueTypeKind);
    EXPECT_NE(g.GetContours(), nullptr);
    EXPECT_EQ(g.GetContours()->GetSize(), 0);
    int32_t follows = 1;
    g.GetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, 4);
    EXPECT_EQ(follows, 0);
}

TEST(TrueTypeArchive, StoredGlyphKeepsCodeAndFontWithoutContours) {
    auto g = Glyph('B', FontOf("Liberation Serif"));
    ASSERT_NE(g->GetContours(), nullptr);
    auto loaded = RoundTrip(*g, RUNTIME_CLASS(cTrueType));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCode(), 'B');
    EXPECT_EQ(std::memcmp(&loaded->GetFont(), &g->GetFont(), sizeof(LOGFONTA)), 0);
    EXPECT_EQ(loaded->GetContours(), nullptr);
    EXPECT_NE(g->GetContours(), nullptr); // storing gives the contours back
    loaded->Update();
    ASSERT_NE(loaded->GetContours(), nullptr);
    EXPECT_EQ(loaded->GetContours()->GetSize(), g->GetContours()->GetSize());
}

// A version-1 image holds the 16-bit font: five 16-bit values, the eight
// bytes and the face name; the values widen with their sign.
TEST(TrueTypeArchive, OldFontFormWidens) {
    cTrueType g(0x1234567);
    LOGFONTA font = FontOf("Liberation Serif");
    font.lfWidth = 7;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfPitchAndFamily = 0x22;
    g.SetFont(font);
    std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar.WriteObject(&g); });
    const size_t at = Find(bytes, Words32({2, 0x1234567}));
    ASSERT_LT(at, bytes.size());
    ASSERT_EQ(at + 8 + 60, bytes.size());
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + static_cast<long>(at));
    core_test::PutU32(old, 1);
    core_test::PutU32(old, 0x1234567);
    for (int16_t v : {int16_t(-12), int16_t(7), int16_t(0), int16_t(0), int16_t(700)}) {
        old.push_back(static_cast<uint8_t>(v));
        old.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    const uint8_t flags[8] = {1, 0, 0, 0, 0, 0, 0, 0x22};
    old.insert(old.end(), flags, flags + 8);
    char face[LF_FACESIZE];
    std::memset(face, 'x', sizeof face); // bytes after the end are not copied
    std::strcpy(face, "Liberation Serif");
    old.insert(old.end(), face, face + LF_FACESIZE);
    std::unique_ptr<cTrueType> loaded;
    core_test::Load(old, [&](CArchive& ar) {
        loaded.reset(static_cast<cTrueType*>(ar.ReadObject(RUNTIME_CLASS(cTrueType))));
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCode(), 0x1234567);
    EXPECT_EQ(loaded->GetFont().lfHeight, -12);
    EXPECT_EQ(loaded->GetFont().lfWidth, 7);
    EXPECT_EQ(loaded->GetFont().lfWeight, 700);
    EXPECT_EQ(loaded->GetFont().lfItalic, 1);
    EXPECT_EQ(loaded->GetFont().lfPitchAndFamily, 0x22);
    EXPECT_STREQ(loaded->GetFont().lfFaceName, "Liberation Serif");
    EXPECT_EQ(loaded->GetFont().lfFaceName[LF_FACESIZE - 1], 0);
}

} // namespace
