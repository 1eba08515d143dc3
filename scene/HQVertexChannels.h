// How a part's vertex channels become the vertex records of high-quality
// primitives, and which shadow work a part's renderer flags leave out.
#pragma once

#include <cstdint>

class cPart;
struct Prim;

constexpr int kVertexChannelCount = 30;

// The renderer's vertex layout flags of a vertex-channel mask: 0x8 (normal)
// gives 1, 0x10 gives 2, 0x20 gives 4, 0x40 gives 8 and 0x80 gives 0x20; no
// other bit counts.
int32_t layoutFromMask(int32_t mask);

// map[c] is the place of channel c among the channels present in the mask,
// in channel order, or -1 when absent; floatsPerVertex counts the present
// channels; the layout is layoutFromMask of the mask.
void MapVertexChannels(int32_t (&map)[kVertexChannelCount], int32_t mask, int32_t& floatsPerVertex,
                       int32_t& layout);

// Each of bits 0, 1 and 2 of the part's renderer flags that is clear marks
// the primitive as left out of depth maps, shadow volumes and shadow rays in
// turn; answers the part's flags.
int32_t SetPrimShadowFlags(const cPart* part, Prim* primitive);
