// A primitive class of the tests' own: a box with up to four children that it
// holds, counting its preparations and the scan data it frees.
#pragma once

#include <cstring>

#include "renderer/core/Bound.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/system/ZbMemory.h"

namespace tprim {

struct Data {
    float box[6];
    Prim* children[4];
    int childCount;
    int prepared;
    int scanFreed;
    int framesFreed;
    ZvStatus prepareAnswer;
};

struct Log {
    int released = 0;
    Prim* lastReleased = nullptr;
};

inline Log& log() {
    static Log l;
    return l;
}

inline Data* newData(float size) {
    auto* d = static_cast<Data*>(allocBytes(sizeof(Data)));
    std::memset(d, 0, sizeof(Data));
    for (int i = 0; i < 3; ++i) {
        d->box[i] = -size;
        d->box[3 + i] = size;
    }
    return d;
}

inline Data* dataOf(Prim* prim) {
    return static_cast<Data*>(prim->data);
}

inline ZvStatus bound(Prim* prim, int32_t kind, Bound* out) {
    if (kind != BOUND_BOX) return UNKNOWN_BOUND_TYPE;
    out->kind = BOUND_BOX;
    for (int i = 0; i < 6; ++i)
        out->values[i] = dataOf(prim)->box[i];
    return 0;
}

inline ZvStatus prepare(Renderer*, Prim* prim, void*) {
    ++dataOf(prim)->prepared;
    return dataOf(prim)->prepareAnswer;
}

inline ZvStatus freeScanData(Renderer*, Prim* prim) {
    ++dataOf(prim)->scanFreed;
    return 0;
}

inline ZvStatus freeFrameData(Renderer*, Prim* prim) {
    if (prim->frameData != nullptr) ++dataOf(prim)->framesFreed;
    prim->frameData = nullptr;
    return 0;
}

inline ZvStatus forEachChild(Renderer* renderer, Prim* prim, PrimChildProc proc) {
    Data* d = dataOf(prim);
    if (d == nullptr) return 0;
    for (int i = 0; i < d->childCount; ++i) {
        const ZvStatus status = proc(renderer, d->children[i]);
        if (status != 0) return status;
    }
    return 0;
}

// The data holds one reference on each child and gives them back.
inline ZvStatus freeData(LibContext*, void* data) {
    auto* d = static_cast<Data*>(data);
    if (d == nullptr) return 0;
    for (int i = 0; i < d->childCount; ++i)
        releaseObject(&d->children[i]->header);
    freeBytes(d);
    return 0;
}

inline void addChild(Prim* parent, Prim* child) {
    Data* d = dataOf(parent);
    takeObject(&child->header);
    d->children[d->childCount++] = child;
}

// The application's released callback: frees the primitive as the bridge does.
inline ZvStatus released(Prim* prim) {
    ++log().released;
    log().lastReleased = prim;
    return freePrim(prim);
}

inline PrimClassOps ops() {
    PrimClassOps o{};
    o.bound = bound;
    o.prepare = prepare;
    o.freeScanData = freeScanData;
    o.freeFrameData = freeFrameData;
    o.forEachChild = forEachChild;
    o.freeData = freeData;
    return o;
}

// Gives a class of the context the test class's operations (to play a grid).
inline void fillClass(PrimClass* c) {
    c->bound = bound;
    c->prepare = prepare;
    c->freeScanData = freeScanData;
    c->freeFrameData = freeFrameData;
    c->forEachChild = forEachChild;
    c->freeData = freeData;
    c->released = released;
}

} // namespace tprim
