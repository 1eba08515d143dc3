// The local light and the parts that the mapped lights share: colours and
// falloff, the cube face a sample reads, the percentage-closer filter over
// stored depth windows, the distances to the scene box and the map views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ShadeKit.h"
#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/procs/LightShadows.h"
#include "renderer/procs/MapViews.h"
#include "renderer/procs/SpotBeam.h"
#include "renderer/system/OurRand.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

// The filter as first written: every grid point checked against the window
// in turn, in two walks, drawing from the word itself. The lookups of the
// lights must answer exactly what it answers and leave the word as it does.
float plainFraction(const Table* map, const DepthInfo& info, const ShadowFilter& filter, float x,
                    float y, float z, int16_t* random) {
    // The filter keeps its word as int16_t while ourRand works on a uint16_t, so the state is
    // copied in and out around the call. The result is narrowed to the range -32768 to 32767,
    // which the scaling below relies on.
    auto draw = [&]() {
        uint16_t state = static_cast<uint16_t>(*random);
        const int16_t r = static_cast<int16_t>(ourRand(&state));
        *random = static_cast<int16_t>(state);
        return int32_t(r);
    };
    // A side of 0 or less counts as a single point, and larger sides are capped at
    // SHADOW_FILTER_MAX_SIDE.
    const int32_t n = filter.side > 0 ? std::min(filter.side, SHADOW_FILTER_MAX_SIDE) : 1;
    const float e = filter.width / float(n);
    // Centre of the first grid cell, relative to the window. For x = 12, width 3 and side 3, e is
    // 1 and the columns fall at 11, 12 and 13; with the window at 10 they become 1, 2 and 3.
    const float x0 = x + e / 2.0f - filter.width / 2.0f - float(info.windowX);
    const float y0 = y + e / 2.0f - filter.width / 2.0f - float(info.windowY);
    const int32_t w = map->resolution[0], h = map->resolution[1];
    auto walk = [&](auto visit) {
        for (int32_t j = 0; j < n; ++j) {
            const float ry = y0 + float(j) * e;
            // Written as a negated comparison so that NaN is skipped too and never reaches the
            // cast to size_t.
            if (!(ry >= 0.0f)) continue;
            // Rows only grow, so the first one past the window ends the whole walk. A column past
            // the window ends just its row, because the next row starts again from the left.
            if (ry >= float(h)) return;
            for (int32_t k = 0; k < n; ++k) {
                const float rx = x0 + float(k) * e;
                if (!(rx >= 0.0f)) continue;
                if (rx >= float(w)) break;
                // A texel takes 8 bytes, a float depth followed by two int16_t slopes, and rows
                // are stored one after another.
                const unsigned char* p = map->data + (size_t(ry) * size_t(w) + size_t(rx)) * 8;
                float depth;
                int16_t slope[2];
                std::memcpy(&depth, p, 4);
                std::memcpy(slope, p + 4, 4);
                visit(k, j, depth, slope);
            }
        }
    };
    float sumX = 0.0f, sumY = 0.0f;
    int32_t filled = 0;
    walk([&](int32_t, int32_t, float depth, const int16_t* slope) {
        // Depth 0 marks a texel where nothing was drawn. It must not pull the average slope
        // towards 0, so it is left out of both the sum and the count.
        if (depth == 0.0f) return;
        sumX += float(slope[0]);
        sumY += float(slope[1]);
        ++filled;
    });
    // With no occluder under the grid the answer is 0 before anything is drawn, so the random word
    // stays as it was.
    if (filled == 0) return 0.0f;
    const float sx = sumX / float(filled), sy = sumY / float(filled);
    // Index of the grid's centre. For side 3 it is 1, so the offsets half - k run 1, 0, -1 and the
    // expected depth is tilted about the sample itself.
    const float half = float(n - 1) / 2.0f;
    int32_t shadowed = 0, inside = 0;
    walk([&](int32_t k, int32_t j, float depth, const int16_t*) {
        // Counted before the empty test: empty texels on the window belong to the perInside
        // divisor although they cast no shadow.
        ++inside;
        if (depth == 0.0f) return;
        const float expected =
            z + sx * (half - float(k)) + sy * (half - float(j)) - (std::fabs(sx) + std::fabs(sy));
        // The shifted draw divided by 65536 runs from 0 to just under 1, which places the bias
        // between minBias and maxBias. Each filled point draws once, so the number of draws
        // depends on the map.
        const float bias =
            filter.minBias + float(draw() + 32768) / 65536.0f * (filter.maxBias - filter.minBias);
        if (expected - bias > depth) ++shadowed;
    });
    float f = float(shadowed) / float(filter.perInside ? inside : n * n);
    // Only a partly shadowed sample gets noise, at most half of filter.noise either way, clamped
    // to 0..1. Fully lit and fully shadowed samples skip this draw, so the word advances one step
    // less for them.
    if (f > 0.0f && f < 1.0f) {
        f += filter.noise * float(draw()) / 65536.0f;
        f = std::min(1.0f, std::max(0.0f, f));
    }
    return f;
}

class MappedLightsTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        ASSERT_EQ(newTableCache(&cache_), 0);
        globals_.frameCache = cache_;
    }
    // Undoes SetUp in reverse. The globals let go of the cache before it is destroyed, so the base
    // class never tears down with a pointer to freed memory.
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
        // A table of 0 x 0 is allowed: the loop then writes nothing. The infinite light's empty
        // map is made this way.
        for (int32_t t = 0; t < w * h; ++t)
            std::memcpy(table->data + 8 * t, &depth, 4);
        auto* info = static_cast<DepthInfo*>(table->formatExtra);
        info->fullWidth = w;
        info->fullHeight = h;
        info->nearDistance = 1.0f;
        info->farDistance = 100.0f;
        return table;
    }
    // Hands the table over to the cache. The test's own reference is dropped at once, so a node
    // count of 1 later means that no light still holds the map.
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
    // The distances are 200, 50 and 100. A linear falloff of 0.01 gives 1 / 2 = 0.5, 1 / 0.5 = 2
    // capped at 1, and exactly 1.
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
    // The sample lies at (0, 50, 0) and the light at the origin, so the direction points from the
    // sample towards the light.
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
    // Shadow maps are used only when prepare is told so through PREP_SHADOW_MAPS. The camera
    // transform follows it, before any batch is lit.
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
    // Moving z from 10 to 9.9 makes y the larger offset, so the sample reads an empty face and
    // turns from black to fully lit. The sample on -Z also reads an empty face, and its normal
    // faces the light.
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
    // A copy of the depth block, so the window can be moved without touching the table's own.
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
        {"a position that is not a number", std::nanf(""), 6.5f, 3, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width equals side, so grid points lie one texel apart. At z = 10 with a bias of 2 to 4,
        // the compared depth is 6 to 8, always beyond the occluder at 1. With no noise either, the
        // random draws cannot change the fractions.
        const ShadowFilter filter{float(c.side), c.side, 2.0f, 4.0f, 0.0f, c.perInside};
        EXPECT_FLOAT_EQ(shadowFraction(map, info, filter, c.x, c.y, 10.0f, &random), c.f);
    }
    // This table never went into the cache, so the test has to release it itself.
    releaseTable(map);
}

