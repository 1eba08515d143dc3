// Run-length bitmaps written by an image tool, each coding pixels past the
// row end, read as whole tables, row by row and as runs; every pixel must
// match the tool's own decode recorded beside the file.
#include <string>

#include "FileTableSupport.h"
#include "renderer/table/TableRows.h"

namespace {

class BmpToolFiles : public TableTest {
  protected:
    struct Fixture {
        std::string bmp;
        int w, h;
        Bytes decoded; // RGB, top row first
    };
    static Fixture fixture(int w, int h) {
        const std::string base = std::string(QUILO_TEST_DATA_DIR) + "/rle8_w" + std::to_string(w);
        return {base + ".bmp", w, h, fileBytes(base + ".rgb")};
    }
};

const int kSizes[][2] = {{3, 2}, {5, 4}, {7, 5}, {13, 6}, {30, 7}};

TEST_F(BmpToolFiles, WholeTableMatchesTheToolsDecode) {
    for (const auto& size : kSizes) {
        const Fixture f = fixture(size[0], size[1]);
        ASSERT_EQ(f.decoded.size(), static_cast<size_t>(f.w * f.h * 3)) << f.bmp;
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGB8, f.bmp, nullptr, &status);
        ASSERT_EQ(status, 0) << f.bmp;
        EXPECT_EQ(table->resolution[0], f.w);
        EXPECT_EQ(table->resolution[1], f.h);
        Bytes image(f.decoded.size());
        const RowPos top = {0, 0};
        int32_t delivered = 0;
        EXPECT_EQ(table->getRows(table, &top, f.w * f.h, &delivered, image.data()), 0) << f.bmp;
        EXPECT_EQ(delivered, f.w * f.h);
        EXPECT_EQ(image, f.decoded) << f.bmp;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

// Rows in the file's order (bottom up), each in two parts where the width
// allows, so a row's decoded indexes serve a later part of it.
TEST_F(BmpToolFiles, RowByRowMatchesTheToolsDecode) {
    for (const auto& size : kSizes) {
        const Fixture f = fixture(size[0], size[1]);
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_RGB8, f.bmp, nullptr, &status);
        ASSERT_EQ(status, 0) << f.bmp;
        Bytes image(f.decoded.size());
        for (int y = f.h - 1; y >= 0; --y) {
            const int head = f.w / 2;
            for (const auto& part : {std::pair<int, int>{0, head}, {head, f.w - head}}) {
                if (part.second == 0) continue;
                const RowPos at = {part.first, y};
                int32_t delivered = 0;
                EXPECT_EQ(table->getRows(table, &at, part.second, &delivered,
                                         image.data() + 3 * (y * f.w + part.first)),
                          0)
                    << f.bmp << " row " << y;
            }
        }
        EXPECT_EQ(image, f.decoded) << f.bmp;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

TEST_F(BmpToolFiles, RunTableMatchesTheToolsDecode) {
    for (const auto& size : kSizes) {
        const Fixture f = fixture(size[0], size[1]);
        ZvStatus status = 0;
        Table* table = openFileTable(&context_, TD_SBRUN, f.bmp, nullptr, &status);
        ASSERT_EQ(status, 0) << f.bmp;
        std::vector<SBRun> runs(static_cast<size_t>(f.w * f.h));
        const RowPos top = {0, 0};
        int32_t delivered = 0;
        EXPECT_EQ(table->getRows(table, &top, f.w * f.h, &delivered, runs.data()), 0) << f.bmp;
        // Runs never cross a row end: the counts add up to the width row by row.
        Bytes image;
        int column = 0;
        for (int32_t i = 0; i < delivered; ++i) {
            const SBRun& run = runs[static_cast<size_t>(i)];
            EXPECT_EQ(run.a, 255) << f.bmp;
            for (int k = 0; k < run.count; ++k)
                image.insert(image.end(), {run.r, run.g, run.b});
            column += run.count;
            EXPECT_LE(column, f.w) << f.bmp << " run " << i;
            if (column == f.w) column = 0;
        }
        EXPECT_EQ(image, f.decoded) << f.bmp;
        EXPECT_EQ(releaseTable(table), 0);
    }
}

} // namespace
