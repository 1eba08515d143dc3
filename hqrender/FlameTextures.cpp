// "flames" over u and v, rising flames coloured channel by channel, and
// "solidFlames" over the sample's vector, coloured by the flame ramp.
#include <cmath>
#include <cstddef>

#include "hqrender/ColorKnots.h"
#include "hqrender/FlameColor.h"
#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

// Beta and gamma are arrays in the data but have one key per channel, so each offset points at a
// single element.
const ParamKey kFlamesKeys[] = {
    {"width=", ParamKind::Float, 1, offsetof(FlamesData, width)},
    {"height=", ParamKind::Float, 1, offsetof(FlamesData, height)},
    {"turbulence=", ParamKind::Float, 1, offsetof(FlamesData, turbulence)},
    {"fade=", ParamKind::Int, 1, offsetof(FlamesData, fade)},
    {"fractal=", ParamKind::Int, 1, offsetof(FlamesData, fractal)},
    {"redBeta=", ParamKind::Float, 1, offsetof(FlamesData, beta[0])},
    {"greenBeta=", ParamKind::Float, 1, offsetof(FlamesData, beta[1])},
    {"blueBeta=", ParamKind::Float, 1, offsetof(FlamesData, beta[2])},
    {"redGamma=", ParamKind::Float, 1, offsetof(FlamesData, gamma[0])},
    {"greenGamma=", ParamKind::Float, 1, offsetof(FlamesData, gamma[1])},
    {"blueGamma=", ParamKind::Float, 1, offsetof(FlamesData, gamma[2])},
    {"alpha=", ParamKind::Float, 1, offsetof(FlamesData, alpha)},
    {"seed=", ParamKind::Int, 1, offsetof(FlamesData, seed)},
};

// The flameHeight key fills the field called height, which the evaluation uses as the noise
// frequency on all three axes.
const ParamKey kSolidKeys[] = {
    {"flameHeight=", ParamKind::Float, 1, offsetof(LayeredNoiseData, height)},
    {"chaosScale=", ParamKind::Float, 1, offsetof(LayeredNoiseData, chaosScale)},
    {"chaosOffset=", ParamKind::Float, 1, offsetof(LayeredNoiseData, chaosOffset)},
    {"octaves=", ParamKind::Int, 1, offsetof(LayeredNoiseData, octaves)},
    {"seed=", ParamKind::Int, 1, offsetof(LayeredNoiseData, seed)},
};

} // namespace

ZvStatus flamesCreate(const char* parameters, void** privateData) {
    return createNoiseTextureData<FlamesData>(parameters, privateData, kFlamesKeys);
}

// The turbulence bends the flame sideways, and flameColor then shades the point. With the default
// values, fu = 0.5, t = 0.35 and fv = 0.5 give x = 0: red is 1 - 0.5^3 = 0.875, green about 0.53,
// and blue 0 because its k of 0.033 lies below fv.
ZvStatus flamesEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const FlamesData*>(privateData);
    const float fu = fracAbs(sample->uv[0]);
    const float fv = fracAbs(sample->uv[1]);
    const float t = turbulence(*d.noise, d.fractal, d.width * fu, d.height * fv, 0.0f);
    // 2 * fu - 1 puts the flame's middle at fu = 0.5 and its sides at -1 and 1. Turbulence of 0.35
    // shifts nothing; at the default strength of 0.6, a value of 0.85 shifts x by 0.3.
    const float x = (t - 0.35f) * d.turbulence + 2.0f * fu - 1.0f;
    float colour[4];
    flameColor(d, x, fv, colour);
    blendColor(*sample, colour);
    sample->flags = USER_COLOR;
    return 0;
}

void flamesFree(void* privateData) {
    freeNoiseTextureData<FlamesData>(privateData);
}

ZvStatus solidFlamesCreate(const char* parameters, void** privateData) {
    return createNoiseTextureData<LayeredNoiseData>(parameters, privateData, kSolidKeys);
}

// The exponential on the second axis packs the noise ever more tightly as that coordinate grows.
// If it overflows to infinity, noise answers 0 for each octave, so t is 0 and the colour comes
// from chaosOffset alone.
ZvStatus solidFlamesEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const LayeredNoiseData*>(privateData);
    const float* p = sample->vector;
    const float h = d.height;
    const float t = turbulence(*d.noise, d.octaves, h * fracAbs(p[0]), std::exp(h * fracAbs(p[1])),
                               h * fracAbs(p[2]));
    // The absolute value folds negative positions back onto the ramp: t = 0.3 with scale 1 and
    // offset -0.5 gives 0.2, not -0.2.
    const float s = std::fabs(t * d.chaosScale + d.chaosOffset);
    // All three channels are read at the same s, which keeps the colour on the ramp; alpha is
    // fixed at 1.
    const float colour[4] = {evalSpline(s, kSplineKnots, kFlameRed),
                             evalSpline(s, kSplineKnots, kFlameGreen),
                             evalSpline(s, kSplineKnots, kFlameBlue), 1.0f};
    blendColor(*sample, colour);
    sample->flags = USER_COLOR;
    return 0;
}

// The type must be the one solidFlamesCreate used, since both flame textures hand over a bare void
// pointer.
void solidFlamesFree(void* privateData) {
    freeNoiseTextureData<LayeredNoiseData>(privateData);
}
