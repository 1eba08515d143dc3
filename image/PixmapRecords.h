// The records the host gives to cPixmap::FX and cPixmap::Convert. Every
// effect record opens with its 32-bit type; the fields of each kind follow it
// from byte 4 on, so all kinds share the union's first word. The host's C
// header declares the same records with the same layout.
#pragma once

#include <cstdint>

#include "platform/win32/win32_window.h"

class cPixmap;

// Effect types.
enum PixmapEffect : int32_t {
    PIXMAP_FX_CORNERS = 0,
    PIXMAP_FX_FIELD = 1,
    PIXMAP_FX_FILL = 2,
    PIXMAP_FX_ACCUMULATE = 3,
    PIXMAP_FX_NORMALISE = 4,
};

constexpr int kPixmapFieldPoints = 20;

// Four colours, red, green, blue, alpha in 0..1: bottom-left, bottom-right,
// top-left, top-right.
struct PixmapCornersFX {
    int32_t type;
    float colours[4][4];
};

// count points (0..20) of weights and (x, y, unused) positions in pixels.
struct PixmapFieldFX {
    int32_t type;
    int32_t count;
    float weights[kPixmapFieldPoints];
    float points[kPixmapFieldPoints][3];
};

// One colour of bytes red, green, blue, alpha.
struct PixmapFillFX {
    int32_t type;
    uint8_t colour[4];
};

// Per-channel weights red, green, blue, alpha, and the image added.
struct PixmapAccumulateFX {
    int32_t type;
    uint8_t weights[4];
    cPixmap* source;
};

// Per-channel divisors red, green, blue, alpha.
struct PixmapNormaliseFX {
    int32_t type;
    uint8_t divisors[4];
};

union PixmapFXInfo {
    int32_t type;
    PixmapCornersFX corners;
    PixmapFieldFX field;
    PixmapFillFX fill;
    PixmapAccumulateFX accumulate;
    PixmapNormaliseFX normalise;
};

// Whole-image conversion types beyond the row conversions 0 to 6.
enum PixmapConversion : int32_t {
    PIXMAP_CONVERT_MEDIAN_CUT = 7,
    PIXMAP_CONVERT_RESAMPLE = 8,
    PIXMAP_CONVERT_THRESHOLD = 9,
    PIXMAP_CONVERT_CHANNEL = 11,
    PIXMAP_CONVERT_GAMMA = 12,
    PIXMAP_CONVERT_KEY = 13,
};

// The conversion request: type; window that receives progress messages, or
// 0; the type's value (palette size, filter, threshold, channel, exponent as
// the bits of a float, or key operation); key colour red, green, blue, alpha.
struct PixmapConvertInfo {
    int32_t type;
    HWND window;
    int32_t value;
    uint8_t key[4];
};
static_assert(sizeof(HWND) == 4, "window handles are 32 bits");
static_assert(sizeof(PixmapConvertInfo) == 16, "the conversion request is 16 bytes");

// The progress message of the row passes: wParam the rows done, lParam the height.
constexpr UINT kPixmapProgressMessage = 0x0400 + 7;
