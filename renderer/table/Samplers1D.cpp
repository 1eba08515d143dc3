// Linear samplers of one-dimensional tables: u = 0 and u = 1 hit the first and
// last element exactly. A repeating table wraps u into [0, 1) first, so no
// coordinate reaches outside the table.
#include "renderer/table/SampleAxis.h"

using namespace sampling;

namespace {

// The element pair and fraction at u in [0, 1].
struct Span1D {
    int32_t i;
    int32_t next;
    float f;
};

Span1D span1D(int32_t width, float u) {
    const float x = static_cast<float>(width - 1) * u;
    Span1D s{static_cast<int32_t>(x), 0, 0.0f};
    s.f = x - static_cast<float>(s.i);
    if (s.i >= width - 1) {
        s.i = width - 1;
        s.f = 0.0f;
    }
    if (s.i < 0) s.i = 0;
    s.next = s.i + 1 < width ? s.i + 1 : s.i;
    return s;
}

float wrapUnit(float u) {
    const float x = limitCoord(u);
    return x - static_cast<float>(floorInt(x));
}

bool usable1D(const Table* table, int32_t texelSize) {
    const int32_t width = table->resolution[0];
    return table->data != nullptr && width > 0 &&
           static_cast<int64_t>(width) * texelSize <= tableDataBytes(table);
}

template <typename T> ZvStatus linear1D(Table* table, const float* uv, void* out) {
    auto* result = static_cast<float*>(out);
    float u = uv[0];
    if ((table->flags & TBL_REPEAT) != 0) u = wrapUnit(u);
    if (!usable1D(table, T::size) || !(u >= 0.0f && u <= 1.0f)) {
        zeroOut<T>(result);
        return 0;
    }
    const Span1D s = span1D(table->resolution[0], u);
    float a[4], b[4];
    T::read(table->data + static_cast<int64_t>(s.i) * T::size, a);
    T::read(table->data + static_cast<int64_t>(s.next) * T::size, b);
    for (int k = 0; k < T::channels; ++k)
        result[k] = a[k] * (1.0f - s.f) + b[k] * s.f;
    return 0;
}

// A byte element at u, the end elements outside [0, 1].
float byteAt(const Table* table, float u) {
    const int32_t width = table->resolution[0];
    if (!(u >= 0.0f)) return byteToFloat[table->data[0]];
    if (u > 1.0f) return byteToFloat[table->data[width - 1]];
    const Span1D s = span1D(width, u);
    return byteToFloat[table->data[s.i]] * (1.0f - s.f) + byteToFloat[table->data[s.next]] * s.f;
}

} // namespace

ZvStatus s1DRGBA8Tbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return linear1D<RGBA8Texel>(table, uv, out);
}

ZvStatus s1DRGB8Tbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return linear1D<RGB8Texel>(table, uv, out);
}

// One byte, truncated from the blend.
ZvStatus s1DByteTbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    auto* result = static_cast<uint8_t*>(out);
    if (!usable1D(table, 1)) {
        *result = 0;
        return 0;
    }
    float u = uv[0];
    if ((table->flags & TBL_REPEAT) != 0) u = wrapUnit(u);
    *result = static_cast<uint8_t>(byteAt(table, u));
    return 0;
}

// One float per u; the end elements outside [0, 1] whether the table repeats or not.
int32_t vs1DByteTbl(Table* table, const float* u, const float* /*lod*/, void* out, int32_t count) {
    auto* result = static_cast<float*>(out);
    if (!usable1D(table, 1)) {
        for (int32_t k = 0; k < count; ++k)
            result[k] = 0.0f;
        return 0;
    }
    for (int32_t k = 0; k < count; ++k)
        result[k] = byteAt(table, u[k]);
    return 0;
}
