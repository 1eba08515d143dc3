// The pick tests of a box seen through a view.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"

class cFilmpack;

// The pick tests of a box seen through a view: the eight corners through the
// matrix, the edges cut at the view's near plane, then projected. Edges: any
// of the twelve edges within 3 pixels. Area: the point within the extent of
// the projected edges, bounds included; a box that holds the eye is hit
// everywhere.
int HitTestBoxEdges(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                    const Vector3& pick);
int HitTestBoxProjectedRect(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                            const Vector3& pick);

// Cuts the segment at z = near: false when it lies wholly on the eye's side
// of the plane (z < near); otherwise that side's end is moved onto it.
bool ClipAtNear(float nearDistance, Vector3& a, Vector3& b);
// Whether the eye (the origin of the space the matrix maps into) lies in the
// box; a matrix that cannot be inverted holds no eye.
bool ContainsEye(const BoundingBox& box, const Matrix4& matrix);
