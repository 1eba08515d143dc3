// The output descriptor: its set-up per mode and crop window, the run
// builders and the compositing of colours into the row.
#include <array>
#include <vector>

#include "ScanFixture.h"
#include "renderer/scanline/AAADrawSpans.h"

namespace {

// A bare descriptor in counted memory, filled by newOutputDesc.
class OutputTest : public ScanTest {};

// y counts from the top of the image, while firstLine and endLine count grid lines from the
// bottom. The end line and the right column are exclusive.
struct CropCase {
    const char* name;
    int16_t mode;
    int16_t x, y, w, h; // crop window in pixels of a 20 x 10 image
    ZvStatus status;
    int16_t firstLine, endLine;
    int32_t left, right;
};

TEST_F(OutputTest, CropWindowsAreCheckedAndWrittenBackScaled) {
    const CropCase cases[] = {
        {"whole image", 1, 0, 0, 20, 10, 0, 0, 10, 0, 20},
        {"mode 1", 1, 2, 3, 4, 5, 0, 2, 7, 2, 6},
        {"mode 2", 2, 2, 3, 4, 5, 0, 2, 7, 2, 6},
        {"mode 3", 3, 2, 3, 4, 5, 0, 4, 15, 2, 6},
        {"mode 4", 4, 2, 3, 4, 5, 0, 6, 22, 2, 6},
        {"mode 5", 5, 2, 3, 4, 5, 0, 8, 31, 2, 6},
        {"mode 6", 6, 2, 3, 4, 5, 0, 4, 15, 4, 13},
        {"mode 7", 7, 2, 3, 4, 5, 0, 6, 22, 6, 19},
        {"mode 8", 8, 2, 3, 4, 5, 0, 8, 29, 8, 25},
        {"width 0", 1, 0, 0, 0, 5, INVALID_CROP_WINDOW, 0, 0, 0, 0},
        {"past the width", 1, 17, 0, 4, 5, INVALID_CROP_WINDOW, 0, 0, 0, 0},
        {"past the height", 1, 0, 8, 4, 3, INVALID_CROP_WINDOW, 0, 0, 0, 0},
        {"negative x", 1, -1, 0, 4, 3, INVALID_CROP_WINDOW, 0, 0, 0, 0},
        {"mode 0", 0, 0, 0, 4, 3, INVALID_FILTER_TYPE, 0, 0, 0, 0},
        {"mode 9", 9, 0, 0, 4, 3, INVALID_FILTER_TYPE, 0, 0, 0, 0},
    };
    // This supplies the renderer that createOutputDesc needs; the specs under test are built per
    // case.
    ASSERT_TRUE(make(sfix::outSpec(20, 10, 1)));
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // createOutputDesc writes the scaled window back into the spec, so each case starts from a
        // fresh one.
        OutputSpec s = sfix::outSpec(20, 10, c.mode);
        s.outputFlags = OUTPUT_CROP;
        s.cropX = c.x;
        s.cropY = c.y;
        s.cropWidth = c.w;
        s.cropHeight = c.h;
        OutputDesc* d = nullptr;
        ASSERT_EQ(createOutputDesc(&s, renderer_, 0, &d), c.status);
        if (c.status != 0) {
            // A refused spec must leave the output pointer null, so there is nothing to release.
            EXPECT_EQ(d, nullptr);
            continue;
        }
        EXPECT_EQ(s.cropFirstLine, c.firstLine);
        EXPECT_EQ(s.cropEndLine, c.endLine);
        EXPECT_EQ(s.cropLeft, c.left);
        EXPECT_EQ(s.cropRight, c.right);
        releaseObject(&d->header);
    }
}

struct GridCase {
    const char* name;
    int16_t width, height, mode;
    ZvStatus status;
    int16_t gridWidth, gridHeight;
};

