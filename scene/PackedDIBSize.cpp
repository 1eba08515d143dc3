// Sizing a packed device-independent bitmap from its header.
#include "scene/PackedDIBSize.h"

#include <cstdint>

namespace {
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kRGB = 0, kBitFields = 3;

uint32_t Read32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
} // namespace

size_t PackedDIBSize(const void* dib, size_t available) {
    if (!dib || available < kInfoHeaderSize) return 0;
    const auto* h = static_cast<const unsigned char*>(dib);
    const uint64_t headerSize = Read32(h);
    const auto width = static_cast<int32_t>(Read32(h + 4));
    const auto height = static_cast<int32_t>(Read32(h + 8));
    const uint16_t bits = Read16(h + 14);
    const uint32_t compression = Read32(h + 16);
    const uint64_t coloursUsed = Read32(h + 32);
    if (headerSize < kInfoHeaderSize || width <= 0 || height == 0) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    if (compression != kRGB && !(compression == kBitFields && (bits == 16 || bits == 32))) return 0;
    // A palette-indexed bitmap that names no count carries the full table.
    const uint64_t colours = coloursUsed != 0 ? coloursUsed : bits <= 8 ? uint64_t(1) << bits : 0;
    if (bits <= 8 && colours > (uint64_t(1) << bits)) return 0;
    // The three masks follow a plain information header; larger headers hold them.
    const uint64_t masks = compression == kBitFields && headerSize == kInfoHeaderSize ? 12 : 0;
    const uint64_t stride = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
    // A top-down bitmap gives its height as a negative number.
    const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    const uint64_t size = headerSize + colours * 4 + masks + stride * rows;
    return size <= available ? static_cast<size_t>(size) : 0;
}
