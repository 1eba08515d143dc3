/*
 * Turns a vertex-channel mask into layout flags and a packed place for each channel, and carries a
 * part's cleared render flags over to a primitive as exclusions.
 */
#include "scene/HQVertexChannels.h"

#include "core/cVertArray.h"
#include "renderer/core/Prim.h"
#include "scene/cPart.h"

// Worked unsigned: a format read from a stream may have its sign bit set.
int32_t layoutFromMask(int32_t mask) {
    const auto m = static_cast<uint32_t>(mask);
    // Mask 0x88 gives 0x20 from bit 7 and 1 from bit 3, together 0x21; the 0x3F drops bit 8 and
    // above.
    return static_cast<int32_t>((((m >> 7) << 5) & 0x3F) | ((m >> 3) & 0xF));
}

void MapVertexChannels(int32_t (&map)[kVertexChannelCount], int32_t mask, int32_t& floatsPerVertex,
                       int32_t& layout) {
    const int32_t* masks = GetVertChannelMasks();
    int32_t place = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        map[c] = (mask & masks[c]) ? place++ : -1;
    floatsPerVertex = place;
    layout = layoutFromMask(mask);
}

int32_t SetPrimShadowFlags(const cPart* part, Prim* primitive) {
    const int32_t flags = part->GetRenderFlags();
    // Exclusions are only added; those the primitive already carries stay.
    if (!(flags & 1)) primitive->flags |= PRIM_NO_DEPTH_MAP;
    if (!(flags & 2)) primitive->flags |= PRIM_NO_SHADOW_VOLUME;
    if (!(flags & 4)) primitive->flags |= PRIM_NO_SHADOW_RAYS;
    return flags;
}
