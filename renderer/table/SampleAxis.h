// Shared addressing of the samplers: edge modes, the texel index, fraction and
// neighbour along one axis, and texel readers of each element kind.
#pragma once

#include <cstdint>
#include <cstring>

#include "renderer/table/TableSample.h"

namespace sampling {

enum class EdgeMode { Zero, Clamp, Repeat };

// The clamp limits: u in [0, 0.99999], v in [0.00001, 1].
constexpr float kUMax = 0.99999f;
constexpr float kVMin = 0.00001f;

// Coordinates are held inside this range before they become integers, so a
// huge or invalid coordinate never overflows the conversion.
constexpr float kCoordLimit = 1073741824.0f;

inline EdgeMode edgeMode(uint32_t flags) {
    if ((flags & (TBL_REPEAT | TBL_MIRROR_U | TBL_MIRROR_V)) != 0) return EdgeMode::Repeat;
    if ((flags & TBL_CLAMP) != 0) return EdgeMode::Clamp;
    return EdgeMode::Zero;
}

// Clamps or tests the coordinates; false when the sample is zero.
inline bool applyEdge(EdgeMode mode, float& u, float& v) {
    if (mode == EdgeMode::Clamp) {
        u = !(u >= 0.0f) ? 0.0f : (u > kUMax ? kUMax : u);
        v = !(v >= kVMin) ? kVMin : (v > 1.0f ? 1.0f : v);
        return true;
    }
    if (mode == EdgeMode::Zero) {
        if (!(u >= 0.0f && u < 1.0f)) return false;
        if (v == 0.0f) {
            v = kVMin;
            return true;
        }
        return v > 0.0f && v < 1.0f;
    }
    return true;
}

inline float limitCoord(float x) {
    if (!(x >= -kCoordLimit)) return -kCoordLimit;
    if (x > kCoordLimit) return kCoordLimit;
    return x;
}

// The largest whole number not above x (x already limited).
inline int32_t floorInt(float x) {
    int32_t i = static_cast<int32_t>(x);
    if (static_cast<float>(i) > x) --i;
    return i;
}

// Index, fraction toward the neighbour and the neighbour's distance in
// elements along one axis (0: no neighbour, the fraction is then 0).
struct Axis {
    int32_t i;
    float f;
    int32_t step;
};

// x = size × t. Repeat wraps the whole-number part of x (so negative whole
// numbers land on their own texel) and mirrors every odd copy when asked.
inline Axis addressAxis(float x, float t, int32_t size, EdgeMode mode, bool mirror) {
    Axis a{0, 0.0f, 0};
    x = limitCoord(x);
    if (mode == EdgeMode::Repeat) {
        const int32_t whole = floorInt(x);
        a.f = x - static_cast<float>(whole);
        if (whole >= 0) {
            a.i = fastMod(whole, size);
        } else {
            const int32_t m = fastMod(-whole, size);
            a.i = m != 0 ? size - m : 0;
        }
        if (mirror && (floorInt(limitCoord(t)) & 1) != 0) {
            a.i = size - a.i - 1;
            a.step = a.i == 0 ? 0 : -1;
        } else if (mirror) {
            a.step = a.i == size - 1 ? 0 : 1;
        } else {
            a.step = a.i == size - 1 ? 1 - size : 1;
        }
        return a;
    }
    a.i = static_cast<int32_t>(x);
    a.f = x - static_cast<float>(a.i);
    if (a.i < 0) a.i = 0;
    if (a.i >= size - 1) {
        a.i = size - 1;
        a.f = 0.0f;
        a.step = 0;
    } else {
        a.step = 1;
    }
    return a;
}

// One level (or the whole) of a two-dimensional table.
struct Image {
    const unsigned char* base;
    int32_t width;
    int32_t height;
};

// The level's texels must lie inside the table's texel memory.
inline bool imageInside(const Table* table, const Image& image, int32_t texelSize) {
    if (image.base == nullptr || image.width <= 0 || image.height <= 0) return false;
    const int64_t start = image.base - table->data;
    const int64_t bytes = static_cast<int64_t>(image.width) * image.height * texelSize;
    return start >= 0 && start + bytes <= tableDataBytes(table);
}

// Texel readers: channels written, bytes read.
struct RGBA8Texel {
    static constexpr int channels = 4;
    static constexpr int size = 4;
    static void read(const unsigned char* p, float* c) {
        c[0] = byteToFloat[p[0]];
        c[1] = byteToFloat[p[1]];
        c[2] = byteToFloat[p[2]];
        c[3] = byteToFloat[p[3]];
    }
};

struct RGB8Texel {
    static constexpr int channels = 4;
    static constexpr int size = 3;
    static void read(const unsigned char* p, float* c) {
        c[0] = byteToFloat[p[0]];
        c[1] = byteToFloat[p[1]];
        c[2] = byteToFloat[p[2]];
        c[3] = 255.0f;
    }
};

struct BumpTexel {
    static constexpr int channels = 2;
    static constexpr int size = 8;
    static void read(const unsigned char* p, float* c) { std::memcpy(c, p, 8); }
};

template <typename T> void zeroOut(float* out) {
    for (int k = 0; k < T::channels; ++k)
        out[k] = 0.0f;
}

// The four texels around (x, y) blended: along x within both rows, then the rows.
template <typename T>
void blendImage(const Image& image, const Axis& ax, const Axis& ay, float* out) {
    const int64_t at = static_cast<int64_t>(ax.i) + static_cast<int64_t>(ay.i) * image.width;
    const int64_t down = static_cast<int64_t>(ay.step) * image.width;
    float c00[4], c10[4], c01[4], c11[4];
    T::read(image.base + at * T::size, c00);
    T::read(image.base + (at + ax.step) * T::size, c10);
    T::read(image.base + (at + down) * T::size, c01);
    T::read(image.base + (at + down + ax.step) * T::size, c11);
    for (int k = 0; k < T::channels; ++k) {
        const float top = c00[k] * (1.0f - ax.f) + c10[k] * ax.f;
        const float bottom = c01[k] * (1.0f - ax.f) + c11[k] * ax.f;
        out[k] = top * (1.0f - ay.f) + bottom * ay.f;
    }
}

// A bilinear sample of one image under the table's edge mode and mirrors.
template <typename T>
void sampleImage(const Image& image, float u, float v, uint32_t flags, EdgeMode mode, float* out) {
    const Axis ax = addressAxis(static_cast<float>(image.width) * u, u, image.width, mode,
                                (flags & TBL_MIRROR_U) != 0);
    const float t = 1.0f - v;
    const Axis ay = addressAxis(t * static_cast<float>(image.height), t, image.height, mode,
                                (flags & TBL_MIRROR_V) != 0);
    blendImage<T>(image, ax, ay, out);
}

// The whole table as one image.
inline Image wholeTable(const Table* table) {
    return Image{table->data, table->resolution[0], table->lastDim >= 1 ? table->resolution[1] : 1};
}

} // namespace sampling
