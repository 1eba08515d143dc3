// Geometry that the light procedures share: the corners of the view volume,
// a perpendicular to a direction, distance falloff, directions to a point
// light, and the diffuse and highlight sums of one light.
#include <cmath>
#include <initializer_list>

#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ProcList.h"

namespace {

constexpr float kPi = 3.14159265358979f;

} // namespace

void frustumCorners(const Camera* camera, const OutputSpec* output, float corners[8][3]) {
    const float w = output->width;
    const float h = output->height;
    const float a = output->pixelAspectX;
    const float b = output->pixelAspectY;
    const float hw = w * 0.5f;
    const float hh = h * 0.5f;
    // sx and sy are the half sizes in pixels that the view angle or view size spans, so shrinking
    // one widens the view along that axis.
    float sx = hw;
    float sy = hh;
    // OUTPUT_ASPECT_Y wins if both flags are set. With neither, positive aspects give a factor of
    // at most 1: a = 2, b = 1 and w = 640 take sx from 320 to 160, doubling the x extent.
    if ((output->outputFlags & OUTPUT_ASPECT_Y) != 0)
        sy = (a / b) * hh;
    else if ((output->outputFlags & OUTPUT_ASPECT_X) != 0)
        sx = (b / a) * hw;
    else if (a > b)
        sx = (b / a) * hw;
    else
        sy = (a / b) * hh;
    const bool perspective = camera->type == CAMERA_PERSPECTIVE;
    // fov is in degrees; 90 gives t = 1, so with square pixels the corners at depth 10 lie at plus
    // and minus 10.
    const float t = perspective ? 1.0f / std::tan(camera->fov * 0.5f * (1.0f / 180.0f) * kPi) : 0;
    const float s = camera->viewSize * 0.5f;
    int k = 0;
    for (int far = 0; far < 2; ++far) {
        const float depth = far != 0 ? camera->farDist : camera->nearDist;
        for (const float x : {0.0f, w}) {
            for (const float y : {0.0f, h}) {
                float* c = corners[k++];
                if (perspective) {
                    c[0] = (x - hw) * depth / (sx * t);
                    c[1] = (y - hh) * depth / (sy * t);
                } else {
                    // Depth plays no part here, so near and far corners share x and y.
                    c[0] = (x - hw) / (sx / s);
                    c[1] = (y - hh) / (sy / s);
                }
                c[2] = depth;
            }
        }
    }
}

void perpendicularUnit(const float v[3], float out[3]) {
    float axis[3] = {0.0f, 1.0f, 0.0f};
    // Switches to the x axis when v leans mostly along y; otherwise v = (0, 1, 0) would leave
    // nothing to normalize below.
    if (std::fabs(v[0]) <= std::fabs(v[1]) && std::fabs(v[1]) > std::fabs(v[2])) {
        axis[0] = 1.0f;
        axis[1] = 0.0f;
    }
    // Removing the part of axis along v gives a perpendicular only if v has unit length.
    const float e = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = axis[i] - e * v[i];
    normalizeVectors(out, 1);
}

// Only one of the linear and quadratic terms is used, the linear one first;
// a factor below 1 (also 0 or negative) leaves the colour alone.
void falloff(const float lightPos[3], const ShdrContext* ctx, int32_t n, float* colors,
             const float coef[3]) {
    for (int32_t i = 0; i < n; ++i) {
        const float* p = ctx->positions + 3 * i;
        const float dx = p[0] - lightPos[0];
        const float dy = p[1] - lightPos[1];
        const float dz = p[2] - lightPos[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // coef[0] counts only beside a linear or quadratic term. With coef = (1, 0.5, 0) at
        // distance 4, f is 3 and all four components, alpha included, shrink to a third.
        float f = 1.0f;
        if (coef[1] != 0.0f)
            f = coef[0] + coef[1] * std::sqrt(d2);
        else if (coef[2] != 0.0f)
            f = coef[0] + coef[2] * d2;
        const float attenuation = f >= 1.0f ? 1.0f / f : 1.0f;
        for (int c = 0; c < 4; ++c)
            colors[4 * i + c] *= attenuation;
    }
}

void getLocLitDir(const ShdrContext* ctx, const float lightPos[3], float* dirs, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            dirs[3 * i + c] = lightPos[c] - ctx->positions[3 * i + c];
    normalizeVectors(dirs, n);
}

// Results are added to diffuse, specular and specTotal, so the caller must clear them before the
// first light. The highlight depends on view and the light direction alone, even where the diffuse
// term is skipped.
void fastLight(const float* normals, const float* view, const float* lightDirs,
               const float* lightColors, float* diffuse, float* specular, float ks, float threshold,
               int32_t k, int32_t n, float* specTotal) {
    for (int32_t i = 0; i < n; ++i) {
        const float* l = lightDirs + 3 * i;
        const float* color = lightColors + 4 * i;
        const float* nrm = normals + 3 * i;
        const float d = nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2];
        if (d > 0.0f)
            for (int c = 0; c < 3; ++c)
                diffuse[3 * i + c] += d * color[c];
        const float* v = view + 3 * i;
        float s = v[0] * l[0] + v[1] * l[1] + v[2] * l[2];
        // A threshold of at least 0 also keeps out negative s, which squaring would turn positive.
        if (s <= threshold) continue;
        // k squarings raise s to the power 2^k: k = 3 gives s^8.
        for (int32_t j = 0; j < k; ++j)
            s *= s;
        const float h = ks * s;
        specTotal[i] += h;
        for (int c = 0; c < 3; ++c)
            specular[3 * i + c] += h * color[c];
    }
}
