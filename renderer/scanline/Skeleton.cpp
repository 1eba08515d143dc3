// The frame skeleton: construction, bands of active edges, the scan loop and
// the release of everything a frame took.
#include "renderer/scanline/Skeleton.h"

#include <cstring>
#include <initializer_list>

#include "renderer/core/ClipInfo.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/scanline/AAAState.h"
#include "renderer/scanline/Edges.h"
#include "renderer/scanline/PENStep.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/TimingLog.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Builds the state of a scan-line frame, runs the loop from the highest line down to 0 and gives
// back what was taken. initRender makes the skeleton and its block pools; aascan resets it and
// runs scanLines, which for each line steps the active band, takes in the line's Y-sort bucket and
// lets the output draw. The active band is kept ordered by x by bumpBand and the merge functions.
// Releasing the last reference leads to destroySkeleton, which empties bands and lists before it
// frees the pools their blocks came from.
constexpr int32_t kPoolFirst = 20;
constexpr int32_t kPoolGrow = 20;
constexpr int32_t kElementGrow = 80;

void releaseRecord(void* record) {
    releaseObject(static_cast<ObjectHeader*>(record));
}

// Sub-lines per output row and the sub-lines above the first row, by mode.
void modeGrid(int32_t mode, int32_t* perRow, int32_t* offset) {
    // The frame height includes the offset: mode 5 with height 403 has (403 - 3) / 4 = 100 rows.
    // Modes 5 and 8 share four lines per row but differ in offset.
    switch (mode) {
    case 3:
    case 6:
        *perRow = 2;
        *offset = 1;
        break;
    case 4:
    case 7:
        *perRow = 3;
        *offset = 1;
        break;
    case 5:
        *perRow = 4;
        *offset = 3;
        break;
    case 8:
        *perRow = 4;
        *offset = 1;
        break;
    default:
        *perRow = 1;
        *offset = 0;
        break;
    }
}

// A callback's answer as a status: TERMINATE added, -1 kept.
ZvStatus terminating(int32_t answer) {
    return answer == ZV_ABORT ? ZV_ABORT : (answer | TERMINATE);
}

// The progress report of a line: false when the line reports nothing.
bool progressOf(int32_t mode, int32_t height, int32_t line, int32_t* row, int32_t* total) {
    const int32_t below = height - line - 1;
    switch (mode) {
    case 3:
    case 6:
        *row = below >> 1;
        *total = (height - 1) >> 1;
        return line % 2 == 0 && *row > 0;
    case 4:
    case 7:
        *row = below / 3;
        *total = (height - 1) / 3;
        return line % 3 == 0 && *row > 0;
    case 5:
    case 8:
        *row = below >> 2;
        *total = (height - 1) >> 2;
        return line % 4 == 0 && *row > 0;
    default:
        *row = height - line;
        *total = height;
        return true;
    }
}

// Spans of the stack and of the finished list go back to their pool.
void returnSpans(Skeleton* s) {
    for (Span** list : {&s->spanStack, &s->finished}) {
        while (*list != nullptr) {
            // The head moves on before the block goes back, since the span must not be read once
            // the pool has it.
            Span* span = *list;
            *list = span->next;
            putBlock(s->spanPool, span);
        }
    }
}

// Gives back every record the frame still holds: trackers of both bands, and
// what is left in the Y-sort list runs its release procedure once.
void endFrameRecords(Skeleton* skeleton) {
    freeEndedTrackers(skeleton);
    if (skeleton->active != nullptr) clearBand(skeleton, skeleton->active);
    if (skeleton->fresh != nullptr) clearBand(skeleton, skeleton->fresh);
    skeleton->newTrackers = 0;
    if (skeleton->ySort != nullptr) {
        emptyYSortList(skeleton, skeleton->ySort);
        // scanLines lowers the limit line by line, so it is set back to the last bucket for the
        // next frame.
        skeleton->ySort->limit = static_cast<int16_t>(skeleton->ySort->bucketCount - 1);
    }
    returnSpans(skeleton);
}