TEST_F(OutputTest, GridSizesFollowTheModeAndUnaddressableGridsAreRefused) {
    // For h rows the grid height is 2h + 1 in mode 3, 3h + 1 in mode 4 and 4h + 3 in mode 5. That
    // makes 8191 rows the tallest for mode 5: 4 * 8191 + 3 = 32767, the largest int16_t. The width
    // limit applies to the grid, so 2048 pixels fail in mode 8, where they need 8193 points.
    const GridCase cases[] = {
        {"mode 1", 20, 10, 1, 0, 20, 10},
        {"mode 3", 20, 10, 3, 0, 20, 21},
        {"mode 4", 20, 10, 4, 0, 20, 31},
        {"mode 5", 20, 10, 5, 0, 20, 43},
        {"mode 6", 20, 10, 6, 0, 41, 21},
        {"mode 8", 20, 10, 8, 0, 81, 41},
        {"widest mode 1", 8191, 4, 1, 0, 8191, 4},
        {"too wide", 8192, 4, 1, INVALID_ARGUMENT, 0, 0},
        {"too wide in mode 8", 2048, 4, 8, INVALID_ARGUMENT, 0, 0},
        {"tallest mode 5", 4, 8191, 5, 0, 4, 32767},
        {"too tall in mode 5", 4, 8192, 5, INVALID_ARGUMENT, 0, 0},
    };
    ASSERT_TRUE(make(sfix::outSpec(20, 10, 1)));
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        OutputSpec s = sfix::outSpec(c.width, c.height, c.mode);
        OutputDesc* d = nullptr;
        // Taken before the call to show that a refusal gives back whatever was allocated on the
        // way.
        const int32_t before = bytesCurr();
        ASSERT_EQ(createOutputDesc(&s, renderer_, 0, &d), c.status);
        if (c.status != 0) {
            EXPECT_EQ(bytesCurr(), before);
            continue;
        }
        EXPECT_EQ(d->width, c.gridWidth);
        EXPECT_EQ(d->height, c.gridHeight);
        // lastColumn and lastRow count output pixels, not grid points: in mode 8 the grid is 81
        // wide but the last column is 19.
        EXPECT_EQ(d->lastColumn, c.width - 1);
        EXPECT_EQ(d->lastRow, c.height - 1);
        releaseObject(&d->header);
    }
}

// The adaptive modes scan W e + 1 by H e + 1 grid points, e = 2, 3, 4.
TEST_F(OutputTest, AdaptiveModesScanAGridOfSharedPoints) {
    ASSERT_TRUE(make(sfix::outSpec(20, 10, 1)));
    for (int16_t mode = 6; mode <= 8; ++mode) {
        OutputSpec s = sfix::outSpec(20, 10, mode);
        OutputDesc* d = nullptr;
        ASSERT_EQ(createOutputDesc(&s, renderer_, 0, &d), 0);
        const int e = mode - 4;
        EXPECT_EQ(d->width, 20 * e + 1) << mode;
        EXPECT_EQ(d->height, 10 * e + 1) << mode;
        EXPECT_EQ(d->drawVisible, aaaDrawSpans) << mode;
        releaseObject(&d->header);
    }
}

struct PixelCase {
    const char* name;
    std::array<unsigned char, 4> old;
    std::array<float, 4> color;
    std::array<unsigned char, 4> expected;
};

TEST(OutputRun, CompositesOverTheRowAndSaturates) {
    // Each byte is colour * 255 + old * (1 - alpha), cut to a whole number and clamped to 0 to
    // 255. The colour is already multiplied by its alpha: 0.2 at alpha 0.5 over 100 is 51 + 50 =
    // 101. In the saturating case alpha gives 25.5 + 180, stored as 205.
    const PixelCase cases[] = {
        {"opaque replaces", {9, 9, 9, 9}, {0.5f, 0.25f, 1.0f, 1.0f}, {127, 63, 255, 255}},
        {"empty pixel takes the colour unblended",
         {0, 0, 0, 0},
         {0.2f, 0.2f, 0.2f, 0.5f},
         {51, 51, 51, 127}},
        {"over an opaque pixel",
         {100, 100, 100, 255},
         {0.2f, 0.2f, 0.2f, 0.5f},
         {101, 101, 101, 255}},
        {"above 1 saturates", {0, 0, 0, 0}, {2.0f, 1.5f, 1.0f, 1.0f}, {255, 255, 255, 255}},
        {"negative gives 0", {0, 0, 0, 0}, {-0.5f, -2.0f, 0.0f, 1.0f}, {0, 0, 0, 255}},
        {"sum saturates", {200, 200, 200, 200}, {0.9f, 0.9f, 0.9f, 0.1f}, {255, 255, 255, 205}},
        {"negative alpha counts as 0",
         {40, 40, 40, 40},
         {0.0f, 0.0f, 0.0f, -1.0f},
         {40, 40, 40, 40}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char row[8];
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i)
                row[4 * p + i] = c.old[i];
        // A run of two pixels, so the check also covers that the second is composited like the
        // first.
        outputRun(row, c.color.data(), 2);
        for (int p = 0; p < 2; ++p)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(row[4 * p + i], c.expected[i]) << "pixel " << p << " byte " << i;
    }
}

