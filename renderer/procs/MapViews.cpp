// View set-up of the mapped lights.
#include "renderer/procs/MapViews.h"

#include <algorithm>
#include <cstring>

#include "renderer/core/Bound.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/procs/Proc.h"
#include "renderer/system/ZbMatrix.h"

// Building blocks for a light's answer to one map view: they fill the view's output, name and
// camera matrix, and measure how far the scene lies from the light. They keep no state and write
// only through the caller's pointers. The distances take two steps, sceneBox and then nearFarToBox
// on its box. The status of sceneBox has to be checked in between, because on failure the box is
// left unwritten.
void fillMapOutput(OutputSpec* output, int32_t width, int32_t height, const OutputSpec* main) {
    if (output == nullptr) return;
    *output = OutputSpec{};
    output->width = static_cast<int16_t>(width);
    output->height = static_cast<int16_t>(height);
    output->pixelAspectX = 1.0f;
    output->pixelAspectY = 1.0f;
    output->outputMode = 1;
    output->edgeSubsamples = 1;
    output->appData = main != nullptr ? main->appData : nullptr;
}

void copyMapName(char* buffer, const char* name) {
    if (buffer == nullptr) return;
    if (name == nullptr) {
        buffer[0] = '\0';
        return;
    }
    size_t n = 0;
    // The count is tested before the character, so at most MAP_NAME_MAX characters are read even
    // from a name without a terminator.
    while (n < size_t(MAP_NAME_MAX) && name[n] != '\0')
        ++n;
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
}

void mapCameraMatrix(Camera* view, const Camera* main) {
    // The own-matrix flag is tested first and wins when both flags are set. With neither flag the
    // view keeps the matrix it came with.
    if (main == nullptr || (main->flags & CAMERA_OWN_MATRIX) != 0) {
        matIdentity(view->matrix);
        return;
    }
    if ((main->flags & CAMERA_PRE_MATRIX) != 0) {
        view->flags |= CAMERA_PRE_MATRIX;
        std::memcpy(view->matrix, main->matrix, sizeof view->matrix);
    }
}

ZvStatus sceneBox(const Proc* proc, const Camera* main, bool preMatrix, float box[6]) {
    const Renderer* renderer = globalsRenderer(proc->owner);
    const InstMarker* root = renderer != nullptr ? renderer->rootInstance : nullptr;
    if (root == nullptr || root->bound.kind != BOUND_BOX) return ROOT_EXTENT_REQUIRED;
    // Work on a copy: the transforms below change the bound in place, and the root's own bound has
    // to stay as it is.
    Bound bound = root->bound;
    ZvStatus status = transformBound(root->localMatrix, &bound);
    if (status == 0 && preMatrix && main != nullptr && (main->flags & CAMERA_PRE_MATRIX) != 0)
        status = transformBound(main->matrix, &bound);
    if (status != 0) return status;
    if (bound.kind != BOUND_BOX) return ROOT_EXTENT_REQUIRED;
    std::memcpy(box, bound.values, 6 * sizeof(float));
    return 0;
}

void nearFarToBox(const float l[3], const float box[6], float* nearDist, float* farDist) {
    // The first pair of axis 0 seeds both distances, so the loop starts that axis at its second
    // pair. For a light at (0, 0, 5) and a box from -1 to 1 on each axis, near starts at -1 and
    // far at 1; axis 2 raises far to 6, and near, still -1, becomes 0.06.
    float nearD = l[0] - box[3];
    float farD = l[0] - box[0];
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = box[axis], hi = box[3 + axis];
        const float pairs[2][2] = {{l[axis] - hi, l[axis] - lo}, {lo - l[axis], hi - l[axis]}};
        for (int s = axis == 0 ? 1 : 0; s < 2; ++s) {
            const float a = pairs[s][0], b = pairs[s][1];
            if (a > 0.0f || b > 0.0f) {
                nearD = std::min(nearD, a);
                farD = std::max(farD, b);
            }
        }
    }
    if (nearD <= 0.0f) nearD = farD * 0.01f;
    *nearDist = nearD;
    *farDist = farD;
}
