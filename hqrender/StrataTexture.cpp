// "strata": layered rock colours along the vector's y, disturbed by
// turbulence.
#include <cstddef>

#include "hqrender/ColorKnots.h"
#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

// The offsets refer to the shared LayeredNoiseData; only the key names are particular to this
// texture.
const ParamKey kKeys[] = {
    {"strataHeight=", ParamKind::Float, 1, offsetof(LayeredNoiseData, height)},
    {"strataChaosScale=", ParamKind::Float, 1, offsetof(LayeredNoiseData, chaosScale)},
    {"strataChaosOffset=", ParamKind::Float, 1, offsetof(LayeredNoiseData, chaosOffset)},
    {"strataOctaves=", ParamKind::Int, 1, offsetof(LayeredNoiseData, octaves)},
    {"strataSeed=", ParamKind::Int, 1, offsetof(LayeredNoiseData, seed)},
};

} // namespace

ZvStatus strataCreate(const char* parameters, void** privateData) {
    return createNoiseTextureData<LayeredNoiseData>(parameters, privateData, kKeys);
}

ZvStatus strataEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const LayeredNoiseData*>(privateData);
    const float* p = sample->vector;
    // fracAbs folds each coordinate into one unit cell and mirrors it at 0, so 1.25 and -1.25 both
    // give 0.25. Height multiplies y after the fold: it sets how much noise the cell spans, not
    // how often the pattern repeats.
    const float t =
        turbulence(*d.noise, d.octaves, fracAbs(p[0]), fracAbs(p[1]) * d.height, fracAbs(p[2]));
    // May leave 0..1; evalSpline clamps it, so such values take the colour at the ramp's nearer
    // end.
    const float s = t * d.chaosScale + d.chaosOffset;
    const float colour[4] = {evalSpline(s, kSplineKnots, kStrataRed) / 255.0f,
                             evalSpline(s, kSplineKnots, kStrataGreen) / 255.0f,
                             evalSpline(s, kSplineKnots, kStrataBlue) / 255.0f, 1.0f};
    // With alpha 1 the blend replaces both colours of the pair outright, while their own alphas
    // stay.
    blendColor(*sample, colour);
    sample->flags = USER_COLOR;
    return 0;
}

void strataFree(void* privateData) {
    freeNoiseTextureData<LayeredNoiseData>(privateData);
}