// Rows of a frame driven by hand: every sub-line gets the given runs and
// is finished; the row is cleared before each sub-line so that what one
// sub-line wrote shows.
class RowTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        // Sixteen pixels of four bytes, more than the eight used. The descriptor reaches this
        // storage through rowPointer_, so later code may refill row_ but must not resize it.
        row_.assign(4 * 16, 0);
        rowPointer_ = row_.data();
    }
    bool makeRows(int16_t width, int16_t height, int16_t mode, int16_t flags = 0) {
        OutputSpec s = sfix::outSpec(width, height, mode);
        s.rowBuffer = &rowPointer_;
        s.outputFlags = flags;
        // The crop window, columns 2 to 5, takes effect when flags contains OUTPUT_CROP.
        s.cropX = 2;
        s.cropY = 0;
        s.cropWidth = 4;
        s.cropHeight = height;
        return make(s);
    }
    // Sub-lines, top first, that wrote something.
    std::vector<int32_t> runFrame(const std::vector<ShadedRun>& runs, int32_t x = 0) {
        std::vector<int32_t> written;
        for (int32_t l = desc_->height - 1; l >= 0; --l) {
            std::fill(row_.begin(), row_.end(), 0);
            skeleton_->line = l;
            emitRuns(skeleton_, desc_, static_cast<int32_t>(runs.size()), x, runs.data());
            finishRunLine(skeleton_, desc_);
            bool any = false;
            // A write is noticed by a nonzero byte, so a run of transparent black would look as if
            // nothing had been output.
            for (unsigned char b : row_)
                any = any || b != 0;
            if (any) written.push_back(desc_->height - 1 - l);
            // Overwritten on every pass, so after the loop it holds the row of the bottom
            // sub-line.
            last_ = row_;
        }
        return written;
    }
    std::vector<unsigned char> row_;
    std::vector<unsigned char> last_;
    unsigned char* rowPointer_ = nullptr;
};

ShadedRun run(float r, float g, float b, float a, double pixels) {
    ShadedRun s{};
    s.color[0] = r;
    s.color[1] = g;
    s.color[2] = b;
    s.color[3] = a;
    // Widths are 16.16 fixed point: half a pixel is 32768.
    s.width = static_cast<int32_t>(pixels * 65536.0);
    return s;
}

TEST_F(RowTest, SubPixelRunWritesNothingInMode1) {
    ASSERT_TRUE(makeRows(8, 1, 1));
    const std::vector<ShadedRun> runs = {run(1, 1, 1, 1, 0.5)};
    skeleton_->line = 0;
    // The run starts at 0x2000, an eighth of a pixel, and ends at five eighths. It completes no
    // pixel, so mode 1 has nothing to write.
    emitRuns(skeleton_, desc_, 1, 0x2000, runs.data());
    for (unsigned char b : row_)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(skeleton_->runState.offset, 0);
}

TEST_F(RowTest, Mode2CoversPartlyCoveredPixelsInSixteenths) {
    ASSERT_TRUE(makeRows(8, 1, 2));
    // Half a pixel of opaque white, then a gap of background.
    runFrame({run(1, 1, 1, 1, 0.5)});
    // Half a pixel is 8 of 16 parts, and half of 255 is cut to 127. Alpha shrinks with the colour.
    EXPECT_EQ(last_[0], 127);
    EXPECT_EQ(last_[3], 127);
    EXPECT_EQ(last_[4], 0);
}

