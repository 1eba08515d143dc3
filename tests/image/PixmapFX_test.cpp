// Effects of the image object: gradients, the point field, fills, and
// averaging through accumulate and normalise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "image/PixmapRecords.h"
#include "image/cPixmap.h"
#include "image_fixture.h"

using core_test::Catch;
using image_test::Bytes;
using image_test::rgbaRows;

namespace {

// The colours run bottom left, bottom right, top left, top right, each as red, green, blue and
// alpha from 0 to 1. Taking the array by reference keeps its full size, so sizeof gives 64 bytes
// and not the size of a pointer.
PixmapFXInfo Corners(const float (&colours)[4][4]) {
    PixmapFXInfo fx{};
    fx.corners.type = PIXMAP_FX_CORNERS;
    std::memcpy(fx.corners.colours, colours, sizeof colours);
    return fx;
}

// The record holds a bare pointer to the source, so that pixmap has to live until the FX call that
// uses the record is done.
PixmapFXInfo Accumulate(cPixmap* source, uint8_t w) {
    PixmapFXInfo fx{};
    fx.accumulate.type = PIXMAP_FX_ACCUMULATE;
    for (uint8_t& v : fx.accumulate.weights)
        v = w;
    fx.accumulate.source = source;
    return fx;
}

// The divisors follow the order red, green, blue, alpha, unlike the stored pixels, which begin
// with blue.
PixmapFXInfo Normalise(uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    PixmapFXInfo fx{};
    fx.normalise.type = PIXMAP_FX_NORMALISE;
    fx.normalise.divisors[0] = d0;
    fx.normalise.divisors[1] = d1;
    fx.normalise.divisors[2] = d2;
    fx.normalise.divisors[3] = d3;
    return fx;
}

// The copy covers whole rows with their padding, so a comparison of two results also notices a
// stray write behind the last pixel.
Bytes StoredRows(cPixmap& p) {
    Bytes out(size_t(p.GetBytesPerRow()) * p.GetSize().height);
    p.GetBits(out.data());
    return out;
}

} // namespace