// The scan lines of every line of the frame; the status of the loop.
ZvStatus scanLines(Renderer* renderer, Skeleton* s) {
    OutputDesc* desc = s->output;
    const OutputSpec* outSpec = renderer->outputSpec;
    const int32_t height = desc->height;
    const int32_t mode = desc->outputMode;
    int32_t perRow = 1, offset = 0;
    modeGrid(mode, &perRow, &offset);
    const int32_t rows = (height - offset) / perRow;
    const int16_t outFlags = outSpec != nullptr ? outSpec->outputFlags : 0;
    const bool fields = (outFlags & (OUTPUT_ODD_ROWS | OUTPUT_EVEN_ROWS)) != 0;
    const bool crop = (outFlags & OUTPUT_CROP) != 0;
    const int32_t cropFirst = height - renderer->cropTop - renderer->cropHeight;
    const int32_t cropEnd = height - renderer->cropTop;
    if (s->aaaActive != 0 && s->aaaState != nullptr)
        aaaStartFrame(static_cast<AAAState*>(s->aaaState));

    // Decremented before use: aascan sets line to the height, so the first line handled is height
    // - 1.
    while (--s->line >= 0) {
        const int32_t l = s->line;
        s->lineY -= s->viewPort->lineStep;
        // Trackers parked on the previous line go first, since drawing was allowed to use them
        // until now; bumpBand may then park new ones for this line. Active edges are stepped to
        // this line before its bucket is taken in. All this happens for lines that are not drawn
        // too, or the edges would be out of step at the next drawn one.
        freeEndedTrackers(s);
        bumpBand(s->active, s);
        ZvStatus status = YSortBucket(renderer, l, s);
        if (status != 0) return status;

        bool drawn = true;
        if (fields && l < height - offset) {
            const int32_t j = rows - l / perRow - 1;
            drawn = ((outFlags & OUTPUT_EVEN_ROWS) != 0 && j % 2 == 0) ||
                    ((outFlags & OUTPUT_ODD_ROWS) != 0 && j % 2 != 0);
        }
        bool skipRest = false;
        if (drawn) {
            if (!crop || (cropFirst <= l && l < cropEnd)) {
                status = desc->scanLine(renderer, desc);
                if (status != 0) return status;
                // The adaptive modes finish their sub-line here, spans or none.
                if (s->aaaActive != 0 && s->aaaState != nullptr && desc->rowBuffer != nullptr)
                    aaaFlushLine(static_cast<AAAState*>(s->aaaState), *desc->rowBuffer);
                // Left out in a depth pass.
                if ((s->flags & SKELETON_DEPTH_PASS) == 0) finishRunLine(s, desc);
            }
            if (crop) {
                // In the modes with one line per row r starts at 1, so cropY 10 with cropHeight 5
                // keeps rows 11 to 15.
                const int32_t r = outputRowOfLine(mode, height, l);
                skipRest = (r <= outSpec->cropY || r > outSpec->cropY + outSpec->cropHeight) &&
                           (outFlags & OUTPUT_CROP_ALL_ROWS) == 0;
            }
        }
        if (!skipRest) {
            lowerInsertionLimit(s->ySort);
            int32_t row = 0, total = 0;
            // progressOf is asked last, and its row and total are used only when it returns true.
            if (drawn && renderer->lineDone != nullptr &&
                progressOf(mode, height, l, &row, &total)) {
                const int32_t answer = renderer->lineDone(renderer->outputSpec, row, total);
                if (answer != 0) return terminating(answer);
            }
        }
        // Outside the crop and field tests, so the application can stop the frame on any line that
        // got this far.
        if (renderer->abortCheck != nullptr) {
            const int32_t answer = renderer->abortCheck(renderer->appObject);
            if (answer != 0) return terminating(answer);
        }
    }
    return 0;
}

} // namespace

int32_t outputRowOfLine(int32_t mode, int32_t height, int32_t line) {
    switch (mode) {
    case 3:
    case 6:
        return (height - line - 1) >> 1;
    case 4:
    case 7:
        return (height - line - 1) / 3;
    case 5:
    case 8:
        return (height - line - 1) >> 2;
    default:
        return height - line;
    }
}