TEST_F(MappedLightsTest, TheFilterMatchesThePlainWalkBitForBit) {
    // A 9 x 7 window at (3, 2) of depths around 10 with steep slopes of both
    // signs and a scattering of empty texels; lookups of every side up to 6
    // (wholly on the window and partly off it, both divisors) must give the
    // same fraction and leave the random word where the plain walk does.
    // Steps of a quarter texel put grid points exactly on the window's edges.
    Table* map = depthTable(9, 7, 0.0f);
    uint16_t seed = 99;
    for (int32_t t = 0; t < 9 * 7; ++t) {
        const float depth =
            ourRand(&seed) % 5 == 0 ? 0.0f : 8.0f + float(ourRand(&seed) % 400) / 100.0f;
        const int16_t slope[2] = {static_cast<int16_t>(ourRand(&seed)),
                                  static_cast<int16_t>(int32_t(ourRand(&seed) % 64) - 32)};
        std::memcpy(map->data + 8 * t, &depth, 4);
        std::memcpy(map->data + 8 * t + 4, slope, 4);
    }
    DepthInfo info = *static_cast<DepthInfo*>(map->formatExtra);
    info.windowX = 3;
    info.windowY = 2;
    // Both words start equal and run on through all the lookups. One draw too many or too few in
    // either walk shows at that lookup, not only in some later fraction.
    int16_t fast = 2415, plain = 2415;
    int32_t partial = 0;
    for (int32_t side = 1; side <= 6; ++side) {
        for (float width : {1.0f, 2.5f, 3.0f}) {
            for (bool perInside : {false, true}) {
                const ShadowFilter filter{width, side, 0.5f, 1.5f, 0.2f, perInside};
                // The window covers x from 3 to 12 and y from 2 to 9, so both loops start before
                // it and end beyond it.
                for (float y = 0.5f; y < 11.0f; y += 0.5f) {
                    for (float x = 1.0f; x < 14.0f; x += 0.25f) {
                        SCOPED_TRACE(testing::Message() << "side " << side << " width " << width
                                                        << " at " << x << ", " << y);
                        const float f = shadowFraction(map, info, filter, x, y, 10.5f, &fast);
                        const float g = plainFraction(map, info, filter, x, y, 10.5f, &plain);
                        // Compares the bits, not the values: == would let 0 and -0 pass as equal.
                        ASSERT_EQ(std::memcmp(&f, &g, sizeof f), 0) << f << " " << g;
                        ASSERT_EQ(fast, plain);
                        if (f > 0.0f && f < 1.0f) ++partial;
                    }
                }
            }
        }
    }
    EXPECT_GT(partial, 0); // the noise was drawn
    releaseTable(map);
}

TEST_F(MappedLightsTest, AMapThatCannotBeReadIsReportedOnceAndNeverShadows) {
    // The map names a file that is not there: the first batch reports the
    // failure, later batches shade as if no map had been drawn instead of
    // reading through the table that was never taken.
    float identity[16] = {};
    for (int k = 0; k < 4; ++k)
        identity[5 * k] = 1.0f;
    const char* texts[] = {
        "local position=0,0,0 flags=2 sMapName4=/no-such-folder/face.map",
        "spot position=0,0,0 direction=0,0,1 flags=2 sMapName=/no-such-folder/spot.map",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        HeldProc light(globals(), text);
        ASSERT_EQ(light.status(), 0);
        // Preparing succeeds although the file is missing. The failure comes out in the first
        // shade, which is why that call alone is expected to return an error.
        ASSERT_EQ(light->ops.prepare(light.get(), PREP_SHADOW_MAPS), 0);
        ASSERT_EQ(light->ops.toCamera(light.get(), identity, identity), 0);
        Batch batch(0x1000 | 0x2000, 1);
        // The sample lies on +Z, so the local light reads face 4, the one with the missing file.
        // It is also on the spot's axis, where the beam is full, so an unshadowed result is
        // exactly 1.
        const float p[3] = {0, 0, 10}, n[3] = {0, 0, -1};
        std::memcpy(batch->positions, p, sizeof p);
        std::memcpy(batch->normals, n, sizeof n);
        ASSERT_EQ(light->ops.lightDir(light.get(), batch.get(), dirs_, 1), 0);
        EXPECT_NE(light.shade(batch.get(), colors_, 1), 0);
        for (int again = 0; again < 2; ++again) {
            ASSERT_EQ(light.shade(batch.get(), colors_, 1), 0);
            EXPECT_FLOAT_EQ(colors_[0][0], 1.0f);
        }
    }
}

