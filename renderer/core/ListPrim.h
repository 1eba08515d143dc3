// The list primitive (class 8): child primitives, each with an optional box,
// handed to the renderer's add-primitive operation when the list expands.
// The list holds one reference on every child; entries run newest first, so
// children added A, B, C expand as C, B, A.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Bound;
struct LibContext;
struct Prim;
struct Renderer;

// One child. flags bit 0: the box is given.
struct ListEntry {
    Prim* child;
    float box[6];
    int32_t flags;
    ListEntry* next;
};

struct ListData {
    int32_t word; // 0
    ListEntry* head;
};

constexpr int32_t LIST_ENTRY_BOXED = 0x1;

// Adds the child (one reference taken) with a copy of the box, or none, at
// the front; NO_MEMORY when the entry cannot be made.
ZvStatus listAddChildBox(Prim* list, Prim* child, const float* box);

// The class operations; the addChild slot adds without a box.
ZvStatus listBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus listExpand(Renderer* renderer, Prim* prim);
ZvStatus listAddChild(Renderer* renderer, Prim* prim, Prim* child);
ZvStatus newListData(LibContext* context, void* argument, void** data);
ZvStatus freeListData(LibContext* context, void* data);
ZvStatus listPrint(Prim* prim);
