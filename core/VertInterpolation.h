// Defined in InterpolateLinear.cpp, InterpolateMatrix.cpp, InterpolatePath.cpp and
// InterpolateRotation.cpp.
#pragma once

#include <vector>

#include "core/Vector3.h"

class cVertArray;

// The interpolation kernels behind cVertArray::Interpolate. Each reads a key
// array (one key per element), an optional auxiliary array (a key map for
// the keyed kernels, a time warp for the path kernels) and writes element 0
// of the output's channels (the arc table writes a column). A request the
// arrays cannot serve (too few keys, missing channels, times that do not
// increase, an output without the channels written) raises the
// not-supported exception before anything is read out of bounds.

// Every channel 0 to 28 of the keys, blended between the two keys around t.
void InterpolateLinear(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                       cVertArray* out);
// Axis (channels 0-2) and angle (channel 3) keys, blended as quaternions.
void InterpolateRotation(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                         cVertArray* out);
// The point at the fraction t (or its time warp) of the path's length.
void InterpolatePath(float t, cVertArray* keys, cVertArray* aux, float tension, float bias,
                     cVertArray* out);
// Channel 0, elements 0 to n - 1: the fraction of the length at each point.
void InterpolateArcTable(cVertArray* keys, cVertArray* out, float tension, float bias);
// The points InterpolatePath gives at the times 0, 1/steps, ..., 1 (each
// time as the float m / steps), the spline built once for all of them.
std::vector<Vector3> SamplePath(cVertArray* keys, float tension, float bias, int steps);
// As InterpolatePath, with the moving frame: point 0-2, tangent 12-14,
// normal 4-6, side vector 15-17.
void InterpolatePathFrame(float t, cVertArray* keys, cVertArray* aux, float tension, float bias,
                          cVertArray* out);
// Matrix keys (channels 0-15, row by row), blended through their
// translation, rotation, shear and scale.
void InterpolateMatrix(float t, float span, float start, cVertArray* keys, cVertArray* aux,
                       float tension, float bias, cVertArray* out);
