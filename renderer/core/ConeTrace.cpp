// Texture rates of polygons.
#include "renderer/core/ConeTrace.h"

#include <cmath>

// Makes a single pass over the vertices: the normal chooses which two position axes to keep, then
// every edge adds its shoelace term while the u and v ranges widen.
void coneTrace(const float* v, int32_t n, int32_t attr, int32_t fpv, float nx, float ny, float nz,
               float* rates) {
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    // The axes kept after the dominant one is dropped.
    int32_t first, second;
    // Ties fall to x before y: a normal of (1, 1, 0) drops x.
    if (ax >= ay) {
        if (az > ax) {
            first = 0;
            second = 1; // drop z
        } else {
            first = 1;
            second = 2; // drop x
        }
    } else if (ay < az) {
        first = 0;
        second = 1; // drop z
    } else {
        first = 0;
        second = 2; // drop y
    }
    float sum = 0.0f;
    float uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = v + static_cast<size_t>(i) * fpv;
        const float* q = v + static_cast<size_t>(i + 1 == n ? 0 : i + 1) * fpv;
        sum += p[first] * q[second] - q[first] * p[second];
        const float u = p[attr], w = p[attr + 1];
        if (i == 0 || u < uMin) uMin = u;
        if (i == 0 || u > uMax) uMax = u;
        if (i == 0 || w < vMin) vMin = w;
        if (i == 0 || w > vMax) vMax = w;
    }
    const float area = std::fabs(sum) * 0.5f;
    // A unit square facing z sums to 2, so its area is 1; with u running from 0 to 3 its first
    // rate is 3.
    rates[0] = (uMax - uMin) / area;
    rates[1] = (vMax - vMin) / area;
}
