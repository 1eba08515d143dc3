// Point and bilinear samplers of two-dimensional tables, and the
// cube-environment samplers over six faces side by side.
#include "renderer/table/SampleAxis.h"

using namespace sampling;

namespace {

// The nearest texel under the same addressing as the bilinear sample.
template <typename T>
void pointImage(const Image& image, float u, float v, uint32_t flags, EdgeMode mode, float* out) {
    const Axis ax = addressAxis(static_cast<float>(image.width) * u, u, image.width, mode,
                                (flags & TBL_MIRROR_U) != 0);
    const float t = 1.0f - v;
    const Axis ay = addressAxis(t * static_cast<float>(image.height), t, image.height, mode,
                                (flags & TBL_MIRROR_V) != 0);
    const int64_t at = static_cast<int64_t>(ax.i) + static_cast<int64_t>(ay.i) * image.width;
    T::read(image.base + at * T::size, out);
}

// A sample of the whole table through the filter; texels outside the table's
// memory or coordinates the edge mode rejects give zeros.
template <typename T, void (*filter)(const Image&, float, float, uint32_t, EdgeMode, float*)>
ZvStatus wholeSample(Table* table, const float* uv, void* out) {
    auto* result = static_cast<float*>(out);
    const Image image = wholeTable(table);
    float u = uv[0];
    float v = uv[1];
    const EdgeMode mode = edgeMode(table->flags);
    if (!imageInside(table, image, T::size) || !applyEdge(mode, u, v)) {
        zeroOut<T>(result);
        return 0;
    }
    filter(image, u, v, table->flags, mode, result);
    return 0;
}

template <typename T> ZvStatus pointSample(Table* table, const float* uv, void* out) {
    return wholeSample<T, pointImage<T>>(table, uv, out);
}

template <typename T> ZvStatus bilinearSample(Table* table, const float* uv, void* out) {
    return wholeSample<T, sampleImage<T>>(table, uv, out);
}

// Faces are width / 6 texels wide; the coordinates are always clamped and the
// neighbours stay inside the face.
template <typename T>
ZvStatus cubeSample(Table* table, const float* uv, const void* extra, void* out) {
    auto* result = static_cast<float*>(out);
    const Image image = wholeTable(table);
    const int32_t faceWidth = image.width / 6;
    const int32_t face = extra != nullptr ? *static_cast<const int32_t*>(extra) : 0;
    if (!imageInside(table, image, T::size) || faceWidth < 1 || face < 0 || face > 5) {
        zeroOut<T>(result);
        return 0;
    }
    float u = uv[0];
    float v = uv[1];
    applyEdge(EdgeMode::Clamp, u, v);
    const Axis ax =
        addressAxis(static_cast<float>(faceWidth) * u, u, faceWidth, EdgeMode::Clamp, false);
    const Axis ay = addressAxis((1.0f - v) * static_cast<float>(image.height), 1.0f - v,
                                image.height, EdgeMode::Clamp, false);
    // The face's rows lie a whole table row apart, so the blend walks the table's rows.
    const Image faceImage{image.base + static_cast<int64_t>(face) * faceWidth * T::size,
                          image.width, image.height};
    blendImage<T>(faceImage, ax, ay, result);
    if (result[3] > 254.5f) result[3] = 255.0f;
    return 0;
}

} // namespace

// Point samplers.
ZvStatus smplRGBA8Pt(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return pointSample<RGBA8Texel>(table, uv, out);
}
ZvStatus smplRGB8Pt(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return pointSample<RGB8Texel>(table, uv, out);
}
ZvStatus smplBumpPt(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return pointSample<BumpTexel>(table, uv, out);
}

// Bilinear samplers.
ZvStatus s2DRGBA8Tbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return bilinearSample<RGBA8Texel>(table, uv, out);
}
ZvStatus s2DRGB8Tbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return bilinearSample<RGB8Texel>(table, uv, out);
}
ZvStatus s2DBumpTbl(Table* table, const float* uv, const void* /*extra*/, void* out) {
    return bilinearSample<BumpTexel>(table, uv, out);
}

// Cube-environment samplers.
ZvStatus s2DCubeEnv(Table* table, const float* uv, const void* extra, void* out) {
    return cubeSample<RGBA8Texel>(table, uv, extra, out);
}
ZvStatus s2DRGB8CbEnv(Table* table, const float* uv, const void* extra, void* out) {
    return cubeSample<RGB8Texel>(table, uv, extra, out);
}
