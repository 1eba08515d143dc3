// The drawing state a metafile's records change while it plays: text colour
// and alignment, the current position, the selected font and brush, the map
// mode with its scales and the window's extent and origin.
//
// Invariant: scale x is the map mode's unit and scale y that unit with the
// sign of the latest window extent's height, so a picture drawn downwards
// comes out upwards and one drawn with a flipped window keeps its direction.
#pragma once

#include <cstdint>

constexpr int32_t kMetaNoSlot = -1;
constexpr int32_t kMetaDefaultMapMode = 8;

struct MetaDCState {
    uint32_t textColour = 0;
    int32_t textAlign = 0;
    float positionX = 0.0f, positionY = 0.0f;
    int32_t fontSlot = kMetaNoSlot;
    int32_t brushSlot = kMetaNoSlot;
    int32_t mapMode = kMetaDefaultMapMode;
    float extentX = 1e10f, extentY = 1e10f;
    float originX = 0.0f, originY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float viewportX = 0.0f, viewportY = 0.0f;

    // The unit of a map mode: 2 to 6 are the metric, English and twip modes.
    static float MapModeUnit(int32_t mode);
    void SetMapMode(int32_t mode);
    void SetWindowExtent(int32_t cx, int32_t cy);
    // A logical point in the part's space, y turned upwards.
    void MapPoint(float x, float y, float& outX, float& outY) const;
    // A logical advance along x: scaled, not moved by the origin.
    float MapAdvance(float dx) const { return dx * scaleX; }
};
