// BMP files of arbitrary bytes read as rasters and as textures, and every
// pixel of what is read looked at.
#include <cstddef>
#include <cstdint>

#include "platform/rwl/raster.h"
#include "platform/rwl/rwl20.h"
#include "private_folder.h"

namespace {

// Sums the pixels, so that an image whose size and pixels disagree shows.
uint32_t sumPixels(const rwl::Image& image) {
    uint32_t sum = 0;
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i)
        sum += image.pixels.at(i);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = privateFolder().write("input.bmp", data, size);
    if (RwlRaster* raster = rwlReadRaster(file.c_str(), 0)) {
        sumPixels(raster->image);
        rwlDestroyRaster(raster);
    }
    if (RwlTexture* texture = rwlReadTexture(file.c_str())) rwlDestroyTexture(texture);
    // The call log is for tests; a long run should not fill it.
    rwlTestClearLog();
    return 0;
}