struct VerticalCase {
    const char* name;
    int16_t mode;
    int32_t firstRowSubLine; // counted from the top, 0-based
    int32_t step;            // sub-lines between rows
};

TEST_F(RowTest, VerticalModesOutputOneRowPerPixelRowOfTheConstantColour) {
    // With 5 rows, mode 3 has 11 sub-lines and outputs at 2, 4, 6, 8 and 10; mode 4 has 16 and
    // outputs at 3 to 15; mode 5 has 23 and outputs at 6 to 22. In all three the last row falls on
    // the final sub-line.
    const VerticalCase cases[] = {
        {"mode 3", 3, 2, 2},
        {"mode 4", 4, 3, 3},
        {"mode 5", 5, 6, 4},
    };
    const int16_t height = 5;
    for (const VerticalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mode needs a new renderer, so the fixture is taken down and set up again by hand.
        // The framework's own TearDown then ends the last round.
        TearDown();
        SetUp();
        ASSERT_TRUE(makeRows(8, height, c.mode));
        const std::vector<int32_t> written = runFrame({run(0.5f, 0.25f, 0.75f, 1.0f, 8.0)});
        ASSERT_EQ(written.size(), static_cast<size_t>(height));
        for (int32_t r = 0; r < height; ++r)
            EXPECT_EQ(written[r], c.firstRowSubLine + r * c.step);
        EXPECT_EQ(written.back(), desc_->height - 1) << "the last row at sub-line 0";
        for (int p = 0; p < 8; ++p) {
            // A constant colour must come through the vertical filter unchanged, which holds when
            // the weights of the sub-lines add up to 1: 0.75 * 255 is cut to 191.
            EXPECT_EQ(last_[4 * p + 0], 127);
            EXPECT_EQ(last_[4 * p + 1], 63);
            EXPECT_EQ(last_[4 * p + 2], 191);
            EXPECT_EQ(last_[4 * p + 3], 255);
        }
    }
}

TEST_F(RowTest, ColumnsOutsideTheCropWindowAreBackground) {
    ASSERT_TRUE(makeRows(8, 1, 1, OUTPUT_CROP));
    // Runs before, across and after the window's columns 2 to 5.
    runFrame({run(1, 0, 0, 1, 1.0), run(0, 1, 0, 1, 3.0), run(0, 0, 1, 1, 4.0)});
    // The runs cover column 0, columns 1 to 3 and columns 4 to 7. Cut to columns 2 to 5, the red
    // run vanishes, green keeps 2 and 3, and blue keeps 4 and 5.
    const unsigned char expected[8][4] = {{0, 0, 0, 0},     {0, 0, 0, 0},     {0, 255, 0, 255},
                                          {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255},
                                          {0, 0, 0, 0},     {0, 0, 0, 0}};
    for (int p = 0; p < 8; ++p)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(last_[4 * p + i], expected[p][i]) << "pixel " << p;
}

TEST_F(RowTest, AGapBeforeARunIsBackground) {
    std::vector<unsigned char> pre(4 * 16, 0);
    ASSERT_TRUE(makeRows(8, 1, 1));
    skeleton_->line = 0;
    // A nonzero filling tells background, which leaves the bytes alone, from a write of black.
    for (size_t i = 0; i < row_.size(); ++i)
        row_[i] = 50;
    const std::vector<ShadedRun> runs = {run(1, 1, 1, 1, 2.0)};
    // The run starts at x = 3 and is two pixels wide, so pixels 3 and 4 turn white and their
    // neighbours keep 50.
    emitRuns(skeleton_, desc_, 1, 3 << 16, runs.data());
    finishRunLine(skeleton_, desc_);
    EXPECT_EQ(row_[0], 50) << "background leaves the row";
    EXPECT_EQ(row_[4 * 3], 255);
    EXPECT_EQ(row_[4 * 4], 255);
    EXPECT_EQ(row_[4 * 5], 50);
    // Finishing the line must reset the emitted position, or the next line would start from where
    // this one ended.
    EXPECT_EQ(skeleton_->emittedX, 0);
}

} // namespace
