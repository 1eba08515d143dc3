// The generated parts of an extrusion's internal group and the services its
// builds draw on: the nudge source of the hole test, the caps and side parts
// added under the group, and the real-time build of the group.
#pragma once

#include "geometry/ExtrusionHoles.h"

class cExtrusion;
class cGroup;
class cScene;
struct RwlNodeRec;

// The platform's 15-bit generator.
NudgeSource ExtrusionNudgeSource();

// Adds to the extrusion's internal group, each in a group of its own, the
// front cap, then (when solid) the back cap and per contour its side part and
// (for a style other than 0) its bevel part, and measures the contour and
// profile lengths the sides place their textures by. Reads the generated
// polylines, chains and words of the extrusion, which must exist.
void AddGeneratedParts(cExtrusion& extrusion, int contours);

// An empty grouping node holding the group's real-time nodes; a failed node
// raises the model's exception, and a node made is destroyed when an
// exception passes.
RwlNodeRec* BuildGroupSolid(cGroup& group, cScene* scene, cGroup* latticeGroup, int keep);
// Builds the group's real-time nodes again under an existing node.
void UpdateGroupSolid(cGroup& group, RwlNodeRec* node, cScene* scene, cGroup* latticeGroup);