// Construction.
Skeleton* newSkeleton(LibContext* context, const Camera* /*camera*/, OutputDesc* desc,
                      OutputSpec* outSpec, int32_t flags) {
    logTimer("newSkeleton");
    ObjectHeader* record = newObject(sizeof(Skeleton));
    if (record == nullptr) return nullptr;
    auto* s = reinterpret_cast<Skeleton*>(record);
    // The header was set up by newObject and must survive, so only the rest is zeroed. The zeros
    // also let cleanSkeleton run on a half-built skeleton, as it tests most pointers for null.
    std::memset(reinterpret_cast<char*>(s) + sizeof(ObjectHeader), 0,
                sizeof(Skeleton) - sizeof(ObjectHeader));
    // Set before the first step that can fail, so that releasing the record on an error path runs
    // the full take-down.
    record->destroy = destroySkeleton;
    takeObject(record);
    s->flags = static_cast<int16_t>(flags);
    s->nextPositiveId = 1;
    s->nextNegativeId = -1;
    s->outputSpec = outSpec;
    s->libContext = context;
    s->active = newBand();
    s->fresh = newBand();
    s->viewPort = reinterpret_cast<ViewPort*>(newObject(sizeof(ViewPort)));
    if (s->active == nullptr || s->fresh == nullptr || s->viewPort == nullptr) {
        releaseObject(record);
        return nullptr;
    }
    takeObject(&s->active->header);
    takeObject(&s->fresh->header);
    takeObject(&s->viewPort->header);
    ViewPort* vp = s->viewPort;
    vp->x0 = 0;
    vp->y0 = 0;
    // Sizes are 16.16 fixed point: width 640 becomes 41943040, and 0x10000 is a step of one line
    // or pixel. Widths and heights must stay below 32768 to fit.
    vp->x1 = static_cast<int32_t>(desc->width) << 16;
    vp->y1 = static_cast<int32_t>(desc->height) << 16;
    vp->lineStep = 0x10000;
    vp->inverseStep = 0x10000;
    vp->xStep = 0x10000;
    vp->xInverseStep = 0x10000;
    s->ySort = newYSortList(desc->height, vp->lineStep);
    if (s->ySort == nullptr) {
        releaseObject(record);
        return nullptr;
    }
    takeObject(&s->ySort->header);
    s->line = desc->height - 1;
    const char* names[3] = {"trueGouraudR", "trueFlat", "trueGouraudRT"};
    Proc** slots[3] = {&s->gouraudR, &s->flat, &s->gouraudRT};
    for (int i = 0; i < 3; ++i) {
        // A failure of any of the three ends construction; procs made earlier sit in their slots
        // and go with the record.
        if (shadingHooks().makeNamedProc(context, nullptr, names[i], slots[i]) != 0) {
            releaseObject(record);
            return nullptr;
        }
    }
    return s;
}

ZvStatus initRender(Skeleton** skeleton, OutputDesc* desc, LibContext* context, int32_t flags,
                    const ViewBox* viewBox, const Camera* camera, OutputSpec* outSpec) {
    *skeleton = nullptr;
    Skeleton* s = newSkeleton(context, camera, desc, outSpec, flags);
    if (s == nullptr) return NO_MEMORY;
    // From here the skeleton holds the output, so each failure below also releases desc and its
    // buffers through cleanSkeleton.
    takeObject(&desc->header);
    s->output = desc;
    s->clipInfo = newClipInfo(viewBox, camera);
    if (s->clipInfo != nullptr) takeObject(&s->clipInfo->header);
    logTimer("ET");
    s->trackerPool = newBlockMgr(sizeof(EdgeTracker), kPoolFirst, kPoolGrow);
    logTimer("YSE");
    s->elementPool = newBlockMgr(sizeof(YSortElement), kPoolFirst, kElementGrow);
    logTimer("PE");
    // Only the block counts are stored for pens; their pools stay null here.
    s->penFirstCount = kPoolFirst;
    s->penGrowCount = kPoolGrow;
    logTimer("LE");
    s->lenPool = newBlockMgr(sizeof(LEN), kPoolFirst, kPoolGrow);
    s->penTemplate = EdgeTracker{};
    // bumpBand recognizes a pen by comparing against this class address.
    s->penTemplate.edgeClass = &PEN_CLASS;
    logTimer("Span");
    s->spanPool = newBlockMgr(sizeof(Span), kPoolFirst, kPoolGrow);
    if (s->clipInfo == nullptr || s->trackerPool == nullptr || s->elementPool == nullptr ||
        s->lenPool == nullptr || s->spanPool == nullptr) {
        releaseObject(&s->header);
        return NO_MEMORY;
    }
    // Modes 6 to 8 are the adaptive ones and need a state of their own.
    if (outSpec != nullptr && outSpec->outputMode >= 6 && outSpec->outputMode <= 8) {
        auto* state = static_cast<AAAState*>(allocBytes(sizeof(AAAState)));
        const ZvStatus status =
            state != nullptr ? aaaInit(state, outSpec, flags, kAAADefaultTolerance) : NO_MEMORY;
        if (status != 0) {
            // The state is not yet in the skeleton, so the release below will not touch it and it
            // is freed here.
            freeBytes(state);
            releaseObject(&s->header);
            return status;
        }
        s->aaaState = state;
        s->aaaActive = 1;
    }
    *skeleton = s;
    return 0;
}

