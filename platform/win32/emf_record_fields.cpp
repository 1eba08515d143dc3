// The fields of the record kinds the layer knows, held against the record's
// size before any record is handed on: every fixed field, every counted
// array and every offset-and-size pair lies inside its record, and every
// object index names a slot of the handle table (or a stock object), so that
// a player reading the fields by their counts never leaves the record.
#include "platform/win32/emf_reader.h"
#include "platform/win32/win32_metafile.h"

namespace qlowin {
namespace {

constexpr uint32_t kStockObject = 0x80000000u;
constexpr uint32_t kPolyDxAndDy = 0x2000; // ETO_PDY: two advances a character

// A counted array of count elements of the size at the offset fits the record.
bool arrayFits(size_t at, uint64_t count, size_t element, size_t size) {
    return at <= size && count <= (size - at) / element;
}

// A run of bytes given by its offset from the record's start and its size
// lies after the fixed part and inside the record (an empty run anywhere).
bool runFits(const uint8_t* r, size_t offsetAt, size_t sizeAt, size_t fixed, size_t size) {
    const uint32_t offset = emfWord(r, offsetAt), bytes = emfWord(r, sizeAt);
    if (bytes == 0) return true;
    return offset >= fixed && offset <= size && bytes <= size - offset;
}

// A polygon record: bounds, a point count and the points.
bool pointsFit(const uint8_t* r, size_t size, size_t pointSize) {
    return size >= 28 && arrayFits(28, emfWord(r, 24), pointSize, size);
}

// A poly-polygon record: bounds, the polygon and point counts, the counts of
// each polygon, then the points; the polygons use no more points than there are.
bool polyPointsFit(const uint8_t* r, size_t size, size_t pointSize) {
    if (size < 32) return false;
    const uint32_t polygons = emfWord(r, 24), points = emfWord(r, 28);
    if (!arrayFits(32, polygons, 4, size)) return false;
    const size_t pointsAt = 32 + size_t(polygons) * 4;
    if (!arrayFits(pointsAt, points, pointSize, size)) return false;
    uint64_t used = 0;
    for (uint32_t i = 0; i < polygons; ++i)
        used += emfWord(r, 32 + size_t(i) * 4);
    return used <= points;
}

// A new object's slot: 1 to the handle count - 1 (slot 0 is the metafile).
bool newObjectFits(const uint8_t* r, uint32_t handles) {
    const uint32_t index = emfWord(r, 8);
    return index >= 1 && index < handles;
}

// An object named by a record: a slot of the table or a stock object.
bool objectFits(const uint8_t* r, uint32_t handles) {
    const uint32_t index = emfWord(r, 8);
    return (index & kStockObject) != 0 || index < handles;
}

bool textFits(const uint8_t* r, size_t size, size_t charSize) {
    // bounds, graphics mode, scales; then reference, count, string offset,
    // options, rectangle and advances offset
    constexpr size_t kFixed = 76;
    if (size < kFixed) return false;
    const uint32_t chars = emfWord(r, 44), stringAt = emfWord(r, 48), options = emfWord(r, 52);
    const uint32_t dxAt = emfWord(r, 72);
    if (chars == 0) return true;
    if (stringAt < kFixed || !arrayFits(stringAt, chars, charSize, size)) return false;
    const size_t advances = (options & kPolyDxAndDy) ? 8 : 4;
    return dxAt == 0 || (dxAt >= kFixed && arrayFits(dxAt, chars, advances, size));
}

} // namespace

bool emfRecordFieldsFit(const uint8_t* r, size_t size, uint32_t handles) {
    switch (emfWord(r, 0)) {
    case EMR_HEADER:
        return false; // the first record alone is the header
    case EMR_POLYGON:
        return pointsFit(r, size, 8);
    case EMR_POLYGON16:
        return pointsFit(r, size, 4);
    case EMR_POLYPOLYGON:
        return polyPointsFit(r, size, 8);
    case EMR_POLYPOLYGON16:
        return polyPointsFit(r, size, 4);
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
        return size >= 16;
    case EMR_EOF: {
        // palette entries, their offset, then the size again as the last word
        if (size < 20) return false;
        const uint32_t entries = emfWord(r, 8), at = emfWord(r, 12);
        return entries == 0 || (at >= 16 && arrayFits(at, entries, 4, size - 4));
    }
    case EMR_SETMAPMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_RESTOREDC:
        return size >= 12;
    case EMR_SAVEDC:
        return true;
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
        return size >= 12 && objectFits(r, handles);
    case EMR_CREATEPEN:
        return size >= 28 && newObjectFits(r, handles);
    case EMR_CREATEBRUSHINDIRECT:
        return size >= 24 && newObjectFits(r, handles);
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
        return size >= 24;
    case EMR_ROUNDRECT:
        return size >= 32;
    case EMR_PIE:
        return size >= 40;
    case EMR_CREATEPALETTE:
        // slot, then the palette's version and entry count, then the entries
        return size >= 16 && newObjectFits(r, handles) &&
               arrayFits(16, uint32_t(r[14]) | uint32_t(r[15]) << 8, 4, size);
    case EMR_STRETCHDIBITS:
        // bounds, destination and source, the bitmap's header and bits
        // (offset, size), usage, raster operation, destination extent
        return size >= 80 && runFits(r, 48, 52, 80, size) && runFits(r, 56, 60, 80, size);
    case EMR_EXTCREATEFONTINDIRECTW:
        // slot, then at least a whole logical font
        return size >= 104 && newObjectFits(r, handles);
    case EMR_EXTTEXTOUTA:
        return textFits(r, size, 1);
    case EMR_EXTTEXTOUTW:
        return textFits(r, size, 2);
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        // slot, usage, the bitmap's header and bits (offset, size)
        return size >= 32 && newObjectFits(r, handles) && runFits(r, 16, 20, 32, size) &&
               runFits(r, 24, 28, 32, size);
    case EMR_EXTCREATEPEN:
        // slot, the bitmap's header and bits, then the pen with its style
        // entries
        return size >= 52 && newObjectFits(r, handles) && runFits(r, 12, 16, 52, size) &&
               runFits(r, 20, 24, 52, size) && arrayFits(52, emfWord(r, 48), 4, size);
    default:
        return true; // a kind the layer does not know: its size was checked
    }
}

} // namespace qlowin
