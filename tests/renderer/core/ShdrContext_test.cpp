// Shading contexts: creation, sizing on demand and destruction.
#include <gtest/gtest.h>

#include "renderer/core/RayRecord.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace {

using ShdrContextTest = CountedMemoryTest;

// A context that frees itself at the end of a test.
struct ContextHolder {
    explicit ContextHolder(int32_t n) : c(newShdrContext(n)) {}
    // Also runs when an ASSERT leaves the test early. A null context is fine here, as
    // freeShdrContext answers 0 for it.
    ~ContextHolder() { freeShdrContext(c); }
    ShdrContext* c;
};

TEST_F(ShdrContextTest, NewContextHasItsItemListAndNoArrays) {
    const int32_t before = bytesCurr();
    ContextHolder h(32);
    ASSERT_NE(h.c, nullptr);
    EXPECT_EQ(h.c->capacity, 32);
    EXPECT_NE(h.c->items, nullptr);
    EXPECT_EQ(h.c->positions, nullptr);
    EXPECT_EQ(h.c->layoutFlags, 0);
    EXPECT_EQ(h.c->extraCount, 0);
    // The sum is exact: the context and its 32 items are all that is allocated, and the sample
    // arrays wait for sizeShdrContext.
    EXPECT_EQ(bytesCurr() - before,
              static_cast<int32_t>(sizeof(ShdrContext) + 32 * sizeof(ShdrItem)));
    // A capacity of zero gives no context at all.
    EXPECT_EQ(newShdrContext(0), nullptr);
    EXPECT_EQ(freeShdrContext(nullptr), 0);
}

// Each array is checked by its counted size, which is the capacity of 4 times the floats per
// sample. Positions, for example, take 4 * 3 * 4 = 48 bytes.
TEST_F(ShdrContextTest, ArraysAreSizedPerFlag) {
    ContextHolder h(4);
    ShdrContext* c = h.c;
    ASSERT_EQ(sizeShdrContext(c, 0x1C01000, 3), 0); // the scanline renderer's word
    EXPECT_EQ(c->layoutFlags, 0x1C01000);
    EXPECT_EQ(countedSize(c->positions), 4 * 3 * sizeof(float));
    EXPECT_EQ(countedSize(c->colorPairs), 4 * 8 * sizeof(float));
    EXPECT_EQ(countedSize(c->rays), 4 * sizeof(RayRecord));
    EXPECT_EQ(countedSize(c->hits), 4 * sizeof(HitRecord));
    EXPECT_EQ(c->normals, nullptr);
    EXPECT_EQ(c->uv, nullptr);

    ASSERT_EQ(sizeShdrContext(c, VAR_UV | VAR_TANGENTS | VAR_BACKFACE | VAR_FOURVEC, 17), 0);
    // The one UV flag brings the right and down neighbours and the footprints along, each with two
    // floats per sample.
    for (float* uvPair : {c->uv, c->uvRight, c->uvDown, c->footprints})
        EXPECT_EQ(countedSize(uvPair), 4 * 2 * sizeof(float));
    EXPECT_EQ(countedSize(c->depthRight), 4 * sizeof(float));
    EXPECT_EQ(countedSize(c->depthDown), 4 * sizeof(float));
    EXPECT_EQ(countedSize(c->tangentsU), 4 * 3 * sizeof(float));
    EXPECT_EQ(countedSize(c->tangentsV), 4 * 3 * sizeof(float));
    EXPECT_EQ(countedSize(c->fourVecs), 4 * 4 * sizeof(float));
    // One byte per sample, unlike the float arrays around it.
    EXPECT_EQ(countedSize(c->backFaces), 4u);
    // 17 floats: 3 position + 2 uv + 6 tangents + 4 four-vector + 2 extras.
    EXPECT_EQ(c->extraCount, 2);
    EXPECT_EQ(countedSize(c->extras), 2 * 4 * sizeof(float));
    // Replaced, not added: the earlier flags are gone from the word.
    EXPECT_EQ(c->layoutFlags, VAR_UV | VAR_TANGENTS | VAR_BACKFACE | VAR_FOURVEC);
    // The array made by the first call is still there, although the new word does not name
    // positions.
    EXPECT_NE(c->positions, nullptr);
}

