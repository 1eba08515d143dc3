// The depth renderer's maps: what a view stores (nothing drawn, a cropped
// window, overlapping surfaces), which primitives and which lights' views
// reach a map, and where the map goes (the frame cache, a table file, or
// nowhere when the name holds a foreign file).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "renderer/core/GridPrim.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/table/DerivedTables.h"
#include "tests/renderer/scanline/DepthFixture.h"

namespace {

// A parallel light along +z from z = -10, one unit a texel: texel (c, l)
// sees x in [c, c + 1) of the 64 x 64 view and line l the row y = l.
std::string infinite(const char* name, int flags = 10) {
    return "infinite flags=" + std::to_string(flags) +
           " direction=0,0,-1 camOrigin=32,32,-10 projPlaneSize=64 hither=1 yon=100 xRes=64 "
           "yRes=64 sMapName=" +
           name;
}

TEST_F(DepthRendererTest, AViewStoresTheRectangleItDrewAndWhereItLies) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1; // the square at z = 0 (a camera depth of 10)
        int32_t width, height, windowX, windowY;
    };
    const Case cases[] = {
        {"columns 10 to 19, lines 5 to 7", 10.2f, 4.6f, 19.8f, 7.4f, 10, 3, 10, 5},
        {"the whole view", -5.0f, -5.0f, 70.0f, 70.0f, 64, 64, 0, 0},
        {"inside one column", 30.2f, 4.6f, 30.6f, 7.4f, 1, 3, 30, 5},
        {"nothing in view", 200.0f, 200.0f, 210.0f, 210.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const std::string light = infinite("m");
        lights({light.c_str()});
        square(c.x0, c.y0, c.x1, c.y1, 0.0f);
        // A far corner keeps the scene box round the view in every case.
        square(-100.0f, -100.0f, -99.0f, -99.0f, 50.0f);
        ASSERT_EQ(render(), 0);
        const Table* map = cached("m");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->resolution[0], c.width);
        EXPECT_EQ(map->resolution[1], c.height);
        const DepthInfo& d = info(map);
        EXPECT_EQ(d.windowX, c.windowX);
        EXPECT_EQ(d.windowY, c.windowY);
        EXPECT_FLOAT_EQ(d.nearDistance, 1.0f);
        EXPECT_FLOAT_EQ(d.farDistance, 100.0f);
        if (c.width == 0) {
            EXPECT_FLOAT_EQ(d.largestDepth, -1.0f);
            EXPECT_FLOAT_EQ(d.smallestDepth, 101.0f);
        } else {
            EXPECT_EQ(d.fullWidth, 64);
            EXPECT_EQ(d.fullHeight, 64);
            EXPECT_NEAR(texel(map, 0, 0).depth, 10.0f, 1e-3f);
            EXPECT_NEAR(texel(map, c.width - 1, c.height - 1).depth, 10.0f, 1e-3f);
            EXPECT_NEAR(d.largestDepth, 10.0f, 1e-3f);
        }
        finish();
    }
}

// A surface narrower than a texel has one sample in its column: the pixel
// centre where it covers it, else its end nearer the centre. Tilted along x,
// the stored depth tells which point was taken.
TEST_F(DepthRendererTest, ASurfaceInsideOneColumnIsSampledAtTheCentreOrItsNearerEnd) {
    struct Case {
        const char* name;
        float x0, x1;
        float depth; // the camera depth at the sample: 10 + (x - x0)
    };
    const Case cases[] = {
        {"left of the centre: its right end", 30.05f, 30.45f, 10.4f},
        {"over the centre: the centre", 30.2f, 30.9f, 10.3f},
        {"right of the centre: its left end", 30.6f, 30.95f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const std::string light = infinite("m");
        lights({light.c_str()});
        square(c.x0, 4.6f, c.x1, 7.4f, 0.0f, 0, 1.0f);
        square(-100.0f, -100.0f, -99.0f, -99.0f, 50.0f);
        ASSERT_EQ(render(), 0);
        const Table* map = cached("m");
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->resolution[0], 1);
        for (int32_t r = 0; r < map->resolution[1]; ++r)
            EXPECT_NEAR(texel(map, 0, r).depth, c.depth, 0.02f) << "row " << r;
        EXPECT_NEAR(info(map).largestDepth, c.depth, 0.02f);
        finish();
    }
}

