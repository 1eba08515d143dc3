// Resizing with each filter, and the key-colour and alpha operations.
#include <cstring>
#include <vector>

#include "TableTestSupport.h"
#include "renderer/table/ImageOps.h"

namespace {

// Checks the resize filters first as bare functions, then through resizeTable, and after that the
// texel operations of procImg. The filter tests fix the curve values and the weights of one
// column, which the image tests then rely on for their expected texels. Image tests build a source
// and a destination with image(), run one operation and compare the destination's bytes exactly.
// Refused calls are checked by status alone.
class ImageOpsTest : public TableTest {
  protected:
    // An empty vector skips the copy, which is how destinations, and tables used only in refused
    // calls, are made.
    Table* image(int32_t dataType, int w, int h, const std::vector<unsigned char>& texels) {
        Table* t = memoryTable(dataType, ORG_2D, {w, h});
        if (!texels.empty()) std::memcpy(t->data, texels.data(), texels.size());
        return t;
    }
    std::vector<unsigned char> texels(const Table* t) {
        return std::vector<unsigned char>(t->data, t->data + static_cast<size_t>(t->resolution[0]) *
                                                                 t->resolution[1] * t->texelSize);
    }
};

TEST(ResizeFilters, ShapesAndSupports) {
    struct Case {
        int32_t type;
        float t, value, support;
    };
    // The two box cases show a range open at one end: +0.5 counts and -0.5 does not, so a sample
    // midway between two texels takes just one of them. Types 6 and 262 & 0xFF are the same
    // number. The unknown type 99 still answers, with a support of 1.
    const Case cases[] = {
        {0, 0.5f, 1.0f, 0.5f},   {0, -0.5f, 0.0f, 0.5f},         {1, 0.25f, 0.75f, 1.0f},
        {2, 1.0f, 0.125f, 1.5f}, {3, 0.0f, 2.0f / 3.0f, 2.0f},   {3, 1.0f, 1.0f / 6.0f, 2.0f},
        {4, 0.0f, 1.0f, 3.0f},   {4, 1.0f, 0.0f, 3.0f},          {5, 0.0f, 16.0f / 18.0f, 2.0f},
        {6, 0.5f, 0.5f, 1.0f},   {262 & 0xFF, 0.5f, 0.5f, 1.0f}, {99, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(resizeFilter(c.type, c.t), c.value, 1e-6f) << c.type << " at " << c.t;
        EXPECT_EQ(resizeSupport(c.type), c.support) << c.type;
    }
}

// 4 to 2 with the triangle: scale 0.5, support 2; column 0 takes the
// reflected column -1 (column 1) as well as columns 0 and 1.
TEST(ResizeFilters, TriangleHalvingWeights) {
    // Five entries leave room for columns -2 to 2, the whole reach of support 2. Columns -2 and 2
    // would weigh 0 and are not listed. Column 1 appears twice, once for itself and once as the
    // reflection of -1, so entries are not merged by index, and the weights add up to 1.
    ResizeContribution c[5];
    const int32_t n = resizeContributions(1, 0.5, 4, 0, c, 5);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(c[0].index, 1);
    EXPECT_EQ(c[1].index, 0);
    EXPECT_EQ(c[2].index, 1);
    EXPECT_NEAR(c[0].weight, 0.25f, 1e-6f);
    EXPECT_NEAR(c[1].weight, 0.5f, 1e-6f);
    EXPECT_NEAR(c[2].weight, 0.25f, 1e-6f);
}

TEST_F(ImageOpsTest, BoxEnlargementDuplicatesTexels) {
    std::vector<unsigned char> src(4 * 4 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i * 3);
    Table* a = image(TD_RGBA8, 4, 4, src);
    Table* b = image(TD_RGBA8, 8, 8, {});
    ASSERT_EQ(resizeTable(a, b, "type=0"), 0);
    const std::vector<unsigned char> out = texels(b);
    // Odd output columns and rows fall midway between two source texels, and the box filter gives
    // them to the lower one, hence the whole-number division by 2.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(out[(y * 8 + x) * 4 + c], src[((y / 2) * 4 + x / 2) * 4 + c])
                    << x << "," << y;
    EXPECT_EQ(releaseTable(a), 0);
    EXPECT_EQ(releaseTable(b), 0);
}

TEST_F(ImageOpsTest, TriangleHalvesARow) {
    Table* a = image(TD_RGB8, 4, 1, {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40});
    Table* b = image(TD_RGB8, 2, 1, {});
    ASSERT_EQ(resizeTable(a, b, "type=1"), 0);
    // Column 0: 0.25 x 100 + 0.5 x 0 + 0.25 x 100; column 1 (centre 2): 0.25 x 100 + 0.5 x 200 +
    // 0.25 x 40.
    EXPECT_EQ(texels(b), (std::vector<unsigned char>{50, 50, 50, 135, 135, 135}));
    EXPECT_EQ(releaseTable(a), 0);
    EXPECT_EQ(releaseTable(b), 0);
}

// Only the low byte of "type" counts: 262 is Hermite, the default, which
// weighs a 4 to 3 reduction unlike the triangle.
TEST_F(ImageOpsTest, TypeTakesItsLowByte) {
    const std::vector<unsigned char> ramp = {0, 0, 0, 90, 90, 90, 180, 180, 180, 250, 250, 250};
    std::vector<std::vector<unsigned char>> results;
    for (const char* type : {"type=262", "", "type=1"}) {
        Table* a = image(TD_RGB8, 4, 1, ramp);
        // Reducing 4 to 3 scales distances by 0.75, where the triangle gives 0.25 and Hermite
        // about 0.156. Halving would sample both at 0.5, where both give 0.5, and the last
        // comparison could not tell them apart.
        Table* b = image(TD_RGB8, 3, 1, {});
        EXPECT_EQ(resizeTable(a, b, type), 0);
        results.push_back(texels(b));
        EXPECT_EQ(releaseTable(a), 0);
        EXPECT_EQ(releaseTable(b), 0);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
}

// Every filter, enlarging and reducing, keeps a flat image flat.
TEST_F(ImageOpsTest, FlatImagesStayFlat) {
    for (const char* type :
         {"type=0", "type=1", "type=2", "type=3", "type=4", "type=5", "type=262", ""}) {
        // 3 shrinks the 7 x 5 source to 3 x 4 and 13 enlarges it to 13 x 14.
        for (const int size : {3, 13}) {
            std::vector<unsigned char> src(7 * 5 * 4);
            for (size_t i = 0; i < src.size(); i += 4) {
                // 255 and 0 sit at the ends of the byte range, where overshoot from a filter with
                // negative weights would wrap if not clamped, and 17 shows weights that do not add
                // up to 1.
                src[i] = 255;
                src[i + 1] = 17;
                src[i + 2] = 0;
                src[i + 3] = 255;
            }
            Table* a = image(TD_RGBA8, 7, 5, src);
            Table* b = image(TD_RGBA8, size, size + 1, {});
            ASSERT_EQ(resizeTable(a, b, type), 0) << type;
            const std::vector<unsigned char> out = texels(b);
            for (size_t i = 0; i < out.size(); i += 4) {
                ASSERT_EQ(out[i], 255) << type << " size " << size;
                ASSERT_EQ(out[i + 1], 17) << type << " size " << size;
                ASSERT_EQ(out[i + 2], 0) << type;
                ASSERT_EQ(out[i + 3], 255) << type << " size " << size;
            }
            EXPECT_EQ(releaseTable(a), 0);
            EXPECT_EQ(releaseTable(b), 0);
        }
    }
}

TEST_F(ImageOpsTest, ResizeChecks) {
    Table* rgba = image(TD_RGBA8, 2, 2, {});
    Table* rgb = image(TD_RGB8, 2, 2, {});
    Table* line = memoryTable(TD_RGBA8, ORG_1D, {4});
    Table* bytes = memoryTable(TD_BYTE, ORG_2D, {2, 2});
    EXPECT_EQ(resizeTable(line, rgba, nullptr), tableStatus(NUM_DIMENSIONS_NOT_SUPPORTED));
    // The same table stands on both sides, so sizes and types agree and only the data type itself
    // can be refused.
    EXPECT_EQ(resizeTable(bytes, bytes, nullptr), tableStatus(DATATYPE_NOT_SUPPORTED));
    EXPECT_EQ(resizeTable(rgba, rgb, nullptr), tableStatus(CANT_CONVERT_DATA));
    for (Table* t : {rgba, rgb, line, bytes})
        EXPECT_EQ(releaseTable(t), 0);
}

TEST_F(ImageOpsTest, KeyColourAndAlphaOperations) {
    const std::vector<unsigned char> src = {255, 0, 0, 255, 255, 255, 255, 255,
                                            255, 0, 0, 128, 3,   6,   9,   255};
    struct Case {
        const char* options;
        ZvStatus status;
        std::vector<unsigned char> expected;
        bool alphaFromColour;
    };
    // The key is compared on all four channels: texel 0 matches and is cleared, while texel 2 has
    // the same red with alpha 128 and stays. Operation 2 reaches the same result without a
    // keycolor option. Operation 0 replaces alpha with the mean of the colour: 255 / 3 = 85, and
    // (3 + 6 + 9) / 3 = 6.
    const Case cases[] = {
        {"operation=1", tableStatus(INFO_MISSING), {}, false},
        {"", tableStatus(INFO_MISSING), {}, false},
        {"operation=7", tableStatus(INVALID_ARGUMENT), {}, false},
        {"operation=1 keycolor=255,0,0,255",
         0,
         {0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 128, 3, 6, 9, 255},
         false},
        {"operation=2", 0, {0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 128, 3, 6, 9, 255}, false},
        {"operation=0", 0, {255, 0, 0, 85, 255, 255, 255, 255, 255, 0, 0, 85, 3, 6, 9, 6}, true},
    };
    for (const Case& c : cases) {
        Table* a = image(TD_RGBA8, 2, 2, src);
        // Set on the source so that the check on b shows the flag is not carried over to a result
        // that has transparent texels.
        a->flags |= TBL_NO_ALPHA;
        Table* b = image(TD_RGBA8, 2, 2, {});
        EXPECT_EQ(procImg(a, b, c.options), c.status) << c.options;
        if (c.status == 0) {
            EXPECT_EQ(texels(b), c.expected) << c.options;
            EXPECT_EQ((b->flags & TBL_ALPHA_FROM_COLOR) != 0, c.alphaFromColour);
            EXPECT_EQ(b->flags & TBL_NO_ALPHA, 0u);
        }
        EXPECT_EQ(releaseTable(a), 0);
        EXPECT_EQ(releaseTable(b), 0);
    }
}

TEST_F(ImageOpsTest, ProcImgChecks) {
    Table* small = image(TD_RGBA8, 4, 4, {});
    Table* tall = image(TD_RGBA8, 4, 8, {});
    Table* rgb = image(TD_RGB8, 4, 4, {});
    // The widths agree, so the heights alone must be enough to refuse the pair.
    EXPECT_EQ(procImg(small, tall, "operation=0"), tableStatus(TABLES_DIFFERENT_SIZE));
    EXPECT_EQ(procImg(small, rgb, "operation=0"), tableStatus(NOT_SUPPORTED));
    for (Table* t : {small, tall, rgb})
        EXPECT_EQ(releaseTable(t), 0);
}

} // namespace