// Of the 14 floats, 11 are position, normal, uv and colour, which leaves 3 extras, so the repeat
// covers both the flagged arrays and the extras.
TEST_F(ShdrContextTest, SizingTwiceAllocatesNothing) {
    ContextHolder h(32);
    const int32_t word = VAR_POSITION | VAR_NORMAL | VAR_UV | VAR_COLOR;
    ASSERT_EQ(sizeShdrContext(h.c, word, 14), 0);
    const int32_t bytes = bytesCurr();
    float* normals = h.c->normals;
    ASSERT_EQ(sizeShdrContext(h.c, word, 14), 0);
    EXPECT_EQ(bytesCurr(), bytes);
    // The byte count alone would not notice an array that was freed and made again at the same
    // size; the pointer does.
    EXPECT_EQ(h.c->normals, normals);
}

// Three of the floats are the position, so 8 asks for 5 extras, 5 asks for 2 and 10 asks for 7.
// The middle call keeps the larger array, and just the last one makes a new one.
TEST_F(ShdrContextTest, ExtrasNeverShrink) {
    ContextHolder h(8);
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION, 8), 0);
    EXPECT_EQ(h.c->extraCount, 5);
    float* extras = h.c->extras;
    const int32_t bytes = bytesCurr();
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION, 5), 0);
    EXPECT_EQ(h.c->extraCount, 5);
    EXPECT_EQ(h.c->extras, extras);
    EXPECT_EQ(bytesCurr(), bytes);
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION, 10), 0);
    EXPECT_EQ(h.c->extraCount, 7);
    EXPECT_EQ(countedSize(h.c->extras), 7 * 8 * sizeof(float));
}

TEST_F(ShdrContextTest, DroppedFlagKeepsItsArrayForLaterUse) {
    ContextHolder h(32);
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION | VAR_COLOR, 6), 0);
    float* colors = h.c->colors;
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION | VAR_NORMAL, 6), 0);
    // The word describes the latest request, so a pointer that is not null does not mean that its
    // flag is set.
    EXPECT_EQ(h.c->layoutFlags, VAR_POSITION | VAR_NORMAL);
    EXPECT_EQ(h.c->colors, colors);
    // Taken once the colour and normal arrays both exist, so the return to colour should cost
    // nothing.
    const int32_t bytes = bytesCurr();
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION | VAR_COLOR, 6), 0);
    EXPECT_EQ(h.c->colors, colors);
    EXPECT_EQ(bytesCurr(), bytes);
}

TEST_F(ShdrContextTest, FootprintFillFlagAloneAsksForNothing) {
    ContextHolder h(32);
    const int32_t bytes = bytesCurr();
    ASSERT_EQ(sizeShdrContext(h.c, VAR_FOOTPRINT, 3), 0);
    EXPECT_EQ(bytesCurr(), bytes);
    // The flag is also left out of the stored word.
    EXPECT_EQ(h.c->layoutFlags, 0);
}

// A failed growth loses the old extras, so the count has to drop to 0 with the pointer. Were it
// left at 3, the last call would take the room as sufficient and leave extras null.
TEST_F(ShdrContextTest, FailedExtrasGrowAgainLater) {
    ContextHolder h(32);
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION, 6), 0);
    ASSERT_NE(h.c->extras, nullptr);
    // 32 samples of 20 million floats each is more than a counted block holds.
    EXPECT_EQ(sizeShdrContext(h.c, VAR_POSITION, 20000003), NO_MEMORY);
    EXPECT_EQ(h.c->extras, nullptr);
    EXPECT_EQ(h.c->extraCount, 0);
    ASSERT_EQ(sizeShdrContext(h.c, VAR_POSITION, 6), 0);
    EXPECT_EQ(h.c->extraCount, 3);
    EXPECT_EQ(countedSize(h.c->extras), 3 * 32 * sizeof(float));
}

TEST_F(ShdrContextTest, ExtraVarCounts) {
    // The answer is the float count less 3 for the position, even when the word is 0, and less
    // what the flags take. Four-vector and tangents leave 15 - 3 - 4 - 6 = 2. Normal and uv with
    // just 4 floats give 4 - 3 - 3 - 2 = -4, so a shortfall comes back as a negative number.
    // Colour pairs and rays take nothing from the count.
    const struct {
        int32_t word, fpv, extras;
    } cases[] = {
        {0, 3, 0},
        {VAR_POSITION, 5, 2},
        {VAR_NORMAL, 6, 0},
        {VAR_NORMAL | VAR_REFLECT | VAR_NDOTV, 10, 0},
        {VAR_UV | VAR_COLOR, 8, 0},
        {VAR_FOURVEC | VAR_TANGENTS, 15, 2},
        {VAR_NORMAL | VAR_UV, 4, -4},
        {VAR_COLOR_PAIRS | VAR_RAYS, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extraVarCount(c.word, c.fpv), c.extras) << std::hex << c.word;
}

} // namespace
