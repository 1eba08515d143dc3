// BMP files of arbitrary bytes opened as pixmaps, loaded and backed by the
// file, and every row read as stored bytes, as RGBA and into a packed DIB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/cPixmap.h"
#include "platform/classlib/TryScope.h"
#include "private_folder.h"

namespace {

// Looks at every byte of what was read, so that a row shorter than its
// length shows under the sanitizers.
uint32_t sumRows(cPixmap& pixmap) {
    const PixmapSize size = pixmap.GetSize();
    std::vector<uint8_t> rgba(size_t(size.width) * 4);
    uint32_t sum = 0;
    for (int row = 0; row < size.height; ++row) {
        const uint8_t* bytes = pixmap.ReadRow(row);
        for (int i = 0; i < pixmap.GetBytesPerRow(); ++i)
            sum += bytes[i];
        pixmap.GetRowRGBA(row, rgba.data(), 255);
        for (uint8_t v : rgba)
            sum += v;
    }
    void* dib = pixmap.GetDIB();
    sum += static_cast<const uint8_t*>(dib)[0];
    std::free(dib);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = privateFolder().write("input.bmp", data, size);
    for (int loadAll : {1, 0}) {
        TryScope([&] {
            cPixmap pixmap(file.c_str(), loadAll);
            // Large but valid images are real; reading them whole only slows the run.
            if (int64_t(pixmap.GetBytesPerRow()) * pixmap.GetSize().height <= (1 << 24))
                sumRows(pixmap);
        });
    }
    return 0;
}
