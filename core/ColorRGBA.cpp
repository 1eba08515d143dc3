#include "core/ColorRGBA.h"

#include "core/ColorChannel.h"

// Byte form
void ColorRGBA::ToBytes(uint8_t out[4]) const {
    out[0] = ColorChannelByte(r);
    out[1] = ColorChannelByte(g);
    out[2] = ColorChannelByte(b);
    out[3] = ColorChannelByte(a);
}
