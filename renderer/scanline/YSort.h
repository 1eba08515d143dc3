// The Y-sort list: one bucket per scan line holding what starts on that line
// (edges, deferred primitives, instance end markers), each element with the
// procedure that runs when the scan reaches it and the one that releases it.
//
// Invariants: a bucket's count is the number of elements linked from its
// first; no element is ever added above the insertion limit, which starts at
// the top bucket and moves down one bucket per finished line, so every
// element is reached exactly once or released once when the skeleton is
// cleaned.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct Renderer;
struct Skeleton;

using ReachedProc = ZvStatus (*)(Renderer* renderer, void* payload);
using ReleaseProc = void (*)(Skeleton* skeleton, void* payload);

// An element comes from the skeleton's element pool and goes back to it once
// reached or released, unless it is part of its payload's record
// (inPayload), which its reached procedure keeps and its release frees.
struct YSortElement {
    YSortElement* next;
    ReachedProc reached;
    ReleaseProc release;
    void* payload;
    YSortElement* previous;
    bool inPayload;
};

struct YSortBucketRec {
    YSortElement* first;
    int32_t count;
};

struct YSortList {
    ObjectHeader header; // destroy = freeObject
    int32_t lineStep;
    int16_t bucketCount;
    int16_t limit; // the highest bucket that may still receive elements
    YSortBucketRec buckets[1];
};

// A list of the given buckets (at least 1), all empty; null when out of memory.
YSortList* newYSortList(int16_t buckets, int32_t lineStep);

// The bucket of a 16.16 y: the line at or below it (0 for y = 0). Worked in
// 64 bits, so the lowest y gives its bucket rather than overflowing.
inline int32_t bucketOfY(int32_t y) {
    return y == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(y) - 1) >> 16);
}

// Schedules an element on the bucket of y: BAD_BUCKET below 0 or above the
// insertion limit.
ZvStatus addToYSortList(YSortList* list, YSortElement* element, int32_t y);

// Pushes at the front of a bucket, as an element of the pool; pops from the
// front (null when empty).
void pushBucket(YSortList* list, int32_t bucket, YSortElement* element);
YSortElement* popBucket(YSortList* list, int32_t bucket);

// The line is finished: nothing more may start on its bucket.
void lowerInsertionLimit(YSortList* list);

// Runs everything that starts on the bucket's line (also what its elements
// schedule on it meanwhile), sorts the trackers they entered by x and merges
// them into the active band.
ZvStatus YSortBucket(Renderer* renderer, int32_t bucket, Skeleton* skeleton);

// Runs the release procedure of every element still in the list once and
// gives the elements back to the skeleton's pool.
void emptyYSortList(Skeleton* skeleton, YSortList* list);
