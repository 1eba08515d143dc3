// What a bounding-box node asks of the scan about its pending children:
// the primitive of a Y-sort element, its expansion right away (a ray reached
// the box before the scan reached the element), and its removal from the
// bucket where it waits. The module registers these with the box node at
// load.
#include "renderer/core/BoxNode.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/BlockMgr.h"

namespace {

void* entryObject(void* entry) {
    return static_cast<YSortElement*>(entry)->payload;
}

// The element runs as if the scan had reached it, then goes back to its pool.
ZvStatus expandEntry(void* skeleton, void* entry) {
    auto* s = static_cast<Skeleton*>(skeleton);
    auto* e = static_cast<YSortElement*>(entry);
    const ZvStatus status = e->reached(s->renderer, e->payload);
    putBlock(s->elementPool, e);
    return status;
}

// Unlinks the element from the bucket of y, or from the pending list for the
// bucket above the image: 0, or 1 when it is not there.
ZvStatus removeFromYBucket(void* skeleton, void* entry, int32_t y) {
    auto* s = static_cast<Skeleton*>(skeleton);
    auto* e = static_cast<YSortElement*>(entry);
    YSortList* list = s->ySort;
    int32_t index = 0;
    const ZvStatus status = yBucketIndex(y, list->bucketCount - 1, &index);
    if (status != 0) return status;
    if (index == YBUCKET_ABOVE_INDEX) {
        for (YSortElement* p = s->pending; p != nullptr; p = p->next) {
            if (p != e) continue;
            if (e->previous != nullptr)
                e->previous->next = e->next;
            else
                s->pending = e->next;
            if (e->next != nullptr) e->next->previous = e->previous;
            e->next = nullptr;
            e->previous = nullptr;
            --s->pendingCount;
            return 0;
        }
        return 1;
    }
    YSortBucketRec& bucket = list->buckets[index];
    for (YSortElement* p = bucket.first; p != nullptr; p = p->next) {
        if (p != e) continue;
        if (e->previous != nullptr)
            e->previous->next = e->next;
        else
            bucket.first = e->next;
        if (e->next != nullptr) e->next->previous = e->previous;
        e->next = nullptr;
        e->previous = nullptr;
        --bucket.count;
        return 0;
    }
    return 1;
}

[[maybe_unused]] const bool kRegistered = [] {
    YSortHooks hooks{};
    hooks.entryObject = entryObject;
    hooks.expandEntry = expandEntry;
    hooks.removeFromYBucket = removeFromYBucket;
    setYSortHooks(hooks);
    return true;
}();

} // namespace
