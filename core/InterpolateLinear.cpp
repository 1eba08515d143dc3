#include "core/FindKeySegment.h"
#include "core/RequireChannel.h"
#include "core/VertInterpolation.h"
#include "core/cVertArray.h"

// Linear keys: each channel the keys carry, except the key times.
void InterpolateLinear(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                       cVertArray* out) {
    const KeySegment s = FindKeySegment(keys, aux, t, span, start);
    // Every channel is checked before the first is written, so a refused
    // request leaves the output as it was.
    for (int channel = 0; channel < 29; ++channel) {
        if (!keys->GetChannel(channel)) continue;
        RequireChannel(keys, channel, s.k + 2);
        RequireChannel(out, channel, 1);
    }
    for (int channel = 0; channel < 29; ++channel) {
        if (!keys->GetChannel(channel)) continue;
        const float* key = RequireChannel(keys, channel, s.k + 2);
        float* result = RequireChannel(out, channel, 1);
        result[0] = (1.0f - s.u) * key[s.k] + s.u * key[s.k + 1];
    }
}
