// The colour surfaces phong, diffuse, metal and flat: defaults, needs, the
// light sums, highlights, the colour protocol, the userDef refill, and the
// highlight table's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ShadeKit.h"
#include "renderer/core/Prim.h"
#include "renderer/procs/HiLiteTable.h"
#include "renderer/procs/RayTrace.h"

namespace {

constexpr float kEps = 1e-5f;
const float kUp[3] = {0, 0, 1};

class SurfacesTest : public ProcFixture {
  protected:
    // A batch lit by an ambient grey and one light straight along the
    // normals, viewed so that the second directions meet the light head-on.
    void lightHeadOn(Batch& batch, float ambient, float light) {
        // The grey entry has no direction and so acts as the ambient light; the white one points
        // along kUp, the same way as the normals set below. Every cosine is then 1 and drops out
        // of the expected sums.
        const float grey[4] = {ambient, ambient, ambient, 1};
        const float white[4] = {light, light, light, 1};
        lights_ = {lightEntry(grey, nullptr), lightEntry(white, kUp)};
        batch.setLights(lights_);
        Batch::fill3(batch->normals, 32, 0, 0, 1);
        // A batch holds just the arrays its mask asked for, so these two may be null.
        if (batch->reflections != nullptr) Batch::fill3(batch->reflections, 32, 0, 0, 1);
        if (batch->nDotV != nullptr)
            for (int i = 0; i < 32; ++i)
                batch->nDotV[i] = 1.0f;
    }
    // The entries are kept in the fixture because the batch is shaded after lightHeadOn has
    // returned.
    std::vector<LightEntry> lights_;
    float out_[32 * 8] = {};
};

TEST_F(SurfacesTest, PhongDefaultsShadeOpaqueRedWithItsHighlight) {
    HeldProc phong(globals(), "phong");
    ASSERT_EQ(phong.status(), 0);
    EXPECT_EQ(phong->outType, 34);
    EXPECT_EQ(phong->needs, 0x2000 | 0x4000 | 0x200 | 0x800);
    ASSERT_EQ(phong.prepare(), 0);
    // Preparation fills these two variables from the default sp. The second follows from the
    // first: 1 - 0.7397 / 2.1 is about 0.648.
    EXPECT_NEAR(varValue<float>(phong.get(), 0), 2.1f, kEps);
    EXPECT_NEAR(varValue<float>(phong.get(), 1), 1.0f - 0.7397f / 2.1f, 1e-4f);

    Batch batch(0x2000 | 0x4000);
    lightHeadOn(batch, 0.5f, 1.0f);
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    // (ka x 0.5 + kd x 1) x red + ks x 255/256.
    const float highlight = 0.3f * 255.0f / 256.0f;
    // The step of 31 visits sample 0 and sample 31, the two ends of the batch. Red comes to 0.15 +
    // 0.4 + 0.2988 = 0.8488, and green is the highlight alone because the default colour has no
    // green.
    for (int i = 0; i < 32; i += 31) {
        const float* o = out_ + 8 * i;
        EXPECT_NEAR(o[0], 0.3f * 0.5f + 0.4f + highlight, kEps);
        EXPECT_NEAR(o[1], highlight, kEps);
        EXPECT_NEAR(o[3], 1.0f, kEps);
        EXPECT_FLOAT_EQ(o[4], 1.0f); // the second colour of the slot
        EXPECT_FLOAT_EQ(o[5], 0.0f);
    }
}

TEST_F(SurfacesTest, PreparingTwiceChangesNothing) {
    HeldProc phong(globals(), "phong sp=0.3 ka=0.25");
    ASSERT_EQ(phong.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    lightHeadOn(batch, 0.5f, 1.0f);
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    std::vector<float> first(out_, out_ + 256);
    // Preparation must derive its values from the parameters without writing back to them. If it
    // replaced sp or ka by a derived value, this second call would start from the changed number
    // and the output would differ.
    ASSERT_EQ(phong.prepare(), 0);
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    EXPECT_EQ(std::vector<float>(out_, out_ + 256), first);
    EXPECT_FLOAT_EQ(paramFloat(phong.get(), 7), 0.3f);  // sp as parsed
    EXPECT_FLOAT_EQ(paramFloat(phong.get(), 2), 0.25f); // ka as parsed
}

// Samples shaded in a group of eight (taken four at a time where the vector
// unit allows) give the same bits as the same samples shaded three at a time
// (one by one): every sample has its own normal, second direction, light
// directions and light colours, some facing away.
TEST_F(SurfacesTest, GroupedSamplesShadeToTheSameBitsAsOneByOne) {
    auto unit = [](float x, float y, float z, float* out) {
        const float len = std::sqrt(x * x + y * y + z * z);
        out[0] = x / len;
        out[1] = y / len;
        out[2] = z / len;
    };
    // Sample key k: its inputs, put at batch index i.
    auto fill = [&](Batch& batch, std::vector<LightEntry>& lights, int k, int i) {
        // All inputs follow from the key k, while i is just the place in the batch. A sample
        // therefore keeps its inputs when it moves from place 5 of the group to place 2 of a short
        // batch.
        const float f = static_cast<float>(k);
        unit(0.3f * f - 1.0f, 0.5f, 1.0f + 0.1f * f, batch->normals + 3 * i);
        unit(-0.2f * f, 1.0f - 0.15f * f, 0.8f, batch->reflections + 3 * i);
        for (size_t e = 1; e < lights.size(); ++e) {
            // The term 3e shifts the sequence for each light, so the two lights shine from
            // different directions on the same sample.
            const float g = f + 3.0f * static_cast<float>(e);
            unit(std::sin(g), std::cos(1.3f * g), 0.4f + 0.2f * std::sin(2.0f * g),
                 lights[e].dirs[i]);
            // The remainder runs from 0 to 6, so the light colours stay between 0.2 and 0.8.
            for (int c = 0; c < 3; ++c)
                lights[e].colors[i][c] = 0.2f + 0.1f * static_cast<float>((k + c + e) % 7);
        }
    };
    const int keys[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const char* texts[] = {"phong sp=0.4 color=0.8,0.6,0.4,1", "diffuse color=0.8,0.6,0.4,1",
                           "metal"};
    for (const char* text : texts) {
        HeldProc proc(globals(), text);
        ASSERT_EQ(proc.status(), 0) << text;
        ASSERT_EQ(proc.prepare(), 0) << text;
        const float grey[4] = {0.1f, 0.1f, 0.1f, 1};
        const float white[4] = {1, 1, 1, 1};
        // Each call builds its own batch and lights, so the grouped run and the short runs cannot
        // see values left by each other.
        auto shade = [&](const int* which, int n, float* out) {
            Batch batch(0x2000 | 0x4000);
            std::vector<LightEntry> lights = {lightEntry(grey, nullptr), lightEntry(white, kUp),
                                              lightEntry(white, kUp)};
            batch.setLights(lights);
            for (int i = 0; i < n; ++i)
                fill(batch, lights, which[i], i);
            return proc.shade(batch.get(), out, n);
        };
        float grouped[8 * 8] = {};
        ASSERT_EQ(shade(keys, 8, grouped), 0) << text;
        // Eight samples split into runs of 3, 3 and 2. Each run is shorter than four, so none can
        // fill a group of four.
        for (int from = 0; from < 8; from += 3) {
            float alone[3 * 8] = {};
            const int n = from + 3 <= 8 ? 3 : 8 - from;
            ASSERT_EQ(shade(keys + from, n, alone), 0) << text;
            // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0, and it
            // accepts a NaN with the same bits, which a float comparison would reject.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(std::memcmp(alone + 8 * i, grouped + 8 * (from + i), 8 * sizeof(float)),
                          0)
                    << text << " sample " << from + i;
        }
    }
}

TEST_F(SurfacesTest, HighlightsOfOddShapesAndCosinesStayInTheTable) {
    // No highlight at all for a scale at or below 0; a cosine above 1 reads
    // the first entry; the cut-off and below give nothing.
    const HighlightShape none = highlightShape(-0.1f);
    EXPECT_FALSE(none.on);
    EXPECT_EQ(highlight(none, 1.0f), 0.0f);
    EXPECT_EQ(highlight(highlightShape(-1.0f / 16.0f), 1.0f), 0.0f);
    const HighlightShape shape = highlightShape(0.2f);
    EXPECT_FLOAT_EQ(highlight(shape, 1.0f), 255.0f / 256.0f);
    // A cosine of 7.5 would index before the start of the table, so it has to be clamped to the
    // same entry as 1.0.
    EXPECT_FLOAT_EQ(highlight(shape, 7.5f), 255.0f / 256.0f);
    EXPECT_EQ(highlight(shape, shape.cutoff - 0.001f), 0.0f);
    // Each comparison with NaN is false, so the range check has to treat a failed comparison as no
    // highlight; otherwise the NaN would go on to become a table index.
    EXPECT_EQ(highlight(shape, std::nanf("")), 0.0f);
    EXPECT_LE(highlight(shape, shape.cutoff), 1.0f / 256.0f);

    // Whole surfaces with such values shade without reading outside anything.
    HeldProc phong(globals(), "phong sp=-0.1");
    ASSERT_EQ(phong.prepare(), 0);
    Batch batch(0x2000 | 0x4000);
    lightHeadOn(batch, 0.0f, 1.0f);
    // Second directions of length 1.5 make the cosine with the light 1.5, a value unit vectors
    // cannot give. The negative sp switches the highlight off, which leaves kd x 1 = 0.4.
    Batch::fill3(batch->reflections, 32, 0, 0, 1.5f);
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    EXPECT_NEAR(out_[0], 0.4f, kEps); // diffuse alone
}

TEST_F(SurfacesTest, HighlightTableHoldsItsTellingRowsAndNeverRises) {
    const uint8_t* t = hiLiteTable();
    // Each pair is an index and its entry. The last step lies between 1514 and 1515, and from
    // there on the table holds zero.
    const int rows[][2] = {{0, 255},   {1, 254},  {8, 249},  {64, 211}, {128, 174}, {192, 143},
                           {256, 117}, {320, 96}, {384, 78}, {448, 63}, {512, 51},  {576, 41},
                           {640, 33},  {704, 26}, {768, 21}, {832, 16}, {896, 13},  {960, 10},
                           {1024, 8},  {1088, 6}, {1152, 4}, {1216, 3}, {1280, 2},  {1344, 2},
                           {1408, 1},  {1514, 1}, {1515, 0}, {2047, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(t[r[0]], r[1]) << "index " << r[0];
    for (int k = 1; k < HILITE_SIZE; ++k)
        ASSERT_LE(t[k], t[k - 1]) << k;
    // Each pair is a value and the first index whose entry is not above it. As the table never
    // rises, this fixes where the step lies: entry 226 is still above 128 and entry 227 is not.
    const int firstAtOrBelow[][2] = {{128, 227}, {64, 441}, {32, 642}, {16, 828},
                                     {8, 997},   {4, 1145}, {2, 1268}, {1, 1362}};
    for (const auto& f : firstAtOrBelow) {
        int k = 0;
        // The loop ends inside the table because the entries reach 0, which is below each value
        // searched for.
        while (t[k] > f[0])
            ++k;
        EXPECT_EQ(k, f[1]) << "value " << f[0];
    }
}

// Needs of each surface by its description.
TEST_F(SurfacesTest, NeedsFollowTransparencySidesAndRays) {
    struct Case {
        const char* text;
        int32_t needs;
    };
    // Each text adds its bits to those of the plain surface: twosided=0 adds 8, an alpha below 1
    // adds 0x400, and a kr or kt above zero adds the positions 0x1000 with the two high bits.
    // Diffuse has no highlight and so does without the second directions, 0x4000. The needs are
    // known once the description is bound, before any preparation.
    const Case cases[] = {
        {"flat", 0},
        {"flat twosided=0", 8},
        {"flat color=1,1,1,0.5", 0x400},
        {"diffuse", 0x2000 | 0x200 | 0x800},
        {"phong kr=0.5", 0x2000 | 0x4000 | 0x200 | 0x800 | 0x1000 | 0x800000 | 0x1000000},
        {"metal", 0x2000 | 0x4000 | 0x8000 | 0x200 | 0x800},
        {"metal twosided=0 kt=0.2",
         0x2000 | 0x4000 | 0x8000 | 0x200 | 0x800 | 8 | 0x1000 | 0x800000 | 0x1000000},
    };
    for (const Case& c : cases) {
        HeldProc proc(globals(), c.text);
        ASSERT_EQ(proc.status(), 0) << c.text;
        EXPECT_EQ(proc->needs, c.needs) << c.text;
        EXPECT_EQ(proc->outType, 34) << c.text;
    }
}

TEST_F(SurfacesTest, DiffuseAndFlatShadeFromTheColourSlots) {
    Batch batch(0x2000);
    lightHeadOn(batch, 1.0f, 0.5f);
    HeldProc diffuse(globals(), "diffuse color=0.5,1,0,1 ka=0.2 kd=0.6");
    ASSERT_EQ(diffuse.prepare(), 0);
    ASSERT_EQ(diffuse.shade(batch.get(), out_, 32), 0);
    // The light sum is 0.2 x 1 + 0.6 x 0.5 = 0.5, which the colour then scales to 0.25, 0.5 and 0.
    EXPECT_NEAR(out_[0], (0.2f + 0.3f) * 0.5f, kEps);
    EXPECT_NEAR(out_[1], 0.5f, kEps);
    EXPECT_NEAR(out_[2], 0.0f, kEps);

    HeldProc flat(globals(), "flat color=0.1,0.2,0.3,0.4");
    ASSERT_EQ(flat.prepare(), 0);
    // The batch still carries its lights, yet flat must return its colour unchanged. The last
    // sample is read to show that one colour in the text fills all 32 slots, and both colours of a
    // slot.
    ASSERT_EQ(flat.shade(batch.get(), out_, 32), 0);
    const float expected[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out_[8 * 31 + k], expected[k]);
}

TEST_F(SurfacesTest, NoLightsGiveBlackAndZeroKaDropsTheAmbient) {
    Batch batch(0x2000 | 0x4000);
    HeldProc phong(globals(), "phong ka=0");
    ASSERT_EQ(phong.prepare(), 0);
    // The batch has no lights yet: the colour falls to black, but alpha comes from the surface
    // colour and stays 1.
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    EXPECT_EQ(out_[0], 0.0f);
    EXPECT_EQ(out_[3], 1.0f);
    const float grey[4] = {1, 1, 1, 1};
    lights_ = {lightEntry(grey, nullptr)};
    batch.setLights(lights_);
    ASSERT_EQ(phong.shade(batch.get(), out_, 32), 0);
    EXPECT_EQ(out_[0], 0.0f);
}

TEST_F(SurfacesTest, MetalHighlightsClampBrightLightsAndTurnGrazingMetalOpaque) {
    Batch batch(0x2000 | 0x4000 | 0x8000);
    // Head-on: the highlight takes the colour; a light of 3 acts as 1.
    HeldProc metal(globals(), "metal color=0.5,0.25,1,1 ka=0");
    ASSERT_EQ(metal.prepare(), 0);
    lightHeadOn(batch, 0.0f, 1.0f);
    ASSERT_EQ(metal.shade(batch.get(), out_, 32), 0);
    std::vector<float> atOne(out_, out_ + 8);
    lightHeadOn(batch, 0.0f, 3.0f);
    ASSERT_EQ(metal.shade(batch.get(), out_, 32), 0);
    // The equality is exact, so the light must be clamped before it enters the sum. Red is 0.5 x
    // 0.5977, about 0.299.
    EXPECT_EQ(std::vector<float>(out_, out_ + 8), atOne);
    const float h = 0.6f * 255.0f / 256.0f;
    EXPECT_NEAR(atOne[0], 0.5f * h, kEps);
    EXPECT_NEAR(atOne[1], 0.25f * h, kEps);

    // Half transparent at a view cosine of 0 reaches alpha 1.
    HeldProc glass(globals(), "metal color=1,1,1,0.5 ks=0");
    ASSERT_EQ(glass.prepare(), 0);
    // The alpha rises as the view cosine nears 0. Its sign does not count: 0 gives 1, while -1
    // gives the plain 0.5, as a head-on view from the front would.
    for (int i = 0; i < 32; ++i)
        batch->nDotV[i] = 0.0f;
    ASSERT_EQ(glass.shade(batch.get(), out_, 32), 0);
    EXPECT_FLOAT_EQ(out_[3], 1.0f);
    batch->nDotV[0] = -1.0f; // head-on from behind: stays half transparent
    ASSERT_EQ(glass.shade(batch.get(), out_, 1), 0);
    EXPECT_FLOAT_EQ(out_[3], 0.5f);
}

TEST_F(SurfacesTest, GetColorFollowsGivenColoursThenSlotZero) {
    struct Case {
        const char* text;
        int32_t request;
        ZvStatus status;
        float first; // red of the answer
    };
    // Request 1 reads shadowColor and request 2 lineColor where the text gives them; otherwise the
    // answer is slot zero of color.
    const Case cases[] = {
        {"phong color=0.5,0,0,1", 1, 0, 0.5f},
        {"phong color=0.5,0,0,1 shadowColor=0.25,0,0,1,0,0,0,1", 1, 0, 0.25f},
        {"diffuse color=0.5,0,0,1 lineColor=0.75,0,0,1,0,0,0,1", 2, 0, 0.75f},
        {"metal color=0.5,0,0,1", 3, 0, 0.5f},
        {"flat color=0.5,0,0,1", 2, 0, 0.5f},
        {"flat", 9, 0, -7.0f}, // other requests write nothing
    };
    for (const Case& c : cases) {
        HeldProc proc(globals(), c.text);
        // The value -7 cannot come from a colour here, so finding it afterwards proves that
        // nothing was written.
        float colors[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        EXPECT_EQ(proc->ops.getColor(proc.get(), colors, c.request), c.status) << c.text;
        EXPECT_FLOAT_EQ(colors[0], c.first) << c.text;
    }
}

TEST_F(SurfacesTest, LinkedColourAnswersWhiteAndNoIntrinsicColour) {
    // The form name@1 links a parameter to entry 1 of the list, here the flat surface. A linked
    // colour is not known before shading, so a request for it cannot be answered from the slots.
    const char* texts[] = {"phong color@1", "flat", "diffuse userDef@1 color=0.5,0.5,0.5,1"};
    char* owned[3];
    for (int i = 0; i < 3; ++i)
        owned[i] = newProcDesc(texts[i]);
    ProcList* list = makeProcList(owned, 3, nullptr, 0);
    ASSERT_NE(list, nullptr);
    takeObject(&list->header);
    int32_t needs = 0;
    Proc* phong = nullptr;
    ASSERT_EQ(getProcByIdx(list, globals(), 0, 0, &needs, &phong), 0);
    float colors[8] = {};
    EXPECT_EQ(phong->ops.getColor(phong, colors, 1), 0);
    EXPECT_FLOAT_EQ(colors[1], 1.0f);
    EXPECT_EQ(phong->ops.getColor(phong, colors, 3), NO_INTRINSIC_COLOR);

    // userDef linked: the shaded slots get the saved colour back.
    Proc* diffuse = nullptr;
    ASSERT_EQ(getProcByIdx(list, globals(), 2, 2, &needs, &diffuse), 0);
    // Preparation must come before the slots are overwritten, because it is the text's own colour
    // that has to be saved for the refill.
    ASSERT_EQ(diffuse->ops.prepare(diffuse, 0), 0);
    float* slots = paramAddr<float>(diffuse, 1);
    for (int i = 0; i < 8 * 4; ++i)
        slots[i] = 0.125f; // as a linked procedure would leave them
    Batch batch(0x2000);
    ASSERT_EQ(diffuse->ops.shade(diffuse, batch.get(), out_, 4), 0);
    // With no lights the shaded colour is black, so alpha is where the linked value shows. It is
    // 0.125, so the shading used the overwritten slots, and the refill came after it.
    EXPECT_FLOAT_EQ(out_[3], 0.125f);
    EXPECT_FLOAT_EQ(slots[0], 0.5f);
    EXPECT_FLOAT_EQ(slots[8 * 3 + 3], 1.0f);
    releaseObject(&list->header);
}

// The material texts the scene writes: every value lands in its parameter,
// and the node name at the end changes nothing.
TEST_F(SurfacesTest, TheMaterialTextsParseWithEveryValueInPlace) {
    struct Value {
        const char* name;
        float value; // the first float (or the integer) of the parameter
    };
    struct Case {
        const char* text;
        std::vector<Value> values;
    };
    const Case cases[] = {
        {"phong ka=0.100 kd=0.200 ks=0.300 sp=0.400 kr=0.500 kt=0.600 ior=1.500 twosided=0 "
         "color=1.000,0.500,0.000,1.000 top",
         {{"ka", 0.1f},
          {"kd", 0.2f},
          {"ks", 0.3f},
          {"sp", 0.4f},
          {"kr", 0.5f},
          {"kt", 0.6f},
          {"ior", 1.5f}}},
        {"metal ka=0.100 ks=0.300 sp=0.400 kr=0.500 kt=0.600 ior=1.500 twosided=1 "
         "color=0.250,0.500,0.000,1.000 node",
         {{"ka", 0.1f}, {"ks", 0.3f}, {"sp", 0.4f}, {"kr", 0.5f}, {"kt", 0.6f}, {"ior", 1.5f}}},
        {"diffuse ka=0.700 kd=0.800 twosided=1 color=0.250,0.500,0.000,1.000 d",
         {{"ka", 0.7f}, {"kd", 0.8f}}},
        {"flat twosided=1 color=0.250,0.500,0.000,1.000 top", {}},
    };
    for (const Case& c : cases) {
        HeldProc proc(globals(), c.text);
        ASSERT_EQ(proc.status(), 0) << c.text;
        for (const Value& v : c.values) {
            const int i = findParam(proc.get(), v.name);
            ASSERT_GE(i, 0) << v.name;
            EXPECT_FLOAT_EQ(paramFloat(proc.get(), i), v.value) << c.text << " " << v.name;
        }
        const int color = findParam(proc.get(), "color");
        const float* slots = paramAddr<float>(proc.get(), color);
        // Offsets 1 and 5 are the green of the first and second colour in the last slot. Green is
        // 0.5 in all the texts, so one number serves them all.
        EXPECT_FLOAT_EQ(slots[8 * 31 + 1], 0.5f) << c.text;
        EXPECT_FLOAT_EQ(slots[8 * 31 + 5], 0.5f) << c.text;
        const int16_t twosided = paramInt16(proc.get(), findParam(proc.get(), "twosided"));
        // The phong text is the one that begins with p, and the one with twosided=0.
        EXPECT_EQ(twosided, c.text[0] == 'p' ? 0 : 1) << c.text;
    }
}

TEST_F(SurfacesTest, ALinkedEnvironmentScalesTheAmbientAndAddsItsColour) {
    char* texts[2] = {newProcDesc("phong envColor@1 ka=0.3 kd=0.4 ks=0.5"),
                      newProcDesc("flat color=0.5,0.25,0,1")};
    ProcList* list = makeProcList(texts, 2, nullptr, 0);
    takeObject(&list->header);
    int32_t needs = 0;
    Proc* phong = nullptr;
    ASSERT_EQ(getProcByIdx(list, globals(), 0, 0, &needs, &phong), 0);
    ASSERT_EQ(initShadTree(phong, nullptr, 0), 0);
    Batch batch(0x2000 | 0x4000);
    const float white[4] = {1, 1, 1, 1};
    lights_ = {lightEntry(white, nullptr)};
    batch.setLights(lights_);
    // The links run before the shading so that flat's colour is already in the envColor slots when
    // phong reads them.
    ASSERT_EQ(executeLinks(phong->params, batch.get(), 4, 32), 0);
    ASSERT_EQ(phong->ops.shade(phong, batch.get(), out_, 32), 0);
    // Red is the ambient 0.3 scaled by 0.4, plus ks x 0.5, which makes 0.37. Phong's default red
    // has no green, so green is the environment's share alone, 0.125.
    EXPECT_NEAR(out_[0], 0.3f * 0.4f + 0.5f * 0.5f, kEps);
    EXPECT_NEAR(out_[1], 0.5f * 0.25f, kEps);
    releaseObject(&list->header);
}

// A tracer that answers a hit of one colour and counts its rays.
struct FakeTracer {
    int reflections = 0;
    int refractions = 0;
    float weight = 0.0f;
};
// The hooks are plain functions with no argument for test data, so the counts sit in one static
// object. It outlives a test, which is why the test that uses it resets it first.
FakeTracer& tracer() {
    static FakeTracer t;
    return t;
}
ZvStatus fakeReflection(ShdrContext*, int32_t* flags, float pair[8], int32_t, float k) {
    ++tracer().reflections;
    tracer().weight = k;
    for (int c = 0; c < 8; ++c)
        pair[c] = 0.5f;
    *flags = TRACE_HIT;
    return 0;
}
ZvStatus fakeRefraction(ShdrContext*, float, int32_t* flags, float pair[8], int32_t, float k) {
    ++tracer().refractions;
    tracer().weight = k;
    for (int c = 0; c < 8; ++c)
        pair[c] = 1.0f;
    *flags = TRACE_NOTHING;
    return 0;
}

TEST_F(SurfacesTest, SecondaryRaysGoThroughTheRayHooks) {
    tracer() = FakeTracer{};
    RayTraceHooks hooks{};
    hooks.traceReflection = fakeReflection;
    hooks.traceRefraction = fakeRefraction;
    setRayTraceHooks(hooks);
    Batch batch(0x2000 | 0x4000);
    HeldProc mirror(globals(), "phong kr=0.5 ka=0 kd=0 ks=0");
    ASSERT_EQ(mirror.prepare(), 0);
    ASSERT_EQ(mirror.shade(batch.get(), out_, 4), 0);
    EXPECT_EQ(tracer().reflections, 4);
    EXPECT_FLOAT_EQ(tracer().weight, 0.5f);
    // The traced colour 0.5 times kr 0.5 gives 0.25; with ka, kd and ks at zero nothing else adds
    // to it.
    EXPECT_FLOAT_EQ(out_[0], 0.25f);
    mirror->linkFlags |= PROC_LINK_BUSY; // busy with a shadow ray: no rays of its own
    ASSERT_EQ(mirror.shade(batch.get(), out_, 4), 0);
    EXPECT_EQ(tracer().reflections, 4);

    // Refraction only with a ray-trace root; a negative alpha ends at 0 with
    // the colour scaled by its magnitude.
    HeldProc glass(globals(), "phong kt=0.5 ka=0 kd=0 ks=0 color=1,1,1,-0.5");
    ASSERT_EQ(glass.prepare(), 0);
    ASSERT_EQ(glass.shade(batch.get(), out_, 1), 0);
    EXPECT_EQ(tracer().refractions, 0);
    Prim* root = reinterpret_cast<Prim*>(&tracer()); // only tested against null
    globals_.rootRayNode = root;
    const float white[4] = {1, 1, 1, 1};
    lights_ = {lightEntry(white, nullptr)};
    batch.setLights(lights_);
    HeldProc lit(globals(), "phong kt=0.5 ka=1 kd=0 ks=0 color=1,1,1,-0.5");
    ASSERT_EQ(lit.prepare(), 0);
    ASSERT_EQ(lit.shade(batch.get(), out_, 1), 0);
    EXPECT_EQ(tracer().refractions, 1);
    // The weight is (1 - alpha) x kt, and an alpha of -0.5 makes that 1.5 x 0.5 = 0.75.
    EXPECT_FLOAT_EQ(tracer().weight, 1.5f * 0.5f);
    // The ambient gives 1, scaled by the alpha's magnitude to 0.5. The refraction reported
    // TRACE_NOTHING, so the 1.0 it left in the pair must not be added.
    EXPECT_FLOAT_EQ(out_[0], 0.5f);
    EXPECT_FLOAT_EQ(out_[3], 0.0f);
    globals_.rootRayNode = nullptr;
    // The hooks are shared beyond this test, so leaving the counting ones in place would send
    // later surfaces' rays to them.
    resetRayTraceHooks();
}

} // namespace