TEST(PixmapFX, CornerGradients) {
    {
        cPixmap p(1, 24, 3, 2, 0);
        const float red[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
        const PixmapFXInfo fx = Corners(red);
        p.FX(&fx);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(Bytes(p.ReadRow(row) + 3 * x, p.ReadRow(row) + 3 * x + 3),
                          (Bytes{0, 0, 255}));
    }
    {
        cPixmap p(1, 24, 4, 1, 0);
        // The step is the difference divided by the width, not by the width minus one. Pixel x
        // gets 255 * x / 4 cut to an integer: 0, 63, 127, 191. The right-hand colour itself is
        // never reached.
        const float ramp[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
        const PixmapFXInfo fx = Corners(ramp);
        p.FX(&fx);
        const uint8_t* row = p.ReadRow(0);
        EXPECT_EQ(Bytes(row, row + 12), (Bytes{0, 0, 0, 63, 63, 63, 127, 127, 127, 191, 191, 191}));
    }
    {
        // Bottom red, top blue, two rows: the bottom row is the first colour,
        // the top row has moved one step of (top - bottom) / height.
        cPixmap p(1, 24, 1, 2, 0);
        const float vertical[4][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
        const PixmapFXInfo fx = Corners(vertical);
        p.FX(&fx);
        EXPECT_EQ(Bytes(p.ReadRow(1), p.ReadRow(1) + 3), (Bytes{0, 0, 255}));
        EXPECT_EQ(Bytes(p.ReadRow(0), p.ReadRow(0) + 3), (Bytes{127, 0, 127}));
    }
}

TEST(PixmapFX, ValuesOutsideTheByteRangeWrapAndNonNumbersGiveZero) {
    cPixmap p(1, 24, 1, 1, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // red 2 -> 510 -> 254; green -1/255 -> -1 -> 255; blue NaN -> 0
    const float odd[4][4] = {{2, -1.0f / 255, nan, 0}, {2, -1.0f / 255, inf, 0}, {}, {}};
    const PixmapFXInfo fx = Corners(odd);
    p.FX(&fx);
    EXPECT_EQ(Bytes(p.ReadRow(0), p.ReadRow(0) + 3), (Bytes{0, 255, 254}));
}

TEST(PixmapFX, PointField) {
    cPixmap p(1, 24, 3, 1, 0);
    PixmapFXInfo fx{};
    // Count, weight and point are set by hand and the rest of the record stays zero. The same
    // record serves both images below, so only their width differs.
    fx.field.type = PIXMAP_FX_FIELD;
    fx.field.count = 1;
    fx.field.weights[0] = 1;
    fx.field.points[0][0] = 0; // a point at (0, 0): the grid samples only it,
    fx.field.points[0][1] = 0; // a flat field of minimum = maximum
    p.FX(&fx);
    // The field has no spread here, and scaling by the span between minimum and maximum would
    // divide by zero. Such a field is expected to come out as zeros: 9 pixel bytes and 3 of
    // padding.
    EXPECT_EQ(StoredRows(p), Bytes(12, 0));

    cPixmap wide(1, 24, 41, 1, 0);
    wide.FX(&fx); // samples at x 0, 20, 40: the first component 0, 1, 1
    const uint8_t* row = wide.ReadRow(0);
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(Bytes(row + 3, row + 6), (Bytes{255, 0, 0})); // blue carries x, red is 0
}

TEST(PixmapFX, RefusalsComeBeforeAnyByteIsWritten) {
    struct Case {
        const char* name;
        int bits;
        PixmapFXInfo fx;
    };
    // Named records are built first because the table entries below can only copy a finished
    // record. The counts 21 and -1 lie beyond the two ends of the accepted range.
    PixmapFXInfo field21{};
    field21.field.type = PIXMAP_FX_FIELD;
    field21.field.count = 21;
    PixmapFXInfo fieldNegative = field21;
    fieldNegative.field.count = -1;
    const float black[4][4] = {};
    PixmapFXInfo fill{};
    fill.fill.type = PIXMAP_FX_FILL;
    const Case cases[] = {
        {"corners need 24 bits", 32, Corners(black)},
        {"corners at 16 bits", 16, Corners(black)},
        {"field needs 24 bits", 8,
         [] {
             PixmapFXInfo f{};
             f.field.type = PIXMAP_FX_FIELD;
             return f;
         }()},
        {"field of 21 points", 24, field21},
        {"field of -1 points", 24, fieldNegative},
        {"fill into 8 bits", 8, fill},
        {"fill into 4 bits", 4, fill},
        {"fill into 1 bit", 1, fill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPixmap p(1, c.bits, 3, 2, 0);
        // The contents are captured rather than assumed, since a fresh two-row pixmap already
        // holds different values in its rows.
        const Bytes before = StoredRows(p);
        EXPECT_TRUE(Catch<cQLOException>([&] { p.FX(&c.fx); }));
        EXPECT_EQ(StoredRows(p), before);
        // A refused effect must not leave the pixmap in the middle of a conversion, or a later one
        // would start from a stale state.
        EXPECT_FALSE(p.IsConverting());
    }
}

TEST(PixmapFX, FillWritesDirectColour) {
    PixmapFXInfo fx{};
    fx.fill.type = PIXMAP_FX_FILL;
    // The fourth byte has no place in a 16-bit or 24-bit pixel, so the loop below compares three
    // components only.
    const uint8_t colour[4] = {255, 128, 7, 9};
    std::memcpy(fx.fill.colour, colour, 4);
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        cPixmap p(1, bits, 2, 2, 0);
        p.FX(&fx);
        const Bytes rgba = rgbaRows(p);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Five bits a channel drop the low three bits: 255 becomes 248, 128 stays as it is and
            // 7 becomes 0.
            if (bits == 16)
                EXPECT_EQ(Bytes(rgba.begin() + i, rgba.begin() + i + 3), (Bytes{248, 128, 0}));
            else
                EXPECT_EQ(Bytes(rgba.begin() + i, rgba.begin() + i + 3), (Bytes{255, 128, 7}));
        }
        EXPECT_FALSE(p.IsConverting());
    }
    // At 32 bits the three-byte pixels stay inside the row; the result is
    // only defined at 16 and 24 bits.
    cPixmap wide(1, 32, 2, 2, 0);
    // Two pixels of three bytes use 6 of the 8 bytes in each row. Only the ended conversion is
    // checked, not the colours.
    wide.FX(&fx);
    EXPECT_FALSE(wide.IsConverting());
}

TEST(PixmapFX, AccumulateAndNormaliseAverageImages) {
    cPixmap image(1, 24, 3, 2, 0);
    const Bytes original = StoredRows(image);
    // The image is its own source. Both passes must read unchanged pixels for the result to hold,
    // so the sums are kept apart from the pixels until normalising writes them back: (v + v) / 2 =
    // v.
    const PixmapFXInfo add = Accumulate(&image, 1);
    image.FX(&add);
    image.FX(&add);
    const PixmapFXInfo halve = Normalise(2, 2, 2, 2);
    image.FX(&halve);
    EXPECT_EQ(StoredRows(image), original);

    // Normalising again finds no sums: nothing changes.
    cPixmap other(1, 24, 3, 2, 0);
    const float red[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    const PixmapFXInfo paint = Corners(red);
    other.FX(&paint);
    const Bytes painted = StoredRows(other);
    other.FX(&halve);
    EXPECT_EQ(StoredRows(other), painted);

    // Weights other than all 1 multiply; two images of (255, 0, 0) and black.
    cPixmap black(1, 24, 3, 2, 0);
    // A zero record paints real black. The fresh fill would not do, because its upper row is not
    // zero and would add to the sums.
    const PixmapFXInfo none = Corners({});
    black.FX(&none);
    cPixmap sum(1, 24, 3, 2, 0);
    // Weight 3 turns red 255 into 765, so a sum has to hold more than a byte. Black adds nothing,
    // and 765 / 4 = 191.25 is stored as 191.
    PixmapFXInfo weighted = Accumulate(&other, 3);
    sum.FX(&weighted);
    weighted.accumulate.source = &black;
    sum.FX(&weighted);
    // Only red has a sum to divide. The other channels are zero and take the divisor 1, because a
    // divisor of zero is refused.
    const PixmapFXInfo byFour = Normalise(4, 1, 1, 1);
    sum.FX(&byFour);
    EXPECT_EQ(Bytes(sum.ReadRow(0), sum.ReadRow(0) + 3), (Bytes{0, 0, 191})); // 765 / 4
}

TEST(PixmapFX, RefusedAccumulateAndNormaliseKeepTheSums) {
    cPixmap image(1, 24, 3, 2, 0);
    const Bytes original = StoredRows(image);
    const PixmapFXInfo add = Accumulate(&image, 1);
    image.FX(&add);

    // This source differs only in height and the next one only in width, so each dimension is
    // checked by itself.
    cPixmap wrong(1, 24, 3, 3, 0);
    const PixmapFXInfo addWrong = Accumulate(&wrong, 1);
    EXPECT_TRUE(Catch<cQLOException>([&] { image.FX(&addWrong); }));
    cPixmap narrow(1, 24, 2, 2, 0);
    const PixmapFXInfo addNarrow = Accumulate(&narrow, 1);
    EXPECT_TRUE(Catch<cQLOException>([&] { image.FX(&addNarrow); }));

    // One zero among the four divisors is enough for a refusal, and it must come before any pixel
    // is rewritten.
    const PixmapFXInfo zero = Normalise(1, 0, 1, 1);
    EXPECT_TRUE(Catch<cQLOException>([&] { image.FX(&zero); }));
    EXPECT_EQ(StoredRows(image), original);

    // The one accumulate is still there: dividing by 1 restores the image.
    const PixmapFXInfo one = Normalise(1, 1, 1, 1);
    image.FX(&one);
    EXPECT_EQ(StoredRows(image), original);
}

TEST(PixmapFX, FileBackedImagesKeepTheirEffects) {
    image_test::TempFolder folder;
    const std::string path = folder.file("fx.bmp");
    const float red[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    const PixmapFXInfo fx = Corners(red);
    {
        cPixmap p(path.c_str(), 24, 2, 2, 0, 0);
        p.FX(&fx);
    }
    cPixmap back(path.c_str(), 1);
    // Each stored row is two red pixels in blue, green, red order, then two zero bytes that pad 6
    // bytes to 8.
    EXPECT_EQ(StoredRows(back), (Bytes{0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}));
}

TEST(PixmapFX, OtherTypesDoNothing) {
    cPixmap p(1, 24, 3, 2, 0);
    const Bytes before = StoredRows(p);
    PixmapFXInfo fx{};
    // Unknown effect types are ignored without an exception, whereas a known type with an
    // unsuitable depth is refused.
    fx.type = 5;
    p.FX(&fx);
    fx.type = -1;
    p.FX(&fx);
    EXPECT_EQ(StoredRows(p), before);
}
