// Filling the view box and projecting vertices with it.
#include "renderer/core/ViewBox.h"

#include <algorithm>
#include <cmath>

#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/VertexLayout.h"

// Half the field of view in radians per degree: 3.14159 / 360.
constexpr float kHalfDegree = 0.00872663888888889f;

// Depth steps between the near and the far distance.
constexpr float kDepthSpan = 32766.0f;

// The box is built in a copy, so a refused camera leaves the caller's intact.
ZvStatus setViewBox(ViewBox* viewBox, const OutputSpec* output, const Camera* camera) {
    const bool perspective = camera->type == PROJ_PERSPECTIVE;
    if (!perspective && camera->viewSize == 0.0f) return INVALID_ARGUMENT;

    ViewBox vb = {};
    vb.projection = camera->type;
    const float width = output->width;
    const float height = output->height;
    vb.lo[0] = 0.0f;
    vb.lo[1] = 0.0f;
    vb.lo[2] = camera->nearDist;
    vb.hi[0] = width;
    vb.hi[1] = height;
    vb.hi[2] = camera->farDist;
    vb.pixelAspectX = output->pixelAspectX;
    vb.pixelAspectY = output->pixelAspectY;

    const float hw = width * 0.5f;
    const float hh = height * 0.5f;
    vb.scale[0] = vb.offset[0] = hw;
    vb.scale[1] = vb.offset[1] = hh;

    // Non-square pixels shrink one screen axis.
    if ((output->outputFlags & OUTPUT_ASPECT_Y) || (!(output->outputFlags & OUTPUT_ASPECT_X) &&
                                                    output->pixelAspectX <= output->pixelAspectY)) {
        vb.aspect = output->pixelAspectX / output->pixelAspectY;
        vb.scale[1] = hh * vb.aspect;
    } else {
        vb.aspect = output->pixelAspectY / output->pixelAspectX;
        vb.scale[0] = hw * vb.aspect;
    }

    const float nearDist = camera->nearDist;
    const float farDist = camera->farDist;
    if (perspective) {
        const float t = 1.0f / std::tan(camera->fov * kHalfDegree);
        vb.aspect = std::max(width, height) * t * vb.aspect * 0.5f;
        vb.scale[0] *= t;
        vb.scale[1] *= t;
        const float k = 1.0f - nearDist / farDist;
        vb.scale[2] = -(nearDist / k) * kDepthSpan;
        vb.offset[2] = (1.0f / k) * kDepthSpan + 1.0f;
    } else {
        const float half = camera->viewSize * 0.5f;
        vb.scale[0] /= half;
        vb.scale[1] /= half;
        vb.scale[2] = kDepthSpan / (farDist - nearDist);
        vb.offset[2] = 1.0f - nearDist * vb.scale[2];
    }

    if (output->outputFlags & OUTPUT_CROP) {
        vb.cropFlag = VIEWBOX_CROP;
        vb.crop[0] = static_cast<float>(output->cropLeft);
        vb.crop[1] = output->cropFirstLine;
        vb.crop[2] = static_cast<float>(output->cropRight);
        vb.crop[3] = output->cropEndLine;
    }
    *viewBox = vb;
    return 0;
}

// The uv pair and the colour are one contiguous block when both are present.
void attributeBlock(int32_t layout, int32_t* first, int32_t* count) {
    int32_t n = 0;
    if (layout & VAR_UV) n += 2;
    if (layout & VAR_COLOR) n += 3;
    *first = varIndex(layout, (layout & VAR_UV) ? VAR_UV : VAR_COLOR);
    *count = n;
}
