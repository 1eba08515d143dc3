// Point and normal transforms: the rescaling of a normal that strayed from
// unit length.
#include "renderer/core/Vertex.h"

#include <cmath>

void rescaleNormal(float* normal, float len2) {
    const float s = 1.0f / std::sqrt(len2);
    normal[0] *= s;
    normal[1] *= s;
    normal[2] *= s;
}