// Take-down.
void cleanSkeleton(Skeleton* s) {
    // Everything that gives blocks back to a pool happens here while the pools still exist;
    // destroySkeleton frees those afterwards. Fields are nulled as they go, so a second run finds
    // nothing left to release.
    logTimer("cleanOutput");
    if (s->output != nullptr) {
        freeOutputBuffers(s->output);
        releaseObject(&s->output->header);
        s->output = nullptr;
    }
    freeEndedTrackers(s);
    for (Band** band : {&s->active, &s->fresh}) {
        if (*band != nullptr) {
            clearBand(s, *band);
            releaseObject(&(*band)->header);
            *band = nullptr;
        }
    }
    freeBytes(s->sortArray);
    s->sortArray = nullptr;
    s->sortCapacity = 0;
    if (s->viewPort != nullptr) releaseObject(&s->viewPort->header);
    s->viewPort = nullptr;
    if (s->ySort != nullptr) {
        emptyYSortList(s, s->ySort);
        releaseObject(&s->ySort->header);
        s->ySort = nullptr;
    }
    // Elements still pending own a payload. Its release procedure, when there is one, must run
    // before the element returns to the pool, because it is read from the element.
    while (s->pending != nullptr) {
        YSortElement* element = s->pending;
        s->pending = element->next;
        if (element->release != nullptr) element->release(s, element->payload);
        putBlock(s->elementPool, element);
    }
    s->pendingCount = 0;
    logTimer("OD");
    releaseRecord(s->atmosphereList);
    s->atmosphereList = nullptr;
    if (s->clipInfo != nullptr) releaseObject(&s->clipInfo->header);
    s->clipInfo = nullptr;
    freeBytes(s->depthMapName);
    s->depthMapName = nullptr;
    for (Proc** proc : {&s->gouraudR, &s->flat, &s->gouraudRT, &s->errorProc}) {
        releaseRecord(*proc);
        *proc = nullptr;
    }
    logTimer("GP");
    returnSpans(s);
    if (s->aaaState != nullptr) {
        aaaFree(static_cast<AAAState*>(s->aaaState));
        freeBytes(s->aaaState);
        s->aaaState = nullptr;
    }
    s->aaaActive = 0;
}

ZvStatus destroySkeleton(ObjectHeader* record) {
    auto* s = reinterpret_cast<Skeleton*>(record);
    cleanSkeleton(s);
    // The pools come after cleanSkeleton, whose trackers, elements and spans go back into them,
    // and the skeleton itself comes last because it holds their pointers.
    for (BlockMgr*& pool : s->penPools) {
        freeBlockMgr(pool);
        pool = nullptr;
    }
    freeBlockMgr(s->lenPool);
    freeBlockMgr(s->trackerPool);
    freeBlockMgr(s->elementPool);
    freeBlockMgr(s->spanPool);
    freeBytes(s);
    return 0;
}

// Bands.
Band* newBand() {
    // The band is returned without a reference taken; newSkeleton takes it once all its parts
    // exist.
    auto* band = reinterpret_cast<Band*>(newObject(sizeof(Band)));
    if (band == nullptr) return nullptr;
    band->first = nullptr;
    band->last = nullptr;
    return band;
}

