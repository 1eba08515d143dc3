// BMP files: every length and count is checked against the bytes there are.
#include "platform/rwl/bmp_reader.h"

#include <cstdio>
#include <memory>
#include <new>

namespace rwl {
namespace {
// Turns the bytes of a BMP into an image of 0xRRGGBB words with the top row first. readBmpFile
// loads the whole file into memory and passes it to decodeBmp, which checks the headers, palette
// and pixel area against the size before it reads them. The result is built in a local image and
// moved to the caller's only at the end, so a refusal leaves the caller's image as it was.
constexpr size_t kFileHeaderSize = 14;
constexpr int32_t kLargestSide = 32768;
// About 67 million pixels, or 256 MiB at four bytes each. Two sides of 32768 would pass the side
// limit but not this one.
constexpr uint64_t kLargestPixelCount = uint64_t(1) << 26;
constexpr long kLargestFile = 512L * 1024 * 1024;

uint32_t u16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t u32(const unsigned char* p) {
    // Built from single bytes, so the pointer needs no alignment: 36 04 00 00 in hex reads as
    // 0x436, or 1078.
    return u16(p) | u16(p + 2) << 16;
}
int32_t s32(const unsigned char* p) {
    return static_cast<int32_t>(u32(p));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
} // namespace

// Running out of memory leaves here as std::bad_alloc; readBmpFile turns it into false, a direct
// caller has to catch it.
bool decodeBmp(const unsigned char* bytes, size_t size, Image& image) {
    if (!bytes || size < kFileHeaderSize + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint64_t pixelOffset = u32(bytes + 10);
    const unsigned char* info = bytes + kFileHeaderSize;
    const uint64_t infoSize = u32(info);
    if (infoSize < 40 || kFileHeaderSize + infoSize > size) return false;
    const int32_t width = s32(info + 4);
    const int32_t rawHeight = s32(info + 8);
    const uint32_t planes = u16(info + 12);
    const uint32_t bits = u16(info + 14);
    const uint32_t compression = u32(info + 16);
    uint64_t colorsUsed = u32(info + 32);
    // The height's range is settled before it is negated below, as the lowest 32-bit value has no
    // positive counterpart.
    if (planes != 1 || compression != 0 || width <= 0 || width > kLargestSide || rawHeight == 0 ||
        rawHeight < -kLargestSide || rawHeight > kLargestSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (uint64_t(width) * uint64_t(height) > kLargestPixelCount) return false;

    // The palette follows the information header for 8 bits or fewer.
    uint32_t palette[256] = {};
    if (bits <= 8) {
        const uint64_t most = uint64_t(1) << bits;
        // Zero stands for a full palette, such as 16 entries at 4 bits.
        if (colorsUsed == 0) colorsUsed = most;
        if (colorsUsed > most) return false;
        const uint64_t paletteAt = kFileHeaderSize + infoSize;
        if (paletteAt + colorsUsed * 4 > size) return false;
        for (uint64_t i = 0; i < colorsUsed; ++i) {
            const unsigned char* q = bytes + paletteAt + 4 * i;
            palette[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
    }

    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and 151 / 32 * 4 gives 16
    // bytes.
    const uint64_t stride = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
    // The offset is compared with the size first, so the subtraction cannot wrap.
    if (pixelOffset < kFileHeaderSize + 40 || pixelOffset > size ||
        stride * uint64_t(height) > size - pixelOffset)
        return false;

    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        const int32_t stored = topDown ? row : height - 1 - row;
        const unsigned char* src = bytes + pixelOffset + stride * uint64_t(stored);
        uint32_t* dst = out.pixels.data() + size_t(row) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            switch (bits) {
            case 32:
            case 24: {
                const unsigned char* p = src + size_t(x) * (bits / 8);
                dst[x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                break;
            }
            case 16: { // 5-5-5
                const uint32_t v = u16(src + size_t(x) * 2);
                const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Repeating the top bits stretches 5 bits over the full range: 31 becomes 255 and
                // 16 becomes 132.
                dst[x] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
                break;
            }
            default: { // 1, 4 or 8 bits: palette indices, leftmost pixel in the high bits
                const uint32_t perByte = 8 / bits;
                const unsigned char byte = src[x / perByte];
                // At 4 bits, pixel 3 lies in byte 1 with shift 8 - 4 * 2 = 0, the low half.
                const uint32_t shift = 8 - bits * (x % perByte + 1);
                const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
                // An index past the stored palette gives black instead of failing the file.
                dst[x] = index < colorsUsed ? palette[index] : 0;
                break;
            }
            }
        }
    }
    image = std::move(out);
    return true;
}

namespace {
bool readBmpBytes(const char* fileName, Image& image) {
    if (!fileName) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file.get());
    // A failed ftell answers -1 and is refused here along with an empty file.
    if (length <= 0 || length > kLargestFile || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
    return decodeBmp(bytes.data(), bytes.size(), image);
}
} // namespace

bool readBmpFile(const char* fileName, Image& image) {
    try {
        return readBmpBytes(fileName, image);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
} // namespace rwl
