// Out-of-memory paths of the renderer records: library contexts, renderers
// and the pooled ray and hit records answer their statuses and keep nothing.
#include <gtest/gtest.h>

#include "ViewFixtures.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/system/AllocFailSweep.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

class RendererOutOfMemory : public CountedMemoryTest {};

TEST_F(RendererOutOfMemory, LibraryContext) {
    LibContext* context = nullptr;
    sweepAllocFailures(
        RENDER_ERROR | NO_MEMORY, [&] { return createLibContext(&context, nullptr); },
        [&] { destroyLibContext(context); });
}

TEST_F(RendererOutOfMemory, Renderer) {
    LibContext* context = nullptr;
    ASSERT_EQ(createLibContext(&context, nullptr), 0);
    OutputSpec outSpec = viewfix::outputSpec(64, 48);
    Renderer* renderer = nullptr;
    sweepAllocFailures(
        RENDER_ERROR | NO_MEMORY,
        [&] {
            return createRenderer(context, RENDERER_SCANLINE, &renderer, nullptr, &outSpec, nullptr,
                                  nullptr, "");
        },
        [&] {
            takeObject(&renderer->header);
            releaseObject(&renderer->header);
        });
    destroyLibContext(context);
}

TEST_F(RendererOutOfMemory, RayAndHitRecordsPastTheFirstChunk) {
    // The pools keep their chunks until the context goes, so every attempt
    // takes twelve of each (the first chunk holds ten) from a new context.
    LibContext* context = nullptr;
    int32_t lastRay = 0;
    sweepAllocFailures(
        NO_MEMORY, [&] { createLibContext(&context, nullptr); },
        [&] {
            ZvStatus status = 0;
            for (int i = 0; i < 12 && status == 0; ++i) {
                RayRecord* ray = nullptr;
                HitRecord* hit = nullptr;
                status = newRayRecord(context, &ray);
                if (status == 0) lastRay = ray->rayId;
                if (status == 0) status = newHitRecord(context, &hit);
            }
            if (status != 0) destroyLibContext(context);
            return status;
        },
        [&] {
            EXPECT_EQ(lastRay, 12);
            destroyLibContext(context);
        });
}

} // namespace
