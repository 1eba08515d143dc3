// The vertex-colour surfaces: cinterp's 4-vectors, and the rasteriser's
// Gouraud and flat surfaces reading the batch's extras.
#include <gtest/gtest.h>

#include <vector>

#include "ShadeKit.h"

namespace {

// Shades batches of up to 32 samples through procedures opened by name and checks the result per
// sample. A sample takes eight floats of out_: four of colour, then four of the second colour, so
// channel k of sample i is out_[8 * i + k]. The tests fill the batch's fourVecs or extras, shade,
// and compare single samples. Filling out_ with -3 beforehand shows which floats a procedure left
// alone.
class VertexColorTest : public ProcFixture {
  protected:
    // Extras per sample for the floats per vertex: named 3 (positions) more.
    static int32_t floatsFor(int32_t extras) { return 3 + extras; }
    float out_[32 * 8] = {};
};

TEST_F(VertexColorTest, CinterpGivesTheFourVectorInBothColours) {
    HeldProc cinterp(globals(), "cinterp color=1,0,0");
    ASSERT_EQ(cinterp.status(), 0);
    EXPECT_EQ(cinterp->needs, 0x40000 | 0x200 | 0x400);
    Batch batch(0x40000);
    const float rgba[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    for (int i = 0; i < 32; ++i)
        std::memcpy(batch->fourVecs + 4 * i, rgba, sizeof rgba);
    ASSERT_EQ(cinterp.shade(batch.get(), out_, 32), 0);
    // The last sample starts at float 248, so a shade that stopped early fails here; k % 4 expects
    // the same four-vector in both halves.
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out_[8 * 31 + k], rgba[k % 4]);
    float colors[8] = {};
    EXPECT_EQ(cinterp->ops.getColor(cinterp.get(), colors, 1), 0);
    EXPECT_FLOAT_EQ(colors[0], 1.0f); // white without a shadow colour
    EXPECT_EQ(cinterp->ops.getColor(cinterp.get(), colors, 3), NO_INTRINSIC_COLOR);
}

TEST_F(VertexColorTest, GouraudSurfacesNeedTheirExtrasAndWriteNothingWithout) {
    struct Case {
        const char* name;
        int32_t extras;
        ZvStatus status;
    };
    // Each name is tried one extra short and then with just enough. trueFlat counts floats over
    // the whole batch: one extra for 32 samples gives 32, more than the seven it reads.
    const Case cases[] = {
        {"trueGouraudR", 2, INSUFFICIENT_EXTRAS},  {"trueGouraudR", 3, 0},
        {"trueGouraudRT", 6, INSUFFICIENT_EXTRAS}, {"trueGouraudRT", 7, 0},
        {"trueFlat", 0, INSUFFICIENT_EXTRAS},      {"trueFlat", 1, 0},
    };
    for (const Case& c : cases) {
        HeldProc proc(globals(), c.name);
        ASSERT_EQ(proc.status(), 0) << c.name;
        EXPECT_EQ(proc->needs, 0x200);
        EXPECT_EQ(proc->params[0].name, nullptr); // nothing to set or link
        Batch batch(0x1000, 32, floatsFor(c.extras));
        for (int32_t j = 0; j < batch->extraCount * 32; ++j)
            batch->extras[j] = 0.5f;
        // out_ keeps the values of the case before, so the marker has to be set again for each
        // case.
        for (float& f : out_)
            f = -3.0f;
        EXPECT_EQ(proc.shade(batch.get(), out_, 32), c.status) << c.name << " " << c.extras;
        if (c.status != 0) {
            EXPECT_EQ(out_[0], -3.0f) << c.name;
        }
    }
}

TEST_F(VertexColorTest, GouraudReadsEachSamplesExtrasAtTheBatchCapacity) {
    HeldProc rt(globals(), "trueGouraudRT");
    Batch batch(0x1000, 4, floatsFor(7));
    for (int32_t j = 0; j < 7; ++j)
        for (int32_t i = 0; i < 4; ++i)
            batch->extras[j * 4 + i] = float(10 * j + i);
    for (float& f : out_)
        f = -3.0f;
    ASSERT_EQ(rt.shade(batch.get(), out_, 4), 0);
    // Extra j of sample 3 is 10 * j + 3. Seven floats are written, and the eighth keeps its
    // marker.
    const float expected[8] = {3, 13, 23, 33, 43, 53, 63, -3};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out_[8 * 3 + k], expected[k]) << k;

    HeldProc r(globals(), "trueGouraudR");
    ASSERT_EQ(r.shade(batch.get(), out_, 4), 0);
    // Extra 1 of sample 2 is 12. The alpha is a constant 1, not the fourth extra, which would be
    // 32.
    EXPECT_FLOAT_EQ(out_[8 * 2 + 1], 12.0f);
    EXPECT_FLOAT_EQ(out_[8 * 2 + 3], 1.0f);
}

TEST_F(VertexColorTest, TrueFlatCopiesOneColourAndTheSecondOnlyWhenTransparent) {
    HeldProc flat(globals(), "trueFlat");
    Batch batch(0x1000, 32, floatsFor(1));
    // These seven floats lie one after another at the start of the extras, not spread by sample:
    // colour, alpha, second colour.
    const float opaque[7] = {0.1f, 0.2f, 0.3f, 1.0f, 0.7f, 0.8f, 0.9f};
    std::memcpy(batch->extras, opaque, sizeof opaque);
    for (float& f : out_)
        f = -3.0f;
    ASSERT_EQ(flat.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 2], 0.3f);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 3], 1.0f);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 4], -3.0f);
    // Only the alpha changes. out_ is not refilled, so float 6 turning to 0.9 comes from this
    // second shade.
    batch->extras[3] = 0.5f;
    ASSERT_EQ(flat.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 3], 0.5f);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 6], 0.9f);
    EXPECT_FLOAT_EQ(out_[8 * 9 + 7], -3.0f);

    // A one-sample batch with fewer than seven floats is refused.
    Batch one(0x1000, 1, floatsFor(3));
    EXPECT_EQ(flat.shade(one.get(), out_, 1), INSUFFICIENT_EXTRAS);
}

} // namespace
