// Mip-mapped samplers: a bilinear sample of the chosen level, blended with the
// next level by the level fraction; and their batch forms for repeating tables.
#include "renderer/table/SampleAxis.h"

using namespace sampling;

namespace {

// Level `level` of the pyramid as an image; RGBA levels start at a whole texel.
template <typename T> Image levelImage(const Table* table, const MipInfo* mip, int32_t level) {
    // A level outside the pyramid gives an image with no texels instead of reading past the
    // directory.
    if (level < 0 || level >= MIP_MAX_LEVELS || level >= mip->levelCount)
        return Image{nullptr, 0, 0};
    // Offsets in the directory are bytes from the start of the table's one texel block.
    int32_t offset = mip->levels[level].offset;
    if (T::size == 4) offset &= ~3;
    return Image{table->data + offset, mip->levels[level].width, mip->levels[level].height};
}

// The level pair and fraction of one level of detail.
void chooseLevels(const MipInfo* mip, const float* lod, int32_t* a, float* t) {
    *a = 0;
    *t = 0.0f;
    // Without a level of detail, or with a single level, level 0 is sampled unblended.
    if (mip->levelCount <= 1 || lod == nullptr) return;
    const float level = mipLevel(mip, *lod);
    // A level of 2.25 gives a = 2 and t = 0.25. Exactly the last level gives t = 0, so no level
    // beyond it is asked for; anything larger is clamped to the last.
    if (level <= static_cast<float>(mip->levelCount - 1)) {
        *a = level > 0.0f ? static_cast<int32_t>(level) : 0;
        *t = level - static_cast<float>(*a);
        // A level below 0 would leave a negative fraction and extrapolate, so it becomes plain
        // level 0.
        if (!(*t > 0.0f)) *t = 0.0f;
    } else {
        *a = mip->levelCount - 1;
    }
}

// Samples one point; extra points to a single float level of detail, or is null. A missing
// pyramid, a rejected coordinate or an unusable first level yields zeros with status 0, so callers
// see no error.
template <typename T>
ZvStatus mipSample(Table* table, const float* uv, const void* extra, void* out, bool alphaSnap) {
    auto* result = static_cast<float*>(out);
    const MipInfo* mip = tableMipInfo(table);
    float u = uv[0];
    float v = uv[1];
    const EdgeMode mode = edgeMode(table->flags);
    // applyEdge takes u and v by reference, so both levels are sampled at the coordinates it
    // leaves.
    if (mip == nullptr || !applyEdge(mode, u, v)) {
        zeroOut<T>(result);
        return 0;
    }
    int32_t a = 0;
    float t = 0.0f;
    chooseLevels(mip, static_cast<const float*>(extra), &a, &t);
    const Image first = levelImage<T>(table, mip, a);
    if (!imageInside(table, first, T::size)) {
        zeroOut<T>(result);
        return 0;
    }
    sampleImage<T>(first, u, v, table->flags, mode, result);
    // Skipping a zero fraction saves the second sample. If the second level is unusable, the first
    // level's result stands undimmed.
    if (t != 0.0f) {
        const Image second = levelImage<T>(table, mip, a + 1);
        if (imageInside(table, second, T::size)) {
            float next[4];
            sampleImage<T>(second, u, v, table->flags, mode, next);
            // With t = 0.25, values of 100 and 200 blend to 75 + 50 = 125.
            for (int k = 0; k < T::channels; ++k)
                result[k] = (1.0f - t) * result[k] + t * next[k];
        }
    }
    // Blending in floats can leave a full alpha slightly under 255; snapping keeps opaque texels
    // exactly opaque.
    if (alphaSnap && result[3] > 254.5f) result[3] = 255.0f;
    return 0;
}

// One level of one batch sample: repeat addressing, neighbours wrapping to the
// row start and to the top row, the four-weight blend.
template <typename T>
bool batchLevel(const Table* table, const Image& image, float u, float v, float* out) {
    // On false, out is left untouched, so the caller must have filled it beforehand.
    if (!imageInside(table, image, T::size)) return false;
    const Axis ax =
        addressAxis(static_cast<float>(image.width) * u, u, image.width, EdgeMode::Repeat, false);
    // v runs opposite to the row order, so the vertical axis is addressed with 1 - v.
    const float t = 1.0f - v;
    const Axis ay =
        addressAxis(t * static_cast<float>(image.height), t, image.height, EdgeMode::Repeat, false);
    // The index is in texels, and ay.step counts rows, hence the multiplication by width. 64-bit
    // arithmetic keeps the products from overflowing.
    const int64_t at = static_cast<int64_t>(ax.i) + static_cast<int64_t>(ay.i) * image.width;
    const int64_t down = static_cast<int64_t>(ay.step) * image.width;
    float c00[4], c10[4], c01[4], c11[4];
    T::read(image.base + at * T::size, c00);
    T::read(image.base + (at + ax.step) * T::size, c10);
    T::read(image.base + (at + down) * T::size, c01);
    T::read(image.base + (at + down + ax.step) * T::size, c11);
    // The weights add up to 1: fractions 0.25 across and 0.5 down give 0.375, 0.125, 0.375 and
    // 0.125.
    const float w00 = (1.0f - ax.f) * (1.0f - ay.f);
    const float w10 = ax.f * (1.0f - ay.f);
    const float w01 = (1.0f - ax.f) * ay.f;
    const float w11 = ax.f * ay.f;
    for (int k = 0; k < T::channels; ++k)
        out[k] = c00[k] * w00 + c10[k] * w10 + c01[k] * w01 + c11[k] * w11;
    return true;
}

// Answers 1 without writing anything when the table doesn't repeat or has no pyramid, and 0 once
// the batch is done. uv holds two floats per sample, and out gets T::channels floats per sample,
// tightly packed.
template <typename T>
int32_t batchSample(Table* table, const float* uv, const float* lod, void* out, int32_t count,
                    bool opaque) {
    const MipInfo* mip = tableMipInfo(table);
    if ((table->flags & TBL_REPEAT) == 0 || mip == nullptr) return 1;
    // The count is held to the size of the local arrays below, and a negative one is treated as
    // empty.
    if (count > SAMPLE_BATCH_MAX) count = SAMPLE_BATCH_MAX;
    if (count < 0) count = 0;
    int32_t pairs[2 * SAMPLE_BATCH_MAX];
    float fractions[SAMPLE_BATCH_MAX];
    mipLevels(mip, lod, pairs, fractions, count);
    auto* result = static_cast<float*>(out);
    for (int32_t k = 0; k < count; ++k) {
        float* o = result + k * T::channels;
        // Zeros stand in for a level that batchLevel refuses. Unlike in mipSample, such a level
        // still takes its share of the blend and darkens the result.
        float level0[4] = {0, 0, 0, 0};
        float level1[4] = {0, 0, 0, 0};
        const float u = uv[2 * k];
        const float v = uv[2 * k + 1];
        batchLevel<T>(table, levelImage<T>(table, mip, pairs[2 * k]), u, v, level0);
        // Both levels are sampled even when the fraction is 0; at the last level the pair names
        // the same level twice, so the blend changes nothing.
        batchLevel<T>(table, levelImage<T>(table, mip, pairs[2 * k + 1]), u, v, level1);
        const float t = fractions[k];
        for (int c = 0; c < T::channels; ++c)
            o[c] = level1[c] * t + level0[c] * (1.0f - t);
        // Texels with fewer channels have no fourth float, and writing o[3] would run into the
        // next sample.
        if (T::channels == 4) {
            if (opaque) o[3] = 255.0f;
            if (o[3] > 254.5f) o[3] = 255.0f;
        }
    }
    return 0;
}

} // namespace

