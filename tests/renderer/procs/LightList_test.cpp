// Render-time light lists over a renderer's instance tree: the renderer-wide
// list, instance lists with their own lights first, failing lights, a second
// build; the per-batch sampling, shadow counts and the geometric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ShadeKit.h"
#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/createRenderer.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

// Gives each test a renderer with its instance tree and a shading context of 32 samples, and
// records errors through the callback. Lights are set on the current instance, so setLights and
// push are called in the order in which the tree is to grow.
class LightListTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        spec_.width = 32;
        spec_.height = 24;
        spec_.pixelAspectX = spec_.pixelAspectY = 1.0f;
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, ""),
                  0);
        takeObject(&renderer_->header);
        ctx_ = newShdrContext(32);
        ASSERT_EQ(sizeShdrContext(ctx_, 0x1000 | 0x2000, 0), 0);
        // The renderer just borrows the context; the fixture frees it after the renderer is gone.
        renderer_->shdrContext = ctx_;
        identity(root());
        installCallback();
    }
    void TearDown() override {
        releaseObject(&renderer_->header);
        freeShdrContext(ctx_);
        // The cache must outlive the renderer, because lights give their table references back to
        // it when they die.
        if (cache_ != nullptr) destroyTableCache(cache_);
        ProcFixture::TearDown();
    }
    InstMarker* root() { return renderer_->rootInstance; }
    void setLights(std::vector<const char*> texts) {
        ASSERT_EQ(renderer_->setLights(renderer_, texts.data(), int32_t(texts.size()), nullptr, 0),
                  0);
    }
    // A child of the current instance, made current.
    InstMarker* push() {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(renderer_->pushAttributes(renderer_), 0);
        identity(renderer_->currentInstance);
        return renderer_->currentInstance;
    }
    // Lights are then placed in camera space as written.
    static void identity(InstMarker* node) {
        matIdentity(node->matrix);
        matIdentity(node->normalMatrix);
    }
    // The lists of a frame: the wide one, then every instance in pre-order.
    ZvStatus buildAll() {
        // The wide list has to exist before the instances are visited, since an instance without
        // lights of its own takes it over as its list.
        ZvStatus status = setupGlobalRTLL(renderer_);
        if (status != 0) return status;
        return ourTraverse(
            renderer_, root(),
            [](Renderer* r, InstMarker* node, void*) { return setupInstRTLL(r, node); }, nullptr);
    }
    // A 256-entry byte ramp in the frame cache under the name.
    void addRamp(const char* name) {
        // Overwrites cache_ without freeing it, so a test may call this once.
        ASSERT_EQ(newTableCache(&cache_), 0);
        renderer_->globals.frameCache = cache_;
        Table* ramp = nullptr;
        ASSERT_EQ(newTable(&ramp, &context_->table, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {256, 1, 1};
        ASSERT_EQ(createTable(ramp, TD_BYTE, resolution, ORG_1D, nullptr, 0, nullptr), 0);
        // Entry i holds the byte i, so the value read back tells where in the table the light
        // looked.
        for (int i = 0; i < 256; ++i)
            ramp->data[i] = static_cast<unsigned char>(i);
        ASSERT_EQ(addCachedTable(cache_, name, nullptr, ramp), 0);
        // The cache has taken its own reference by now, and the ramp lives on through that one
        // alone.
        releaseTable(ramp);
    }
    int32_t cacheUsers(const char* name) {
        // Returns the node's user count, or -1 for a name the cache does not have, which differs
        // from a count of 0.
        for (TableCacheNode* n = cache_->entries; n != nullptr; n = n->next)
            if (std::strcmp(n->name, name) == 0) return n->count;
        return -1;
    }

    OutputSpec spec_{};
    Renderer* renderer_ = nullptr;
    ShdrContext* ctx_ = nullptr;
    TableCache* cache_ = nullptr;
};

TEST_F(LightListTest, RootLightsMakeOneWideListThatEveryInstanceShares) {
    setLights({"ambient color=0.2,0.2,0.2", "infinite direction=0,0,-1 color=0.5,0.5,0.5"});
    InstMarker* child = push();
    ASSERT_EQ(buildAll(), 0);
    RTLL* wide = renderer_->globalLights;
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->count, 2);
    EXPECT_EQ(root()->lightList, wide);
    // The child has no lights of its own, so it points at the very same list rather than at a
    // copy.
    EXPECT_EQ(child->lightList, wide);
    EXPECT_EQ(wide->entries[0].flags, LIGHT_NO_DIRECTION);
    EXPECT_EQ(wide->entries[1].flags, 0);
    EXPECT_EQ(wide->needs, 0x100);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(wide->entries[i].proc->state & PROC_PREPARED, 0);
        EXPECT_EQ(wide->entries[i].shadow->capacity, 2);
    }
    // Sample 31 is filled although no batch has been shaded: lights that do not depend on position
    // are evaluated for the full 32 samples while the list is built. Alpha becomes 1 when three
    // values are given.
    EXPECT_FLOAT_EQ(wide->entries[0].colors[31][0], 0.2f);
    EXPECT_FLOAT_EQ(wide->entries[0].colors[31][3], 1.0f);
    EXPECT_FLOAT_EQ(wide->entries[1].colors[0][1], 0.5f);
    EXPECT_FLOAT_EQ(wide->entries[1].dirs[5][2], -1.0f); // identity matrices

    // Evaluated once: batches leave them alone.
    wide->entries[1].colors[0][0] = 9.0f;
    ctx_->lights = wide->entries;
    ctx_->lightCount = wide->count;
    EXPECT_EQ(sampleLights(ctx_, 0, 32), 0);
    EXPECT_EQ(wide->entries[1].colors[0][0], 9.0f);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(LightListTest, APerSampleLightOfASubInstanceStandsBeforeTheInheritedCopies) {
    setLights({"ambient", "infinite"});
    InstMarker* child = push();
    setLights({"directed position=0,0,10 color=0.5,0.5,0.5"});
    InstMarker* grandchild = push();
    ASSERT_EQ(buildAll(), 0);
    RTLL* wide = renderer_->globalLights;
    ASSERT_EQ(wide->count, 2);
    RTLL* own = child->lightList;
    ASSERT_NE(own, wide);
    // One light of its own and copies of the two root lights; the copies share the Proc and the
    // shadow counts with the wide list.
    ASSERT_EQ(own->count, 3);
    Proc* directed = own->entries[0].proc;
    // This light depends on the shaded position, so it is left unprepared and sampled per batch.
    EXPECT_EQ(directed->state & PROC_PREPARED, 0);
    EXPECT_NE(directed->needs & 0x200, 0);
    EXPECT_EQ(own->entries[1].proc, wide->entries[0].proc);
    EXPECT_EQ(own->entries[2].shadow, wide->entries[1].shadow);
    EXPECT_EQ(wide->entries[0].proc->header.refCount, 2); // its entry and the copy (list gone)
    EXPECT_EQ(own->needs, 0x1000 | 0x200 | 0x100);
    EXPECT_EQ(grandchild->lightList, own);

    // Every batch evaluates it at the batch's positions.
    ctx_->lights = own->entries;
    ctx_->lightCount = own->count;
    Batch::fill3(ctx_->positions, 32, 0, 0, 0);
    ctx_->positions[3 * 4] = 10.0f; // sample 4 at (10, 0, 0)
    ASSERT_EQ(sampleLights(ctx_, 0, 32), 0);
    EXPECT_FLOAT_EQ(own->entries[0].dirs[0][2], 1.0f);
    // From (10, 0, 0) to the light at (0, 0, 10) the vector is (-10, 0, 10), of length sqrt(200),
    // so x is -10 / 14.14 = -0.707. Samples at the origin look straight up z.
    EXPECT_NEAR(own->entries[0].dirs[4][0], -std::sqrt(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(own->entries[0].colors[4][0], 0.5f);
}

TEST_F(LightListTest, WithEveryLightItsOwnNoLightIsListedTwice) {
    renderer_->flags = RENDERER_FLAG_CULL;
    setLights({"ambient", "infinite flags=4"});
    InstMarker* child = push();
    setLights({"infinite flags=4", "directed"});
    ASSERT_EQ(buildAll(), 0);
    // The child's infinite light is global and so already in the wide list. Its own list must take
    // it from there once: 1 directed + 3 inherited = 4, not 5.
    ASSERT_EQ(renderer_->globalLights->count, 3); // both root lights and the child's global one
    ASSERT_NE(root()->lightList, nullptr);
    EXPECT_EQ(root()->lightList->count, 3);
    ASSERT_NE(child->lightList, nullptr);
    EXPECT_EQ(child->lightList->count, 4); // directed, then the three inherited
    // directed is held by the child's list alone, so a stray copy elsewhere would raise this
    // count.
    EXPECT_EQ(child->lightList->entries[0].proc->header.refCount, 1);
}

TEST_F(LightListTest, ALightNamingASurfaceIsReportedAndLeftOut) {
    setLights({"phong", "ambient color=0.3,0.3,0.3"});
    // A bad light does not fail the build; the next good one moves up, which is why ambient is
    // found at index 0 below.
    ASSERT_EQ(buildAll(), 0);
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_[0], LIGHT_ERROR | RETURN_TYPE_MISMATCH);
    ASSERT_NE(renderer_->globalLights, nullptr);
    EXPECT_EQ(renderer_->globalLights->count, 1);
    EXPECT_FLOAT_EQ(renderer_->globalLights->entries[0].colors[0][0], 0.3f);
    EXPECT_NE(root()->lightDescs->entries[0].proc->state & PROC_IN_ERROR, 0);

    // An application that stops gets its answer back.
    abort_ = true;
    setLights({"phong"});
    EXPECT_NE(setupGlobalRTLL(renderer_) & TERMINATE, 0);
    // A stopped build leaves no list at all, not the one from the build before.
    EXPECT_EQ(renderer_->globalLights, nullptr);
}

TEST_F(LightListTest, ASecondBuildKeepsOneTableReference) {
    addRamp("beam");
    setLights({"directed position=0,0,0 direction=0,0,1 tableName=beam"});
    ASSERT_EQ(buildAll(), 0);
    EXPECT_EQ(cacheUsers("beam"), 2); // the cache's own and the light's
    // The rebuild must not look the table up a second time without giving the first reference
    // back, or the count would grow with every frame.
    ASSERT_EQ(buildAll(), 0);
    EXPECT_EQ(cacheUsers("beam"), 2);

    // The beam reads s = 1 in front on the axis, 0.5 at right angles, 0 behind.
    RTLL* list = renderer_->globalLights;
    ctx_->lights = list->entries;
    ctx_->lightCount = list->count;
    // Puts samples 0, 1 and 2 at (0, 0, 5), (5, 0, 0) and (0, 0, -5): in front of the light, to
    // its side and behind it.
    Batch::fill3(ctx_->positions, 32, 0, 0, 5);
    ctx_->positions[3 * 1 + 0] = 5.0f;
    ctx_->positions[3 * 1 + 2] = 0.0f;
    ctx_->positions[3 * 2 + 2] = -5.0f;
    ASSERT_EQ(sampleLights(ctx_, 0, 3), 0);
    // The tolerance of 0.01 is wider than two table steps of 1/256, which leaves room for the byte
    // table's rounding.
    EXPECT_NEAR(list->entries[0].colors[0][0], 255.0f / 256.0f, 0.01f);
    EXPECT_NEAR(list->entries[0].colors[1][0], 0.5f, 0.01f);
    EXPECT_NEAR(list->entries[0].colors[2][0], 0.0f, 0.01f);
    // The light dies with the last list that held it and gives its table back.
    releaseObject(&renderer_->globalLights->header);
    renderer_->globalLights = nullptr;
    releaseObject(&root()->lightList->header);
    root()->lightList = nullptr;
    EXPECT_EQ(root()->lightDescs->entries[0].proc, nullptr);
    EXPECT_EQ(cacheUsers("beam"), 1);
}

TEST_F(LightListTest, TheCoreReachesTheBuildersThroughItsHooks) {
    setLights({"ambient"});
    ASSERT_EQ(shadingHooks().setupGlobalRTLL(renderer_), 0);
    ASSERT_EQ(shadingHooks().setupInstRTLL(renderer_, root()), 0);
    EXPECT_EQ(shadingHooks().rtllNeeds(root()->lightList), 0x100);
    EXPECT_EQ(shadingHooks().sampleLights(ctx_, 0, 1), 0);
}

TEST_F(LightListTest, SamplingStopsAtALightInError) {
    setLights({"directed"});
    ASSERT_EQ(buildAll(), 0);
    RTLL* list = renderer_->globalLights;
    // The error is set after a good build, so the check in sampleLights itself is what gets
    // tested.
    list->entries[0].proc->state |= PROC_IN_ERROR;
    ctx_->lights = list->entries;
    ctx_->lightCount = list->count;
    EXPECT_EQ(sampleLights(ctx_, 0, 32), LINK_FAILURE);
}

// Shadow counting and the helpers need no renderer.
using LightHelpersTest = ProcFixture;

TEST_F(LightHelpersTest, CountsThatReturnToZeroAreSkipped) {
    HeldProc light(globals(), "infinite color=1,1,1,1");
    ASSERT_EQ(light.prepare(), 0);
    std::vector<LightEntry> entries(1);
    std::memset(entries.data(), 0, sizeof(LightEntry));
    // The entry borrows the Proc held by light, but the shadow record is its own and is released
    // at the end of the test.
    entries[0].proc = light.get();
    entries[0].shadow = newShadowLight();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float red[4] = {1, 0, 0, 0.25f};
    const float blue[4] = {0, 0, 1, 0.75f};
    EXPECT_EQ(countShadow(&entries[0], grey, 1), 0);
    // One entry and one exit of the same colour cancel out, so the record exists but must not
    // count as a shadow.
    EXPECT_EQ(countShadow(&entries[0], grey, -1), 0);
    EXPECT_EQ(anyShadowLight(entries.data(), 1), 0);
    EXPECT_EQ(applyShadowLights(entries.data(), 1), 0);
    float color[4];
    // An infinite light does not look at the batch, so a null context is enough here.
    light->ops.shade(light.get(), nullptr, color, 1);
    EXPECT_FLOAT_EQ(color[0], 1.0f);

    // Two crossings of grey scale by 0.5 x 0.25; the array grows past two.
    EXPECT_EQ(countShadow(&entries[0], grey, 2), 0);
    EXPECT_EQ(countShadow(&entries[0], red, 0), 0);
    EXPECT_EQ(countShadow(&entries[0], blue, 0), 0);
    // The two crossings of grey go into the record it already had, so three colours make three
    // records. Capacity starts at 2 and has grown for the third.
    EXPECT_EQ(entries[0].shadow->used, 3);
    EXPECT_EQ(entries[0].shadow->capacity, 10);
    EXPECT_EQ(anyShadowLight(entries.data(), 1), 1);
    EXPECT_EQ(applyShadowLights(entries.data(), 1), 0);
    light->ops.shade(light.get(), nullptr, color, 1);
    // Green is 0 in both red and blue, so it stays at 0.125 only if their zero counts are left out
    // of the product.
    EXPECT_FLOAT_EQ(color[1], 0.5f * 0.25f);
    // Applying changes the light's own colour, so it must be undone before the light is used for
    // another sample.
    EXPECT_EQ(restoreLightColors(entries.data(), 1), 0);
    light->ops.shade(light.get(), nullptr, color, 1);
    EXPECT_FLOAT_EQ(color[1], 1.0f);
    clearShadowLights(entries.data(), 1);
    EXPECT_EQ(entries[0].shadow->used, 0);
    releaseObject(&entries[0].shadow->header);
}

TEST_F(LightHelpersTest, FalloffUsesTheLinearTermFirstAndNeverBrightens) {
    Batch batch(0x1000);
    struct Case {
        float coef[3];
        float distance;
        float attenuation;
    };
    // The result is 1 / (c0 + c1 x d) when c1 is set, otherwise 1 / (c0 + c2 x d x d). For {1,
    // 0.5, 9} at 2 that is 1 / (1 + 1) = 0.5, and the 9 is ignored. {0, 0.5, 0} at 1 would give 2
    // and is cut to 1; a negative sum also gives 1.
    const Case cases[] = {
        {{1, 0, 0}, 7, 1.0f},      {{0, 0.5f, 0}, 4, 0.5f}, {{0, 0.5f, 0}, 1, 1.0f},
        {{0, 0, 0.25f}, 4, 0.25f}, {{1, 0.5f, 9}, 2, 0.5f}, {{-3, 0, 0}, 1, 1.0f},
    };
    for (const Case& c : cases) {
        // The light sits at the origin and the sample on the x axis, so x is the distance.
        Batch::fill3(batch->positions, 1, c.distance, 0, 0);
        float colors[4] = {1, 1, 1, 1};
        const float at[3] = {0, 0, 0};
        falloff(at, batch.get(), 1, colors, c.coef);
        EXPECT_FLOAT_EQ(colors[0], c.attenuation) << c.coef[0] << c.coef[1] << c.coef[2];
        EXPECT_FLOAT_EQ(colors[3], c.attenuation);
    }
}

TEST_F(LightHelpersTest, FrustumCornersOfAPerspectiveView) {
    Camera camera{};
    camera.type = CAMERA_PERSPECTIVE;
    camera.fov = 90.0f;
    camera.nearDist = 1.0f;
    camera.farDist = 10.0f;
    OutputSpec output{};
    output.width = 4;
    output.height = 2;
    output.pixelAspectX = output.pixelAspectY = 1.0f;
    float corners[8][3];
    frustumCorners(&camera, &output, corners);
    // The first number is the corner's index: bit 0 picks the sign of y, bit 1 that of x, and bit
    // 2 the far plane. At 90 degrees the half width equals the distance, 1 at the near plane and
    // 10 at the far one.
    const float expected[][4] = {
        {0, -1, -1, 1}, {1, -1, 1, 1}, {2, 1, -1, 1}, {3, 1, 1, 1}, {7, 10, 10, 10}};
    for (const auto& e : expected)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(corners[int(e[0])][c], e[1 + c], 1e-5f) << "corner " << e[0];
    // In this mode the size comes from viewSize alone: 8 gives a half width of 4, whatever the
    // field of view.
    camera.type = 1;
    camera.viewSize = 8.0f;
    frustumCorners(&camera, &output, corners);
    EXPECT_NEAR(corners[3][0], 4.0f, 1e-5f);
    EXPECT_NEAR(corners[3][1], 4.0f, 1e-5f);
}

TEST_F(LightHelpersTest, PerpendicularUnitsAndDirections) {
    // Includes the three axes because a perpendicular built from a fixed helper axis breaks down
    // when the vector is parallel to it.
    const float axes[][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0.6f, 0.8f, 0}};
    for (const auto& v : axes) {
        float p[3];
        perpendicularUnit(v, p);
        EXPECT_NEAR(p[0] * v[0] + p[1] * v[1] + p[2] * v[2], 0.0f, 1e-6f);
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-6f);
    }
    Batch batch(0x1000);
    Batch::fill3(batch->positions, 2, 0, 3, 0);
    float dirs[6];
    const float light[3] = {0, 3, 4};
    // Both samples lie at (0, 3, 0), 4 below the light along z, so the unit direction is (0, 0,
    // 1); index 5 is z of the second sample.
    getLocLitDir(batch.get(), light, dirs, 2);
    EXPECT_FLOAT_EQ(dirs[5], 1.0f);
}

