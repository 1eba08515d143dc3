// A library context, a scanline-type renderer and a frame skeleton over an
// output descriptor made from the test's output record, with callbacks that
// record what the scan loop told them. Everything is counted memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/Edges.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace sfix {

inline OutputSpec outSpec(int16_t width, int16_t height, int16_t mode) {
    OutputSpec s{};
    s.width = width;
    s.height = height;
    s.pixelAspectX = 1.0f;
    s.pixelAspectY = 1.0f;
    s.outputMode = mode;
    s.edgeSubsamples = 1;
    return s;
}

// What the callbacks of the current test saw and answer.
struct Log {
    std::vector<int32_t> rows;
    std::vector<int32_t> totals;
    std::vector<int32_t> scannedLines;
    int32_t frameStarts = 0;
    int32_t frameEnds = 0;
    int32_t lineAnswer = 0;
    int32_t answerAfter = 0; // answer on this progress call (1-based), 0 never
    int32_t startAnswer = 0;
    int32_t abortAnswer = 0;
    Skeleton* skeleton = nullptr;
    // The x of the active trackers that do not end, per scanned line.
    std::vector<std::vector<int32_t>> trackerX;
};

inline Log& log() {
    static Log l;
    return l;
}

inline int32_t onFrameStart(OutputSpec*) {
    ++log().frameStarts;
    return log().startAnswer;
}
inline int32_t onFrameEnd(OutputSpec*) {
    ++log().frameEnds;
    return 0;
}
inline int32_t onLineDone(OutputSpec*, int32_t row, int32_t total) {
    log().rows.push_back(row);
    log().totals.push_back(total);
    if (log().answerAfter != 0 && static_cast<int32_t>(log().rows.size()) == log().answerAfter)
        return log().lineAnswer;
    return 0;
}
inline int32_t onAbortCheck(void*) {
    return log().abortAnswer;
}

// A scan step that records the line and its active trackers.
inline ZvStatus recordLine(Renderer*, OutputDesc*) {
    Skeleton* s = log().skeleton;
    log().scannedLines.push_back(s->line);
    std::vector<int32_t> xs;
    for (EdgeTracker* t = s->active->first; t != nullptr; t = t->next)
        if ((t->flags & TRACKER_ENDS) == 0) xs.push_back(t->x);
    log().trackerX.push_back(xs);
    return 0;
}

// Blocks of a pool that are handed out.
inline int32_t inUse(const BlockMgr* pool) {
    return pool == nullptr ? 0 : pool->made - pool->left - pool->freeCount;
}

// A bare counted primitive with no class operations but the ones a test sets.
struct TestPrim {
    Prim prim;
    PrimClass primClass;
};

inline int32_t& scanDataFreed() {
    static int32_t n = 0;
    return n;
}

inline ZvStatus countFreeScanData(Renderer*, Prim*) {
    ++scanDataFreed();
    return 0;
}

inline Prim* newTestPrim() {
    auto* t = reinterpret_cast<TestPrim*>(newObject(sizeof(TestPrim)));
    std::memset(reinterpret_cast<char*>(t) + sizeof(ObjectHeader), 0,
                sizeof(TestPrim) - sizeof(ObjectHeader));
    t->prim.primClass = &t->primClass;
    t->primClass.freeScanData = countFreeScanData;
    takeObject(&t->prim.header);
    return &t->prim;
}

} // namespace sfix

// A renderer and a skeleton over the output record made in make().
class ScanTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        sfix::log() = sfix::Log{};
        sfix::scanDataFreed() = 0;
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
    }

    // Makes renderer, output descriptor and skeleton; false when any fails.
    bool make(const OutputSpec& s, int16_t flags = 0) {
        spec_ = s;
        if (createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                           nullptr, "") != 0)
            return false;
        takeObject(&renderer_->header);
        ownTypeData_ = renderer_->typeData; // the renderer's own, for its finish
        renderer_->flags = flags;
        if (createOutputDesc(&spec_, renderer_, flags, &desc_) != 0) return false;
        takeObject(&desc_->header);
        if (initRender(&skeleton_, desc_, context_, flags, renderer_->globals.viewBox,
                       &renderer_->camera, &spec_) != 0)
            return false;
        typeData_.skeleton = skeleton_;
        renderer_->typeData = &typeData_;
        skeleton_->renderer = renderer_;
        sfix::log().skeleton = skeleton_;
        renderer_->frameStart = sfix::onFrameStart;
        renderer_->lineDone = sfix::onLineDone;
        renderer_->frameEnd = sfix::onFrameEnd;
        return openOutput(skeleton_) == 0;
    }

    void TearDown() override {
        if (skeleton_ != nullptr) {
            closeOutput(skeleton_);
            releaseObject(&skeleton_->header);
        }
        if (desc_ != nullptr) releaseObject(&desc_->header);
        if (renderer_ != nullptr) {
            renderer_->typeData = ownTypeData_;
            releaseObject(&renderer_->header);
        }
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputDesc* desc_ = nullptr;
    Skeleton* skeleton_ = nullptr;
    ScanTypeData typeData_{};
    void* ownTypeData_ = nullptr;
    OutputSpec spec_{};
};
