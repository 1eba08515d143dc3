// Playing metafile records: the drawing state, the objects, and the shapes
// and glyphs the drawing records make.
#include "geometry/MetaPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/TransformRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cPath.h"
#include "geometry/cTrueType.h"
#include "platform/win32/win32_metafile.h"
#include "platform/win32/win32_user.h"
#include "scene/cGroup.h"

namespace {

// Plays metafile records one at a time: PlayRecord reads the type and either changes the current
// drawing state, fills or frees an object slot, or builds a shape under the root group. Shape code
// maps logical points through the current state while it builds, so later state changes do not
// move finished shapes. Brushes and fonts are held as slot numbers and looked up when something is
// drawn. PlayRecord does not test the shape limit, so stopping there is up to the caller, who asks
// AtShapeLimit.
constexpr uint32_t kStockObject = 0x80000000u;
constexpr uint32_t kPolyDxAndDy = 0x2000; // two advances a character
constexpr float kTurn = 6.2831855f;
constexpr int kEllipsePoints = 60;
constexpr int kMetaContourSegments = 3;
constexpr uint8_t kTrueTypePrecision = 7;

// The little-endian fields of a record, each checked against its size.
struct Fields {
    const uint8_t* r;
    size_t size;

    void Need(size_t at, size_t bytes) const {
        // Testing the offset first keeps the subtraction from wrapping. In a 20-byte record, 4
        // bytes at 16 pass and 4 bytes at 17 raise the exception.
        if (at > size || bytes > size - at) ThrowException();
    }
    uint32_t U32(size_t at) const {
        Need(at, 4);
        return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
               uint32_t(r[at + 3]) << 24;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(size_t at) const {
        Need(at, 2);
        return static_cast<int16_t>(uint16_t(r[at]) | uint16_t(r[at + 1]) << 8);
    }
    float F(size_t at) const { return static_cast<float>(I32(at)); }
    // A point of 8 bytes (two 32-bit words) or 4 (two sign-extended halves).
    void PointAt(size_t at, size_t pointSize, float& x, float& y) const {
        if (pointSize == 8) {
            x = F(at);
            y = F(at + 4);
        } else {
            x = static_cast<float>(I16(at));
            y = static_cast<float>(I16(at + 2));
        }
    }
};

// Expects 2 * count floats, x before y. The first point opens the contour and the closed flag
// joins the last point back to it, so callers do not repeat the first point.
void SetFlatContour(cPath& path, const float* xy, int count) {
    cVertArray* points = path.GetPoints();
    cQLOwordarray* kinds = path.GetKinds();
    points->SetSize(count);
    kinds->SetSize(count);
    for (int i = 0; i < count; ++i) {
        points->SetValue(0, i, xy[2 * i]);
        points->SetValue(1, i, xy[2 * i + 1]);
        const uint16_t kind = i == 0 ? PATH_MOVE_LINE : PATH_LINE;
        kinds->SetAt(i, &kind);
    }
    path.SetClosed(1);
}

cPath* ContourOf(cExtrusion& extrusion, int k) {
    CObject* element = nullptr;
    extrusion.GetContours()->GetAt(k, &element);
    return static_cast<cPath*>(element);
}

std::unique_ptr<cGroup> TranslatedGroup(float x, float y) {
    auto group = std::make_unique<cGroup>(1);
    TransformRecord record;
    record.Clear();
    record.translation = Vector3(x, y, 0.0f);
    group->SetMatrix(record, MATRIX_PRE);
    return group;
}

// The logical font of a font slot as the glyphs take it: the face name by
// the low bytes of its characters, TrueType output precision.
LOGFONTA NarrowFont(const uint8_t* wide) {
    LOGFONTA font{};
    // The wide and narrow logical fonts share their first 28 bytes, five 32-bit values and eight
    // single bytes; only the face name after them differs in character width.
    std::memcpy(&font, wide, 28);
    font.lfOutPrecision = kTrueTypePrecision;
    for (size_t i = 0; i < LF_FACESIZE; ++i)
        font.lfFaceName[i] = static_cast<char>(wide[28 + 2 * i]);
    // A name that fills all 32 characters would otherwise have no terminator.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return font;
}

bool IsStockBrush(uint32_t stock) {
    return stock <= 5 || stock == 18;
}

bool IsStockFont(uint32_t stock) {
    return stock >= 10 && stock <= 17;
}

} // namespace

MetaPlayer::MetaPlayer(cScene* scene, cGroup* root, int handles, uint32_t records)
    : m_table(scene, handles), m_states(1), m_pRoot(root),
      m_nShapeLimit(records == 0 ? kMetaDefaultShapeLimit
                                 : static_cast<int>(std::min<uint32_t>(records, 0x7FFFFFFF))) {
    m_states[0].SetMapMode(kMetaDefaultMapMode);
}

MetaPlayer::Point MetaPlayer::Map(float x, float y) const {
    Point p{};
    State().MapPoint(x, y, p.x, p.y);
    return p;
}

int32_t MetaPlayer::BrushMaterial() const {
    const MetaSlot* slot = m_table.SlotAt(State().brushSlot);
    // The type is checked at drawing time because the slot may have been freed or given to another
    // object since it was selected. Material id 0 then stands in, as it does when no brush is
    // selected.
    return slot && slot->type == META_SLOT_BRUSH ? slot->brush.id : 0;
}

void MetaPlayer::AddExtrusion(cExtrusion* extrusion) {
    // Takes ownership at once, so the extrusion is freed if a later step throws.
    std::unique_ptr<cExtrusion> owned(extrusion);
    const int32_t id = BrushMaterial();
    owned->SetContourSegments(kMetaContourSegments);
    BevelParams* bevel = owned->GetBevelParams();
    bevel->materialIds[BEVEL_MATERIAL_FRONT] = id;
    bevel->materialIds[BEVEL_MATERIAL_BACK] = id;
    auto group = std::make_unique<cGroup>(1);
    group->SetPart(owned.release());
    m_pRoot->AddChild(group.get());
    // Released only after AddChild has returned; if that throws, the group is still deleted here.
    group.release();
    ++m_nShapes;
}

void MetaPlayer::AddContour(const std::vector<Point>& points) {
    auto extrusion = std::make_unique<cExtrusion>(1);
    // Reads the points as one run of x, y floats, which relies on Point holding just those two.
    // The list must not be empty, as its first element is addressed.
    SetFlatContour(*ContourOf(*extrusion, 0), &points[0].x, static_cast<int>(points.size()));
    AddExtrusion(extrusion.release());
}

void MetaPlayer::AddPolygons(const uint8_t* r, size_t size, bool poly, size_t pointSize) {
    const Fields f{r, size};
    // Without poly, the word at 24 is the point count and the points follow at 28. With poly, 24
    // holds the polygon count, 28 the total of points, and the counts for each polygon start at
    // 32.
    uint32_t polygons = 1, points = f.U32(24);
    size_t countsAt = 24, pointsAt = 28;
    if (poly) {
        polygons = f.U32(24);
        points = f.U32(28);
        countsAt = 32;
        f.Need(countsAt, size_t(polygons) * 4);
        pointsAt = countsAt + size_t(polygons) * 4;
    }
    f.Need(pointsAt, size_t(points) * pointSize);
    std::vector<uint32_t> counts(polygons);
    // A 64-bit sum, so large counts cannot wrap round and slip under the total.
    uint64_t used = 0;
    int kept = 0;
    for (uint32_t i = 0; i < polygons; ++i) {
        counts[i] = poly ? f.U32(countsAt + size_t(i) * 4) : points;
        used += counts[i];
        if (counts[i] != 0) ++kept;
    }
    // Together with the check on the point block, this keeps every point read below inside the
    // record. Counts 4, 0, 3 with 7 points pass and keep two contours; with 6 points they raise
    // the exception. Surplus points are ignored.
    if (used > points) ThrowException();
    if (kept == 0) return;
    auto extrusion = std::make_unique<cExtrusion>(kept);
    std::vector<float> xy;
    size_t at = pointsAt;
    int k = 0;
    for (uint32_t i = 0; i < polygons; ++i) {
        // An empty polygon uses up neither a contour nor any points, so k stays below the kept
        // count the extrusion was made with.
        if (counts[i] == 0) continue;
        xy.resize(size_t(counts[i]) * 2);
        for (uint32_t j = 0; j < counts[i]; ++j, at += pointSize) {
            float x = 0.0f, y = 0.0f;
            f.PointAt(at, pointSize, x, y);
            const Point p = Map(x, y);
            xy[2 * j] = p.x;
            xy[2 * j + 1] = p.y;
        }
        SetFlatContour(*ContourOf(*extrusion, k++), xy.data(), static_cast<int>(counts[i]));
    }
    AddExtrusion(extrusion.release());
}

void MetaPlayer::AddRectangle(const uint8_t* r, size_t size) {
    const Fields f{r, size};
    const float left = f.F(8), top = f.F(12), right = f.F(16), bottom = f.F(20);
    const MetaDCState& s = State();
    // Compared in logical units, before mapping, and both sides must reach the extent: with a
    // window of 800 by -600, a rectangle of 800 by 600 is left out and one of 799 by 600 is drawn.
    // The initial extent of 1e10 exceeds any difference of two 32-bit coordinates, so nothing is
    // left out until a window extent is set.
    if (std::fabs(right - left) >= std::fabs(s.extentX) &&
        std::fabs(bottom - top) >= std::fabs(s.extentY))
        return; // the background
    AddContour({Map(left, top), Map(right, top), Map(right, bottom), Map(left, bottom)});
}

void MetaPlayer::AddEllipse(const uint8_t* r, size_t size) {
    const Fields f{r, size};
    const Point lt = Map(f.F(8), f.F(12)), rb = Map(f.F(16), f.F(20));
    const float cx = (rb.x + lt.x) * 0.5f, cy = (rb.y + lt.y) * 0.5f;
    // Absolute values keep the radii positive when the box is given in reverse or y is flipped. In
    // the initial state a box from (0, 0) to (100, 50) maps to a centre of (50, -25) with radii 50
    // and 25.
    const float rx = std::fabs(rb.x - cx), ry = std::fabs(rb.y - cy);
    std::vector<Point> points;
    points.reserve(kEllipsePoints);
    const float step = kTurn / kEllipsePoints;
    float a = 0.0f;
    // Steps of 6 degrees stop before the full turn, as closing the contour supplies the last side.
    for (int i = 0; i < kEllipsePoints; ++i, a += step)
        points.push_back({std::cos(a) * rx + cx, std::sin(a) * ry + cy});
    AddContour(points);
}

// The arc runs counter-clockwise as the picture shows it (the mapped space
// has y up) from the start radial to the end one: more than nothing and at
// most one turn.
void MetaPlayer::AddPie(const uint8_t* r, size_t size) {
    const Fields f{r, size};
    const Point lt = Map(f.F(8), f.F(12)), rb = Map(f.F(16), f.F(20));
    const Point start = Map(f.F(24), f.F(28)), end = Map(f.F(32), f.F(36));
    const float cx = (rb.x + lt.x) * 0.5f, cy = (rb.y + lt.y) * 0.5f;
    const float rx = std::fabs(rb.x - cx), ry = std::fabs(rb.y - cy);
    const float a1 = std::atan2(start.y - cy, start.x - cx);
    float sweep = std::atan2(end.y - cy, end.x - cx) - a1;
    // The difference of two angles can be negative or zero. A start at 90 degrees and an end at 0
    // give -90, which becomes 270; equal radials give a full turn.
    while (sweep <= 0.0f)
        sweep += kTurn;
    while (sweep > kTurn)
        sweep -= kTurn;
    std::vector<Point> points;
    points.reserve(kEllipsePoints + 1);
    const float step = sweep / kEllipsePoints;
    float a = a1;
    for (int i = 0; i < kEllipsePoints; ++i, a += step)
        points.push_back({std::cos(a) * rx + cx, std::sin(a) * ry + cy});
    // The centre is the 61st point, and the closed contour joins it to the start of the arc, which
    // makes the wedge.
    points.push_back({cx, cy});
    AddContour(points);
}

void MetaPlayer::AddText(const uint8_t* r, size_t size, size_t charSize) {
    const Fields f{r, size};
    const float refX = f.F(36), refY = f.F(40);
    const uint32_t chars = f.U32(44), stringAt = f.U32(48), options = f.U32(52), dxAt = f.U32(72);
    // All characters and advances are checked here in one go, because the loop below reads the
    // character bytes directly.
    if (chars != 0) f.Need(stringAt, size_t(chars) * charSize);
    // With two advances a character, only the first of each pair is used, as the horizontal one.
    const size_t stride = (options & kPolyDxAndDy) ? 8 : 4;
    if (chars != 0 && dxAt != 0) f.Need(dxAt, size_t(chars) * stride);

    // The characters up to the first NUL; 16-bit ones above U+00FF make no
    // glyph (-1) but keep their place.
    std::vector<int> codes;
    codes.reserve(chars);
    for (uint32_t i = 0; i < chars; ++i) {
        const size_t at = stringAt + size_t(i) * charSize;
        const unsigned c = charSize == 1 ? r[at] : unsigned(r[at]) | unsigned(r[at + 1]) << 8;
        if (c == 0) break;
        codes.push_back(c <= 0xFF ? static_cast<int>(c) : -1);
    }
    std::vector<float> offsets(codes.size(), 0.0f);
    // Running sums of the advances before each character: at scale 1, advances 10, 12 and 9 give
    // offsets 0, 10 and 22, and the last advance is not needed.
    for (size_t s = 1; s < codes.size(); ++s) {
        const float advance = dxAt != 0 ? f.F(dxAt + (s - 1) * stride) : 0.0f;
        offsets[s] = offsets[s - 1] + State().MapAdvance(advance);
    }

    const int32_t id = m_table.GetColourMaterial(State().textColour).id;
    const Point ref = Map(refX, refY);
    // The reference point sits in the outer group, so the glyph groups inside carry only their
    // offset along the line.
    auto text = TranslatedGroup(ref.x, ref.y);
    const MetaSlot* fontSlot = m_table.SlotAt(State().fontSlot);
    const LOGFONTA font =
        fontSlot && fontSlot->type == META_SLOT_FONT ? NarrowFont(fontSlot->font) : LOGFONTA{};
    const bool doubleByte = GetSystemMetrics(SM_DBCSENABLED) != 0;
    for (size_t s = 0; s < codes.size(); ++s) {
        int code = codes[s];
        // Spaces, control characters and the -1 marks draw nothing, but their advances are already
        // part of the later offsets.
        if (code <= 32) continue;
        // On a double-byte system a lead byte joins the character after it, provided that one is
        // not a -1 mark. For example, 0x82 and 0xA0 become 0x82A0, and the extra step of s keeps
        // the second from being drawn alone.
        if (doubleByte && IsDBCSLeadByte(static_cast<BYTE>(code)) && s + 1 < codes.size() &&
            codes[s + 1] > 0) {
            code = code * 256 + codes[s + 1];
            ++s;
        }
        auto glyph = std::make_unique<cTrueType>(code);
        glyph->SetFont(font);
        glyph->SetContourSegments(kMetaContourSegments);
        glyph->GetBevelParams()->materialIds[BEVEL_MATERIAL_FRONT] = id;
        glyph->GetBevelParams()->materialIds[BEVEL_MATERIAL_BACK] = id;
        // A code above 0xFF can only be a joined pair, for which s has moved on to the second
        // half; stepping back one places the glyph at the lead byte's offset.
        auto holder = TranslatedGroup(offsets[s - (code > 0xFF ? 1 : 0)], 0.0f);
        holder->SetPart(glyph.release());
        text->AddChild(holder.get());
        holder.release();
    }
    m_pRoot->AddChild(text.get());
    text.release();
    // The whole text counts as one shape however many glyphs it has, even none.
    ++m_nShapes;
}

void MetaPlayer::SelectObject(uint32_t index) {
    MetaDCState& s = Current();
    if (index & kStockObject) {
        const uint32_t stock = index & ~kStockObject;
        // Clearing the slot brings back the fallbacks: material id 0 for fills, a zeroed logical
        // font for text. Stock objects in neither range change nothing.
        if (IsStockBrush(stock)) s.brushSlot = kMetaNoSlot;
        if (IsStockFont(stock)) s.fontSlot = kMetaNoSlot;
        return;
    }
    if (index == 0) return; // the metafile itself
    const MetaSlot* slot = m_table.SlotOf(index);
    if (!slot) ThrowException();
    // States keep the slot number, one less than the handle index, so index 3 selects slot 2. A
    // free slot or another kind of object leaves both selections as they were.
    if (slot->type == META_SLOT_BRUSH) s.brushSlot = static_cast<int32_t>(index - 1);
    if (slot->type == META_SLOT_FONT) s.fontSlot = static_cast<int32_t>(index - 1);
}

void MetaPlayer::PlayRecord(const uint8_t* r, size_t size) {
    const Fields f{r, size};
    switch (f.U32(0)) {
    case EMR_POLYGON:
        return AddPolygons(r, size, false, 8);
    case EMR_POLYPOLYGON:
        return AddPolygons(r, size, true, 8);
    case EMR_POLYGON16:
        return AddPolygons(r, size, false, 4);
    case EMR_POLYPOLYGON16:
        return AddPolygons(r, size, true, 4);
    case EMR_SETWINDOWEXTEX:
        return Current().SetWindowExtent(f.I32(8), f.I32(12));
    case EMR_SETWINDOWORGEX:
        Current().originX = f.F(8);
        Current().originY = f.F(12);
        return;
    case EMR_SETMAPMODE:
        return Current().SetMapMode(f.I32(8));
    case EMR_SETTEXTALIGN:
        Current().textAlign = f.I32(8);
        return;
    case EMR_SETTEXTCOLOR:
        Current().textColour = f.U32(8);
        return;
    case EMR_MOVETOEX:
    case EMR_LINETO: {
        // The position is stored already mapped, so later changes of origin or map mode do not
        // move it. A line record only moves it and adds no shape.
        const Point p = Map(f.F(8), f.F(12));
        Current().positionX = p.x;
        Current().positionY = p.y;
        return;
    }
    case EMR_SAVEDC: {
        const MetaDCState saved = State();
        // Restoring lowers the depth but keeps the old entry, so a later save overwrites that
        // entry. Save, restore, save leaves two states in the stack, not three.
        if (m_depth + 1 == m_states.size())
            m_states.push_back(saved);
        else
            m_states[m_depth + 1] = saved;
        ++m_depth;
        return;
    }
    case EMR_RESTOREDC:
        // A restore without a matching save is ignored, which keeps the first state in place.
        if (m_depth > 0) --m_depth;
        return;
    case EMR_SELECTOBJECT:
        return SelectObject(f.U32(8));
    case EMR_CREATEBRUSHINDIRECT: {
        // The material is fetched before the slot is taken, so running out of colours leaves the
        // slot's old object intact.
        const MetaColourMaterial colour = m_table.GetColourMaterial(f.U32(16));
        m_table.Create(f.U32(8), META_SLOT_BRUSH).brush = colour;
        return;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        // The font runs from byte 12 to byte 104. Checking it first means a short record raises
        // the exception before any slot is changed.
        f.Need(12, kLogFontWSize);
        MetaSlot& slot = m_table.Create(f.U32(8), META_SLOT_FONT);
        std::memcpy(slot.font, r + 12, kLogFontWSize);
        return;
    }
    case EMR_CREATEPEN:
    case EMR_CREATEPALETTE:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_EXTCREATEPEN:
        // These objects are never drawn with, but taking the slot wipes any brush or font that
        // held the same index.
        m_table.Create(f.U32(8), META_SLOT_OTHER);
        return;
    case EMR_DELETEOBJECT:
        // A state that still selects this slot is not updated; the type checks in BrushMaterial
        // and AddText handle that.
        m_table.Delete(f.U32(8));
        return;
    case EMR_ELLIPSE:
        return AddEllipse(r, size);
    case EMR_RECTANGLE:
        return AddRectangle(r, size);
    case EMR_PIE:
        return AddPie(r, size);
    case EMR_EXTTEXTOUTA:
        return AddText(r, size, 1);
    case EMR_EXTTEXTOUTW:
        return AddText(r, size, 2);
    default:
        return; // nothing to play
    }
}
