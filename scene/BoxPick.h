// The pick tests of a box seen through a view.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"

class cFilmpack;

// The pick tests of a box seen through a view: the eight corners through the
// matrix, projected. Edges: any of the twelve edges within 3 pixels. Area:
// the point within the projected corners' extent, bounds included.
int HitTestBoxEdges(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                    const Vector3& pick);
int HitTestBoxProjectedRect(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                            const Vector3& pick);
