// The application's description of the wanted image. The renderer reads it
// and writes back the crop lines and columns in sub-line units.
#pragma once

#include <cstdint>

// OutputSpec flag bits.
constexpr int16_t OUTPUT_ODD_ROWS = 0x1;
constexpr int16_t OUTPUT_EVEN_ROWS = 0x2;
constexpr int16_t OUTPUT_ASPECT_Y = 0x4; // always correct the aspect along y
constexpr int16_t OUTPUT_ASPECT_X = 0x8; // correct along x unless 0x4 is set
constexpr int16_t OUTPUT_CROP = 0x10;

struct OutputSpec {
    int16_t width;
    int16_t height;
    float pixelAspectX;
    float pixelAspectY;
    int16_t outputMode;     // 1 to 8
    int16_t edgeSubsamples; // 1 to 3
    int16_t cropX;          // crop window's left column and top row, row 0 at the top
    int16_t cropY;
    int16_t cropWidth;
    int16_t cropHeight;
    int16_t cropFirstLine; // written back: lowest scan line of the crop window
    int16_t cropEndLine;   // written back: the scan line just above it
    int32_t cropLeft;      // written back: left edge in sub-columns
    int32_t cropRight;     // written back: left + width in sub-columns
    int16_t outputFlags;
    unsigned char** rowBuffer; // the current row, 4 bytes (R, G, B, A) per pixel
    void* appData;
};
