// The control points of one bicubic side patch of an extrusion: a contour
// segment swept along a profile segment, the contour's control points offset
// along its 2D normals by the profile's x and lifted to the profile's z,
// with mitred corners so the side keeps its width across a bend.
#pragma once

#include "core/Vector3.h"

class cVertArray;

// How far a corner's offset stretches (corner) and how much the inner
// control point next to it shrinks (inner), from the cosine between the
// corner's mean normal and the segment's normal. The stretch 1 / c is capped
// at 1.42, for bends sharper than about 90 degrees, and the inner factor
// shrinks in proportion.
struct MitreFactors {
    float corner = 1.0f;
    float inner = 1.0f;
};
MitreFactors MitreFactorsOf(float c);

// Writes the 16 control points (4 rows of profile samples, each of 4
// contour control points) of the patch between contour segment k of the
// chain (3 C + 1 points, x and y) and profile segment j of the profile
// (points with x and z). outward: the offset follows the contour's left
// normals and the profile runs forward; otherwise both are reversed, so the
// offset always points away from the filled area.
void BuildSidePatch(const cVertArray& chain, int contourSegments, int k, bool outward,
                    const cVertArray& profile, int j, Vector3 out[16]);

// Where a patch's texture coordinates fall within the whole contour (u) and
// the whole profile (v): u = offset + scale x s over the patch's s in 0..1.
struct PatchPlacement {
    float uScale = 1.0f, uOffset = 0.0f;
    float vScale = 1.0f, vOffset = 0.0f;
};