TEST_F(LightHelpersTest, FastLightAddsDiffuseAndRaisedHighlights) {
    const float n[3] = {0, 0, 1};
    const float v[3] = {0, 0.6f, 0.8f};
    const float l[3] = {0, 0, 1};
    const float c[4] = {1, 0.5f, 0, 1};
    float diffuse[3] = {}, specular[3] = {}, total[1] = {};
    fastLight(n, v, l, c, diffuse, specular, 0.5f, 0.5f, 2, 1, total);
    EXPECT_FLOAT_EQ(diffuse[1], 0.5f);
    // The light mirrored about the normal is (0, 0, 1) again and its cosine with the view is 0.8.
    // The highlight is 0.5 x 0.8^4 = 0.2048.
    EXPECT_NEAR(total[0], 0.5f * std::pow(0.8f, 4.0f), 1e-6f);
    EXPECT_NEAR(specular[0], total[0], 1e-6f);
    // The cosine 0.8 lies below 0.9, so no highlight is added. total is not reset between the
    // calls, hence the old sum must still stand.
    fastLight(n, v, l, c, diffuse, specular, 0.5f, 0.9f, 2, 1, total); // under the threshold
    EXPECT_NEAR(total[0], 0.5f * std::pow(0.8f, 4.0f), 1e-6f);
}

} // namespace