// Of the three single-point samplers, this one alone asks for the alpha snap, which reads the
// fourth channel of the result.
ZvStatus smplRGBA8MM(Table* table, const float* uv, const void* extra, void* out) {
    return mipSample<RGBA8Texel>(table, uv, extra, out, true);
}

ZvStatus smplRGB8MM(Table* table, const float* uv, const void* extra, void* out) {
    return mipSample<RGB8Texel>(table, uv, extra, out, false);
}

ZvStatus smplBumpMM(Table* table, const float* uv, const void* extra, void* out) {
    return mipSample<BumpTexel>(table, uv, extra, out, false);
}

// RGBA8 and RGB8 pyramids share the batch sampler.
int32_t vsmplRGBA8MM(Table* table, const float* uv, const float* lod, void* out, int32_t count) {
    if (table->dataType == TD_RGB8) return batchSample<RGB8Texel>(table, uv, lod, out, count, true);
    // A table flagged as having no alpha gets 255 whatever its fourth byte holds.
    return batchSample<RGBA8Texel>(table, uv, lod, out, count, (table->flags & TBL_NO_ALPHA) != 0);
}

// Bump slopes carry no opacity, so the opaque override is off.
int32_t vsmplBumpMM(Table* table, const float* uv, const float* lod, void* out, int32_t count) {
    return batchSample<BumpTexel>(table, uv, lod, out, count, false);
}
