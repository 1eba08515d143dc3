// How a part's vertex channels become the vertex records of high-quality
// primitives, and which shadow work a part's renderer flags leave out.
#pragma once

#include <cstdint>

class cPart;
struct Prim;

constexpr int kVertexChannelCount = 30;

// map[c] is the place of channel c among the channels present in the mask,
// in channel order, or -1 when absent; floatsPerVertex counts the present
// channels; the layout code has bit 0 for mask bit 0x8 (normal), bit 1 for
// 0x10, bit 2 for 0x20, bit 3 for 0x40 and bit 5 for 0x80.
void MapVertexChannels(int32_t (&map)[kVertexChannelCount], int32_t mask, int32_t& floatsPerVertex,
                       int32_t& layout);

// Each of bits 0, 1 and 2 of the part's renderer flags that is clear marks
// the primitive as left out of depth maps, shadow volumes and shadow rays in
// turn; answers the part's flags.
int32_t SetPrimShadowFlags(const cPart* part, Prim* primitive);
