// A counted list of polygons over shared vertices of one layout, and the
// geometry callbacks through which the old-interface primitive reads it.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"

struct Renderer;

// PolyList flag bits. 0x4, 0x8, 0x10 and 0x20 add polygon flags to every
// polygon the callbacks deliver.
constexpr int16_t POLYLIST_INDEXED = 0x1;
constexpr int16_t POLYLIST_ADD_6 = 0x4;
constexpr int16_t POLYLIST_ADD_4 = 0x8;
constexpr int16_t POLYLIST_ADD_2 = 0x10;
constexpr int16_t POLYLIST_ADD_10 = 0x20;

// One polygon of a list.
struct PolyListPoly {
    int16_t vertexCount;
    int16_t attribute; // the polygon's surface index
    int32_t first;     // into the vertices, or into the indices of an indexed list
    int16_t flags;
};

struct PolyList {
    ObjectHeader header; // destroy = freePolyList
    int16_t flags;
    int16_t floatsPerVertex;
    int32_t vertexCount;
    float* vertices; // vertexCount x floatsPerVertex, counted
    int32_t layout;  // vertex layout flags
    int32_t polygonCount;
    PolyListPoly* polygons; // zeroed at creation
    int32_t indexCount;
    int32_t* indices;
    int32_t polygonCursor; // next polygon for the callbacks
    int16_t vertexCursor;  // next vertex of the current polygon
};

// A list with zeroed polygon records, an index list (setting the indexed flag)
// and a vertex array, each made only for a count above 0; null when any
// allocation fails, after freeing what was made.
PolyList* newPolyList(int32_t polygonCount, int32_t vertexCount, int16_t floatsPerVertex,
                      int32_t layout, int32_t indexCount, int16_t flags);

// Frees the three arrays and the record; null is ignored; answers 0.
ZvStatus freePolyList(ObjectHeader* record);

// Geometry callbacks: 0 an item delivered, 1 nothing more.
ZvStatus polyListBegin(Renderer* renderer, PolyList* list);
ZvStatus polyListNextPoly(Renderer* renderer, PolyList* list, PolyListPoly* previous,
                          PolyListPoly** polygon, int32_t* flags, int32_t* attribute);
ZvStatus polyListPolyInfo(Renderer* renderer, PolyList* list, PolyListPoly* polygon,
                          int32_t* layout, int32_t* floatsPerVertex);
ZvStatus polyListNextVertex(Renderer* renderer, PolyList* list, PolyListPoly* polygon,
                            float* target);
