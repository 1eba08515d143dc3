// A library context and a renderer made through the factory, plus shading
// hooks of the test's own: description lists and procedures that record
// what the renderer asked of them, all in counted memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ViewFixtures.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/createRenderer.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace rfix {

// A procedure: counted, with an output type, needs, a failed mark and a
// four-float private colour.
struct FakeProc {
    // The header has to be the first field, since the hooks cast freely between FakeProc, Proc and
    // the object that newObject returns.
    ObjectHeader header;
    int16_t outType;
    int32_t needs;
    bool failed;
    float color[4];
};

// Sets each field behind the header itself and leaves the header as newObject made it. No
// reference is taken here: fakeErrorProc and fakeGroupProc each call takeObject on the result.
inline FakeProc* newFakeProc(int16_t outType, int32_t needs) {
    auto* p = reinterpret_cast<FakeProc*>(newObject(sizeof(FakeProc)));
    p->outType = outType;
    p->needs = needs;
    p->failed = false;
    for (float& c : p->color)
        c = 0.0f;
    return p;
}

// A list of texts, one group per text unless group starts are given. Each
// group's procedure is made on first use from its first text: "surface N"
// gives output 34 and needs N, "light N" output 0, "bad" fails.
constexpr int kMaxGroups = 8;
// A start is an index into texts. With four texts and starts {0, 2}, group 0 gets its procedure
// from texts[0] and group 1 from texts[2]; the other texts of a group are stored but not parsed.
struct FakeList {
    ObjectHeader header;
    int32_t count;
    char** texts;
    int32_t groupCount;
    int16_t starts[kMaxGroups];
    FakeProc* procs[kMaxGroups]; // held by the list, so users' references balance
    // Written by fakeSetNeeds and read by fakeGetNeeds. These are separate from the needs inside
    // each FakeProc, and known stays 0 until a value has been stored for the group.
    int32_t needs[kMaxGroups];
    int32_t known[kMaxGroups];
};

// Runs as the header's destroy callback. The texts and procedures are reached through the list, so
// the list's own block must be freed last.
inline ZvStatus freeFakeList(ObjectHeader* record) {
    auto* list = reinterpret_cast<FakeList*>(record);
    for (int32_t i = 0; i < list->count; ++i)
        freeBytes(list->texts[i]);
    freeBytes(list->texts);
    // Slots whose group was not asked for are still null from the memset in fakeMakeList, so the
    // loop can cover the whole array.
    for (FakeProc* p : list->procs)
        releaseObject(p != nullptr ? &p->header : nullptr);
    freeBytes(list);
    return 0;
}

inline FakeList* asFake(ProcList* list) {
    return reinterpret_cast<FakeList*>(list);
}

// The counters are raised by the hooks and read by tests. The last three fields work the other
// way: a test sets them to steer what fakeMakeList and fakeErrorProc answer.
struct HookLog {
    int listsMade = 0;
    int groupProcCalls = 0;
    int rtllBuilds = 0;
    int32_t rtllNeeds = 0;
    bool refuseLists = false;
    bool noErrorProc = false;
    ZvStatus errorProcAnswer = 0;
};

// A static local in an inline function is one object for the whole program, so the hooks and the
// tests see the same log whichever source file they are in.
inline HookLog& hookLog() {
    static HookLog log;
    return log;
}

// Takes over the text pointers without copying them, and freeFakeList later frees them. Each text
// must therefore be a counted block that the caller gives up when the answer is 0.
inline ZvStatus fakeMakeList(char** texts, int32_t n, const int16_t* starts, int32_t m,
                             ProcList** out) {
    *out = nullptr;
    // Refusing before the first allocation leaves nothing to undo here, and the texts stay with
    // the caller, who has to free them.
    if (hookLog().refuseLists || m > kMaxGroups) return NO_MEMORY;
    auto* list = reinterpret_cast<FakeList*>(newObject(sizeof(FakeList)));
    // Clears all but the header, which newObject has already filled in. Later code relies on the
    // null procs and the zero known marks.
    std::memset(reinterpret_cast<char*>(list) + sizeof(ObjectHeader), 0,
                sizeof(FakeList) - sizeof(ObjectHeader));
    list->header.destroy = freeFakeList;
    list->count = n;
    // An empty list still gets an array of one slot, so the request is not for zero bytes.
    list->texts = static_cast<char**>(allocBytes(sizeof(char*) * (n > 0 ? n : 1)));
    for (int32_t i = 0; i < n; ++i)
        list->texts[i] = texts[i];
    // Without starts each text is a group of its own, so three texts give three groups starting at
    // 0, 1 and 2, and m is not used for the count.
    list->groupCount = starts != nullptr ? m : n;
    for (int32_t i = 0; i < m && starts != nullptr; ++i)
        list->starts[i] = starts[i];
    if (starts == nullptr)
        for (int32_t i = 0; i < n && i < kMaxGroups; ++i)
            list->starts[i] = static_cast<int16_t>(i);
    ++hookLog().listsMade;
    *out = reinterpret_cast<ProcList*>(list);
    return 0;
}

