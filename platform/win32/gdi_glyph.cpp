// Glyph outlines and their metrics.
#include "platform/win32/gdi_font_face.h"
#include "platform/win32/gdi_objects.h"
#include "platform/win32/glyph_native.h"

#include FT_OUTLINE_H

#include <cmath>
#include <cstring>

using namespace qlowin;

namespace {

// The slant of an italic made from an upright font (about 12 degrees).
constexpr FT_Fixed kSyntheticSlant = 0x3600;

FT_Fixed fixedOf(const FIXED& f) {
    // Joins the signed whole part and the fraction into 16.16. A value of -1 with fract 0x8000
    // becomes 0xFFFF8000, which is -0.5. Shifting as unsigned avoids shifting a negative number.
    return FT_Fixed(int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract));
}

int floorDiv64(FT_Pos v) {
    // Plain division rounds toward zero, so negatives are handled apart: -65 gives -((65 + 63) /
    // 64) = -2, not -1.
    return int(v >= 0 ? v / 64 : -((-v + 63) / 64));
}
int ceilDiv64(FT_Pos v) {
    return -floorDiv64(-v);
}

} // namespace

extern "C" DWORD GetGlyphOutlineA(HDC handle, UINT character, UINT format, GLYPHMETRICS* metrics,
                                  DWORD bufferSize, void* buffer, const MAT2* transform) {
    auto dc = lookupDC(handle);
    const std::shared_ptr<FontObject> font = dc ? dc->state.fontObject : nullptr;
    if (!font || !font->face || !font->outlines || !transform || !metrics) return GDI_ERROR;
    const UINT kind = format & ~UINT(GGO_GLYPH_INDEX | GGO_UNHINTED);
    if (kind != GGO_NATIVE && kind != GGO_METRICS) return GDI_ERROR;
    FT_Face face = font->face.get();
    const FT_UInt glyph =
        (format & GGO_GLYPH_INDEX) ? FT_UInt(character) : glyphOf(*font, character);
    // Outlines are scaled exactly, without hinting, so that they keep the
    // font's shapes at any size.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;
    // This refers to the face's glyph slot, so the steps below change it in place; the next
    // FT_Load_Glyph refills it.
    FT_Outline& outline = face->glyph->outline;
    FT_Vector advance{face->glyph->advance.x, 0};
    if (font->emboldened && outline.n_points > 0) {
        // The strength is a 24th of the em in 1/64 pixels: at 48 pixels per em, 3072 / 24 = 128,
        // or two pixels.
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_Embolden(&outline, strength);
    }
    // One pixel, matching what GetCharWidth32A adds for an emboldened font.
    if (font->emboldened) advance.x += 64;
    if (font->slanted) {
        // Shifts x by about 0.21 of y, leaving the baseline in place. The advance is not sheared.
        FT_Matrix shear{0x10000, kSyntheticSlant, 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    // FT_Matrix lists xx, xy, yx, yy, so eM21 comes before eM12. The caller's transform is applied
    // last, to the already emboldened and slanted shape.
    const FT_Matrix m{fixedOf(transform->eM11), fixedOf(transform->eM21), fixedOf(transform->eM12),
                      fixedOf(transform->eM22)};
    FT_Outline_Transform(&outline, &m);
    FT_Vector_Transform(&advance, &m);

    GLYPHMETRICS gm{};
    if (outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        // Edges round outward so the box covers the outline: x from -10 to 70 gives left -1 and
        // right 2, 3 pixels wide.
        const int left = floorDiv64(box.xMin), right = ceilDiv64(box.xMax);
        const int bottom = floorDiv64(box.yMin), top = ceilDiv64(box.yMax);
        gm.gmBlackBoxX = UINT(right - left > 0 ? right - left : 1);
        gm.gmBlackBoxY = UINT(top - bottom > 0 ? top - bottom : 1);
        gm.gmptGlyphOrigin = POINT{left, top};
    } else {
        // A glyph without points, such as a space, still reports a 1 by 1 box.
        gm.gmBlackBoxX = gm.gmBlackBoxY = 1;
    }
    gm.gmCellIncX = short(std::lround(advance.x / 64.0));
    gm.gmCellIncY = short(std::lround(advance.y / 64.0));
    *metrics = gm;
    if (kind == GGO_METRICS) return 1;

    const std::vector<uint8_t> bytes = nativeOutline(outline);
    // Without a buffer the call answers the size needed. A buffer that is too small is an error
    // rather than a partial copy, though the metrics are already filled in.
    if (!buffer || bufferSize == 0) return DWORD(bytes.size());
    if (bufferSize < bytes.size()) return GDI_ERROR;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return DWORD(bytes.size());
}
