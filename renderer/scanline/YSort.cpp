// The Y-sort list and the entry of what starts on a line.
#include "renderer/scanline/YSort.h"

#include <algorithm>
#include <cstdint>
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
    element->inPayload = false;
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

// Below this many trackers insertion runs and merges beat the radix passes,
// whose counting tables cost the same whatever the count.
constexpr int32_t kRadixMin = 64;

// A tracker's x as a key whose unsigned order is the signed order of x.
uint32_t keyOf(const EdgeTracker* t) {
    return static_cast<uint32_t>(t->x) ^ 0x80000000u;
}

// Stable sort of a[0, n) by key through the scratch array b of n more:
// insertion runs of 16, then pairwise merges back and forth.
void mergeSortKeys(TrackerKey* a, TrackerKey* b, int32_t n) {
    constexpr int32_t kRun = 16;
    for (int32_t lo = 0; lo < n; lo += kRun) {
        const int32_t hi = std::min(lo + kRun, n);
        for (int32_t i = lo + 1; i < hi; ++i) {
            const TrackerKey t = a[i];
            int32_t j = i;
            for (; j > lo && a[j - 1].key > t.key; --j)
                a[j] = a[j - 1];
            a[j] = t;
        }
    }
    TrackerKey* from = a;
    TrackerKey* to = b;
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = from[j].key < from[i].key ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

// Stable sort of a[0, n) by key through b: one least-significant-digit pass
// per byte, skipping the bytes that every key shares.
void radixSortKeys(TrackerKey* a, TrackerKey* b, int32_t n) {
    int32_t counts[4][256] = {};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = a[i].key;
        ++counts[0][k & 0xFF];
        ++counts[1][(k >> 8) & 0xFF];
        ++counts[2][(k >> 16) & 0xFF];
        ++counts[3][k >> 24];
    }
    TrackerKey* from = a;
    TrackerKey* to = b;
    for (int32_t pass = 0; pass < 4; ++pass) {
        int32_t* count = counts[pass];
        const int32_t shift = 8 * pass;
        if (count[(from[0].key >> shift) & 0xFF] == n) continue;
        int32_t sum = 0;
        for (int32_t d = 0; d < 256; ++d) {
            const int32_t c = count[d];
            count[d] = sum;
            sum += c;
        }
        for (int32_t i = 0; i < n; ++i)
            to[count[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

// Orders the new band by x and merges it into the active one. Trackers at
// one x keep their order in the new band. The sort array holds twice the
// capacity: the keyed trackers, then the sort's scratch.
ZvStatus sortNewTrackers(Skeleton* s) {
    int32_t count = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        ++count;
    if (count == 0) return 0;
    if (count > s->sortCapacity) {
        const size_t bytes = sizeof(TrackerKey) * 2 * static_cast<size_t>(count);
        auto* grown = static_cast<TrackerKey*>(reallocBytes(s->sortArray, bytes));
        if (grown == nullptr && s->sortArray == nullptr)
            grown = static_cast<TrackerKey*>(allocBytes(bytes));
        if (grown == nullptr) return NO_MEMORY;
        s->sortArray = grown;
        s->sortCapacity = count;
    }
    TrackerKey* keys = s->sortArray;
    int32_t i = 0;
    for (EdgeTracker* t = s->fresh->first; t != nullptr; t = t->next)
        keys[i++] = TrackerKey{keyOf(t), t};
    if (count < kRadixMin)
        mergeSortKeys(keys, keys + s->sortCapacity, count);
    else
        radixSortKeys(keys, keys + s->sortCapacity, count);
    mergeSortedIntoBand(s->active, keys, count);
    s->fresh->first = nullptr;
    s->fresh->last = nullptr;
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
        const bool pooled = !element->inPayload;
        const ZvStatus status = element->reached(renderer, element->payload);
        if (pooled) putBlock(skeleton->elementPool, element);
        // What entered so far stays in the new band, which the frame's end clears.
        if (status != 0) return status;
    }
    if (skeleton->newTrackers == 0) return 0;
    return sortNewTrackers(skeleton);
}

void emptyYSortList(Skeleton* skeleton, YSortList* list) {
    for (int32_t b = 0; b < list->bucketCount; ++b) {
        while (YSortElement* element = popBucket(list, b)) {
            const bool pooled = !element->inPayload;
            if (element->release != nullptr) element->release(skeleton, element->payload);
            if (pooled) putBlock(skeleton->elementPool, element);
        }
    }
}
