// Map modes and the mapping of logical points.
#include "geometry/MetaDCState.h"

// Turns the map mode and window extent into the scales that MapPoint applies; both setters derive
// the sign of scale y from the latest extent's height, so they may be called in either order.
float MetaDCState::MapModeUnit(int32_t mode) {
    switch (mode) {
    case 2:
        return 100.0f;
    case 3:
        return 10.0f;
    case 4:
        return 40.0f;
    case 5:
        return 4.0f;
    case 6:
        return 2.7777778f;
    default:
        return 1.0f;
    }
}

void MetaDCState::SetMapMode(int32_t mode) {
    mapMode = mode;
    scaleX = MapModeUnit(mode);
    scaleY = extentY < 0.0f ? -scaleX : scaleX;
}

void MetaDCState::SetWindowExtent(int32_t cx, int32_t cy) {
    extentX = static_cast<float>(cx);
    extentY = static_cast<float>(cy);
    const float unit = scaleY < 0.0f ? -scaleY : scaleY;
    scaleY = cy < 0 ? -unit : unit;
}

void MetaDCState::MapPoint(float x, float y, float& outX, float& outY) const {
    outX = (x - originX) * scaleX + viewportX;
    // At unit 1 with no offsets, y = 5 gives -5, or 5 after a negative extent height.
    outY = -((y - originY) * scaleY + viewportY);
}