// Views of one frame draw into one raster in turn: what a view leaves
// undrawn inside its window is empty, whatever the view before drew there.
TEST_F(DepthRendererTest, AViewsWindowHoldsNothingOfTheViewBefore) {
    // One light sees the whole raster covered; the other, 1000 units along
    // x, two squares with four empty columns between them.
    const std::string full = infinite("full");
    std::string gap = infinite("gap");
    gap.replace(gap.find("camOrigin=32"), 12, "camOrigin=1032");
    const std::vector<std::vector<const char*>> orders = {{full.c_str(), gap.c_str()},
                                                          {gap.c_str(), full.c_str()}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0]);
        open();
        lights(order);
        square(-5.0f, -5.0f, 70.0f, 70.0f, 0.0f);
        square(1010.2f, 4.6f, 1012.8f, 7.4f, 0.0f);
        square(1017.2f, 4.6f, 1019.8f, 7.4f, 0.0f);
        square(-100.0f, -100.0f, -99.0f, -99.0f, 50.0f);
        ASSERT_EQ(render(), 0);
        const Table* whole = cached("full");
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->resolution[0], 64);
        const Table* map = cached("gap");
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->resolution[0], 10);
        ASSERT_EQ(map->resolution[1], 3);
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 10; ++c) {
                const bool drawn = c < 3 || c > 6;
                EXPECT_EQ(texel(map, c, r).depth == 0.0f, !drawn) << "column " << c << " row " << r;
            }
        finish();
    }
}

TEST_F(DepthRendererTest, OverlappingSurfacesStoreTheirMeanDepthWithTheNearerSlopes) {
    open();
    const std::string light = infinite("m");
    lights({light.c_str()});
    square(10.0f, 10.0f, 40.0f, 40.0f, 0.0f);           // depth 10
    square(20.0f, 20.0f, 24.0f, 30.0f, -9.0f, 0, 1.0f); // depth 1 + x - 20, in front
    ASSERT_EQ(render(), 0);
    const Table* map = cached("m");
    ASSERT_NE(map, nullptr);
    const DepthInfo& d = info(map);
    // Column 22 (x = 22.5) of line 25: the near surface at 3.5 over the far one at 10.
    const DepthTexel t = texel(map, 22 - d.windowX, 25 - d.windowY);
    EXPECT_NEAR(t.depth, (3.5f + 10.0f) / 2.0f, 0.05f);
    // The slopes carry the sign of the screen-depth gradient pair, which the
    // lights' filter reads: depth growing along +x gives a slope of -1.
    EXPECT_EQ(t.slopeX, -1);
    EXPECT_EQ(t.slopeY, 0);
    const DepthTexel alone = texel(map, 35 - d.windowX, 25 - d.windowY);
    EXPECT_NEAR(alone.depth, 10.0f, 1e-3f);
    EXPECT_EQ(alone.slopeX, 0);
}

TEST_F(DepthRendererTest, APrimitiveMarkedForNoMapsIsNeverDrawnIntoOne) {
    open();
    const std::string light = infinite("m");
    lights({light.c_str()});
    square(10.0f, 10.0f, 40.0f, 40.0f, 0.0f, PRIM_NO_DEPTH_MAP);
    square(-100.0f, -100.0f, -99.0f, -99.0f, 50.0f);
    ASSERT_EQ(render(), 0);
    const Table* map = cached("m");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->resolution[0], 0);
    EXPECT_FLOAT_EQ(info(map).largestDepth, -1.0f);
}

