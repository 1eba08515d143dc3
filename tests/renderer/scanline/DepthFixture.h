// A depth renderer as the shadow pre-pass drives it: light descriptions by
// text, squares added as polygon primitives (each with a unit box margin),
// the frame through the frame driver; the maps it keeps are read from its
// frame cache. Everything is counted memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/scanline/DepthRenderer.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

class DepthRendererTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        camera_ = newDefaultCamera();
        ASSERT_NE(camera_, nullptr);
        takeObject(&camera_->header);
        spec_.width = 64;
        spec_.height = 64;
        spec_.pixelAspectX = 1.0f;
        spec_.pixelAspectY = 1.0f;
        spec_.outputMode = 1;
        spec_.edgeSubsamples = 1;
    }
    void TearDown() override {
        finish();
        releaseObject(&camera_->header);
        if (cache_ != nullptr) destroyTableCache(cache_);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    // The renderer, with the lights as one group each in the current instance.
    void open(const char* options = "flags=1", TableCache* callerCache = nullptr) {
        ASSERT_EQ(createRenderer(context_, RENDERER_DEPTH, &renderer_, nullptr, &spec_, camera_,
                                 callerCache, options),
                  0);
    }
    void lights(std::vector<const char*> texts) {
        std::vector<int16_t> starts;
        for (size_t i = 0; i < texts.size(); ++i)
            starts.push_back(static_cast<int16_t>(i));
        ASSERT_EQ(renderer_->setLights(renderer_, texts.data(), static_cast<int32_t>(texts.size()),
                                       starts.data(), static_cast<int32_t>(starts.size())),
                  0);
    }

    // A square in the plane z from (x0, y0) to (x1, y1); dz tilts it along x
    // (z grows by dz per unit of x from x0). Its box goes to *box.
    Prim* makeSquare(float x0, float y0, float x1, float y1, float z, int32_t primFlags, float dz,
                     float box[6]) {
        PolyData* data = makePolyData(4, 3);
        EXPECT_NE(data, nullptr);
        const float z1 = z + dz * (x1 - x0);
        const float v[12] = {x0, y0, z, x0, y1, z, x1, y1, z1, x1, y0, z1};
        std::memcpy(data->vertices, v, sizeof(v));
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, data, PRIM_POLYGON), 0);
        prim->flags |= PRIM_RENDERER_MADE | primFlags;
        const float lo = z < z1 ? z : z1, hi = z < z1 ? z1 : z;
        const float b[6] = {x0, y0, lo - 1, x1, y1, hi + 1};
        std::memcpy(box, b, sizeof b);
        return prim;
    }
    void square(float x0, float y0, float x1, float y1, float z, int32_t primFlags = 0,
                float dz = 0.0f) {
        float box[6];
        Prim* prim = makeSquare(x0, y0, x1, y1, z, primFlags, dz, box);
        ASSERT_NE(prim, nullptr);
        ASSERT_EQ(renderer_->addPrim(renderer_, prim, box), 0);
    }

    ZvStatus render() { return renderFrame(renderer_, nullptr); }

    // A map the frame keeps in its cache, or null.
    Table* cached(const char* name) const {
        return findCachedTable(renderer_->frameCache, name, nullptr);
    }
    static const DepthInfo& info(const Table* map) {
        return *static_cast<const DepthInfo*>(map->formatExtra);
    }
    // The texel at stored row r, column c.
    static DepthTexel texel(const Table* map, int32_t c, int32_t r) {
        DepthTexel t{};
        std::memcpy(&t, map->data + (static_cast<size_t>(r) * map->resolution[0] + c) * 8, 8);
        return t;
    }

    ZvStatus finish() {
        ZvStatus status = 0;
        if (renderer_ != nullptr) status = releaseObject(&renderer_->header);
        renderer_ = nullptr;
        return status;
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    Renderer* renderer_ = nullptr;
    TableCache* cache_ = nullptr;
    OutputSpec spec_{};
};
