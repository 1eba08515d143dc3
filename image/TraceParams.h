// The request of outline tracing: the creation record of the part that
// builds shapes from a picture. Its first two fields belong to that part; the
// tracer reads the five after them.
#pragma once

#include <cstdint>

#ifdef __cplusplus
class cPixmap;
#else
typedef struct cPixmap cPixmap;
#endif

struct TraceParams {
    int32_t flags;          // the creating part's flags
    cPixmap* pixmap;        // the image to trace (pointer-sized)
    int32_t greyThreshold;  // grey level 0..255 above which a pixel is bright
    uint32_t minimumSize;   // least region pixels, and least outline points
    int32_t edgeThreshold;  // least edge response of an edge pixel
    int32_t samplingStep;   // an outline point every step + 1 pixels
    float fittingTolerance; // largest squared distance of a point from its curve
};
