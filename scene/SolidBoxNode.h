// The six faces of a box as an engine node: geometry for parts that have no
// mesh of their own to build.
#pragma once

#include "core/BoundingBox.h"

struct RwlMaterialRec;
struct RwlNodeRec;

// A new node (CreateSolidNode) holding the box's six quads, each in the
// material when one is given; null when the engine refuses the node.
RwlNodeRec* CreateSolidBoxNode(const BoundingBox& box, RwlMaterialRec* material);