// Puts the tracker at the front without regard to x, so a band filled this way must be sorted
// before mergeBands can use it.
void addToBand(Skeleton* skeleton, Band* band, EdgeTracker* tracker) {
    tracker->previous = nullptr;
    tracker->next = band->first;
    if (band->first != nullptr)
        band->first->previous = tracker;
    else
        band->last = tracker;
    band->first = tracker;
    ++skeleton->newTrackers;
}

namespace {

void unlink(Band* band, EdgeTracker* t) {
    if (t->previous != nullptr)
        t->previous->next = t->next;
    else
        band->first = t->next;
    if (t->next != nullptr)
        t->next->previous = t->previous;
    else
        band->last = t->previous;
    // The links are cleared, so a caller that goes on walking the band has to read next
    // beforehand.
    t->next = nullptr;
    t->previous = nullptr;
}

// Links the chain first..last, linked among themselves, into the band right
// before `at` (at the end for null).
void spliceBefore(Band* band, EdgeTracker* at, EdgeTracker* first, EdgeTracker* last) {
    EdgeTracker* before = at != nullptr ? at->previous : band->last;
    first->previous = before;
    if (before != nullptr)
        before->next = first;
    else
        band->first = first;
    last->next = at;
    if (at != nullptr)
        at->previous = last;
    else
        band->last = last;
}

// Links t right after `after` (at the front for null).
void linkAfter(Band* band, EdgeTracker* after, EdgeTracker* t) {
    t->previous = after;
    t->next = after != nullptr ? after->next : band->first;
    if (t->next != nullptr)
        t->next->previous = t;
    else
        band->last = t;
    if (after != nullptr)
        after->next = t;
    else
        band->first = t;
}

} // namespace

void bumpBand(Band* band, Skeleton* skeleton) {
    // One pass of insertion sort: the trackers before t are already stepped and in order, so t is
    // only ever moved towards the front. This stays cheap because edges seldom cross between two
    // lines.
    EdgeTracker* t = band->first;
    while (t != nullptr) {
        // The flag was set on an earlier step or on entry, so the tracker has had its last line
        // and is freed without another step.
        if ((t->flags & TRACKER_ENDS) != 0) {
            t = removeFromBand(skeleton, band, t);
            continue;
        }
        // Cleared first, because stepping sets the flags that hold for the new line.
        t->flags = 0;
        int32_t x = t->x;
        if (t->edgeClass == &PEN_CLASS) {
            auto* pen = static_cast<PEN*>(t->edge);
            stepPEN(skeleton, pen, &t->flags);
            x = pen->values[0];
            // The parked tracker is freed at the start of the next line, not now. In the adaptive
            // modes it stays in the band and is removed by the test above on the next bump.
            if ((t->flags & TRACKER_ENDS) != 0 && skeleton->aaaActive == 0) {
                // Ended on this line: kept out of the band as an edge that
                // enters ended is.
                t->x = x;
                // Read before unlinking, which clears next, and before next is reused for the
                // ended list.
                EdgeTracker* next = t->next;
                unlink(band, t);
                t->next = skeleton->endedTrackers;
                skeleton->endedTrackers = t;
                t = next;
                continue;
            }
        } else {
            t->edgeClass->bump(skeleton, t->edge, &t->flags, &x);
        }
        t->x = x;
        EdgeTracker* next = t->next;
        EdgeTracker* before = t->previous;
        if (before != nullptr && x < before->x) {
            // Stops at an equal x, so trackers at the same x keep their order. With 10, 20 and a
            // third stepping from 30 to 15, the search passes 20 and stops at 10, giving 10, 15,
            // 20.
            while (before != nullptr && before->x > x)
                before = before->previous;
            unlink(band, t);
            linkAfter(band, before, t);
        }
        t = next;
    }
}

