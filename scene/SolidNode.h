// The one way groups, composite parts and meshes make engine nodes.
#pragma once

#include <cstdint>

struct RwlNodeRec;

// A node with room for the vertices and polygons ((0, 0) for a grouping
// node), marked as carrying a part's geometry; null when the engine refuses.
RwlNodeRec* CreateSolidNode(int32_t vertices, int32_t polygons);
