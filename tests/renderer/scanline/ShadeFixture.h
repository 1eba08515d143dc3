// Stand-in procedures and lights for the shading stage: a procedure is a
// small counted record that the shading hooks registered here run (a flat
// colour, or the interpolated u as red), a light set is one table of shadow
// counts. The fixture draws spans through the real visible-span resolution
// and drawing operation into one row of bytes.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "ScanFixture.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/SpanShadingHooks.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/scanline/DrawSpans.h"
#include "renderer/scanline/Span.h"
#include "renderer/scanline/SpanInterp.h"
#include "renderer/scanline/Visible.h"

namespace shfix {

constexpr int32_t kFix = 65536;
constexpr int32_t kPrepared = 1;
constexpr int32_t kInError = 4;

enum class Paint { Flat, RedIsU, Shadowable };

struct TestProc {
    ObjectHeader header;
    Paint paint;
    float color[4];
    float transmit[4];
    int32_t state;
    int32_t lightIndex; // shadow-volume faces: the light they shadow
    int32_t backFace;
    int32_t runs = 0;    // shade calls
    int32_t samples = 0; // samples shaded over all calls
};

// What the counting stand-ins of the lights saw.
struct Lights {
    std::array<int32_t, 4> counts{};
    bool applied = false; // shadowed lights are in force
    int32_t counted = 0;
};

inline Lights& lights() {
    static Lights l;
    return l;
}

inline TestProc* asTest(const Proc* proc) {
    return reinterpret_cast<TestProc*>(const_cast<Proc*>(proc));
}

inline ZvStatus runTest(Proc* proc, ShdrContext* ctx, int32_t n) {
    TestProc* t = asTest(proc);
    ++t->runs;
    t->samples += n;
    for (int32_t i = 0; i < n; ++i) {
        float* pair = ctx->colorPairs + 8 * i;
        std::memcpy(pair, t->color, sizeof(t->color));
        std::memcpy(pair + 4, t->transmit, sizeof(t->transmit));
        if (t->paint == Paint::RedIsU) pair[0] = ctx->uv[2 * i];
        if (t->paint == Paint::Shadowable && lights().applied) pair[0] = pair[1] = pair[2] = 0.0f;
    }
    return 0;
}

inline SpanShadingHooks testHooks() {
    SpanShadingHooks h{};
    h.procState = [](const Proc* p) { return asTest(p)->state; };
    h.procCanShade = [](const Proc*) { return true; };
    h.prepareProc = [](Proc* p, ShdrContext*) -> ZvStatus {
        asTest(p)->state |= kPrepared;
        return 0;
    };
    h.runProc = runTest;
    // Every span sees the one light set of the test.
    h.lightSetOf = [](const RTLL*) {
        return LightSet{reinterpret_cast<LightEntry*>(&lights()), 1};
    };
    h.lightProcOf = [](const LightSet&, int32_t) -> const Proc* { return nullptr; };
    h.clearShadowLights = [](const LightSet&) { lights().counts.fill(0); };
    h.anyShadowLight = [](const LightSet&) -> int32_t {
        for (int32_t c : lights().counts)
            if (c > 0) return 1;
        return 0;
    };
    h.countShadow = [](const LightSet&, int32_t index, const float*, int16_t delta) -> ZvStatus {
        lights().counts[static_cast<size_t>(index)] += delta;
        ++lights().counted;
        return 0;
    };
    h.applyShadowLights = [](const LightSet&) -> ZvStatus {
        lights().applied = true;
        return 0;
    };
    h.restoreLightColors = [](const LightSet&) -> ZvStatus {
        lights().applied = false;
        return 0;
    };
    h.shadowFace = [](const Proc* p, int32_t* index, int32_t* back, float rgba[4]) -> ZvStatus {
        *index = asTest(p)->lightIndex;
        *back = asTest(p)->backFace;
        for (int i = 0; i < 4; ++i)
            rgba[i] = 0.0f;
        return 0;
    };
    return h;
}

} // namespace shfix

