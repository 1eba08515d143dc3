// Whole-image conversion of the image object: the row conversions as one
// pass with progress messages, median-cut palettes, thresholds, channel
// extraction and a power table. Resampling and key colours go through the
// texture tables (PixmapTables.cpp).
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/cQLOException.h"
#include "image/ColorHistogram.h"
#include "image/MedianCut.h"
#include "image/PixelBytes.h"
#include "image/PixmapRecords.h"
#include "image/PixmapTables.h"
#include "image/PixmapWork.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {
constexpr int kConvertGrey = 2;
constexpr int kConvertPalette = 6;

bool HasDepth(const cPixmap& p, std::initializer_list<int> depths) {
    for (int d : depths)
        if (p.GetBitsPerPixel() == d) return true;
    return false;
}

// A destination of the source's size and one of the depths, or the model's
// exception before anything is written.
void RequireDestination(const cPixmap& source, const cPixmap& destination,
                        std::initializer_list<int> depths) {
    const PixmapSize from = source.GetSize(), to = destination.GetSize();
    if (to.width != from.width || to.height != from.height) ThrowException();
    if (!HasDepth(destination, depths)) ThrowException();
}
} // namespace

bool cPixmap::ReportProgress(HWND window, int rowsDone) const {
    if (!window) return true;
    return SendMessageA(window, kPixmapProgressMessage, static_cast<WPARAM>(rowsDone),
                        static_cast<LPARAM>(m_nHeight)) != 0;
}

void cPixmap::Convert(cPixmap* destination, const PixmapConvertInfo* request) {
    const int type = request->type;
    const PixmapSize size = destination->GetSize();
    if (type != PIXMAP_CONVERT_RESAMPLE && (size.width != m_nWidth || size.height != m_nHeight))
        ThrowException();
    switch (type) {
    case PIXMAP_CONVERT_RESAMPLE:
        ResamplePixmap(this, size.width, size.height, request->value, destination);
        return;
    case PIXMAP_CONVERT_KEY:
        KeyMerge(destination, request->value, request->key);
        return;
    case PIXMAP_CONVERT_THRESHOLD:
        Threshold(destination, request->value);
        return;
    case PIXMAP_CONVERT_CHANNEL:
        ExtractChannel(destination, request->value);
        return;
    case PIXMAP_CONVERT_GAMMA: {
        float exponent = 0;
        std::memcpy(&exponent, &request->value, sizeof exponent);
        ApplyGamma(destination, exponent);
        return;
    }
    default:
        break;
    }

    if (type == PIXMAP_CONVERT_MEDIAN_CUT) RequireDestination(*this, *destination, {8});
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    int rowType = type;
    int paletteEntries =
        destination->GetBitsPerPixel() <= 8 ? 1 << destination->GetBitsPerPixel() : 1;
    if (type == PIXMAP_CONVERT_MEDIAN_CUT) {
        std::unique_ptr<ColorHistogram> histogram(new (std::nothrow) ColorHistogram);
        if (!histogram) CMemoryException::Throw();
        for (int row = 0; row < m_nHeight; ++row) {
            GetRowRGBA(row, rgba.get(), 255);
            for (int x = 0; x < m_nWidth; ++x) {
                const uint8_t* p = rgba.get() + size_t(x) * 4;
                histogram->Add(p[0], p[1], p[2]);
            }
            if (!ReportProgress(request->window, row + 1)) return;
        }
        // An empty image keeps the palette it has.
        const int written = MedianCut(*histogram, destination->m_info->palette, request->value);
        if (written > 0) paletteEntries = written;
        rowType = kConvertPalette;
    }

    destination->BeginConvertWith(rowType, 0, paletteEntries);
    EndConvertOnExit end(*destination);
    for (int row = 0; row < m_nHeight; ++row) {
        GetRowRGBA(row, rgba.get(), 255);
        destination->ConvertRow(rgba.get());
        if (!ReportProgress(request->window, row + 1)) break;
    }
}

// Grey levels first (the destination needs a grey ramp), then each byte of
// the row compared with the value. Each row is thresholded in the
// destination's row buffer as soon as it is converted and stored with
// WriteRow, so that file-backed images, whose files are written but not read,
// keep the result.
void cPixmap::Threshold(cPixmap* destination, int value) {
    RequireDestination(*this, *destination, {8});
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    destination->BeginConvert(kConvertGrey, 0);
    EndConvertOnExit end(*destination);
    const int width = destination->m_nWidth;
    for (int row = 0; row < m_nHeight; ++row) {
        GetRowRGBA(row, rgba.get(), 255);
        destination->ConvertRow(rgba.get());
        uint8_t* bytes = destination->GetRowBuffer(row);
        for (int x = 0; x < width; ++x)
            bytes[x] = bytes[x] > value ? 255 : 0;
        destination->WriteRow(row, bytes);
    }
}

void cPixmap::ExtractChannel(cPixmap* destination, int channel) {
    if (channel < 0 || channel > 3) ThrowException();
    RequireDestination(*this, *destination, {8});
    const size_t rowBytes = size_t(m_nWidth) * 4;
    const size_t stored = static_cast<size_t>(destination->m_nBytesPerRow);
    const auto buffer = AllocatePixmapBytes(rowBytes > stored ? rowBytes : stored);
    for (int row = 0; row < m_nHeight; ++row) {
        GetRowRGBA(row, buffer.get(), 255);
        for (int x = 0; x < m_nWidth; ++x)
            buffer[size_t(x)] = buffer[size_t(x) * 4 + size_t(channel)];
        std::memset(buffer.get() + m_nWidth, 0, stored - size_t(m_nWidth));
        destination->WriteRow(row, buffer.get());
    }
}

// t[v] = v to the power, in single precision; each channel becomes the
// integer part of its t modulo 256.
void cPixmap::ApplyGamma(cPixmap* destination, float exponent) {
    RequireDestination(*this, *destination, {24, 32});
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = LowByteOf(std::pow(static_cast<float>(v), exponent));
    const bool rgba32 = destination->GetBitsPerPixel() == 32;
    const size_t stored = static_cast<size_t>(destination->m_nBytesPerRow);
    const size_t rowBytes = size_t(m_nWidth) * 4;
    const auto buffer = AllocatePixmapBytes(rowBytes > stored ? rowBytes : stored);
    for (int row = 0; row < m_nHeight; ++row) {
        uint8_t* p = buffer.get();
        GetRowRGBA(row, p, 255);
        for (int x = 0; x < m_nWidth; ++x) {
            const uint8_t* in = p + size_t(x) * 4;
            const uint8_t r = table[in[0]], g = table[in[1]], b = table[in[2]], a = table[in[3]];
            if (rgba32) {
                uint8_t* out = p + size_t(x) * 4;
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out[3] = a;
            } else {
                uint8_t* out = p + size_t(x) * 3; // never ahead of the pixel read
                out[0] = b;
                out[1] = g;
                out[2] = r;
            }
        }
        if (!rgba32) std::memset(p + size_t(m_nWidth) * 3, 0, stored - size_t(m_nWidth) * 3);
        destination->WriteRow(row, p);
    }
}
