// The Y-sort list and the entry of what starts on a line.
#include "renderer/scanline/YSort.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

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

// A stable sort by x of a[0, n) through the scratch array of n more: runs
// sorted by insertion, then merged pairwise back and forth. Trackers at one x
// keep their order in the new band.
void sortByX(EdgeTracker** a, EdgeTracker** scratch, int32_t n) {
    constexpr int32_t kRun = 16;
    for (int32_t lo = 0; lo < n; lo += kRun) {
        const int32_t hi = std::min(lo + kRun, n);
        for (int32_t i = lo + 1; i < hi; ++i) {
            EdgeTracker* t = a[i];
            int32_t j = i;
            for (; j > lo && a[j - 1]->x > t->x; --j)
                a[j] = a[j - 1];
            a[j] = t;
        }
    }
    EdgeTracker** from = a;
    EdgeTracker** to = scratch;
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = from[j]->x < from[i]->x ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

// Orders the new band by x and merges it into the active one. The sort
// array holds twice the capacity: the trackers, then the merge scratch.
ZvStatus sortNewTrackers(Skeleton* s) {
    int32_t count = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        ++count;
    if (count == 0) return 0;
    if (count > s->sortCapacity) {
        const size_t bytes = sizeof(EdgeTracker*) * 2 * static_cast<size_t>(count);
        auto* grown = static_cast<EdgeTracker**>(reallocBytes(s->sortArray, bytes));
        if (grown == nullptr && s->sortArray == nullptr)
            grown = static_cast<EdgeTracker**>(allocBytes(bytes));
        if (grown == nullptr) return NO_MEMORY;
        s->sortArray = grown;
        s->sortCapacity = count;
    }
    int32_t i = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        s->sortArray[i++] = t;
    sortByX(s->sortArray, s->sortArray + s->sortCapacity, count);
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