void mergeBands(Band* active, Band* fresh) {
    // Both bands must be in ascending x; each is then walked once. Active 5, 10, 20 and fresh 7,
    // 10, 25 become 5, 7, 10, 10, 20, 25, with the new 10 ahead of the old one, as the first loop
    // stops at equal x.
    EdgeTracker* at = active->first;
    EdgeTracker* t = fresh->first;
    while (t != nullptr) {
        while (at != nullptr && at->x < t->x)
            at = at->next;
        // The run of new trackers that goes before `at`.
        EdgeTracker* runEnd = t;
        while (runEnd->next != nullptr && (at == nullptr || runEnd->next->x <= at->x))
            runEnd = runEnd->next;
        // Read before the splice, which overwrites runEnd->next.
        EdgeTracker* rest = runEnd->next;
        spliceBefore(active, at, t, runEnd);
        t = rest;
    }
    // The trackers now belong to the active band; a fresh band still pointing at them would free
    // them a second time when cleared.
    fresh->first = nullptr;
    fresh->last = nullptr;
}

namespace {

// A tracker out of every band goes with its edge.
void freeTracker(Skeleton* skeleton, EdgeTracker* tracker) {
    // Read before the edge is freed: when the tracker is part of its edge, it is gone after that
    // call and must not be put into the pool.
    const bool inEdge = tracker->edgeClass->trackerInEdge;
    tracker->edgeClass->free(skeleton, tracker->edge);
    if (!inEdge) putBlock(skeleton->trackerPool, tracker);
}

} // namespace

void mergeSortedIntoBand(Band* active, const TrackerKey* sorted, int32_t count) {
    // Does what mergeBands does, but takes the new trackers from an array that must be ordered by
    // tracker->x. Their old links are overwritten, so they must no longer be in use by another
    // band. A count of 0 changes nothing.
    EdgeTracker* at = active->first;
    for (int32_t i = 0; i < count;) {
        EdgeTracker* first = sorted[i++].tracker;
        while (at != nullptr && at->x < first->x)
            at = at->next;
        // The run of new trackers that goes before `at`, linked in order.
        EdgeTracker* last = first;
        while (i < count && (at == nullptr || sorted[i].tracker->x <= at->x)) {
            EdgeTracker* t = sorted[i++].tracker;
            // Only the links inside the run are set here; spliceBefore sets the two outer ones.
            last->next = t;
            t->previous = last;
            last = t;
        }
        spliceBefore(active, at, first, last);
    }
}

EdgeTracker* removeFromBand(Skeleton* skeleton, Band* band, EdgeTracker* tracker) {
    // Saved because the tracker may no longer exist after freeTracker; returning it lets callers
    // go on walking the band.
    EdgeTracker* next = tracker->next;
    unlink(band, tracker);
    freeTracker(skeleton, tracker);
    return next;
}

void freeEndedTrackers(Skeleton* skeleton) {
    while (EdgeTracker* t = skeleton->endedTrackers) {
        // The head moves on first, since freeing the tracker ends the use of its next link.
        skeleton->endedTrackers = t->next;
        freeTracker(skeleton, t);
    }
}

void clearBand(Skeleton* skeleton, Band* band) {
    EdgeTracker* t = band->first;
    while (t != nullptr)
        t = removeFromBand(skeleton, band, t);
}

// The scan loop.
ZvStatus aascan(Renderer* renderer) {
    Skeleton* s = rendererSkeleton(renderer);
    if (s == nullptr || s->output == nullptr) return INVALID_ARGUMENT;
    OutputDesc* desc = s->output;
    // Whatever an earlier frame left is dropped, so that each scan starts with empty bands.
    freeEndedTrackers(s);
    clearBand(s, s->active);
    clearBand(s, s->fresh);
    s->newTrackers = 0;
    s->lineY = s->viewPort->y1 - s->viewPort->y0;
    s->line = desc->height;

    if (renderer->frameStart != nullptr) {
        const int32_t answer = renderer->frameStart(renderer->outputSpec);
        if (answer != 0) {
            // startFrame has not run yet, so endFrame is not called; the same holds when
            // startFrame itself fails.
            endFrameRecords(s);
            return terminating(answer);
        }
    }
    ZvStatus status = desc->startFrame(s);
    if (status != 0) {
        endFrameRecords(s);
        return status;
    }
    status = scanLines(renderer, s);
    // Called even when the loop failed or was stopped, to pair with startFrame. The returned
    // status is still that of the loop.
    desc->endFrame(s);
    if (renderer->frameEnd != nullptr) renderer->frameEnd(renderer->outputSpec);
    endFrameRecords(s);
    return status;
}