TEST_F(MappedLightsTest, AKeptFilterFollowsItsSettings) {
    // A light keeps its prepared filter across batches; any change of the
    // settings (a re-described light) must be prepared afresh, including a
    // setting that is not a number and a zero changing its sign.
    KeptShadowFilter kept{};
    // The first two rows are equal; the next three change maxBias, side and width one at a time.
    // NaN then appears twice, which == would call different each time. In the last two rows
    // maxBias goes from -0 to 0, which == would call the same, and perInside changes as well.
    const ShadowFilter settings[] = {
        {3.0f, 3, 2.0f, 4.0f, 0.2f, true},          {3.0f, 3, 2.0f, 4.0f, 0.2f, true},
        {3.0f, 3, 2.0f, 8.0f, 0.2f, true},          {3.0f, 2, 2.0f, 8.0f, 0.2f, true},
        {1.5f, 2, 2.0f, 8.0f, 0.2f, true},          {1.5f, 2, std::nanf(""), 8.0f, 0.2f, true},
        {1.5f, 2, std::nanf(""), 8.0f, 0.2f, true}, {1.5f, 2, 0.0f, -0.0f, 0.2f, true},
        {1.5f, 2, 0.0f, 0.0f, 0.2f, false},
    };
    for (const ShadowFilter& f : settings) {
        SCOPED_TRACE(testing::Message() << f.width << " " << f.side << " " << f.minBias << " "
                                        << f.maxBias << " " << f.perInside);
        const PreparedShadowFilter& got = keptShadowFilter(&kept, f);
        const PreparedShadowFilter want = prepareShadowFilter(f);
        EXPECT_EQ(got.side, want.side);
        EXPECT_EQ(got.filter.perInside, f.perInside);
        EXPECT_EQ(got.decidable, want.decidable);
        // With minBias 0, a maxBias of -0 gives a range of -0 and a maxBias of 0 gives 0. Only the
        // sign bit tells them apart.
        EXPECT_EQ(std::signbit(got.range), std::signbit(want.range));
        if (want.decidable) {
            EXPECT_EQ(got.lowBias, want.lowBias);
            EXPECT_EQ(got.highBias, want.highBias);
        }
        for (int32_t i = 0; i < want.side; ++i)
            EXPECT_EQ(got.step[i], want.step[i]) << i;
    }
}

TEST_F(MappedLightsTest, DistancesToTheSceneBox) {
    // The smallest corner comes first, then the largest. From the origin the far distance is 30,
    // the largest one along an axis and not the 33.2 to a corner, and the near distance is 30 /
    // 100 = 0.3. From the centre the walls are 10 away, giving 10 and 0.1.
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
    // Longer than any map name that can be handed out: view 4 must cut it to MAP_NAME_MAX
    // characters and still end the string.
    const std::string longName(1500, 'n');
    const std::string text = "local position=1,2,3 flags=2 hither=1 yon=50 xRes=64 yRes=32 "
                             "sMapName0=a sMapName4=" +
                             longName;
    HeldProc local(globals(), text.c_str());
    ASSERT_EQ(local.status(), 0);
    ASSERT_EQ(local->ops.beginMap(local.get()), 0);
    Camera main{};
    // The main camera's matrix and its flag must reach every view, as must the appData pointer of
    // the main output spec below.
    main.flags = CAMERA_PRE_MATRIX;
    main.matrix[0] = 2.0f;
    OutputSpec mainSpec{};
    int appData = 0;
    mainSpec.appData = &appData;
    // Reused for all six views and filled with x at first. A view without a map name has to write
    // an empty string, or the name of an earlier view would be measured again.
    std::string name(1100, 'x');
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        Camera view{};
        OutputSpec outSpec{};
        // No view number is passed: the light counts its own views, starting from beginMap. After
        // the sixth, the call answers 1 instead of filling in a camera.
        ASSERT_EQ(local->ops.nextMapView(local.get(), &view, &outSpec, &name[0], &main, &mainSpec),
                  0);
        EXPECT_EQ(view.type, CAMERA_PERSPECTIVE);
        EXPECT_EQ(view.fov, 100.0f);
        EXPECT_EQ(view.eye[2], 3.0f);
        EXPECT_EQ(view.nearDist, 1.0f);
        EXPECT_EQ(view.farDist, 50.0f);
        EXPECT_EQ(view.flags & CAMERA_PRE_MATRIX, CAMERA_PRE_MATRIX);
        EXPECT_EQ(view.matrix[0], 2.0f);
        EXPECT_EQ(outSpec.width, 64);
        EXPECT_EQ(outSpec.height, 32);
        EXPECT_EQ(outSpec.outputMode, 1);
        EXPECT_EQ(outSpec.appData, &appData);
        const size_t length = std::strlen(name.c_str());
        EXPECT_EQ(length, v == 0 ? 1u : v == 4 ? size_t(MAP_NAME_MAX) : 0u);
    }
    Camera view{};
    EXPECT_EQ(local->ops.nextMapView(local.get(), &view, nullptr, &name[0], &main, nullptr), 1);

    // Fitting needs the scene's box, which a renderer-less light has none of.
    HeldProc fitted(globals(), "local flags=2");
    EXPECT_EQ(fitted->ops.beginMap(fitted.get()), ROOT_EXTENT_REQUIRED);
}

