// Enhanced metafiles from arbitrary bytes, played record by record through
// the layer's enumeration: the callback reads every field of each record
// kind the layer knows the way a player would, trusting the record's counts,
// offsets and object indices. Anything the layer hands on past its checks
// that leads the reading outside the record shows here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32/qlowin.h"

namespace {

// Offsets count from the start of the record, so its type and size words take bytes 0 to 7 and
// fields begin at 8. No read is compared with size, which only locates the end of a record for the
// cases in play that need it. Each read adds to sum, giving the loaded values a use.
struct Reader {
    const uint8_t* r;
    uint32_t size;
    uint64_t sum = 0;
    uint32_t word(size_t at) {
        uint32_t v;
        // Copied rather than dereferenced, because an offset taken from the record need not be a
        // multiple of 4.
        std::memcpy(&v, r + at, 4);
        sum += v;
        return v;
    }
    uint16_t half(size_t at) {
        uint16_t v;
        std::memcpy(&v, r + at, 2);
        sum += v;
        return v;
    }
    void bytes(size_t at, size_t n) {
        for (size_t i = 0; i < n; ++i)
            sum += r[at + i];
    }
    // A run given by offset and size words, read when it is there.
    void run(size_t offsetAt, size_t sizeAt) {
        // The size is read first; when it is zero the offset word is neither read nor followed.
        const uint32_t bytesCount = word(sizeAt);
        if (bytesCount) bytes(word(offsetAt), bytesCount);
    }
};

void object(Reader& in, HANDLETABLE* table, int handles, size_t at) {
    const uint32_t index = in.word(at);
    if (index & 0x80000000u) return; // a stock object
    // Valid indices run from 0 to handles - 1, so with 4 handles an index of 4 already aborts,
    // before the table is touched.
    if (int64_t(index) >= handles) std::abort();
    in.sum += table->objectHandle[index] != 0;
}

// The count stands at 24 and the points follow from 28: three points of 4 bytes cover bytes 28 to
// 39.
void points(Reader& in, size_t pointSize) {
    const uint32_t count = in.word(24);
    in.bytes(28, size_t(count) * pointSize);
}

void polyPoints(Reader& in, size_t pointSize) {
    const uint32_t polygons = in.word(24), count = in.word(28);
    // The points start after the whole array of per-polygon counts. With two polygons of 3 and 4
    // points at 4 bytes each, they start at 40, and the second polygon's at 52.
    size_t at = 32 + size_t(polygons) * 4;
    for (uint32_t p = 0; p < polygons; ++p) {
        const uint32_t n = in.word(32 + size_t(p) * 4);
        in.bytes(at, size_t(n) * pointSize);
        at += size_t(n) * pointSize;
    }
    (void)count;
}

void text(Reader& in, size_t charSize) {
    in.bytes(8, 36);
    const uint32_t chars = in.word(44), stringAt = in.word(48), options = in.word(52);
    in.bytes(56, 16);
    const uint32_t dxAt = in.word(72);
    // Without characters the string and spacing offsets are not followed, whatever they hold.
    if (!chars) return;
    in.bytes(stringAt, size_t(chars) * charSize);
    // With the option bit set each character takes 8 bytes of spacing instead of 4, so five
    // characters read 40 bytes.
    if (dxAt) in.bytes(dxAt, size_t(chars) * ((options & 0x2000) ? 8 : 4));
}

// data carries the address of the caller's 64-bit total, so its type must match the cast at the
// end.
int play(HDC, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    Reader in{reinterpret_cast<const uint8_t*>(record), record->nSize};
    switch (record->iType) {
    case EMR_HEADER:
        in.bytes(8, 80);
        break;
    case EMR_POLYGON:
        points(in, 8);
        break;
    case EMR_POLYGON16:
        points(in, 4);
        break;
    case EMR_POLYPOLYGON:
        polyPoints(in, 8);
        break;
    case EMR_POLYPOLYGON16:
        polyPoints(in, 4);
        break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
        in.bytes(8, 8);
        break;
    case EMR_EOF: {
        const uint32_t entries = in.word(8), at = in.word(12);
        in.bytes(at, size_t(entries) * 4);
        // This word is found from the record's end, since the entries before it vary in number.
        in.word(in.size - 4);
        break;
    }
    case EMR_SETMAPMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_RESTOREDC:
        in.word(8);
        break;
    case EMR_SAVEDC:
        break;
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
        object(in, table, handles, 8);
        break;
    case EMR_CREATEPEN:
        object(in, table, handles, 8);
        in.bytes(12, 16);
        break;
    case EMR_CREATEBRUSHINDIRECT:
        object(in, table, handles, 8);
        in.bytes(12, 12);
        break;
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
        in.bytes(8, 16);
        break;
    case EMR_ROUNDRECT:
        in.bytes(8, 24);
        break;
    case EMR_PIE:
        in.bytes(8, 32);
        break;
    case EMR_CREATEPALETTE:
        object(in, table, handles, 8);
        in.half(12);
        in.bytes(16, size_t(in.half(14)) * 4);
        break;
    case EMR_STRETCHDIBITS:
        in.bytes(8, 40);
        in.run(48, 52);
        in.run(56, 60);
        in.bytes(64, 16);
        break;
    case EMR_EXTCREATEFONTINDIRECTW:
        object(in, table, handles, 8);
        in.bytes(12, 92);
        break;
    case EMR_EXTTEXTOUTA:
        text(in, 1);
        break;
    case EMR_EXTTEXTOUTW:
        text(in, 2);
        break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        object(in, table, handles, 8);
        in.word(12);
        in.run(16, 20);
        in.run(24, 28);
        break;
    case EMR_EXTCREATEPEN:
        object(in, table, handles, 8);
        in.run(12, 16);
        in.run(20, 24);
        in.bytes(28, 20);
        // The count at 48 sizes the array of 4-byte entries that starts right after it, at 52.
        in.bytes(52, size_t(in.word(48)) * 4);
        break;
    default:
        // Kinds without a case are read whole after the type and size words; a record of just 8
        // bytes reads nothing.
        in.bytes(8, in.size - 8);
        break;
    }
    *reinterpret_cast<uint64_t*>(data) += in.sum;
    // A nonzero answer keeps the enumeration going to the next record.
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!metafile) return 0;
    uint64_t sum = 0;
    EnumEnhMetaFile(0, metafile, play, &sum, nullptr);
    DeleteEnhMetaFile(metafile);
    return 0;
}
