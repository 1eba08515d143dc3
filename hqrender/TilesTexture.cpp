// "tiles": a grid of tiles with grooves along their borders; the groove tilts
// the normal toward the nearest border and takes the groove colour.
#include <cstddef>

#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

struct TilesData {
    float tileColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float grooveColor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float scale[2] = {4.0f, 4.0f}; // reciprocals of the tile size
    float width = 0.1f;
    float depth = 0.4f;
};

const ParamKey kKeys[] = {
    {"tileColor=", ParamKind::List, 4, offsetof(TilesData, tileColor)},
    {"grooveColor=", ParamKind::List, 4, offsetof(TilesData, grooveColor)},
    {"scale=", ParamKind::ReciprocalList, 2, offsetof(TilesData, scale)},
    {"width=", ParamKind::Float, 1, offsetof(TilesData, width)},
    {"depth=", ParamKind::Float, 1, offsetof(TilesData, depth)},
};

} // namespace

ZvStatus tilesCreate(const char* parameters, void** privateData) {
    return createTextureData<TilesData>(parameters, privateData, kKeys);
}

ZvStatus tilesEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const TilesData*>(privateData);
    const float fu = fracAbs(sample->uv[0] * d.scale[0]);
    const float fv = fracAbs(sample->uv[1] * d.scale[1]);
    const float w = d.width;
    float du = 0.0f, dv = 0.0f;
    bool groove = false;
    // The nearest border of the four decides both the band and the tilt.
    if (fv > fu && fu < 1.0f - fv) { // left
        groove = fu < w;
        if (groove) du = -d.depth;
    } else if (fv > fu) { // top
        groove = fv > 1.0f - w;
        if (groove) dv = d.depth;
    } else if (fu < 1.0f - fv) { // bottom
        groove = fv < w;
        if (groove) dv = -d.depth;
    } else { // right
        groove = fu > 1.0f - w;
        if (groove) du = d.depth;
    }
    int32_t changed = 0;
    if (groove) {
        if (du != 0.0f || dv != 0.0f) {
            perturbNormal(*sample, du, dv);
            changed |= USER_NORMAL;
        }
        if (d.grooveColor[3] != 0.0f) {
            blendColor(*sample, d.grooveColor);
            changed |= USER_COLOR;
        }
    } else if (d.tileColor[3] != 0.0f) {
        blendColor(*sample, d.tileColor);
        changed |= USER_COLOR;
    }
    sample->flags = changed;
    return 0;
}

void tilesFree(void* privateData) {
    freeTextureData(privateData);
}