TEST_F(MappedLightsTest, TheBeamIsFullInsideAndFallsToTheOuterCone) {
    uint8_t entries[1024];
    // The angles are full cone widths. Half of 30 is 15 degrees, and (1 - cos 15) * 512 is 17.4;
    // half of 60 is 30 degrees, and (1 - cos 30) * 512 is 68.6. This agrees with entry 17 being
    // the last full one and entry 68 the last that is lit.
    beamEntries(1024, 30.0f, 60.0f, entries);
    for (int i = 0; i <= 17; ++i)
        EXPECT_EQ(entries[i], 255) << i;
    EXPECT_EQ(entries[18], 252);
    EXPECT_EQ(entries[68], 2);
    for (int i = 69; i < 1024; ++i)
        ASSERT_EQ(entries[i], 0) << i;
    for (int i = 19; i <= 68; ++i)
        EXPECT_LE(entries[i], entries[i - 1]) << i;

    struct Case {
        const char* name;
        float inner, outer, innerOut, outerOut;
    };
    // The inner angle is limited to 0..160 first, and the outer one is then kept between the inner
    // and 160. So 200 and 10 become 160 and 160: the outer angle is raised to meet the inner.
    const Case cases[] = {
        {"inner above 160", 200.0f, 10.0f, 160.0f, 160.0f},
        {"outer below inner", 50.0f, 20.0f, 50.0f, 50.0f},
        {"negative inner", -5.0f, 30.0f, 0.0f, 30.0f},
        {"outer above 160", 30.0f, 170.0f, 30.0f, 160.0f},
    };
    for (const Case& c : cases) {
        float inner = 0, outer = 0;
        clampConeAngles(c.inner, c.outer, &inner, &outer);
        EXPECT_EQ(inner, c.innerOut) << c.name;
        EXPECT_EQ(outer, c.outerOut) << c.name;
    }
    // The default 45 / 45 cone has a hard edge.
    beamEntries(1024, 45.0f, 45.0f, entries);
    // Finds the last full entry. With equal angles there is no slope between the cones, so the
    // very next entry must already be 0.
    int last = 0;
    while (last < 1023 && entries[last + 1] == 255)
        ++last;
    EXPECT_EQ(entries[last + 1], 0);
}

TEST_F(MappedLightsTest, SpotShinesInsideItsConeAndGivesNothingBehindItsMap) {
    cache("spotmap", depthTable(8, 8, 0.0f));
    HeldProc spot(globals(), "spot position=0,0,0 direction=0,0,1 inner=30 outer=60 "
                             "color=1,0.5,1,1 flags=2 sMapName=spotmap");
    ASSERT_EQ(spot.status(), 0);
    EXPECT_EQ(spot->needs, 0x1000 | 0x2000 | 0x200);
    float identity[16] = {};
    for (int k = 0; k < 4; ++k)
        identity[5 * k] = 1.0f;
    // The map is empty everywhere, so shading with it and without it must give the same colours.
    for (int32_t prep : {0, int32_t(PREP_SHADOW_MAPS)}) {
        SCOPED_TRACE(prep);
        ASSERT_EQ(spot->ops.prepare(spot.get(), prep), 0);
        ASSERT_EQ(spot->ops.toCamera(spot.get(), identity, identity), 0);
        Batch batch(0x1000 | 0x2000, 3);
        // The cone reaches 30 degrees from the axis. The second sample is about 87 degrees off and
        // the third lies behind the light. Their normals are turned to the light, so the beam
        // alone makes them dark.
        const float p[3][3] = {{0, 0, 10}, {10, 0, 0.5f}, {0, 0, -10}};
        for (int i = 0; i < 3; ++i) {
            std::memcpy(batch->positions + 3 * i, p[i], sizeof p[i]);
            const float n[3] = {-p[i][0], -p[i][1], -p[i][2]};
            std::memcpy(batch->normals + 3 * i, n, sizeof n);
        }
        normalizeVectors(batch->normals, 3);
        ASSERT_EQ(spot->ops.lightDir(spot.get(), batch.get(), dirs_, 3), 0);
        ASSERT_EQ(spot.shade(batch.get(), colors_, 3), 0);
        EXPECT_FLOAT_EQ(colors_[0][0], 1.0f); // on the axis
        EXPECT_FLOAT_EQ(colors_[0][1], 0.5f);
        EXPECT_EQ(colors_[1][0], 0.0f); // at right angles: outside the cone
        EXPECT_EQ(colors_[2][0], 0.0f); // behind
        EXPECT_EQ(colors_[2][3], 0.0f);
    }
    HeldProc flat(globals(), "spot direction=0,0,0");
    EXPECT_EQ(flat.prepare(), INVALID_VECTOR);
}