// Squares reached through a spatial grid's expansion: the marked one stays
// out of the map, the other is drawn.
TEST_F(DepthRendererTest, AMarkedPrimitiveFromAnExpansionStaysOutOfTheMap) {
    open();
    const std::string light = infinite("m");
    lights({light.c_str()});
    void* data = nullptr;
    ASSERT_EQ(newGridData(context_, nullptr, &data), 0);
    Prim* grid = nullptr;
    ASSERT_EQ(createPrim(context_, &grid, data, PRIM_GRID), 0);
    grid->flags |= PRIM_RENDERER_MADE;
    float box[6];
    ASSERT_EQ(
        gridAddChild(renderer_, grid,
                     makeSquare(10.0f, 10.0f, 40.0f, 40.0f, 0.0f, PRIM_NO_DEPTH_MAP, 0.0f, box)),
        0);
    ASSERT_EQ(
        gridAddChild(renderer_, grid, makeSquare(50.2f, 10.0f, 59.8f, 20.0f, 0.0f, 0, 0.0f, box)),
        0);
    const float all[6] = {10.0f, 10.0f, -1.0f, 60.0f, 40.0f, 1.0f};
    ASSERT_EQ(renderer_->addPrim(renderer_, grid, all), 0);
    ASSERT_EQ(render(), 0);
    const Table* map = cached("m");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(info(map).windowX, 50);
    EXPECT_EQ(map->resolution[0], 10);
}

// A light in a child instance: without the global bit its map holds only
// the child's square, with it the root's square as well.
TEST_F(DepthRendererTest, ALightOfASubInstanceSeesItsSubtreeUnlessItIsGlobal) {
    struct Case {
        int flags;
        int32_t windowX, width;
    };
    for (const Case c : {Case{10, 30, 10}, Case{14, 10, 30}}) {
        SCOPED_TRACE(c.flags);
        open();
        ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
        const std::string light = infinite("m", c.flags);
        lights({light.c_str()});
        square(30.2f, 10.0f, 39.8f, 20.0f, 0.0f);
        ASSERT_EQ(renderer_->popAttributes(renderer_), 0);
        square(10.2f, 10.0f, 19.8f, 20.0f, 0.0f);
        ASSERT_EQ(render(), 0);
        const Table* map = cached("m");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(info(map).windowX, c.windowX);
        EXPECT_EQ(map->resolution[0], c.width);
        finish();
    }
}

TEST_F(DepthRendererTest, EveryViewOfALightGetsItsMapAndTheCameraAndOutputAreRestored) {
    open();
    lights({"local flags=10 position=32,32,-10 hither=1 yon=100 xRes=16 yRes=16 sMapName0=f0 "
            "sMapName1=f1 sMapName2=f2 sMapName3=f3 sMapName4=f4 sMapName5=f5"});
    square(0.0f, 0.0f, 64.0f, 64.0f, 0.0f);
    const OutputSpec before = spec_;
    const Camera camera = renderer_->camera;
    ASSERT_EQ(render(), 0);
    for (const char* face : {"f0", "f1", "f2", "f3", "f4", "f5"})
        EXPECT_NE(cached(face), nullptr) << face;
    // Face 4 looks along +z at the square.
    const Table* front = cached("f4");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->resolution[0], 16);
    EXPECT_EQ(std::memcmp(&before, &spec_, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&camera.eye, &renderer_->camera.eye, sizeof camera.eye), 0);
    EXPECT_EQ(renderer_->camera.type, camera.type);
}

