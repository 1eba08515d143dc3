// The Y-sort list and the entry of what starts on a line.
#include "renderer/scanline/YSort.h"

#include <algorithm>
#include <cstdlib>

#include "renderer/scanline/Skeleton.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ZbMemory.h"

YSortList* newYSortList(int16_t buckets, int32_t lineStep) {
    if (buckets < 1) buckets = 1;
    ObjectHeader* record = newObjectArray(sizeof(YSortList), sizeof(YSortBucketRec), buckets);
    if (record == nullptr) return nullptr;
    auto* list = reinterpret_cast<YSortList*>(record);
    list->lineStep = lineStep;
    list->bucketCount = buckets;
    list->limit = static_cast<int16_t>(buckets - 1);
    for (int32_t i = 0; i < buckets; ++i)
        list->buckets[i] = YSortBucketRec{nullptr, 0};
    return list;
}

ZvStatus addToYSortList(YSortList* list, YSortElement* element, int32_t y) {
    const int32_t bucket = bucketOfY(y);
    if (bucket < 0 || bucket > list->limit) return BAD_BUCKET;
    pushBucket(list, bucket, element);
    return 0;
}

void pushBucket(YSortList* list, int32_t bucket, YSortElement* element) {
    YSortBucketRec& b = list->buckets[bucket];
    element->previous = nullptr;
    element->next = b.first;
    if (b.first != nullptr) b.first->previous = element;
    b.first = element;
    ++b.count;
}

YSortElement* popBucket(YSortList* list, int32_t bucket) {
    YSortBucketRec& b = list->buckets[bucket];
    YSortElement* element = b.first;
    if (element == nullptr) return nullptr;
    b.first = element->next;
    if (b.first != nullptr) b.first->previous = nullptr;
    --b.count;
    element->next = nullptr;
    return element;
}

void lowerInsertionLimit(YSortList* list) {
    if (list->limit >= 0) --list->limit;
}

namespace {

// Orders the new band by x and merges it into the active one.
ZvStatus sortNewTrackers(Skeleton* s) {
    int32_t count = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        ++count;
    if (count == 0) return 0;
    if (count > s->sortCapacity) {
        auto* grown = static_cast<EdgeTracker**>(
            reallocBytes(s->sortArray, sizeof(EdgeTracker*) * static_cast<size_t>(count)));
        if (grown == nullptr && s->sortArray == nullptr)
            grown = static_cast<EdgeTracker**>(
                allocBytes(sizeof(EdgeTracker*) * static_cast<size_t>(count)));
        if (grown == nullptr) return NO_MEMORY;
        s->sortArray = grown;
        s->sortCapacity = count;
    }
    int32_t i = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        s->sortArray[i++] = t;
    // Stable, so trackers at one x keep the order in which they entered.
    std::stable_sort(s->sortArray, s->sortArray + count,
                     [](const EdgeTracker* a, const EdgeTracker* b) { return a->x < b->x; });
    EdgeTracker* previous = nullptr;
    for (i = 0; i < count; ++i) {
        EdgeTracker* t = s->sortArray[i];
        t->previous = previous;
        t->next = nullptr;
        if (previous != nullptr)
            previous->next = t;
        else
            s->fresh->first = t;
        previous = t;
    }
    s->fresh->last = previous;
    mergeBands(s->active, s->fresh);
    return 0;
}

} // namespace

ZvStatus YSortBucket(Renderer* renderer, int32_t bucket, Skeleton* skeleton) {
    skeleton->fresh->first = nullptr;
    skeleton->fresh->last = nullptr;
    skeleton->newTrackers = 0;
    YSortList* list = skeleton->ySort;
    if (bucket < 0 || bucket >= list->bucketCount) return BAD_BUCKET;
    while (YSortElement* element = popBucket(list, bucket)) {
        const ZvStatus status = element->reached(renderer, element->payload);
        putBlock(skeleton->elementPool, element);
        // What entered so far stays in the new band, which the frame's end clears.
        if (status != 0) return status;
    }
    if (skeleton->newTrackers == 0) return 0;
    return sortNewTrackers(skeleton);
}

void emptyYSortList(Skeleton* skeleton, YSortList* list) {
    for (int32_t b = 0; b < list->bucketCount; ++b) {
        while (YSortElement* element = popBucket(list, b)) {
            if (element->release != nullptr) element->release(skeleton, element->payload);
            putBlock(skeleton->elementPool, element);
        }
    }
}
