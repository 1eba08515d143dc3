// A renderer with surface procedures of chosen needs and helpers that make
// polygon and mesh primitives in its current instance, prepared with an
// identity transform (so object space is camera space).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "RendererFixture.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"

namespace pfix {

// What the recording add-primitive operation saw: each primitive (one
// reference held), its box and its flags at the time.
struct Added {
    Prim* prim;
    bool boxed;
    int32_t flags;
};

inline std::vector<Added>& added() {
    static std::vector<Added> list;
    return list;
}

inline ZvStatus gAddAnswer = 0;

inline ZvStatus recordAdd(Renderer*, Prim* prim, const float* box) {
    if (gAddAnswer != 0) return gAddAnswer;
    takeObject(&prim->header);
    added().push_back({prim, box != nullptr, prim->flags});
    return 0;
}

} // namespace pfix

class PrimTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        setProcOutputTypeReader(rfix::fakeOutType);
        identityPrimXform(&xform_);
        pfix::added().clear();
        pfix::gAddAnswer = 0;
        savedAdd_ = renderer_->addPrim;
        renderer_->addPrim = pfix::recordAdd;
    }
    void TearDown() override {
        renderer_->addPrim = savedAdd_;
        for (const pfix::Added& a : pfix::added())
            releaseObject(&a.prim->header);
        pfix::added().clear();
        for (HitRecord* hit : hits_)
            giveBackHitRecord(context_, hit);
        freeShdrContext(shading_);
        setProcOutputTypeReader(nullptr);
        RendererTest::TearDown();
    }

    // Surface 0 of the current instance asks for these needs.
    void needs(int32_t needs) {
        text_ = "surface " + std::to_string(needs);
        const char* texts[] = {text_.c_str()};
        ASSERT_EQ(renderer_->setSurfaces(renderer_, texts, 1, nullptr, 0), 0);
    }

    // A renderer-made primitive of the class with the data, held by the
    // current instance.
    Prim* add(int32_t classId, void* data) {
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, data, classId), 0);
        if (prim == nullptr) return nullptr;
        prim->flags |= PRIM_RENDERER_MADE;
        EXPECT_EQ(instAddPrim(renderer_, renderer_->currentInstance, prim, nullptr), 0);
        return prim;
    }

    // A polygon of the vertices (k floats each) and layout.
    Prim* polygon(const std::vector<float>& floats, int16_t k = 3, int16_t layout = 0) {
        const int32_t n = static_cast<int32_t>(floats.size()) / k;
        PolyData* data = makePolyData(n, k);
        for (size_t i = 0; i < floats.size(); ++i)
            data->vertices[i] = floats[i];
        data->layout = layout;
        return add(PRIM_POLYGON, data);
    }

    ZvStatus prepare(Prim* prim) { return prim->primClass->prepare(renderer_, prim, &xform_); }

    PolyFrame* frame(Prim* prim) const { return static_cast<PolyFrame*>(prim->frameData); }

    // A ray from the origin along the direction.
    RayRecord ray(std::initializer_list<float> origin, std::initializer_list<float> direction) {
        RayRecord r{};
        std::copy(origin.begin(), origin.end(), r.origin);
        std::copy(direction.begin(), direction.end(), r.direction);
        r.rayId = 7;
        return r;
    }

    // The prim's intersect; a hit is kept for the fixture to give back.
    HitRecord* trace(Prim* prim, RayRecord r, float nearest = 0.0f, float scale = 1.0f,
                     void* container = nullptr) {
        HitRecord* hit = nullptr;
        int32_t found = 0;
        EXPECT_EQ(prim->primClass->intersect(&renderer_->globals, prim, container, &r, scale,
                                             nearest, 0, &hit, &found),
                  0);
        if (found == 0) return nullptr;
        hits_.push_back(hit);
        return hit;
    }

    ShdrContext* shading(int32_t flags) {
        if (shading_ == nullptr) shading_ = newShdrContext(1);
        EXPECT_EQ(sizeShdrContext(shading_, flags | 0x1000, 3), 0);
        return shading_;
    }

    AddPrimOp savedAdd_ = nullptr;
    PrimXform xform_{};
    std::string text_;
    std::vector<HitRecord*> hits_;
    ShdrContext* shading_ = nullptr;
};
