// The local light and the parts that the mapped lights share: colours and
// falloff, the cube face a sample reads, the percentage-closer filter over
// stored depth windows, the distances to the scene box and the map views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ShadeKit.h"
#include "renderer/core/Camera.h"
#include "renderer/core/OutputSpec.h"
#include "renderer/procs/LightShadows.h"
#include "renderer/procs/MapViews.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

class MappedLightsTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        ASSERT_EQ(newTableCache(&cache_), 0);
        globals_.frameCache = cache_;
    }
    void TearDown() override {
        globals_.frameCache = nullptr;
        destroyTableCache(cache_);
        ProcFixture::TearDown();
    }

    // A w x h depth table with every texel at depth (slopes 0) and the depth
    // block of a full w x h raster.
    Table* depthTable(int32_t w, int32_t h, float depth) {
        Table* table = nullptr;
        EXPECT_EQ(newTable(&table, &context_->table, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {w, h, 1};
        EXPECT_EQ(createTable(table, TD_DEPTH, resolution, ORG_DEPTH, nullptr, 0, nullptr), 0);
        for (int32_t t = 0; t < w * h; ++t)
            std::memcpy(table->data + 8 * t, &depth, 4);
        auto* info = static_cast<DepthInfo*>(table->formatExtra);
        info->fullWidth = w;
        info->fullHeight = h;
        info->nearDistance = 1.0f;
        info->farDistance = 100.0f;
        return table;
    }
    void cache(const char* name, Table* table) {
        EXPECT_EQ(addCachedTable(cache_, name, nullptr, table), 0);
        releaseTable(table);
    }
    static void setTexel(Table* t, int32_t x, int32_t y, float depth) {
        std::memcpy(t->data + 8 * (y * t->resolution[0] + x), &depth, 4);
    }

    TableCache* cache_ = nullptr;
    float colors_[32][4] = {};
    float dirs_[32][3] = {};
};

TEST_F(MappedLightsTest, LocalShinesPerSampleAndFallsOffWithDistance) {
    HeldProc plain(globals(), "local position=0,0,0 color=0.5,0.25,1,1 flags=0");
    ASSERT_EQ(plain.status(), 0);
    EXPECT_EQ(plain->needs, 0x1000 | 0x200);
    HeldProc falling(globals(), "local position=0,0,0 falloff=0,0.01,0");
    ASSERT_EQ(plain.prepare(), 0);
    ASSERT_EQ(falling.prepare(), 0);
    Batch batch(0x1000 | 0x2000, 3);
    const float at[3][3] = {{0, 0, 200}, {0, 50, 0}, {100, 0, 0}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(batch->positions + 3 * i, at[i], sizeof at[i]);
    ASSERT_EQ(plain->ops.lightDir(plain.get(), batch.get(), dirs_, 3), 0);
    ASSERT_EQ(plain.shade(batch.get(), colors_, 3), 0);
    EXPECT_FLOAT_EQ(colors_[2][0], 0.5f);
    EXPECT_FLOAT_EQ(colors_[2][1], 0.25f);
    ASSERT_EQ(falling->ops.lightDir(falling.get(), batch.get(), dirs_, 3), 0);
    ASSERT_EQ(falling.shade(batch.get(), colors_, 3), 0);
    EXPECT_FLOAT_EQ(colors_[0][0], 0.5f); // distance 200
    EXPECT_FLOAT_EQ(colors_[1][0], 1.0f); // distance 50
    EXPECT_FLOAT_EQ(colors_[2][0], 1.0f); // distance 100
    EXPECT_FLOAT_EQ(dirs_[1][1], -1.0f);
}

TEST_F(MappedLightsTest, ASampleReadsTheCubeFaceItsOffsetPointsAt) {
    // Face 4 (+Z) shadows everything past depth 1; the others hold nothing.
    for (int v = 0; v < 6; ++v)
        cache(("face" + std::to_string(v)).c_str(), depthTable(8, 8, v == 4 ? 1.0f : 0.0f));
    HeldProc local(globals(), "local position=0,0,0 flags=2 noise=0 sMapName0=face0 "
                              "sMapName1=face1 sMapName2=face2 sMapName3=face3 sMapName4=face4 "
                              "sMapName5=face5");
    ASSERT_EQ(local.status(), 0);
    ASSERT_EQ(local->ops.prepare(local.get(), PREP_SHADOW_MAPS), 0);
    float identity[16] = {};
    for (int k = 0; k < 4; ++k)
        identity[5 * k] = 1.0f;
    ASSERT_EQ(local->ops.toCamera(local.get(), identity, identity), 0);

    struct Case {
        const char* name;
        float p[3];
        float n[3];
        float red;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        // On the diagonal between +Y and +Z: Z wins. The filter grid lies
        // partly above the map; the points on it decide alone.
        {"diagonal +Y/+Z", {0, 10, 10}, {0, -s, -s}, 0.0f},
        {"just on the +Y side", {0, 10, 9.9f}, {0, -s, -s}, 1.0f},
        {"facing away", {0, 0, 10}, {0, 0, 1}, 0.0f},
        {"on -Z", {0, 0, -10}, {0, 0, 1}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch(0x1000 | 0x2000, 1);
        std::memcpy(batch->positions, c.p, sizeof c.p);
        std::memcpy(batch->normals, c.n, sizeof c.n);
        ASSERT_EQ(local->ops.lightDir(local.get(), batch.get(), dirs_, 1), 0);
        ASSERT_EQ(local.shade(batch.get(), colors_, 1), 0);
        EXPECT_FLOAT_EQ(colors_[0][0], c.red);
        EXPECT_FLOAT_EQ(colors_[0][3], 1.0f);
    }
    // Cleaning up gives every face map back: only the cache's own use stays.
    EXPECT_EQ(local->ops.cleanup(local.get()), 0);
    for (TableCacheNode* node = cache_->entries; node != nullptr; node = node->next)
        EXPECT_EQ(node->count, 1) << node->name;
}

TEST_F(MappedLightsTest, TheFilterReadsTheStoredWindowAndEmptyTexelsLight) {
    // A 4 x 4 window stored at (10, 5) of a larger raster: its left half is
    // an occluder at depth 1, its right half was never drawn.
    Table* map = depthTable(4, 4, 0.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            setTexel(map, x, y, 1.0f);
    DepthInfo info = *static_cast<DepthInfo*>(map->formatExtra);
    info.windowX = 10;
    info.windowY = 5;
    int16_t random = 7;
    struct Case {
        const char* name;
        float x, y;
        int32_t side;
        bool perInside;
        float f;
    };
    const Case cases[] = {
        {"one point on the occluder", 10.5f, 6.5f, 1, false, 1.0f},
        {"one point on an empty texel", 12.5f, 6.5f, 1, false, 0.0f},
        {"one point left of the window", 9.5f, 6.5f, 1, false, 0.0f},
        // 3 x 3 over columns 11-13: a third on the occluder.
        {"a grid across the edge", 12.0f, 7.0f, 3, false, 1.0f / 3.0f},
        // Rows 8.5 and 9.5 of columns 9.5..11.5: only (10.5, 8.5), (11.5, 8.5)
        // lie on the window, both on the occluder.
        {"a grid partly off the window, by n x n", 10.5f, 9.5f, 3, false, 2.0f / 9.0f},
        {"a grid partly off the window, by points on it", 10.5f, 9.5f, 3, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShadowFilter filter{float(c.side), c.side, 2.0f, 4.0f, 0.0f, c.perInside};
        EXPECT_FLOAT_EQ(shadowFraction(map, info, filter, c.x, c.y, 10.0f, &random), c.f);
    }
    releaseTable(map);
}

TEST_F(MappedLightsTest, DistancesToTheSceneBox) {
    const float box[6] = {-10, -10, 10, 10, 10, 30};
    struct Case {
        const char* name;
        float l[3];
        float nearD, farD;
    };
    const Case cases[] = {
        // The side directions reach the box at negative distances, so the
        // near distance falls back to a hundredth of the far one.
        {"in front of the box", {0, 0, 0}, 0.3f, 30.0f},
        {"inside the box", {0, 0, 20}, 0.1f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float nearD = 0, farD = 0;
        nearFarToBox(c.l, box, &nearD, &farD);
        EXPECT_FLOAT_EQ(nearD, c.nearD);
        EXPECT_FLOAT_EQ(farD, c.farD);
    }
}

TEST_F(MappedLightsTest, LocalGivesSixViewsOfItsFaces) {
    const std::string longName(1500, 'n');
    const std::string text = "local position=1,2,3 flags=2 hither=1 yon=50 xRes=64 yRes=32 "
                             "sMapName0=a sMapName4=" +
                             longName;
    HeldProc local(globals(), text.c_str());
    ASSERT_EQ(local.status(), 0);
    ASSERT_EQ(local->ops.beginMap(local.get()), 0);
    Camera main{};
    main.flags = CAMERA_PRE_MATRIX;
    main.matrix[0] = 2.0f;
    OutputSpec mainSpec{};
    int appData = 0;
    mainSpec.appData = &appData;
    std::string name(1100, 'x');
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        Camera view{};
        OutputSpec spec{};
        ASSERT_EQ(local->ops.nextMapView(local.get(), &view, &spec, &name[0], &main, &mainSpec), 0);
        EXPECT_EQ(view.type, CAMERA_PERSPECTIVE);
        EXPECT_EQ(view.fov, 100.0f);
        EXPECT_EQ(view.eye[2], 3.0f);
        EXPECT_EQ(view.nearDist, 1.0f);
        EXPECT_EQ(view.farDist, 50.0f);
        EXPECT_EQ(view.flags & CAMERA_PRE_MATRIX, CAMERA_PRE_MATRIX);
        EXPECT_EQ(view.matrix[0], 2.0f);
        EXPECT_EQ(spec.width, 64);
        EXPECT_EQ(spec.height, 32);
        EXPECT_EQ(spec.outputMode, 1);
        EXPECT_EQ(spec.appData, &appData);
        const size_t length = std::strlen(name.c_str());
        EXPECT_EQ(length, v == 0 ? 1u : v == 4 ? size_t(MAP_NAME_MAX) : 0u);
    }
    Camera view{};
    EXPECT_EQ(local->ops.nextMapView(local.get(), &view, nullptr, &name[0], &main, nullptr), 1);

    // Fitting needs the scene's box, which a renderer-less light has none of.
    HeldProc fitted(globals(), "local flags=2");
    EXPECT_EQ(fitted->ops.beginMap(fitted.get()), ROOT_EXTENT_REQUIRED);
}

} // namespace
