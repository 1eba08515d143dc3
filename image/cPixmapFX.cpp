// Effects of the image object: a corner gradient, a field of weighted points,
// a flat fill, and accumulate / normalise, which average several images
// through per-pixel channel sums.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/cQLOException.h"
#include "image/PixelBytes.h"
#include "image/PixmapRecords.h"
#include "image/PixmapWork.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {
constexpr int kDirectColour = 3;   // the row conversion into 16- or 24-bit pixels
constexpr int kFieldGridStep = 20; // the field's range is sampled on this grid
constexpr float kFieldStartMin = 1e10f;
constexpr float kFieldStartMax = -1e10f;

// The field's two components at one pixel.
void FieldAt(const PixmapFieldFX& f, float x, float y, float* first, float* second) {
    float sx = 0, sy = 0;
    for (int i = 0; i < f.count; ++i) {
        const float dx = x - f.points[i][0];
        const float dy = y - f.points[i][1];
        float d = std::sqrt(dx * dx + dy * dy);
        if (dx == 0 && dy == 0) d = 1;
        sx += f.weights[i] * dx / d;
        sy += f.weights[i] * dy / d;
    }
    *first = std::fabs(sx);
    *second = std::fabs(sy);
}
} // namespace

void cPixmap::FX(const PixmapFXInfo* effect) {
    switch (effect->type) {
    case PIXMAP_FX_CORNERS:
        FXCorners(effect->corners);
        break;
    case PIXMAP_FX_FIELD:
        FXField(effect->field);
        break;
    case PIXMAP_FX_FILL:
        FXFill(effect->fill);
        break;
    case PIXMAP_FX_ACCUMULATE:
        FXAccumulate(effect->accumulate);
        break;
    case PIXMAP_FX_NORMALISE:
        FXNormalise(effect->normalise);
        break;
    default:
        break;
    }
}

// Rows from the bottom up; each channel moves linearly from the left colour
// to the right one, and both move from the bottom colours to the top ones.
void cPixmap::FXCorners(const PixmapCornersFX& fx) {
    if (GetBitsPerPixel() != 24) ThrowException();
    float left[4], right[4], leftStep[4], rightStep[4];
    for (int c = 0; c < 4; ++c) {
        left[c] = fx.colours[0][c];
        right[c] = fx.colours[1][c];
        leftStep[c] = (fx.colours[2][c] - fx.colours[0][c]) / static_cast<float>(m_nHeight);
        rightStep[c] = (fx.colours[3][c] - fx.colours[1][c]) / static_cast<float>(m_nHeight);
    }
    const float width = static_cast<float>(m_nWidth);
    for (int row = m_nHeight - 1; row >= 0; --row) {
        uint8_t* out = GetRowBuffer(row);
        for (int x = 0; x < m_nWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float l = left[c] * 255.0f;
                const float r = right[c] * 255.0f;
                // Channel c (red, green, blue) is byte 2 - c of the pixel.
                out[3 * size_t(x) + 2 - c] = LowByteOf(l + static_cast<float>(x) * (r - l) / width);
            }
        }
        WriteRow(row, out);
        for (int c = 0; c < 4; ++c) {
            left[c] += leftStep[c];
            right[c] += rightStep[c];
        }
    }
}

// Blue and green carry the field's two components scaled to the range found
// on a coarse grid; red is 0. A flat field gives 0.
void cPixmap::FXField(const PixmapFieldFX& fx) {
    if (GetBitsPerPixel() != 24) ThrowException();
    if (fx.count < 0 || fx.count > kPixmapFieldPoints) ThrowException();
    float minimum = kFieldStartMin, maximum = kFieldStartMax;
    for (int row = 0; row < m_nHeight; row += kFieldGridStep) {
        for (int x = 0; x < m_nWidth; x += kFieldGridStep) {
            float a = 0, b = 0;
            FieldAt(fx, static_cast<float>(x), static_cast<float>(row), &a, &b);
            minimum = std::fmin(minimum, std::fmin(a, b));
            maximum = std::fmax(maximum, std::fmax(a, b));
        }
    }
    const float range = maximum - minimum;
    for (int row = 0; row < m_nHeight; ++row) {
        uint8_t* out = GetRowBuffer(row);
        for (int x = 0; x < m_nWidth; ++x) {
            uint8_t* p = out + 3 * size_t(x);
            float a = 0, b = 0;
            FieldAt(fx, static_cast<float>(x), static_cast<float>(row), &a, &b);
            p[0] = range > 0 ? LowByteOf((a - minimum) / range * 255.0f) : 0;
            p[1] = range > 0 ? LowByteOf((b - minimum) / range * 255.0f) : 0;
            p[2] = 0;
        }
        WriteRow(row, out);
    }
}

void cPixmap::FXFill(const PixmapFillFX& fx) {
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    for (int x = 0; x < m_nWidth; ++x)
        std::memcpy(rgba.get() + size_t(x) * 4, fx.colour, 4);
    BeginConvert(kDirectColour, 0);
    EndConvertOnExit end(*this);
    for (int row = 0; row < m_nHeight; ++row)
        ConvertRow(rgba.get());
}

// The sums start at zero with the first accumulate; a source of another size
// is refused with the sums as they were.
void cPixmap::FXAccumulate(const PixmapAccumulateFX& fx) {
    cPixmap* source = fx.source;
    if (source->m_nWidth != m_nWidth || source->m_nHeight != m_nHeight) ThrowException();
    const size_t pixels = size_t(m_nWidth) * size_t(m_nHeight);
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    if (!m_effectSums) {
        m_effectSums.reset(new (std::nothrow) uint32_t[pixels * 4 > 0 ? pixels * 4 : 1]());
        if (!m_effectSums) CMemoryException::Throw();
    }
    const bool plain =
        fx.weights[0] == 1 && fx.weights[1] == 1 && fx.weights[2] == 1 && fx.weights[3] == 1;
    for (int row = 0; row < m_nHeight; ++row) {
        source->GetRowRGBA(row, rgba.get(), 255);
        uint32_t* sums = m_effectSums.get() + size_t(row) * m_nWidth * 4;
        for (size_t i = 0; i < size_t(m_nWidth) * 4; ++i)
            sums[i] += plain ? rgba[i] : uint32_t(rgba[i]) * fx.weights[i & 3];
    }
}

// The rows become the sums divided by the divisors; the sums are then gone.
// A zero divisor is refused before any row is written, the sums kept.
void cPixmap::FXNormalise(const PixmapNormaliseFX& fx) {
    if (!m_effectSums) return;
    for (int c = 0; c < 4; ++c)
        if (fx.divisors[c] == 0) ThrowException();
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    {
        BeginConvert(kDirectColour, 0);
        EndConvertOnExit end(*this);
        for (int row = 0; row < m_nHeight; ++row) {
            const uint32_t* sums = m_effectSums.get() + size_t(row) * m_nWidth * 4;
            for (size_t i = 0; i < size_t(m_nWidth) * 4; ++i)
                rgba[i] = static_cast<uint8_t>(sums[i] / fx.divisors[i & 3]);
            ConvertRow(rgba.get());
        }
    }
    m_effectSums.reset();
}
