// BMP files of arbitrary bytes opened as pixmaps, loaded and backed by the
// file, and every row read as stored bytes, as RGBA and into a packed DIB.
// Each pixmap that opens is then saved in the three file formats, given an
// effect and converted, with records taken from the input's last bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/PixmapRecords.h"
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

// The record bytes: the input's last bytes, zero where the input is short.
template <class Record> Record recordFrom(const uint8_t* data, size_t size) {
    Record record;
    std::memset(&record, 0, sizeof record);
    const size_t n = std::min(size, sizeof record);
    std::memcpy(&record, data + size - n, n);
    return record;
}

const int kDepths[] = {1, 4, 8, 16, 24, 32};

// Saves, one effect and one conversion, each in its own try scope.
void transform(cPixmap& pixmap, const uint8_t* data, size_t size) {
    const std::string& folder = privateFolder().path();
    for (int format : {0, 1, 2}) {
        const std::string out = folder + "/saved" + std::to_string(format);
        TryScope([&] { pixmap.Save(out.c_str(), format); });
    }

    PixmapFXInfo effect = recordFrom<PixmapFXInfo>(data, size);
    effect.type = static_cast<int32_t>(uint32_t(effect.type) % 6);
    if (effect.type == PIXMAP_FX_ACCUMULATE) effect.accumulate.source = &pixmap;
    TryScope([&] { pixmap.FX(&effect); });
    // Normalise whatever an accumulate left, so that the sums see both paths.
    PixmapFXInfo normalise{};
    normalise.normalise.type = PIXMAP_FX_NORMALISE;
    std::memset(normalise.normalise.divisors, 1, 4);
    TryScope([&] { pixmap.FX(&normalise); });

    PixmapConvertInfo request = recordFrom<PixmapConvertInfo>(data, size);
    request.type = static_cast<int32_t>(uint32_t(request.type) % 15);
    request.window = 0; // handles are not validated: no window of the input's choosing
    const PixmapSize from = pixmap.GetSize();
    const int bits = kDepths[(size ? data[size / 2] : 0) % 6];
    int width = from.width, height = from.height;
    if (request.type == PIXMAP_CONVERT_RESAMPLE) {
        width = 1 + (size > 1 ? data[1] : 0) % 64;
        height = 1 + (size > 2 ? data[2] : 0) % 64;
    }
    TryScope([&] {
        cPixmap destination(1, bits, width, height, 0);
        pixmap.Convert(&destination, &request);
    });
    TryScope([&] {
        cPixmap grey(1, from.width, from.height, 2 + (size > 3 ? data[3] : 0) % 255);
        pixmap.Convert(&grey, &request);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = privateFolder().write("input.bmp", data, size);
    for (int loadAll : {1, 0}) {
        TryScope([&] {
            cPixmap pixmap(file.c_str(), loadAll);
            // Large but valid images are real; reading them whole only slows the run.
            const int64_t bytes = int64_t(pixmap.GetBytesPerRow()) * pixmap.GetSize().height;
            if (bytes <= (1 << 24)) sumRows(pixmap);
            if (bytes <= (1 << 16) &&
                int64_t(pixmap.GetSize().width) * pixmap.GetSize().height <= (1 << 14))
                transform(pixmap, data, size);
        });
    }
    return 0;
}
