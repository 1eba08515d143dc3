/*
 * Checks font selection, text metrics and glyph outlines as the GDI text calls report them.
 * describe() fills a LOGFONTA, FontDC creates the font and keeps it selected in a DC of its own,
 * and outlineOf() fetches the native outline bytes that parseOutline() turns into polygons in
 * pixels. The expected sizes are those of DejaVu Sans at an em of 72 pixels, so another font would
 * break them. The symbol test adds a font resource, after which the character set of a
 * description, not only its face name, decides which font a DC gets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace {

// A negative height asks for an em of that many pixels, a positive one for a cell that tall. The
// zeroed structure supplies the final null, as strncpy copies at most LF_FACESIZE - 1 characters
// and adds none after a name of that length.
LOGFONTA describe(const char* face, LONG height, LONG weight = FW_NORMAL, BYTE italic = 0,
                  BYTE charSet = ANSI_CHARSET) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A memory DC with a font of the description selected.
class FontDC {
  public:
    // Keeps the object that SelectObject returns so that the destructor can put it back. Nothing
    // is checked here: a failed creation shows as font() being 0.
    explicit FontDC(const LOGFONTA& lf) {
        dc_ = CreateCompatibleDC(0);
        font_ = CreateFontIndirectA(&lf);
        previous_ = SelectObject(dc_, font_);
    }
    ~FontDC() {
        // The font must leave the DC before it is deleted, and the DC goes last because
        // SelectObject still needs it.
        SelectObject(dc_, previous_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    // A copy would delete the same font and DC a second time.
    FontDC(const FontDC&) = delete;
    FontDC& operator=(const FontDC&) = delete;
    HDC dc() const { return dc_; }
    HFONT font() const { return font_; }
    // Asks the DC for the face it really uses, which differs from the requested one after a
    // fallback.
    std::string face() const {
        char name[LF_FACESIZE] = {};
        GetTextFaceA(dc_, LF_FACESIZE, name);
        return name;
    }
    TEXTMETRICA metrics() const {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc_, &tm);
        return tm;
    }

  private:
    HDC dc_ = 0;
    HFONT font_ = 0;
    HGDIOBJ previous_ = 0;
};

// Ones on the diagonal and zeros elsewhere, in fixed-point numbers whose value field is the whole
// part.
MAT2 identity() {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

// A native outline read back record by record.
struct Polygon {
    double startX, startY;
    // One entry for each curve record. The points run on across records, so the two vectors do not
    // pair up by index.
    std::vector<int> recordTypes;
    std::vector<std::pair<double, double>> points; // after the start, in order
};

// Reads four bytes, lowest first, at any alignment; the caller must make sure that at + 3 is
// inside the buffer. A fixed-point number comes out as its value times 65536, since its fraction
// is stored before its whole part: bytes 00 80 01 00 give 98304, which is 1.5.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}
// The result is unsigned, 0 to 65535, as record types and point counts are.
int le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

// Parses the buffer; fails the test on any record that leaves its polygon.
std::vector<Polygon> parseOutline(const std::vector<uint8_t>& bytes) {
    std::vector<Polygon> polygons;
    size_t at = 0;
    // Each polygon is a 16-byte header, with its total size, type and start point, followed by
    // curve records that fill the rest of that size. The checks are EXPECTs because a fatal ASSERT
    // needs a function that returns void.
    while (at < bytes.size()) {
        EXPECT_LE(at + 16, bytes.size());
        const size_t cb = size_t(le32(bytes, at));
        EXPECT_EQ(le32(bytes, at + 4), TT_POLYGON_TYPE);
        EXPECT_LE(at + cb, bytes.size());
        // A failed EXPECT does not stop the function, so this line does: a size of 0 would leave
        // at in place forever, and one past the end would lead the reads below out of the buffer.
        if (at + cb > bytes.size() || cb < 16) return polygons;
        Polygon p;
        p.startX = le32(bytes, at + 8) / 65536.0;
        p.startY = le32(bytes, at + 12) / 65536.0;
        size_t r = at + 16;
        while (r < at + cb) {
            // A record is a 2-byte type, a 2-byte count and 8 bytes for each point, so one with 2
            // points takes 4 + 16 = 20 bytes.
            const int type = le16(bytes, r), count = le16(bytes, r + 2);
            p.recordTypes.push_back(type);
            EXPECT_LE(r + 4 + 8 * size_t(count), at + cb);
            for (int i = 0; i < count; ++i)
                p.points.push_back(
                    {le32(bytes, r + 4 + 8 * i) / 65536.0, le32(bytes, r + 8 + 8 * i) / 65536.0});
            r += 4 + 8 * size_t(count);
        }
        // The last record has to end exactly where the polygon does.
        EXPECT_EQ(r, at + cb);
        polygons.push_back(p);
        at += cb;
    }
    return polygons;
}

// Calls twice, first without a buffer to learn the size, then with a buffer of exactly that size,
// and expects the same size back. A blank glyph has size 0 and gives an empty vector without
// failing the test. gm is filled on the way, so a caller that needs only the metrics may ignore
// the result.
std::vector<uint8_t> outlineOf(HDC dc, UINT character, GLYPHMETRICS& gm) {
    const MAT2 m = identity();
    const DWORD size = GetGlyphOutlineA(dc, character, GGO_NATIVE, &gm, 0, nullptr, &m);
    EXPECT_NE(size, GDI_ERROR);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(GetGlyphOutlineA(dc, character, GGO_NATIVE, &gm, size, bytes.data(), &m), size);
    return bytes;
}

// The origin is the upper left corner of the box and y grows upwards, so the bottom is the top
// minus the height. Working in double keeps that difference from wrapping, as the box sizes are
// unsigned. Spline control points are among the points and must lie within the box too.
void expectInsideBox(const std::vector<Polygon>& polygons, const GLYPHMETRICS& gm) {
    const double left = gm.gmptGlyphOrigin.x, top = gm.gmptGlyphOrigin.y;
    const double right = left + gm.gmBlackBoxX, bottom = top - gm.gmBlackBoxY;
    for (const Polygon& p : polygons) {
        EXPECT_GE(p.startX, left);
        EXPECT_LE(p.startX, right);
        for (const auto& q : p.points) {
            EXPECT_GE(q.first, left);
            EXPECT_LE(q.first, right);
            EXPECT_GE(q.second, bottom);
            EXPECT_LE(q.second, top);
        }
    }
}

// Read directly only by the symbol test, as the raw material for a changed copy.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

TEST(GdiFont, OHasAnOuterAndAnInnerContourInsideItsBox) {
    FontDC f(describe("DejaVu Sans", -72));
    ASSERT_NE(f.font(), 0u);
    GLYPHMETRICS gm{};
    const auto polygons = parseOutline(outlineOf(f.dc(), 'O', gm));
    ASSERT_EQ(polygons.size(), 2u);
    expectInsideBox(polygons, gm);
    // About 0.73 em high, on the baseline, with splines in both contours.
    EXPECT_NEAR(double(gm.gmBlackBoxY), 55.0, 3.0);
    // This is the bottom of the box, near the baseline at 0. The cast comes first because a signed
    // origin minus an unsigned height could wrap for a letter that dips below the line.
    EXPECT_NEAR(double(gm.gmptGlyphOrigin.y) - gm.gmBlackBoxY, 0.0, 2.0);
    EXPECT_GT(gm.gmCellIncX, 50);
    EXPECT_EQ(gm.gmCellIncY, 0);
    double extent[2] = {0, 0};
    // The contours may come in either order, so both widths are gathered first and then compared
    // by max and min.
    for (int i = 0; i < 2; ++i) {
        const Polygon& p = polygons[size_t(i)];
        EXPECT_NE(std::find(p.recordTypes.begin(), p.recordTypes.end(), TT_PRIM_QSPLINE),
                  p.recordTypes.end());
        // Each polygon ends where it started.
        EXPECT_DOUBLE_EQ(p.points.back().first, p.startX);
        EXPECT_DOUBLE_EQ(p.points.back().second, p.startY);
        double lo = 1e9, hi = -1e9;
        for (const auto& q : p.points) {
            lo = std::min(lo, q.first);
            hi = std::max(hi, q.first);
        }
        extent[i] = hi - lo;
    }
    // One outer contour and one inner.
    EXPECT_GT(std::max(extent[0], extent[1]), std::min(extent[0], extent[1]) + 10.0);
}

TEST(GdiFont, IHasOneContourOfLinesAndABlankHasNoOutline) {
    FontDC f(describe("DejaVu Sans", -72));
    GLYPHMETRICS gm{};
    const auto polygons = parseOutline(outlineOf(f.dc(), 'I', gm));
    ASSERT_EQ(polygons.size(), 1u);
    expectInsideBox(polygons, gm);
    for (int type : polygons[0].recordTypes)
        EXPECT_EQ(type, TT_PRIM_LINE);
    EXPECT_NEAR(double(gm.gmBlackBoxY), 52.5, 1.5); // the cap height

    const MAT2 m = identity();
    GLYPHMETRICS blank{};
    // A blank returns 0, meaning no outline data, which is distinct from GDI_ERROR. Its advance is
    // still filled in.
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), ' ', GGO_NATIVE, &blank, 0, nullptr, &m), 0u);
    EXPECT_GT(blank.gmCellIncX, 15);
    // The range from ' ' to '!' includes both ends, hence two widths.
    INT widths[2] = {};
    ASSERT_TRUE(GetCharWidth32A(f.dc(), ' ', '!', widths));
    EXPECT_EQ(widths[0], blank.gmCellIncX);
}

TEST(GdiFont, SizeQueryBufferAndErrors) {
    FontDC f(describe("DejaVu Sans", -72));
    const MAT2 m = identity();
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(f.dc(), 'B', GGO_NATIVE, &gm, 0, nullptr, &m);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 16u);
    // A buffer one byte short has to fail rather than receive a truncated outline.
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'B', GGO_NATIVE, &gm, size - 1, small.data(), &m),
              GDI_ERROR);
    // A missing matrix or the bitmap format fails the call even when it only asks for the size.
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'B', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'B', GGO_BITMAP, &gm, 0, nullptr, &m), GDI_ERROR);
    // A DC with its stock system font, a raster font, has no outlines.
    HDC plain = CreateCompatibleDC(0);
    EXPECT_EQ(GetGlyphOutlineA(plain, 'B', GGO_NATIVE, &gm, 0, nullptr, &m), GDI_ERROR);
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(plain, &tm));
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    DeleteDC(plain);
    // A transform scales the outline: twice as wide.
    MAT2 wide = identity();
    wide.eM11.value = 2;
    GLYPHMETRICS gmWide{};
    ASSERT_NE(GetGlyphOutlineA(f.dc(), 'B', GGO_NATIVE, &gmWide, 0, nullptr, &wide), GDI_ERROR);
    // gm still has to describe the untransformed B here, although the refused calls above were
    // given it too. The tolerance allows for box sizes being whole pixels.
    EXPECT_NEAR(double(gmWide.gmBlackBoxX), 2.0 * gm.gmBlackBoxX, 2.0);
}

TEST(GdiFont, TextMetricsOfAnEmOf72) {
    FontDC f(describe("DejaVu Sans", -72));
    EXPECT_EQ(f.face(), "DejaVu Sans");
    const TEXTMETRICA tm = f.metrics();
    // 2384 * 72 / 2048 is 83.8, rounded to a cell of 84, which ascent 67 and descent 17 add up to.
    // What exceeds the em, 84 - 72, is the internal leading of 12.
    EXPECT_EQ(tm.tmAscent, 67); // the font's cell is 2384 units of a 2048-unit em
    EXPECT_EQ(tm.tmDescent, 17);
    EXPECT_EQ(tm.tmHeight, 84);
    EXPECT_EQ(tm.tmInternalLeading, 12);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(tm.tmDigitizedAspectY, 96);
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    // The family is in the upper four bits; the lower four are pitch flags such as TMPF_TRUETYPE.
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
    // A positive height is the cell's.
    FontDC cell(describe("DejaVu Sans", 84));
    // Here the em follows from the cell: 84 * 2048 / 2384 is 72.2, so the same leading of 12 comes
    // out.
    EXPECT_EQ(cell.metrics().tmHeight, 84);
    EXPECT_EQ(cell.metrics().tmInternalLeading, 12);
}

TEST(GdiFont, WeightSlantAndWidthShapeTheOutline) {
    GLYPHMETRICS regular{}, bold{}, italic{}, wide{};
    FontDC r(describe("DejaVu Sans", -72));
    // Only the glyph metrics matter in this test, so the outline bytes are dropped.
    outlineOf(r.dc(), 'I', regular);
    FontDC b(describe("DejaVu Sans", -72, FW_BOLD));
    outlineOf(b.dc(), 'I', bold);
    EXPECT_EQ(b.metrics().tmWeight, FW_BOLD);
    EXPECT_GT(bold.gmBlackBoxX, regular.gmBlackBoxX + 3);
    FontDC i(describe("DejaVu Sans", -72, FW_NORMAL, 1));
    outlineOf(i.dc(), 'I', italic);
    EXPECT_EQ(i.metrics().tmItalic, 255);
    EXPECT_GT(italic.gmBlackBoxX, regular.gmBlackBoxX + 5); // slanted
    LOGFONTA lf = describe("DejaVu Sans", -72);
    // lfWidth is an average character width, so twice the regular font's own average should
    // stretch the outline sideways by 2 and leave its height alone.
    lf.lfWidth = 2 * r.metrics().tmAveCharWidth;
    FontDC w(lf);
    outlineOf(w.dc(), 'I', wide);
    EXPECT_NEAR(double(wide.gmBlackBoxX), 2.0 * regular.gmBlackBoxX, 2.0);
    EXPECT_EQ(wide.gmBlackBoxY, regular.gmBlackBoxY);
    // An unknown face falls back to an installed one: in the tests' private
    // font set-up, the one family there is.
    FontDC other(describe("No Such Face", -20));
    EXPECT_NE(other.font(), 0u);
    EXPECT_EQ(other.face(), "DejaVu Sans");
}

TEST(GdiFont, SymbolCharacterSetPicksAFontWithASymbolMap) {
    // No font of the tests' private font set-up has a symbol map: the
    // description's face is taken.
    LOGFONTA symbol = describe("DejaVu Sans", -72, FW_NORMAL, 0, SYMBOL_CHARSET);
    {
        // This part has to run before the copy is installed below, since from then on there is a
        // font with a symbol map.
        FontDC f(symbol);
        ASSERT_NE(f.font(), 0u);
        EXPECT_EQ(f.face(), "DejaVu Sans");
        EXPECT_EQ(f.metrics().tmCharSet, ANSI_CHARSET);
        GLYPHMETRICS gm{};
        EXPECT_EQ(parseOutline(outlineOf(f.dc(), 'I', gm)).size(), 1u);
    }
    // Install a copy of the font whose only character map is a symbol map.
    std::ifstream in(kDejaVu, std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // Font files store numbers with the high byte first. be16 returns size_t so that the shift by
    // 16 in be32 does not overflow an int.
    auto be16 = [&](size_t at) { return size_t(font[at] << 8 | font[at + 1]); };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    size_t cmap = 0;
    // The table count is at byte 4, and the 16-byte directory entries start at byte 12, with the
    // table's offset 8 bytes into an entry.
    for (size_t t = 0; t < be16(4); ++t)
        if (std::memcmp(&font[12 + 16 * t], "cmap", 4) == 0) cmap = be32(12 + 16 * t + 8);
    ASSERT_NE(cmap, 0u);
    size_t subtable = 0;
    // Looks for platform 3, encoding 1, the Windows Unicode map, among the 8-byte records that
    // start 4 bytes into the table. The offset found counts from the start of the cmap table.
    for (size_t r = 0; r < be16(cmap + 2); ++r)
        if (be16(cmap + 4 + 8 * r) == 3 && be16(cmap + 6 + 8 * r) == 1)
            subtable = be32(cmap + 8 + 8 * r);
    ASSERT_NE(subtable, 0u);
    // One map, platform 3, encoding 0 for symbol, then the offset of the existing subtable, high
    // byte first.
    const uint8_t record[10] = {0,
                                1,
                                0,
                                3,
                                0,
                                0,
                                uint8_t(subtable >> 24),
                                uint8_t(subtable >> 16),
                                uint8_t(subtable >> 8),
                                uint8_t(subtable)};
    // Replaces the map count and the first record but leaves the version before them. The subtable
    // keeps its place, so its offset stays valid. The font's names are untouched as well, so both
    // fonts share one face name and the character set has to tell them apart.
    std::memcpy(&font[cmap + 2], record, sizeof record);
    const std::string path = std::string(QUILO_BINARY_DIR) + "/gdi_symbol_test.ttf";
    {
        // The inner scope flushes and closes the file before it is installed.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(font.data()), std::streamsize(font.size()));
    }
    ASSERT_EQ(AddFontResourceA(path.c_str()), 1);
    {
        // This scope ends both FontDCs before the file is removed.
        FontDC f(symbol);
        EXPECT_EQ(f.metrics().tmCharSet, SYMBOL_CHARSET);
        GLYPHMETRICS gm{};
        EXPECT_EQ(parseOutline(outlineOf(f.dc(), 'I', gm)).size(), 1u);
        // Any other set still prefers a font without a symbol map.
        FontDC ansi(describe("DejaVu Sans", -72));
        EXPECT_EQ(ansi.metrics().tmCharSet, ANSI_CHARSET);
    }
    std::remove(path.c_str());
}
