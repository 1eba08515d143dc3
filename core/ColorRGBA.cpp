/*
 * Converts a colour to bytes, channel by channel, and streams it as floats; loading fills a local
 * first, so a read that throws leaves the target unchanged.
 */
#include "core/ColorRGBA.h"

#include "core/ColorChannel.h"
#include "platform/classlib/CArchive.h"

// Byte form
void ColorRGBA::ToBytes(uint8_t out[4]) const {
    out[0] = ColorChannelByte(r);
    out[1] = ColorChannelByte(g);
    out[2] = ColorChannelByte(b);
    out[3] = ColorChannelByte(a);
}

// Archive form
CArchive& operator<<(CArchive& ar, const ColorRGBA& c) {
    return ar << c.r << c.g << c.b << c.a;
}
CArchive& operator>>(CArchive& ar, ColorRGBA& c) {
    ColorRGBA in;
    ar >> in.r >> in.g >> in.b >> in.a;
    c = in;
    return ar;
}