TEST_F(MappedLightsTest, InfiniteFiltersItsMapOverAGridOfTheRoundedRootOfItsSamples) {
    // An 8 x 8 view of width 8 seen from (0, 0, 100) down the z axis: one
    // occluder texel at (4, 4) under the sample at the origin.
    Table* map = depthTable(8, 8, 0.0f);
    setTexel(map, 4, 4, 1.0f);
    auto* info = static_cast<DepthInfo*>(map->formatExtra);
    // A view 8 wide over 8 texels gives one texel per unit, and the origin falls in the middle, on
    // texel (4, 4).
    info->viewSize = 8.0f;
    info->eye[2] = 100.0f;
    cache("sun", map);
    cache("none", depthTable(0, 0, 0.0f));
    struct Case {
        const char* text;
        float p[3];
        float n[3];
        float red;
    };
    // The root of 10 is 3.16, rounded to 3, so the grid has 9 points. One of them meets the
    // occluder, which leaves 8/9 of the light; with one sample the single point is fully shadowed.
    const Case cases[] = {
        {"numSamples=1 sMapName=sun", {0, 0, 0}, {0, 0, 1}, 0.0f},
        {"numSamples=10 sMapName=sun", {0, 0, 0}, {0, 0, 1}, 8.0f / 9.0f},
        {"numSamples=10 sMapName=sun", {0, 0, 0}, {0, 0, -1}, 0.0f},  // facing away
        {"numSamples=10 sMapName=sun", {100, 0, 0}, {0, 0, 1}, 1.0f}, // off the map
        {"numSamples=10 sMapName=none", {0, 0, 0}, {0, 0, 1}, 1.0f},  // empty map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = std::string("infinite direction=0,0,1 flags=2 noise=0 ") + c.text;
        HeldProc sun(globals(), text.c_str());
        ASSERT_EQ(sun.status(), 0);
        ASSERT_EQ(sun->ops.prepare(sun.get(), PREP_SHADOW_MAPS), 0);
        Batch batch(0x1000 | 0x2000, 1);
        std::memcpy(batch->positions, c.p, sizeof c.p);
        std::memcpy(batch->normals, c.n, sizeof c.n);
        ASSERT_EQ(sun.shade(batch.get(), colors_, 1), 0);
        EXPECT_FLOAT_EQ(colors_[0][0], c.red);
        EXPECT_EQ(colors_[0][3], 1.0f);
    }
}

