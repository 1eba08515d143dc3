// List primitives: children with optional boxes.
#include "renderer/core/ListPrim.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Groups child primitives in a linked list, each child with an optional box of its own. Adding a
// child takes a reference that freeing the list data gives back. Expansion hands the children to
// the renderer's addPrim operation, and the bound is united from the same entries. New entries go
// to the head, so both walks meet the newest child first.
ListData* dataOf(const Prim* prim) {
    return static_cast<ListData*>(prim->data);
}

// Runs during static initialization; a context copies the built-in classes when it is created, so
// one made earlier would lack these operations.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_LIST);
    c->bound = listBound;
    c->expand = listExpand;
    c->addChild = listAddChild;
    c->createData = newListData;
    c->freeData = freeListData;
    c->print = listPrint;
    return true;
}();

} // namespace

ZvStatus newListData(LibContext* /*context*/, void* /*argument*/, void** data) {
    *data = nullptr;
    void* memory = allocBytes(sizeof(ListData));
    if (memory == nullptr) return NO_MEMORY;
    *data = new (memory) ListData{};
    return 0;
}

ZvStatus freeListData(LibContext* /*context*/, void* data) {
    auto* list = static_cast<ListData*>(data);
    if (list == nullptr) return 0;
    ListEntry* entry = list->head;
    while (entry != nullptr) {
        // The link is read before the entry is freed, because the entry's memory is gone
        // afterwards.
        ListEntry* next = entry->next;
        releaseObject(&entry->child->header);
        freeBytes(entry);
        entry = next;
    }
    freeBytes(list);
    return 0;
}

ZvStatus listPrint(Prim* /*prim*/) {
    std::printf("list prim\n");
    return 0;
}

ZvStatus listAddChildBox(Prim* list, Prim* child, const float* box) {
    void* memory = allocBytes(sizeof(ListEntry));
    if (memory == nullptr) return NO_MEMORY;
    auto* entry = new (memory) ListEntry{};
    // The reference is taken only once the entry exists, so running out of memory leaves both
    // child and list unchanged.
    takeObject(&child->header);
    entry->child = child;
    if (box != nullptr) {
        std::memcpy(entry->box, box, sizeof(entry->box));
        // The flag, not the box values, marks a box as present; an unboxed entry keeps six zeros
        // that must not be read as a box.
        entry->flags = LIST_ENTRY_BOXED;
    }
    ListData* data = dataOf(list);
    // Adding A and then B gives B, A.
    entry->next = data->head;
    data->head = entry;
    return 0;
}

ZvStatus listAddChild(Renderer* /*renderer*/, Prim* prim, Prim* child) {
    return listAddChildBox(prim, child, nullptr);
}

ZvStatus listExpand(Renderer* renderer, Prim* prim) {
    for (ListEntry* e = dataOf(prim)->head; e != nullptr; e = e->next) {
        const float* box = (e->flags & LIST_ENTRY_BOXED) != 0 ? e->box : nullptr;
        // The first failure ends the expansion, and children already handed over are not
        // withdrawn.
        const ZvStatus status = renderer->addPrim(renderer, e->child, box);
        if (status != 0) return status;
    }
    return 0;
}

// The union of the entries' boxes, or of the children's own box bounds where
// an entry has none. A list without children has nothing to unite: it
// answers 1 and writes nothing.
ZvStatus listBound(Prim* prim, int32_t /*kind*/, Bound* bound) {
    const ListEntry* e = dataOf(prim)->head;
    if (e == nullptr) return 1;
    bool first = true;
    for (; e != nullptr; e = e->next) {
        Bound one{};
        if ((e->flags & LIST_ENTRY_BOXED) != 0) {
            boxToBound(e->box, &one);
        } else {
            e->child->primClass->bound(e->child, BOUND_BOX, &one);
        }
        // The first bound is copied, not united, since the caller's record may hold anything on
        // entry. Boxes spanning 0 to 1 and 2 to 3 along an axis then give 0 to 3.
        if (first) {
            *bound = one;
            first = false;
        } else {
            unionBound(bound, &one, bound, BOUND_BOX);
        }
    }
    return 0;
}
