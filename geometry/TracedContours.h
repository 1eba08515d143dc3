// The contours of traced outlines: each fitted chain written into a closed
// path of cubic segments, and the contour list of an extrusion filled with
// them.
#pragma once

#include "image/TraceHooks.h"

class cPath;
class cQLOobarray;

// Curve segments of each traced contour.
constexpr int kTracedCurveSegments = 30;

// The path becomes closed, with the chain's points (x in channel 0, y in
// channel 1) and kinds 2, then 3 for every further point, and 30 curve
// segments.
void buildOutlinePath(cPath* path, const OutlineChain& chain);

// Writes outline k into contour path k, then deletes the paths beyond the
// outlines and shrinks the list to their number. The list holds at least as
// many paths as there are outlines.
void fillTracedContours(cQLOobarray& contours, const TracedOutlines& outlines);
