// The scanline renderer through the renderer factory: its options and flag
// word, the checks of its output record, the map-filter scale, the answers
// of its frame, and whole frames of one opaque quad through the built-in
// flat procedure in modes 1, 3 and 6 to 8 (rows captured by the progress
// callback).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/core/Camera.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/scanline/ScanLineRenderer.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

// The image the progress callback assembles, row by row from the top.
struct Image {
    int32_t width = 0;
    // One row of four bytes per pixel, written by the renderer and copied out by keepRow. It must
    // not be resized after frameOf, or rowPointer would dangle.
    std::vector<unsigned char> row;
    // The output record holds the address of this pointer, not of the bytes, so the Image has to
    // outlive the frame; the static in image() sees to that.
    unsigned char* rowPointer = nullptr;
    std::vector<std::vector<unsigned char>> rows;
};

Image& image() {
    static Image i;
    return i;
}

int32_t keepRow(OutputSpec*, int32_t row, int32_t /*total*/) {
    Image& i = image();
    // Row numbers count from 1, so row 1 is stored in rows[0]. Numbers outside the image are
    // ignored.
    if (row >= 1 && row <= static_cast<int32_t>(i.rows.size()))
        i.rows[static_cast<size_t>(row - 1)] = i.row;
    // The buffer is reused for the next row. Without the clearing, bytes left unwritten there
    // would repeat the row just kept.
    std::fill(i.row.begin(), i.row.end(), 0);
    return 0;
}

int32_t abortScene(void*, void*, void*) {
    return -1;
}

class ScanLineRendererTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        camera_ = newDefaultCamera();
        ASSERT_NE(camera_, nullptr);
        takeObject(&camera_->header);
    }
    void TearDown() override {
        // Tests that make several renderers release each one and set the pointer to null, so that
        // it is not released again here. The renderer goes before the camera and context it was
        // made with.
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        releaseObject(&camera_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    OutputSpec outSpec(int16_t width, int16_t height, int16_t mode) {
        OutputSpec s{};
        s.width = width;
        s.height = height;
        s.pixelAspectX = 1.0f;
        s.pixelAspectY = 1.0f;
        s.outputMode = mode;
        s.edgeSubsamples = 1;
        return s;
    }

    // The renderer gets the address of spec_, which creation checks and may rewrite, so spec_ must
    // be filled in first.
    ZvStatus make(const char* options) {
        return createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, camera_,
                              nullptr, options);
    }

    // An orthographic view of viewSize world units across, with rows kept.
    void frameOf(int16_t width, int16_t height, int16_t mode, const char* options = "") {
        Image& i = image();
        // Starting afresh keeps rows of an earlier frame out of this one, which matters to tests
        // that render several modes in a loop.
        i = Image{};
        i.width = width;
        i.row.assign(static_cast<size_t>(width) * 4, 0);
        i.rowPointer = i.row.data();
        i.rows.assign(static_cast<size_t>(height),
                      std::vector<unsigned char>(static_cast<size_t>(width) * 4, 0));
        spec_ = outSpec(width, height, mode);
        // Set after outSpec(), which returns a zeroed record and would wipe the pointer.
        spec_.rowBuffer = &i.rowPointer;
        camera_->type = 1;
        // At 16 by 8 pixels a world unit is one pixel across but half a pixel high. World x = -4
        // is column 4, and a quad 8 units high fills 4 rows.
        camera_->viewSize = 16.0f;
        ASSERT_EQ(make(options), 0);
        takeObject(&renderer_->header);
        renderer_->lineDone = keepRow;
        // The four components are the ones covered() scales, so a change here needs the same
        // change there.
        const char* texts[] = {"flat color=1,0.5,0.25,1"};
        const int16_t starts[] = {0};
        ASSERT_EQ(renderer_->setSurfaces(renderer_, texts, 1, starts, 1), 0);
    }

    // A quad in the plane z = 0 from (x0, y0) to (x1, y1), with its box.
    void quad(float x0, float y0, float x1, float y1) {
        // Four vertices of three floats, the same 12 floats that are copied in below.
        PolyData* data = makePolyData(4, 3);
        ASSERT_NE(data, nullptr);
        const float v[12] = {x0, y0, 0, x0, y1, 0, x1, y1, 0, x1, y0, 0};
        std::memcpy(data->vertices, v, sizeof(v));
        Prim* prim = nullptr;
        ASSERT_EQ(createPrim(context_, &prim, data, PRIM_POLYGON), 0);
        prim->flags |= PRIM_RENDERER_MADE;
        // The box has depth from -1 to 1 although the quad is flat. It uses the first corner as
        // its minimum, so callers pass x0 <= x1 and y0 <= y1.
        const float box[6] = {x0, y0, -1, x1, y1, 1};
        ASSERT_EQ(renderer_->addPrim(renderer_, prim, box), 0);
    }

    // Bytes of a pixel of the colour at coverage c.
    static std::array<int, 4> covered(float c) {
        // Truncates instead of rounding and caps at 255. At full coverage 0.5 gives 127.5 and so
        // 127; at coverage 0.25 the four bytes are 63, 31, 15 and 63.
        auto byte = [](float v) {
            const float b = v * 255.0f;
            return b >= 255.0f ? 255 : static_cast<int>(b);
        };
        return {byte(1.0f * c), byte(0.5f * c), byte(0.25f * c), byte(c)};
    }
    static std::array<int, 4> pixel(int x, int y) {
        const unsigned char* p = image().rows[static_cast<size_t>(y)].data() + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
};

TEST_F(ScanLineRendererTest, TheFlagOptionSettlesRayTracingAndTheMapFilterBit) {
    struct Case {
        const char* options;
        int16_t flags;
    };
    // Bit 0x10 decides: with it set, 0x40 is added, so 16 becomes 0x50 and 48 becomes 0x70. The
    // value 32 lacks it and the whole word ends as 0. An unknown option is ignored without an
    // error.
    const Case cases[] = {
        {"", 0}, {"flags=16", 0x50}, {"flags=48", 0x70}, {"flags=32", 0}, {"bogus=3", 0},
    };
    for (const Case& c : cases) {
        spec_ = outSpec(64, 48, 1);
        ASSERT_EQ(make(c.options), 0) << c.options;
        EXPECT_EQ(renderer_->flags, c.flags) << c.options;
        EXPECT_EQ(renderer_->type, RENDERER_SCANLINE);
        EXPECT_NE(renderer_->shdrContext, nullptr);
        const float scale = (c.flags & 0x10) != 0 ? 0.001f : 1.0f;
        EXPECT_FLOAT_EQ(renderer_->rayTraceScales[0], scale) << c.options;
        EXPECT_EQ(renderer_->rayTreeDepth, 4);
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

TEST_F(ScanLineRendererTest, TheOutputRecordIsCheckedAndRewrittenBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        const char* options;
        int16_t mode;
        int16_t subsamples;
        ZvStatus status;
        int16_t subsamplesAfter;
    };
    // Without ray tracing the sub-sample count is forced to 1, even from 9, and no error is
    // raised. With it, 3 is kept, while 4 is refused and left in the record as it was.
    const Case cases[] = {
        {"valid sub-samples without ray tracing", "", 1, 2, 0, 1},
        {"bad sub-samples without ray tracing", "", 1, 9, 0, 1},
        {"sub-samples kept with ray tracing", "flags=16", 1, 3, 0, 3},
        {"bad sub-samples with ray tracing", "flags=16", 1, 4,
         RENDER_ERROR | INVALID_RAY_TRACE_FILTER_TYPE, 4},
        {"bad mode", "", 9, 1, RENDER_ERROR | INVALID_FILTER_TYPE, 1},
    };
    for (const Case& c : cases) {
        spec_ = outSpec(64, 48, c.mode);
        spec_.edgeSubsamples = c.subsamples;
        EXPECT_EQ(make(c.options), c.status) << c.name;
        EXPECT_EQ(spec_.edgeSubsamples, c.subsamplesAfter) << c.name;
        // A refused record may leave no renderer to release.
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

TEST_F(ScanLineRendererTest, TheMapFilterScaleFollowsTheFieldOfView) {
    spec_ = outSpec(640, 480, 1);
    camera_->fov = 45.0f;
    ASSERT_EQ(make("flags=48"), 0);
    // The field of view is divided by the 480 rows, not the 640 columns, then scaled and turned
    // into radians: 45 / 480 = 0.09375, times 2.828 is 0.265125 degrees, or about 0.0046273.
    EXPECT_NEAR(renderer_->mapFilterScale, 45.0 / 480 * 2.828 * 3.141592653589793 / 180, 1e-7);
    EXPECT_NEAR(renderer_->mapFilterScale, 0.0046273, 1e-7);
    releaseObject(&renderer_->header);
    renderer_ = nullptr;
    // Bit 0x20 is missing from 16, so the scale stays zero even though ray tracing is on.
    ASSERT_EQ(make("flags=16"), 0);
    EXPECT_EQ(renderer_->mapFilterScale, 0.0f);
}

TEST_F(ScanLineRendererTest, ASceneRootAnswerOfMinusOneEndsTheFrameWithMinusOne) {
    spec_ = outSpec(16, 8, 1);
    ASSERT_EQ(make(""), 0);
    renderer_->sceneRoot = abortScene;
    EXPECT_EQ(renderFrame(renderer_, nullptr), -1);
}

TEST_F(ScanLineRendererTest, AnOpaqueQuadCoversWholePixelsInMode1) {
    frameOf(16, 8, 1);
    // x from 4 to 12 and y from 2 to 6 on the screen (y half a unit per pixel).
    quad(-4, -4, 4, 4);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    const std::array<int, 4> full = covered(1.0f);
    const std::array<int, 4> none = {0, 0, 0, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Upper bounds are exclusive: the quad fills 8 columns by 4 rows, with no partly
            // covered pixels because its edges fall on pixel borders.
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
            EXPECT_EQ(pixel(x, y), inside ? full : none) << x << "," << y;
        }
}

TEST_F(ScanLineRendererTest, GeometryAddedAfterTheFrameIsRefused) {
    frameOf(16, 8, 1);
    quad(-4, -4, 4, 4);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    PolyData* data = makePolyData(4, 3);
    ASSERT_NE(data, nullptr);
    const float v[12] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    std::memcpy(data->vertices, v, sizeof(v));
    Prim* prim = nullptr;
    ASSERT_EQ(createPrim(context_, &prim, data, PRIM_POLYGON), 0);
    prim->flags |= PRIM_RENDERER_MADE;
    const float box[6] = {0, 0, -1, 1, 1, 1};
    // The finished frame closes the scene to both kinds of addition, but only the primitive's
    // status also carries PRIMITIVE_ERROR.
    EXPECT_EQ(renderer_->addPrim(renderer_, prim, box), INVALID_ARGUMENT | PRIMITIVE_ERROR);
    EXPECT_EQ(renderer_->addMarker(renderer_, nullptr, box), INVALID_ARGUMENT);
    // A refused primitive stays with the caller. In quad(), where addPrim succeeds, nothing is
    // released.
    releaseObject(&prim->header);
}

TEST_F(ScanLineRendererTest, WithRayTracingTheQuadGivesTheSamePixels) {
    frameOf(16, 8, 1, "flags=16");
    quad(-4, -4, 4, 4);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    EXPECT_NE(renderer_->globals.rootRayNode, nullptr); // the root instance's box node
    const std::array<int, 4> full = covered(1.0f);
    const std::array<int, 4> none = {0, 0, 0, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
            EXPECT_EQ(pixel(x, y), inside ? full : none) << x << "," << y;
        }
}

TEST_F(ScanLineRendererTest, AQuadAboveTheViewAxisLandsInTheTopRows) {
    frameOf(16, 8, 1);
    quad(-4, 0, 4, 4); // lines 4 and 5 of 8, rows 2 and 3 from the top
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    // Column 8 lies inside the quad, so its alpha alone shows which rows were hit. World y grows
    // upwards while rows count down from the top.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(pixel(8, y)[3], y == 2 || y == 3 ? 255 : 0) << y;
}

TEST_F(ScanLineRendererTest, Mode3CoversEdgesInSixteenthsAndWeighsSubLinesOneTwoOne) {
    frameOf(16, 8, 3);
    // Columns 3.75 to 12.25; sub-lines 5 to 12 of 17 (17/16 of a sub-line
    // per unit), so rows 1 and 5 from the top hold one and three quarters.
    quad(-4.25f, -4, 4.25f, 4);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    const float rowCover[8] = {0, 0.25f, 1, 1, 1, 0.75f, 0, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The quad spans 3.75 to 12.25, so columns 3 and 12 are each covered by a quarter,
            // four sixteenths. Row and column cover multiply: a corner such as (3, 1) gets 0.0625.
            const float columnCover = x == 3 || x == 12 ? 0.25f : (x > 3 && x < 12 ? 1.0f : 0.0f);
            EXPECT_EQ(pixel(x, y), covered(columnCover * rowCover[y])) << x << "," << y;
        }
}

// The adaptive modes: a quad over the whole view gives exactly its colour
// everywhere; a smaller one covers its inner pixels wholly and nothing
// outside it.
TEST_F(ScanLineRendererTest, AdaptiveModesGiveAConstantSceneItsColour) {
    for (int16_t mode = 6; mode <= 8; ++mode) {
        frameOf(16, 8, mode);
        // The view reaches 8 world units either way from the centre, so the quad's edges at 20
        // stay out of sight and no pixel may differ from the plain colour.
        quad(-20, -20, 20, 20);
        ASSERT_EQ(renderFrame(renderer_, nullptr), 0) << mode;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(pixel(x, y), covered(1.0f)) << mode << ": " << x << "," << y;
        // frameOf() overwrites renderer_, so each mode's renderer has to be released before the
        // next is made.
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

TEST_F(ScanLineRendererTest, AdaptiveModesCoverInnerPixelsWholly) {
    for (int16_t mode = 6; mode <= 8; ++mode) {
        frameOf(16, 8, mode);
        quad(-4, -4, 4, 4);
        ASSERT_EQ(renderFrame(renderer_, nullptr), 0) << mode;
        const std::array<int, 4> none = {0, 0, 0, 0};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // The quad fills columns 4 to 11 and rows 2 to 5; this leaves out its outermost
                // ring of pixels, where the edge may be blended.
                if (x >= 5 && x < 11 && y >= 3 && y < 5) {
                    EXPECT_EQ(pixel(x, y), covered(1.0f)) << mode << ": " << x << "," << y;
                }
                // One pixel of margin around the quad is left unchecked too, so columns 3 and 12
                // and rows 1 and 6 may hold partial cover beside it.
                if (x < 3 || x > 12 || y < 1 || y > 6) {
                    EXPECT_EQ(pixel(x, y), none) << mode << ": " << x << "," << y;
                }
            }
        releaseObject(&renderer_->header);
        renderer_ = nullptr;
    }
}

TEST_F(ScanLineRendererTest, AnInstanceWhollyOutsideTheViewAddsNothing) {
    frameOf(16, 8, 1);
    // The view ends at 8 units from the centre, far short of 100.
    quad(100, 100, 104, 104);
    ASSERT_EQ(renderFrame(renderer_, nullptr), 0);
    for (const std::vector<unsigned char>& row : image().rows)
        for (unsigned char b : row)
            EXPECT_EQ(b, 0);
    // Empty rows alone would not show that the instance was dealt with, so bit 0x80 on the root
    // instance is checked as well.
    EXPECT_NE(renderer_->rootInstance->flags & 0x80, 0);
}

} // namespace
