// Outline tracing up to the fitted outlines: threshold, edge image, region
// fill, outline walk and curve fit, without the shapes made from them.
#pragma once

#include "image/TraceHooks.h"

class cPixmap;
struct TraceParams;

// The most outlines one image gives.
constexpr int kMaxTracedOutlines = 300;

// The fitted outlines of the image's bright regions in scan order, at most
// kMaxTracedOutlines of them.
TracedOutlines traceOutlineChains(cPixmap& source, const TraceParams& params);
