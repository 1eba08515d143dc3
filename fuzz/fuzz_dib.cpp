// Packed device-independent bitmaps of arbitrary bytes drawn into a small
// memory bitmap with SetDIBitsToDevice and StretchDIBits. The first bytes
// place the drawing; the rest is the packed bitmap, split as a caller splits
// one: the header with its masks and colour table as the header counts them,
// then the rows it has. Each part is copied to a buffer of its own exact
// size, so that a read past what the header declares shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

constexpr int kSide = 24;
constexpr size_t kPlacementBytes = 8;

uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A memory device context with a bitmap selected, made once for the run.
HDC target() {
    static const HDC dc = [] {
        const HDC memory = CreateCompatibleDC(0);
        SelectObject(memory, CreateCompatibleBitmap(memory, kSide, kSide));
        return memory;
    }();
    return dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPlacementBytes + 40) return 0;
    const auto* place = reinterpret_cast<const int8_t*>(data);
    const uint8_t* dib = data + kPlacementBytes;
    const size_t dibSize = size - kPlacementBytes;

    // The header's own account of the header and its table.
    const uint64_t headerSize = u32(dib);
    const int64_t width = int32_t(u32(dib + 4));
    const int64_t height = int32_t(u32(dib + 8));
    const uint32_t bitCount = uint32_t(dib[14]) | uint32_t(dib[15]) << 8;
    const uint32_t compression = u32(dib + 16);
    const uint64_t colorsUsed = u32(dib + 32);
    const uint64_t tableEntries = colorsUsed                       ? colorsUsed
                                  : bitCount >= 1 && bitCount <= 8 ? uint64_t(1) << bitCount
                                                                   : 0;
    const uint64_t masks = compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0;
    const uint64_t infoSize = headerSize + masks + 4 * tableEntries;
    if (headerSize < 40 || infoSize > dibSize || width <= 0 || height == 0) return 0;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    const uint64_t stride = (uint64_t(bitCount) * uint64_t(width) + 31) / 32 * 4;
    if (stride == 0) return 0;

    std::vector<uint8_t> info(dib, dib + infoSize);
    const uint64_t rowsThere = std::min<uint64_t>(rows, (dibSize - infoSize) / stride);
    if (rowsThere == 0) return 0;
    std::vector<uint8_t> bits(dib + infoSize, dib + infoSize + rowsThere * stride);
    const auto* header = reinterpret_cast<const BITMAPINFO*>(info.data());
    // Now and then colour indices into a palette, which the layer refuses.
    const UINT colorUse = place[7] == 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS;

    // The rows there are, starting at a scan line of the input's choosing.
    const UINT startScan = UINT(uint8_t(place[6]) % rowsThere);
    SetDIBitsToDevice(target(), place[0], place[1], DWORD(width), DWORD(rows), place[4], place[5],
                      startScan, UINT(rowsThere - startScan), bits.data(), header, colorUse);
    // The whole bitmap, stretched or mirrored, when all its rows are there.
    const int64_t sourceWidth = width - place[4], sourceHeight = int64_t(rows) - place[5];
    if (rowsThere == rows && sourceWidth <= INT32_MAX && sourceHeight <= INT32_MAX)
        StretchDIBits(target(), place[0], place[1], place[2], place[3], place[4], place[5],
                      int(sourceWidth), int(sourceHeight), bits.data(), header, colorUse, SRCCOPY);
    return 0;
}