// Has three outcomes: the error set in the log, success with a null procedure when noErrorProc is
// set, or a new procedure with output type 34.
inline ZvStatus fakeErrorProc(LibContext*, RenderGlobals*, Proc** proc) {
    *proc = nullptr;
    if (hookLog().errorProcAnswer != 0) return hookLog().errorProcAnswer;
    if (hookLog().noErrorProc) return 0;
    FakeProc* p = newFakeProc(34, 0);
    // This reference goes out with the pointer. Unlike the procedures of a list, nothing on this
    // side keeps one to release later.
    takeObject(&p->header);
    *proc = reinterpret_cast<Proc*>(p);
    return 0;
}

inline void* fakePrivate(Proc* proc) {
    return reinterpret_cast<FakeProc*>(proc)->color;
}

// Makes the group's procedure on the first call and returns the same one afterwards. The list
// keeps the reference, so the caller gets a borrowed pointer.
inline ZvStatus fakeGroupProc(ProcList* list, RenderGlobals*, int32_t group, int32_t* needs,
                              Proc** proc) {
    ++hookLog().groupProcCalls;
    *needs = 0;
    *proc = nullptr;
    FakeList* fake = asFake(list);
    if (fake == nullptr) return MISSING_ATTR_LIST;
    if (group < 0 || group >= fake->groupCount) return BAD_ATTR_OFFSET;
    if (fake->procs[group] == nullptr) {
        const std::string text = fake->texts[fake->starts[group]];
        int value = 0;
        // Returns before anything is stored in procs, so a "bad" group fails again on each later
        // call.
        if (text == "bad") return UNKNOWN_SHADER;
        if (std::sscanf(text.c_str(), "surface %d", &value) == 1) {
            fake->procs[group] = newFakeProc(34, value);
        } else if (std::sscanf(text.c_str(), "light %d", &value) == 1) {
            fake->procs[group] = newFakeProc(0, value);
        } else {
            // Text of no known form, such as "fog", still succeeds, with output type 0 and no
            // needs.
            fake->procs[group] = newFakeProc(0, 0);
        }
        takeObject(&fake->procs[group]->header);
    }
    *proc = reinterpret_cast<Proc*>(fake->procs[group]);
    *needs = fake->procs[group]->needs;
    // A procedure marked by fakeMarkFailed is still handed out with its needs; the status alone
    // tells the caller of the failure.
    return fake->procs[group]->failed ? LINK_FAILURE : 0;
}

inline ZvStatus fakeGetNeeds(ProcList* list, int32_t group, int32_t* needs, int32_t* known) {
    *needs = asFake(list)->needs[group];
    *known = asFake(list)->known[group];
    return 0;
}

// The range check is against the array size, not groupCount, so it guards the memory and does not
// tell whether the group exists.
inline ZvStatus fakeSetNeeds(ProcList* list, int32_t group, int32_t needs) {
    if (group < 0 || group >= kMaxGroups) return BAD_ATTR_OFFSET;
    asFake(list)->needs[group] = needs;
    asFake(list)->known[group] = 1;
    return 0;
}

// A null procedure answers -1, which differs from the 34 and 0 that the fakes use. The two readers
// below need a real procedure.
inline int16_t fakeOutType(const Proc* proc) {
    return proc != nullptr ? reinterpret_cast<const FakeProc*>(proc)->outType : -1;
}
inline int32_t fakeNeeds(const Proc* proc) {
    return reinterpret_cast<const FakeProc*>(proc)->needs;
}
inline bool fakeFailed(const Proc* proc) {
    return reinterpret_cast<const FakeProc*>(proc)->failed;
}
inline void fakeMarkFailed(Proc* proc) {
    reinterpret_cast<FakeProc*>(proc)->failed = true;
}
inline ZvStatus fakeSetupRTLL(Renderer*, InstMarker*) {
    ++hookLog().rtllBuilds;
    return 0;
}
inline int32_t fakeRtllNeeds(const RTLL*) {
    return hookLog().rtllNeeds;
}

// Starts from a fresh log, so counts and switches set by an earlier test do not carry over.
inline void installFakeHooks() {
    hookLog() = HookLog{};
    ShadingHooks hooks = {fakeMakeList,  fakeErrorProc, fakePrivate, fakeGroupProc, fakeGetNeeds,
                          fakeSetNeeds,  fakeOutType,   fakeNeeds,   fakeFailed,    fakeMarkFailed,
                          fakeSetupRTLL, fakeRtllNeeds, nullptr,     nullptr,       nullptr};
    setShadingHooks(hooks);
}

// The output record the view tests use.
using viewfix::outputSpec;

// A point through a row-vector matrix.
inline void transform(const float* m, const float* p, float* out) {
    // Columns 0 to 2 are summed with the translation from elements 12 to 14, without a perspective
    // divide. The arguments p and out must be different arrays, because out[0] is written before
    // p[0] is read for the next column.
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

inline void translation(float* m, float x, float y, float z) {
    // The multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

} // namespace rfix

// A context and a scanline-type renderer with the default camera, using the
// test's shading hooks.
class RendererTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        rfix::installFakeHooks();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        spec_ = rfix::outputSpec(64, 48);
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, ""),
                  0);
        ASSERT_NE(renderer_, nullptr);
        // The fixture's own reference, given back in TearDown.
        takeObject(&renderer_->header);
    }
    // Undoes SetUp in reverse, with the hooks still in place while the renderer lets go of its
    // lists. GoogleTest also calls this after a failed SetUp, when renderer_ may still be null.
    void TearDown() override {
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        destroyLibContext(context_);
        resetShadingHooks();
        CountedMemoryTest::TearDown();
    }
    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};
