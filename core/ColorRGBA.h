#pragma once

#include <cstdint>

class CArchive;

// A colour of four floats, each 0 to 1; 16 bytes.
struct ColorRGBA {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    void Set(float red, float green, float blue, float alpha) {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    // Red, green, blue, alpha bytes, each channel times 255 kept to 8 bits.
    void ToBytes(uint8_t out[4]) const;
};
static_assert(sizeof(ColorRGBA) == 16, "ColorRGBA is 16 bytes");

// Archive form: the four floats.
CArchive& operator<<(CArchive& ar, const ColorRGBA& c);
CArchive& operator>>(CArchive& ar, ColorRGBA& c);