TEST_F(DepthRendererTest, AFailingViewOrLightEndsTheFrameAndLeavesTheOutputAsItWas) {
    struct Case {
        const char* name;
        std::string light;
        ZvStatus status;
    };
    const Case cases[] = {
        {"no map name",
         "infinite flags=10 direction=0,0,-1 camOrigin=32,32,-10 "
         "projPlaneSize=64 hither=1 yon=100 xRes=64 yRes=64",
         RENDER_ERROR | INVALID_SHADOW_MAP_FILE_NAME},
        {"an empty raster",
         "infinite flags=10 direction=0,0,-1 camOrigin=32,32,-10 "
         "projPlaneSize=64 hither=1 yon=100 xRes=0 yRes=64 sMapName=m",
         RENDER_ERROR | INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        lights({c.light.c_str()});
        square(10.0f, 10.0f, 40.0f, 40.0f, 0.0f);
        const OutputSpec before = spec_;
        EXPECT_EQ(render(), c.status);
        EXPECT_EQ(cached("m"), nullptr);
        EXPECT_EQ(std::memcmp(&before, &spec_, sizeof before), 0);
        finish();
    }
}

// Map files: written where no file is, over an empty file or an earlier
// map, never over anything else.
class DepthMapFileTest : public DepthRendererTest {
  protected:
    void TearDown() override {
        std::remove(path_.c_str());
        DepthRendererTest::TearDown();
    }
    std::string path_ =
        std::string(::testing::TempDir()) + "/quilo_depth_" + std::to_string(::getpid()) + ".map";

    // Renders the square under a light writing its map to the file.
    ZvStatus renderToFile(float x0 = 10.2f) {
        open();
        const std::string light = infinite(path_.c_str(), 2);
        lights({light.c_str()});
        square(x0, 4.6f, x0 + 9.6f, 7.4f, 0.0f);
        square(-100.0f, -100.0f, -99.0f, -99.0f, 50.0f);
        const ZvStatus status = render();
        finish();
        return status;
    }

    // The file read back as a memory depth table; its resolution and window.
    void readBack(int32_t* width, int32_t* height, DepthInfo* d) {
        Table* table = nullptr;
        ASSERT_EQ(newTable(&table, &context_->table, TABLE_IN_MEMORY), 0);
        ASSERT_EQ(createFrFile(table, TD_DEPTH, "m", nullptr, path_.c_str(), nullptr), 0);
        *width = table->resolution[0];
        *height = table->resolution[1];
        *d = *static_cast<const DepthInfo*>(table->formatExtra);
        EXPECT_NEAR(texel(table, 0, 0).depth, 10.0f, 1e-3f);
        releaseTable(table);
    }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DepthMapFileTest, AMapWithoutTheKeepFlagGoesToItsOwnFormatFile) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "over an earlier map" : "a new file");
        ASSERT_EQ(renderToFile(), 0);
        int32_t w = 0, h = 0;
        DepthInfo d{};
        readBack(&w, &h, &d);
        EXPECT_EQ(w, 10);
        EXPECT_EQ(h, 3);
        EXPECT_EQ(d.windowX, 10);
        EXPECT_EQ(d.windowY, 5);
        EXPECT_EQ(d.fullWidth, 64);
    }
}

TEST_F(DepthMapFileTest, AnEmptyViewWritesAMapWithoutTexels) {
    ASSERT_EQ(renderToFile(200.0f), 0);
    Table* table = nullptr;
    ASSERT_EQ(newTable(&table, &context_->table, TABLE_IN_MEMORY), 0);
    ASSERT_EQ(createFrFile(table, TD_DEPTH, "m", nullptr, path_.c_str(), nullptr), 0);
    EXPECT_EQ(table->resolution[0], 0);
    EXPECT_FLOAT_EQ(static_cast<const DepthInfo*>(table->formatExtra)->largestDepth, -1.0f);
    releaseTable(table);
}

TEST_F(DepthMapFileTest, AnEmptyFileIsWrittenAndAForeignOneLeftAlone) {
    { std::ofstream(path_, std::ios::binary); }
    ASSERT_EQ(renderToFile(), 0);
    int32_t w = 0, h = 0;
    DepthInfo d{};
    readBack(&w, &h, &d);
    EXPECT_EQ(w, 10);

    { std::ofstream(path_, std::ios::binary) << "a text the map must not replace\n"; }
    EXPECT_EQ(renderToFile(), 0); // the reporter forgives: no map, the frame goes on
    EXPECT_EQ(contents(), "a text the map must not replace\n");
    setErrorCallback(context_, [](ZvStatus status, void*) {
        return (status & 0xFFFF) == INVALID_SHADOW_MAP_FILE_NAME ? 1 : 0;
    });
    const ZvStatus refused = renderToFile();
    EXPECT_EQ(refused & 0xFFFF, INVALID_SHADOW_MAP_FILE_NAME);
    EXPECT_TRUE(isTerminate(refused));
    EXPECT_EQ(contents(), "a text the map must not replace\n");
}

} // namespace
