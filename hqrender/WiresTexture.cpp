// "wires": a mesh of opaque wires along each cell's low u and low v edges,
// with transparent holes between them.
#include <cstddef>

#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

struct WiresData {
    float scale[2] = {20.0f, 20.0f}; // reciprocals of the cell size
    float width = 0.05f;
};

const ParamKey kKeys[] = {
    {"scale=", ParamKind::ReciprocalList, 2, offsetof(WiresData, scale)},
    {"width=", ParamKind::Float, 1, offsetof(WiresData, width)},
};

} // namespace

ZvStatus wiresCreate(const char* parameters, void** privateData) {
    return createTextureData<WiresData>(parameters, privateData, kKeys);
}

ZvStatus wiresEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const WiresData*>(privateData);
    const float fu = fracAbs(sample->uv[0] * d.scale[0]);
    const float fv = fracAbs(sample->uv[1] * d.scale[1]);
    const float w = d.width, e = 0.1f * d.width;
    const float h = 1.0f - smoothStep(w - e, w + e, fu) * smoothStep(w - e, w + e, fv);
    setAlphas(*sample, h);
    sample->flags = USER_COLOR;
    return 0;
}

void wiresFree(void* privateData) {
    freeTextureData(privateData);
}