// A renderer, skeleton and one row of W pixels with the test hooks in force.
class ShadeTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        saved_ = spanShadingHooks();
        setSpanShadingHooks(shfix::testHooks());
        shfix::lights() = shfix::Lights{};
    }
    void TearDown() override {
        dropAll();
        setSpanShadingHooks(saved_);
        ScanTest::TearDown();
    }

    // Gives back the renderer, skeleton and primitives of the current case.
    void dropAll() {
        if (renderer_ != nullptr && skeleton_ != nullptr) flushLine(renderer_, desc_);
        for (Prim* p : prims_) {
            releaseObject(reinterpret_cast<ObjectHeader*>(p->shader));
            p->shader = nullptr;
            releaseObject(&p->header);
        }
        prims_.clear();
        if (ownContext_ != nullptr) {
            renderer_->shdrContext = nullptr;
            freeShdrContext(ownContext_);
            ownContext_ = nullptr;
        }
        if (skeleton_ != nullptr) {
            closeOutput(skeleton_);
            releaseObject(&skeleton_->header);
            skeleton_ = nullptr;
        }
        if (desc_ != nullptr) releaseObject(&desc_->header);
        desc_ = nullptr;
        if (renderer_ != nullptr) {
            renderer_->typeData = ownTypeData_;
            releaseObject(&renderer_->header);
            renderer_ = nullptr;
        }
        shfix::lights() = shfix::Lights{};
    }

    // Renderer, skeleton and the row buffer for the mode; the shading
    // context comes from the renderer, or is made here.
    bool makeRow(int16_t width, int16_t mode, int16_t edgeSubsamples = 1) {
        row_.assign(static_cast<size_t>(width) * 4, 0);
        rowPointer_ = row_.data();
        OutputSpec s = sfix::outSpec(width, 4, mode);
        s.edgeSubsamples = edgeSubsamples;
        s.rowBuffer = &rowPointer_;
        if (!make(s)) return false;
        if (renderer_->shdrContext == nullptr) {
            ownContext_ = newShdrContext(32);
            if (ownContext_ == nullptr) return false;
            sizeShdrContext(ownContext_, 0x1C01000, 3);
            renderer_->shdrContext = ownContext_;
        }
        desc_->combineRuns = renderer_->combineLayers;
        skeleton_->line = 2;
        startVisible(skeleton_);
        return true;
    }

    // A flat procedure record (with its needs) on a new primitive.
    Prim* primWith(const float rgba[4], int32_t needs = 0,
                   shfix::Paint paint = shfix::Paint::Flat) {
        auto* t = reinterpret_cast<shfix::TestProc*>(newObject(sizeof(shfix::TestProc)));
        std::memset(reinterpret_cast<char*>(t) + sizeof(ObjectHeader), 0,
                    sizeof(shfix::TestProc) - sizeof(ObjectHeader));
        t->paint = paint;
        std::memcpy(t->color, rgba, sizeof(t->color));
        for (float& c : t->transmit)
            c = 1.0f;
        Prim* p = sfix::newTestPrim();
        takeObject(&t->header);
        p->shader = reinterpret_cast<Proc*>(t);
        p->needs = needs;
        prims_.push_back(p);
        return p;
    }
    static shfix::TestProc* procOf(const Prim* p) { return shfix::asTest(p->shader); }

    // A span between two x (pixels) at constant depth, per-pixel samples.
    Span* span(double x0, double x1, double depth, Prim* prim,
               int32_t layout = LAYOUT_PER_PIXEL | VAR_POSITION) {
        auto* s = static_cast<Span*>(getBlock(skeleton_->spanPool));
        *s = Span{};
        s->leftX = static_cast<int32_t>(x0 * shfix::kFix);
        s->unreplacedLeftX = s->leftX;
        s->rightX = static_cast<int32_t>(x1 * shfix::kFix);
        s->leftDepth = static_cast<int32_t>(depth * shfix::kFix);
        s->rightDepth = s->leftDepth;
        s->state = SPAN_DELTAS_PENDING;
        s->layout = layout;
        s->n = 3;
        s->values[0] = static_cast<float>(x0);
        s->values[1] = static_cast<float>(skeleton_->line);
        s->values[2] = static_cast<float>(depth);
        s->deltas[0] = static_cast<float>(x1 - x0);
        s->prim = prim;
        return s;
    }
    ZvStatus add(Span* s) { return addSpan(renderer_, desc_, s, s->prim); }
    ZvStatus finishLine() { return flushLine(renderer_, desc_); }

    // Bytes of pixel i.
    std::array<int, 4> pixel(int i) const {
        const unsigned char* p = row_.data() + 4 * i;
        return {p[0], p[1], p[2], p[3]};
    }

    std::vector<unsigned char> row_;
    unsigned char* rowPointer_ = nullptr;
    std::vector<Prim*> prims_;
    ShdrContext* ownContext_ = nullptr;
    SpanShadingHooks saved_{};
};
