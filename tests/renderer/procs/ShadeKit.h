// Aids of the procedure tests: a Proc made from a description and held for
// the length of a test, a sized shading batch, and light entries filled by
// hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ProcTestKit.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/ParamAccess.h"

// A Proc of one description (no list), one reference held.
class HeldProc {
  public:
    HeldProc(RenderGlobals* globals, const char* text) {
        status_ = descToProc(nullptr, globals, text, 0, &proc_);
        if (proc_ != nullptr) takeObject(&proc_->header);
    }
    ~HeldProc() {
        if (proc_ != nullptr) releaseObject(&proc_->header);
    }
    HeldProc(const HeldProc&) = delete;
    HeldProc& operator=(const HeldProc&) = delete;
    Proc* get() const { return proc_; }
    Proc* operator->() const { return proc_; }
    ZvStatus status() const { return status_; }
    // prepare, as a frame does it.
    ZvStatus prepare() const { return proc_->ops.prepare(proc_, 0); }
    ZvStatus shade(ShdrContext* ctx, void* out, int32_t n) const {
        return proc_->ops.shade(proc_, ctx, out, n);
    }

  private:
    Proc* proc_ = nullptr;
    ZvStatus status_ = 0;
};

// A batch of the given capacity sized for a layout word.
class Batch {
  public:
    explicit Batch(int32_t layout, int32_t capacity = 32, int32_t floatsPerVertex = 0)
        : ctx_(newShdrContext(capacity)) {
        EXPECT_EQ(sizeShdrContext(ctx_, layout | 0x400000, floatsPerVertex), 0);
        ctx_->sampleCount = capacity;
    }
    ~Batch() { freeShdrContext(ctx_); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ShdrContext* operator->() const { return ctx_; }
    ShdrContext* get() const { return ctx_; }

    // Every sample's vector of an n x 3 array.
    static void fill3(float* array, int32_t n, float x, float y, float z) {
        for (int32_t i = 0; i < n; ++i) {
            array[3 * i] = x;
            array[3 * i + 1] = y;
            array[3 * i + 2] = z;
        }
    }
    // Hands the light entries to the batch.
    void setLights(std::vector<LightEntry>& entries) {
        ctx_->lights = entries.data();
        ctx_->lightCount = static_cast<int16_t>(entries.size());
    }

  private:
    ShdrContext* ctx_;
};

// A light entry of one colour and direction for every sample (no Proc).
inline LightEntry lightEntry(const float rgba[4], const float* dir) {
    LightEntry e;
    std::memset(&e, 0, sizeof e);
    e.flags = dir == nullptr ? LIGHT_NO_DIRECTION : 0;
    for (int i = 0; i < LIGHT_SAMPLES; ++i) {
        std::memcpy(e.colors[i], rgba, 4 * sizeof(float));
        if (dir != nullptr) std::memcpy(e.dirs[i], dir, 3 * sizeof(float));
    }
    return e;
}
