// Rasters read from BMP files.
#include "platform/rwl/raster.h"

#include <memory>
#include <string>

#include "platform/rwl/bmp_reader.h"
#include "platform/rwl/test_support.h"

extern "C" {

RwlRaster* rwlReadRaster(const char* fileName, int32_t options) {
    rwl::logCallArgs("rwlReadRaster", fileName, options);
    if (!fileName || rwl::shouldFail("rwlReadRaster")) return nullptr;
    // Held by a unique_ptr until the read succeeds, so a failed read frees the record on return.
    auto raster = std::make_unique<RwlRasterRec>();
    if (!rwl::readBmpFile(fileName, raster->image)) return nullptr;
    // Ownership passes to the caller, who ends it with rwlDestroyRaster.
    return raster.release();
}

int32_t rwlRasterGetWidth(RwlRaster* raster) {
    rwl::logCall("rwlRasterGetWidth()");
    // A null raster reports 0, as it does for the height.
    return raster ? raster->image.width : 0;
}

int32_t rwlRasterGetHeight(RwlRaster* raster) {
    rwl::logCall("rwlRasterGetHeight()");
    return raster ? raster->image.height : 0;
}

void rwlDestroyRaster(RwlRaster* raster) {
    rwl::logCall("rwlDestroyRaster()");
    // Deletes the record and its pixels at scope end; null does nothing.
    std::unique_ptr<RwlRasterRec> owned(raster);
}

} // extern "C"
