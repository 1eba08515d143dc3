// Polygon lists and their geometry callbacks.
#include "renderer/core/PolyList.h"

#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

// A zeroed counted array of count elements, or null.
void* newArray(int32_t count, size_t elementSize) {
    // Widened before multiplying, so the product is formed in size_t and not in 32 bits.
    const size_t bytes = static_cast<size_t>(count) * elementSize;
    void* p = allocBytes(bytes);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

// The polygon flags that the list's flags add.
int32_t addedPolygonFlags(int16_t listFlags) {
    // Each list bit turns into a different polygon bit or pair of bits, and they combine: list
    // flags 0x30 add 0x2 and 0x10, that is 0x12.
    int32_t added = 0;
    if (listFlags & POLYLIST_ADD_4) added |= 0x4;
    if (listFlags & POLYLIST_ADD_2) added |= 0x2;
    if (listFlags & POLYLIST_ADD_6) added |= 0x6;
    if (listFlags & POLYLIST_ADD_10) added |= 0x10;
    return added;
}

} // namespace

// Creation and destruction.
PolyList* newPolyList(int32_t polygonCount, int32_t vertexCount, int16_t floatsPerVertex,
                      int32_t layout, int32_t indexCount, int16_t flags) {
    // Zeroed memory gives null arrays, zero counts and zero cursors, so a half-built list can be
    // handed to freePolyList below.
    auto* list = static_cast<PolyList*>(newArray(1, sizeof(PolyList)));
    if (list == nullptr) return nullptr;
    list->header.refCount = 0;
    list->header.destroy = freePolyList;
    list->flags = flags;
    list->floatsPerVertex = floatsPerVertex;
    list->layout = layout;
    bool ok = true;
    if (polygonCount > 0) {
        list->polygons = static_cast<PolyListPoly*>(newArray(polygonCount, sizeof(PolyListPoly)));
        ok = list->polygons != nullptr;
        // A count is stored only once its array exists, so the bounds tests of the callbacks do
        // not admit an index into a null array.
        if (ok) list->polygonCount = polygonCount;
    }
    if (ok && indexCount > 0) {
        list->indices = static_cast<int32_t*>(newArray(indexCount, sizeof(int32_t)));
        ok = list->indices != nullptr;
        if (ok) {
            list->indexCount = indexCount;
            list->flags |= POLYLIST_INDEXED;
        }
    }
    if (ok && vertexCount > 0 && floatsPerVertex > 0) {
        list->vertices = static_cast<float*>(
            newArray(vertexCount, static_cast<size_t>(floatsPerVertex) * sizeof(float)));
        ok = list->vertices != nullptr;
        if (ok) list->vertexCount = vertexCount;
    }
    if (!ok) {
        freePolyList(&list->header);
        return nullptr;
    }
    return list;
}

ZvStatus freePolyList(ObjectHeader* record) {
    if (record == nullptr) return 0;
    // The cast relies on header being the first member of PolyList.
    auto* list = reinterpret_cast<PolyList*>(record);
    freeBytes(list->vertices);
    freeBytes(list->polygons);
    freeBytes(list->indices);
    freeBytes(list);
    return 0;
}

// The callbacks walk the list with its two cursors.
ZvStatus polyListBegin(Renderer*, PolyList* list) {
    // Only the polygon cursor restarts here; polyListPolyInfo restarts the vertex cursor. Both
    // live in the list, so one list supports one walk at a time.
    list->polygonCursor = 0;
    return 0;
}

ZvStatus polyListNextPoly(Renderer*, PolyList* list, PolyListPoly*, PolyListPoly** polygon,
                          int32_t* flags, int32_t* attribute) {
    if (list->polygonCursor >= list->polygonCount) return 1;
    // The list's added flags are merged into the answer only; the stored record keeps its own.
    PolyListPoly* p = &list->polygons[list->polygonCursor++];
    *polygon = p;
    *flags = p->flags | addedPolygonFlags(list->flags);
    *attribute = p->attribute;
    return 0;
}

ZvStatus polyListPolyInfo(Renderer*, PolyList* list, PolyListPoly*, int32_t* layout,
                          int32_t* floatsPerVertex) {
    // Has to run before each polygon's vertices: without this reset a second triangle would start
    // at cursor 3 and deliver nothing.
    list->vertexCursor = 0;
    *layout = list->layout;
    *floatsPerVertex = list->floatsPerVertex;
    return 0;
}

// An index outside the list's vertices or indices delivers nothing, so a
// malformed polygon record cannot read past the arrays.
ZvStatus polyListNextVertex(Renderer*, PolyList* list, PolyListPoly* polygon, float* target) {
    if (list->vertexCursor >= polygon->vertexCount) return 1;
    // With first at 4 and the cursor at 2 this is 6: vertex 6 of a plain list, or the vertex named
    // by indices[6] of an indexed one.
    int32_t index = polygon->first + list->vertexCursor;
    if (list->flags & POLYLIST_INDEXED) {
        if (index < 0 || index >= list->indexCount) return 1;
        index = list->indices[index];
    }
    if (index < 0 || index >= list->vertexCount) return 1;
    const size_t fpv = static_cast<size_t>(list->floatsPerVertex);
    std::memcpy(target, list->vertices + static_cast<size_t>(index) * fpv, fpv * sizeof(float));
    ++list->vertexCursor;
    return 0;
}
