// The sides of shadow volumes: the edges of the light-facing caster
// polygons are matched by their end positions, so that an edge two polygons
// share in opposite directions cancels and only silhouette edges remain;
// each remaining edge is extruded away from the light to the cube of half
// side H around the eye.
//
// Invariants: positions are unique by exact equality (-0 equals +0) and
// numbered in the order first seen; edge records keep the order they were
// made in, and a description and pair of positions has at most one record,
// so the hash finds the record a search through the list in order would.
// Indices and counts are 32-bit.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct ShadowEdge {
    int32_t count; // +1 per use in its direction, -1 per use reversed
    int32_t description;
    int32_t first; // position indices
    int32_t second;
};

struct EdgeTable {
    ShadowEdge* edges;
    int32_t edgeCount;
    int32_t edgeRoom;
    float* positions; // 3 floats each
    int32_t positionCount;
    int32_t positionRoom;
    int32_t* positionSlots; // hash of positions: index + 1, 0 empty
    int32_t positionSlotCount;
    int32_t* edgeSlots; // hash of (description, unordered pair): first edge + 1
    int32_t edgeSlotCount;
};

// Adds the edges of one polygon of count vertices (position first, stride
// floats apart), closing edge included; edges whose two positions are equal
// are skipped. DEGENERATE_GEOMETRY for fewer than 3 vertices, NO_MEMORY.
ZvStatus addPolygonEdges(EdgeTable* table, const float* vertices, int32_t count, int32_t stride,
                         int32_t description);
void freeEdgeTable(EdgeTable* table);

// The direction towards the light of a description at a point.
using LightDirection = ZvStatus (*)(void* data, int32_t description, const float* point,
                                    float* direction);

// Where the ray from P away from the light (direction L towards it) leaves
// the cube of half side h: t is the least over the axes of (h + P) / L for L
// > 0 and (P - h) / L for L < 0 (1e20 for L = 0), and F = P - t L.
void extrudePoint(const float* p, const float* l, float h, float* far);

// One side quad: four positions, its unit normal and its description.
struct SideQuad {
    float corners[4][3];
    float normal[3];
    int32_t description;
};

// The side quads of every edge with a non-zero count, |count| each, into
// quads (room for max; *count gets the number made, which may exceed max
// when the room is short). h grows to twice the largest coordinate, so
// every far point lies beyond its edge and no quad is inverted or flat.
ZvStatus buildSideQuads(const EdgeTable* table, float h, LightDirection direction, void* data,
                        SideQuad* quads, int32_t max, int32_t* count);
