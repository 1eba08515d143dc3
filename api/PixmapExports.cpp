// The pixmap exports. None goes through the action list: the creators make
// the image themselves and the others call it directly. The host's records
// have the layout of the library's own, which the checks below hold.
#include <cstddef>
#include <memory>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "core/cQLOobarray.h"
#include "image/PixmapRecords.h"
#include "image/cPixmap.h"
#include "quilo20.h"

// Gives the host a C interface to pixmaps. Each export does its work inside ExportFrame, turns
// handles back into library pointers with FromHandle and hands the call on. The creators hold the
// new image in a unique_ptr and release it only as the handle is written, so a constructor that
// throws leaves the host's handle variable untouched. Host records are never copied or translated
// but cast to the library's type, which is why this macro compares both the offset and the size of
// a field at compile time.
#define SAME_FIELD(host, own, field)                                                               \
    static_assert(offsetof(host, field) == offsetof(own, field) &&                                 \
                      sizeof(host::field) == sizeof(own::field),                                   \
                  #field " lies where the library reads it")

// For the effect records only the fields named here are compared, not the whole record, so a field
// added to one of them needs its own line.
SAME_FIELD(QLO_PixmapCornersFX, PixmapCornersFX, colours);
SAME_FIELD(QLO_PixmapFieldFX, PixmapFieldFX, count);
SAME_FIELD(QLO_PixmapFieldFX, PixmapFieldFX, weights);
SAME_FIELD(QLO_PixmapFieldFX, PixmapFieldFX, points);
SAME_FIELD(QLO_PixmapFillFX, PixmapFillFX, colour);
SAME_FIELD(QLO_PixmapAccumulateFX, PixmapAccumulateFX, weights);
SAME_FIELD(QLO_PixmapAccumulateFX, PixmapAccumulateFX, source);
SAME_FIELD(QLO_PixmapNormaliseFX, PixmapNormaliseFX, divisors);
SAME_FIELD(QLO_PixmapConvertInfo, PixmapConvertInfo, window);
SAME_FIELD(QLO_PixmapConvertInfo, PixmapConvertInfo, value);
SAME_FIELD(QLO_PixmapConvertInfo, PixmapConvertInfo, key);
// Equal size catches an added or widened field. It says nothing about order, so fields of the
// outer effect record must be moved on both sides together.
static_assert(sizeof(QLO_PixmapFXInfo) == sizeof(PixmapFXInfo), "the effect records agree");
static_assert(sizeof(QLO_PixmapConvertInfo) == sizeof(PixmapConvertInfo),
              "the conversion requests agree");
static_assert(QLO_PIXMAP_PROGRESS_MESSAGE == kPixmapProgressMessage, "one progress message");

extern "C" {

int32_t QLO_PixmapCreateMemory(QLOSESSION, int32_t width, int32_t height, int32_t bitsPerPixel,
                               int32_t greyLevels, int32_t singleRow, QLOOBJECT* pixmap) {
    return ExportFrame([&] {
        // The sense is turned round here: the host asks for a single row, the constructor for a
        // whole image, so any nonzero singleRow becomes 0.
        const int whole = singleRow == 0 ? 1 : 0;
        // Nonzero greyLevels picks the four-argument constructor and bitsPerPixel is then ignored:
        // with greyLevels 16 and bitsPerPixel 24 the call is (whole, width, height, 16). The
        // five-argument form has the depth before the width. All of these are integers, so the
        // compiler will not notice a swapped pair.
        auto made = greyLevels != 0
                        ? std::make_unique<cPixmap>(whole, width, height, greyLevels)
                        : std::make_unique<cPixmap>(whole, bitsPerPixel, width, height, 0);
        *pixmap = ToHandle(made.release());
    });
}

int32_t QLO_PixmapCreateFile(QLOSESSION, const char* fileName, int32_t width, int32_t height,
                             int32_t bitsPerPixel, int32_t greyLevels, QLOOBJECT* pixmap) {
    return ExportFrame([&] {
        // Unlike the memory form, this one passes the depth in either case, with a 0 or 1 grey
        // flag ahead of the level count: greyLevels 16 gives 1, 16 and greyLevels 0 gives 0, 0.
        auto made = std::make_unique<cPixmap>(fileName, bitsPerPixel, width, height,
                                              greyLevels != 0 ? 1 : 0, greyLevels);
        *pixmap = ToHandle(made.release());
    });
}

int32_t QLO_PixmapOpenFile(QLOSESSION, const char* fileName, int32_t loadAll, QLOOBJECT* pixmap) {
    return ExportFrame([&] {
        auto made = std::make_unique<cPixmap>(fileName, loadAll != 0 ? 1 : 0);
        *pixmap = ToHandle(made.release());
    });
}

int32_t QLO_PixmapSave(QLOSESSION, QLOOBJECT pixmap, int32_t format, const char* fileName) {
    // Save takes the name first and the format second, the reverse of the export's order.
    return ExportFrame([&] { FromHandle<cPixmap>(pixmap)->Save(fileName, format); });
}

int32_t QLO_PixmapGetDIB(QLOSESSION, QLOOBJECT pixmap, void** dib) {
    return ExportFrame([&] { *dib = FromHandle<cPixmap>(pixmap)->GetDIB(); });
}

int32_t QLO_PixmapShow(QLOSESSION, QLOOBJECT pixmap, uint32_t dc, int32_t row, int32_t x,
                       int32_t y) {
    return ExportFrame([&] { FromHandle<cPixmap>(pixmap)->ShowRow(dc, row, x, y); });
}

int32_t QLO_PixmapFX(QLOSESSION, QLOOBJECT pixmap, const QLO_PixmapFXInfo* effect) {
    return ExportFrame(
        [&] { FromHandle<cPixmap>(pixmap)->FX(reinterpret_cast<const PixmapFXInfo*>(effect)); });
}

int32_t QLO_PixmapGetBits(QLOSESSION, QLOOBJECT pixmap, void* buffer) {
    // No length travels with the buffer, so the host must supply as many bytes as GetBits writes
    // for this image.
    return ExportFrame(
        [&] { FromHandle<cPixmap>(pixmap)->GetBits(static_cast<uint8_t*>(buffer)); });
}

int32_t QLO_PixmapSetBits(QLOSESSION, QLOOBJECT pixmap, const void* buffer) {
    return ExportFrame(
        [&] { FromHandle<cPixmap>(pixmap)->SetBits(static_cast<const uint8_t*>(buffer)); });
}

int32_t QLO_PixmapMerge(QLOSESSION, QLOOBJECT destination, QLOOBJECT images) {
    // Merge is called on the image that receives the result, whereas Convert below is called on
    // the source and takes the destination as its argument.
    return ExportFrame(
        [&] { FromHandle<cPixmap>(destination)->Merge(FromHandle<cQLOobarray>(images)); });
}

int32_t QLO_PixmapConvert(QLOSESSION, QLOOBJECT source, QLOOBJECT destination,
                          const QLO_PixmapConvertInfo* request) {
    return ExportFrame([&] {
        FromHandle<cPixmap>(source)->Convert(FromHandle<cPixmap>(destination),
                                             reinterpret_cast<const PixmapConvertInfo*>(request));
    });
}

} // extern "C"
