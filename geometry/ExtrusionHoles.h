// Which contours of an extrusion are holes and which way each runs, decided on
// the flattened polylines alone: a contour is a hole when its first point
// lies inside an odd number of the other contours (counted with a ray towards
// +x), and runs counter-clockwise when its signed area is not negative.
#pragma once

#include <cstdint>

class cQLOobarray;
class cQLOwordarray;
class cVertArray;

// The source of the nudge values: the next value of a 15-bit generator
// (0 to 32767).
using NudgeSource = int (*)();

// A point whose y is held in double, so that a nudge of 1e-6 survives at any
// coordinate a float polyline can hold.
struct RayPoint {
    double x = 0.0;
    double y = 0.0;
};

// Whether the ray from p towards +x crosses the edge a-b (x and y only).
// Horizontal edges and edges wholly left of p never cross.
bool RayCrossesEdge(const RayPoint& p, float ax, float ay, float bx, float by);

// The nudge drawn for a point that lies at a vertex height: 1e-6 to 5e-5,
// always upwards.
double DrawNudge(NudgeSource next);

// Crossings of the ray from p with the edges between consecutive points of
// the polyline (no closing edge). Wherever p.y equals an end of the edge
// exactly, p.y is first moved up by a nudge, and stays moved for the edges
// that follow. 0 for a missing polyline.
int CountRayCrossings(RayPoint& p, const cVertArray* polyline, NudgeSource next);

// Sets hole word i to 1 when point 0 of polyline i lies inside an odd number
// of the other polylines, else 0. Polylines without points are no hole and
// cross no ray. The word array is sized to the polylines.
void ClassifyHoles(const cQLOobarray& polylines, cQLOwordarray& holes, NudgeSource next);

// 1 when the polyline's signed area, summed in single precision in order, is
// not negative (a degenerate polyline counts as counter-clockwise), else 0.
int IsPolylineCounterClockwise(const cVertArray* polyline);
void ClassifyOrientations(const cQLOobarray& polylines, cQLOwordarray& orientations);
