// The caster side of shadow volumes: a caster polygon's normal and centroid,
// whether it faces a light as it stands, turned round or not at all, the
// half side of the scene cube, which volume polygons face away from the eye,
// and the compaction of the description list to the entries polygons use.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// The unit normal by Newell's method (in double precision; components of
// magnitude at most 1.1e-19 count as 0) and the centroid of count vertices
// stride floats apart. DEGENERATE_GEOMETRY for fewer than 3 vertices or a
// zero normal.
ZvStatus casterPolygon(const float* vertices, int32_t count, int32_t stride, float* normal,
                       float* centroid);

// How a caster joins the light-facing polygons.
enum class CasterFacing { Skipped, AsIs, Reversed };

// L towards the light, N the caster's normal: it faces the light when L . N
// > 0 (L . N < 0 for a primitive with reversed orientation); a two-sided
// caster that does not is turned round, a one-sided one is skipped.
CasterFacing casterFacing(const float* light, const float* normal, bool reversed, bool oneSided);

// The half side of the cube every extruded point reaches: the diagonal of
// the box around the view volume's eight corners, at least 64000.
float shadowExtent(const float (*corners)[3]);

// A volume polygon faces away from the eye when its normal points away: N .
// c > 0 for a perspective view (c its centroid, the eye at the origin), N.z
// > 0 otherwise.
bool facesAwayFromEye(const float* normal, const float* centroid, bool perspective);

// Renumbers the polygons' description indices to a list holding, in their
// order, only the descriptions in use; map (descCount entries) receives
// each old index's new one or -1. Answers the number kept; -1 for an index
// outside the list.
int32_t compactDescriptions(int32_t* indices, int32_t count, int32_t descCount, int32_t* map);