class SlideTest : public MappedLightsTest {
  protected:
    void image(const char* name, int32_t w, int32_t h, int32_t format, const uint8_t rgba[4]) {
        Table* table = nullptr;
        ASSERT_EQ(newTable(&table, &context_->table, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {w, h, 1};
        ASSERT_EQ(createTable(table, TD_RGBA8, resolution, format, nullptr, 0, nullptr), 0);
        // Every texel gets the same colour, so the tests do not depend on which texel a sample
        // reads or how it is filtered.
        for (int32_t t = 0; t < w * h; ++t)
            std::memcpy(table->data + 4 * t, rgba, 4);
        cache(name, table);
    }
};

TEST_F(SlideTest, ProjectsItsImageWithinItsHalfAnglesAndAppliesWaitingShadows) {
    const uint8_t orange[4] = {255, 102, 0, 255};
    // Twice as wide as high: at z = 10 the image reaches 10 sideways but only 5 upwards. That puts
    // 9.9 just inside and 5.2 just outside.
    image("slide.tga", 200, 100, ORG_2D, orange);
    HeldProc slide(globals(), "slide position=0,0,0 direction=0,0,1 up=0,1,0 name=slide.tga");
    ASSERT_EQ(slide.status(), 0);
    ASSERT_EQ(slide.prepare(), 0);
    Batch batch(0x1000 | 0x2000, 3);
    // Inside, just inside atan(1) sideways, outside atan(0.5) upwards.
    const float p[3][3] = {{0, 0, 10}, {9.9f, 0, 10}, {0, 5.2f, 10}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(batch->positions + 3 * i, p[i], sizeof p[i]);
    ASSERT_EQ(slide->ops.lightDir(slide.get(), batch.get(), dirs_, 3), 0);
    // A marker value: where the slide does not reach, shade must clear the colour but leave the
    // alpha it found.
    for (auto& c : colors_)
        c[3] = 0.7f;
    ASSERT_EQ(slide.shade(batch.get(), colors_, 3), 0);
    EXPECT_FLOAT_EQ(colors_[0][0], 1.0f);
    EXPECT_FLOAT_EQ(colors_[0][1], 0.4f);
    EXPECT_FLOAT_EQ(colors_[1][0], 1.0f);
    EXPECT_EQ(colors_[2][0], 0.0f);
    EXPECT_EQ(colors_[2][1], 0.0f);
    EXPECT_FLOAT_EQ(colors_[2][3], 0.7f); // alpha kept outside

    // Red becomes 1 * 0.5 * (1 - 0.5) = 0.25, and green 0.4 * 1 * 0.5 = 0.2, with 0.4 being the
    // image's 102 / 255. The opaque item below has a white colour but alpha 1, so its factor is 0.
    const ShadowColorItem half = {{0.5f, 1, 1, 0.5f}, 1};
    const ShadowColorItem opaque = {{1, 1, 1, 1.0f}, 1};
    ASSERT_EQ(slide->ops.attenuate(slide.get(), &half), 0);
    ASSERT_EQ(slide.shade(batch.get(), colors_, 1), 0);
    EXPECT_FLOAT_EQ(colors_[0][0], 0.25f);
    EXPECT_FLOAT_EQ(colors_[0][1], 0.2f);
    ASSERT_EQ(slide->ops.attenuate(slide.get(), &opaque), 0);
    ASSERT_EQ(slide.shade(batch.get(), colors_, 1), 0);
    EXPECT_EQ(colors_[0][0], 0.0f);
    ASSERT_EQ(slide->ops.resetColor(slide.get()), 0);
    ASSERT_EQ(slide.shade(batch.get(), colors_, 1), 0);
    EXPECT_FLOAT_EQ(colors_[0][0], 1.0f);
}

TEST_F(SlideTest, NeedsATwoDimensionalImageAndAnAxisAndUp) {
    const uint8_t white[4] = {255, 255, 255, 255};
    image("strip.tga", 16, 1, ORG_1D, white);
    struct Case {
        const char* text;
        ZvStatus status;
    };
    // All three rows name the same one-dimensional image, yet a zero axis or up vector is reported
    // as INVALID_VECTOR and not as INFO_MISSING.
    const Case cases[] = {
        {"slide direction=0,0,1 up=0,1,0 name=strip.tga", INFO_MISSING},
        {"slide direction=0,0,0 up=0,1,0 name=strip.tga", INVALID_VECTOR},
        {"slide direction=0,0,1 up=0,0,0 name=strip.tga", INVALID_VECTOR},
    };
    for (const Case& c : cases) {
        HeldProc slide(globals(), c.text);
        ASSERT_EQ(slide.status(), 0) << c.text;
        EXPECT_EQ(slide.prepare(), c.status) << c.text;
    }
    // A prepare that fails must not keep the image it looked up: each table is back to the cache's
    // own use.
    for (TableCacheNode* node = cache_->entries; node != nullptr; node = node->next)
        EXPECT_EQ(node->count, 1) << node->name;
}

} // namespace
