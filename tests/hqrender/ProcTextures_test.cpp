// The procedural textures: registration, parameter reading, and the values
// each texture writes into a sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hqrender/ColorKnots.h"
#include "hqrender/FlameColor.h"
#include "hqrender/NoisePermutation.h"
#include "hqrender/ProcNoise.h"
#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureMath.h"
#include "hqrender/cProcTextures.h"
#include "platform/win32/win32_crt.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/UserProc.h"
#include "renderer/procs/UserSample.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

// An unknown name adds a non-fatal failure and falls back to the first entry, so the returned
// reference is valid either way and the caller goes on with the wrong texture.
const ProcTextureEntry& texture(const char* name) {
    for (const ProcTextureEntry& e : kProcTextures)
        if (std::strcmp(e.name, name) == 0) return e;
    ADD_FAILURE() << "no texture " << name;
    return kProcTextures[0];
}

// One texture instance made from a parameter text, freed on scope exit.
class Instance {
  public:
    // The member initialisers finish before the body runs, so create receives the address of a
    // pointer already set to null. The text may itself be null, which stands for the defaults.
    Instance(const char* name, const char* text) : entry_(texture(name)) {
        EXPECT_EQ(entry_.create(text, &data_), 0);
    }
    ~Instance() { entry_.free(data_); }
    // A copy would hold the same data block, and both destructors would free it.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The sample comes in by value, so the caller's stays as it was and the returned one carries
    // whatever the texture wrote.
    UserSample evaluate(UserSample sample) const {
        EXPECT_EQ(entry_.evaluate(data_, &sample), 0);
        return sample;
    }
    // Nothing checks the cast: the caller has to name the struct whose layout matches the block
    // that this texture's create made.
    template <class Data> const Data& data() const { return *static_cast<const Data*>(data_); }

  private:
    const ProcTextureEntry& entry_;
    void* data_ = nullptr;
};

// A sample with white colours, the normal up the z axis and the tangents
// along x and y.
UserSample plainSample(float u = 0.0f, float v = 0.0f, float x = 0.0f, float y = 0.0f,
                       float z = 0.0f) {
    UserSample s{};
    // The eight floats are two RGBA colours side by side, with their alphas at 3 and 7.
    for (int i = 0; i < 8; ++i)
        s.colorPair[i] = 1.0f;
    s.normal[2] = 1.0f;
    s.tangent1[0] = 1.0f;
    s.tangent2[1] = 1.0f;
    s.uv[0] = u;
    s.uv[1] = v;
    s.vector[0] = x;
    s.vector[1] = y;
    s.vector[2] = z;
    // The flags start non-zero on purpose. A texture must replace them with what it wrote, so a
    // leftover bit would make the exact flag comparisons in the tests fail.
    s.flags = 0x7F;
    return s;
}

class ProcTexturesTest : public CountedMemoryTest {};

TEST_F(ProcTexturesTest, RegistrarAddsTheNineInOrderAndClearsThem) {
    LibContext* context = nullptr;
    ASSERT_EQ(createLibContext(&context, nullptr), 0);
    {
        // The inner scope ends the registrar's life while the context still exists, so the checks
        // below can look into the context after the textures were taken out.
        cProcTextures registrar(context);
        EXPECT_EQ(registrar.GetContext(), context);
        struct Expected {
            const char* name;
            int32_t needs;
        };
        const Expected expected[] = {{"tiles", 85},       {"checkers", 17}, {"solidCheckers", 33},
                                     {"wires", 17},       {"strata", 33},   {"flames", 17},
                                     {"solidFlames", 33}, {"dents", 85},    {"ripples", 84}};
        const UserProc* node = context->userProcs;
        // The list is walked in step with the table, and the lookup by name must find the very
        // same node. This catches a wrong order as well as a duplicate name that hides a later
        // entry.
        for (const Expected& e : expected) {
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->name, e.name);
            EXPECT_EQ(node->needs, e.needs) << e.name;
            UserProc* found = nullptr;
            EXPECT_EQ(findUserProc(context, e.name, &found), 0);
            EXPECT_EQ(found, node);
            node = node->next;
        }
        // The ninth node must be the last one; an extra registration would show up here.
        EXPECT_EQ(node, nullptr);
    }
    UserProc* found = nullptr;
    EXPECT_NE(findUserProc(context, "tiles", &found), 0);
    EXPECT_EQ(context->userProcs, nullptr);
    EXPECT_EQ(destroyLibContext(context), 0);
}

TEST_F(ProcTexturesTest, TilesDefaultsTiltTheBottomGrooveAndBlendHalfGrey) {
    Instance tiles("tiles", "");
    // The default stored scale of 4 turns 0.5 into 2.0, the very start of a cell and so inside the
    // groove of width 0.1. The groove colour 0.5 with alpha 0.5 over white gives 1 * 0.5 + 0.5 *
    // 0.5 = 0.75.
    const UserSample s = tiles.evaluate(plainSample(0.5f, 0.5f));
    EXPECT_EQ(s.flags, USER_COLOR | USER_NORMAL);
    // normal + 0.4 tangent2, normalised.
    const float len = std::sqrt(1.0f + 0.16f);
    EXPECT_NEAR(s.normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s.normal[1], 0.4f / len, 1e-6f);
    EXPECT_NEAR(s.normal[2], 1.0f / len, 1e-6f);
    for (int c : {0, 1, 2, 4, 5, 6})
        EXPECT_FLOAT_EQ(s.colorPair[c], 0.75f);
    EXPECT_FLOAT_EQ(s.colorPair[3], 1.0f); // alphas stay
    EXPECT_FLOAT_EQ(s.colorPair[7], 1.0f);
}

TEST_F(ProcTexturesTest, TilesGrooveWithoutDepthStillTakesTheGrooveColour) {
    // Alpha 1 lets the groove colour replace the white completely. With a depth of 0 the normal is
    // left alone, and USER_NORMAL must not be reported.
    Instance tiles("tiles", "depth=0 grooveColor=0,0,0,1");
    const UserSample s = tiles.evaluate(plainSample(0.5f, 0.5f));
    EXPECT_EQ(s.flags, USER_COLOR);
    EXPECT_FLOAT_EQ(s.colorPair[0], 0.0f);
    EXPECT_FLOAT_EQ(s.normal[2], 1.0f);
    // Mid-tile: outside the groove, and a tile colour of alpha 0 changes nothing.
    EXPECT_EQ(tiles.evaluate(plainSample(0.125f, 0.125f)).flags, 0);
}

// This layout is read straight out of the block that create filled, so the order and types of the
// fields must follow those the tiles texture uses. A field moved there without a change here would
// compare the wrong floats.
struct TilesData {
    float tileColor[4];
    float grooveColor[4];
    float scale[2];
    float width;
    float depth;
};

TEST_F(ProcTexturesTest, ParameterTextFallsBackAsTheTextSays) {
    struct Case {
        const char* text;
        float scale0, scale1, width, groove0, groove3;
    };
    // The scale is kept as a reciprocal: the text 2 is stored as 0.5, while the default is stored
    // directly as 4. The reciprocal of 1e-45 would exceed the largest float, and 1.0 is expected
    // in its place. Keys match as whole words, so widthless does not set width, and a number is
    // read up to its first unreadable character.
    const Case cases[] = {
        {"", 4.0f, 4.0f, 0.1f, 0.5f, 0.5f},
        {nullptr, 4.0f, 4.0f, 0.1f, 0.5f, 0.5f},
        {"scale=2", 0.5f, 1.0f, 0.1f, 0.5f, 0.5f},     // the missing one is 1.0
        {"scale=0,abc", 1.0f, 1.0f, 0.1f, 0.5f, 0.5f}, // 0 and unreadable read as 1.0
        {"width= 7", 4.0f, 4.0f, 0.0f, 0.5f, 0.5f},    // empty value is 0, "7" is no key
        {"width=x grooveColor=,0.25", 4.0f, 4.0f, 0.0f, 1.0f, 1.0f},
        {"userDef name=tiles\twidth=0.2", 4.0f, 4.0f, 0.2f, 0.5f, 0.5f},
        {"width=inf scale=1e-45", 1.0f, 1.0f, 0.0f, 0.5f, 0.5f}, // no infinities kept
        {"widthless=3 width=0.3junk", 4.0f, 4.0f, 0.3f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Instance tiles("tiles", c.text);
        const auto& d = tiles.data<TilesData>();
        // Building a std::string from a null pointer is undefined, so the null case gets a label
        // of its own.
        const std::string label = c.text != nullptr ? c.text : "(null)";
        EXPECT_FLOAT_EQ(d.scale[0], c.scale0) << label;
        EXPECT_FLOAT_EQ(d.scale[1], c.scale1) << label;
        EXPECT_FLOAT_EQ(d.width, c.width) << label;
        EXPECT_FLOAT_EQ(d.grooveColor[0], c.groove0) << label;
        EXPECT_FLOAT_EQ(d.grooveColor[3], c.groove3) << label;
    }
}

TEST_F(ProcTexturesTest, IntsKeepTheirLowThirtyTwoBits) {
    struct Case {
        const char* text;
        int32_t fade;
    };
    // 4294967298 is 2^32 + 2, which leaves 2 in the low 32 bits. Empty and unreadable values give
    // 0 here, unlike the scale, which falls back to 1.
    const Case cases[] = {{"fade=-1", -1}, {"fade=4294967298", 2}, {"fade=", 0}, {"fade=q", 0}};
    for (const Case& c : cases) {
        Instance flames("flames", c.text);
        EXPECT_EQ(flames.data<FlamesData>().fade, c.fade) << c.text;
    }
}

TEST_F(ProcTexturesTest, CheckersAlternateByCell) {
    Instance checkers("checkers", "scale=1,1");
    Instance solid("solidCheckers", "scale=1,1,1");
    struct Case {
        // Instance cannot be copied, so each case refers to one of the two objects above, which
        // outlive the table.
        const Instance& texture;
        UserSample sample;
        float red; // 1 the odd colour, 0 the even one
    };
    // Neighbouring cells differ in colour and diagonal ones agree. At -1.5 a plain floor would
    // give cell -2, with the same parity as cell 0, but the opposite colour is expected. In the
    // solid version 0.6 already lies in another cell than 0, so the border falls between them and
    // not at 1.
    const Case cases[] = {
        {checkers, plainSample(0.0f, 0.0f), 1.0f},
        {checkers, plainSample(1.0f, 1.0f), 1.0f},
        {checkers, plainSample(1.0f, 0.0f), 0.0f},
        {checkers, plainSample(-1.5f, 0.0f), 0.0f},
        {solid, plainSample(0, 0, 0.0f, 0.0f, 0.0f), 1.0f},
        {solid, plainSample(0, 0, 0.6f, 0.0f, 0.0f), 0.0f},
        {solid, plainSample(0, 0, 0.6f, 0.6f, 0.0f), 1.0f},
    };
    for (const Case& c : cases) {
        const UserSample s = c.texture.evaluate(c.sample);
        EXPECT_FLOAT_EQ(s.colorPair[0], c.red) << c.sample.uv[0] << "," << c.sample.vector[0];
        EXPECT_FLOAT_EQ(s.colorPair[1], 0.0f);
        EXPECT_EQ(s.flags, USER_COLOR);
    }
}

TEST_F(ProcTexturesTest, WiresAreOpaqueAndHolesClear) {
    Instance wires("wires", "");
    // A hole still reports USER_COLOR, because clearing the two alphas is itself a change to the
    // colours.
    const UserSample hole = wires.evaluate(plainSample(0.025f, 0.025f));
    EXPECT_FLOAT_EQ(hole.colorPair[3], 0.0f);
    EXPECT_FLOAT_EQ(hole.colorPair[7], 0.0f);
    EXPECT_EQ(hole.flags, USER_COLOR);
    const UserSample wire = wires.evaluate(plainSample(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(wire.colorPair[3], 1.0f);
    EXPECT_FLOAT_EQ(wire.colorPair[7], 1.0f);
}

TEST_F(ProcTexturesTest, SplineMeetsItsKnots) {
    EXPECT_FLOAT_EQ(evalSpline(1.0f, kSplineKnots, kStrataRed), 170.0f);
    EXPECT_FLOAT_EQ(evalSpline(0.0f, kSplineKnots, kStrataRed), 166.0f);
    // Positions outside 0 to 1 are held at the ends, so 2 reads like 1. NaN reads like 0 and does
    // not reach the knot index.
    EXPECT_FLOAT_EQ(evalSpline(2.0f, kSplineKnots, kStrataRed), 170.0f);
    EXPECT_FLOAT_EQ(evalSpline(NAN, kSplineKnots, kStrataRed), 166.0f);
    // A cubic span needs four knots; with three the answer is 0 and the table is not used.
    EXPECT_FLOAT_EQ(evalSpline(0.5f, 3, kStrataRed), 0.0f);
}

TEST_F(ProcTexturesTest, ColourRampsWithoutTurbulenceReadTheirLastSpan) {
    struct Case {
        const char* name;
        const char* text;
        float r, g, b;
    };
    // With zero or fewer octaves no noise is added, so the offset alone picks the place on the
    // ramp and the sample position must not matter. For solidFlames, offsets 1 and -1 are expected
    // to give the same colour.
    const Case cases[] = {
        {"strata", "strataOctaves=0 strataChaosOffset=1", 170 / 255.f, 136 / 255.f, 77 / 255.f},
        {"solidFlames", "octaves=0 chaosOffset=1", 1.0f, 0.945f, 0.902f},
        {"solidFlames", "octaves=-1 chaosOffset=-1", 1.0f, 0.945f, 0.902f},
    };
    for (const Case& c : cases) {
        Instance t(c.name, c.text);
        // Red and blue are read from the first colour of the pair and green from the second, so a
        // texture that fills just one of them fails.
        const UserSample s = t.evaluate(plainSample(0, 0, 0.3f, 0.7f, 0.2f));
        EXPECT_FLOAT_EQ(s.colorPair[0], c.r) << c.name;
        EXPECT_FLOAT_EQ(s.colorPair[5], c.g) << c.name;
        EXPECT_FLOAT_EQ(s.colorPair[2], c.b) << c.name;
        EXPECT_EQ(s.flags, USER_COLOR);
    }
}

TEST_F(ProcTexturesTest, FlameColourOfTheDefaults) {
    const FlamesData defaults;
    float c[4];
    flameColor(defaults, 0.0f, 0.5f, c);
    // 0.875 is 1 - 0.5 cubed.
    EXPECT_FLOAT_EQ(c[0], 0.875f);
    EXPECT_NEAR(c[1], 0.528f, 5e-4f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    // k = 0 with y = 0 would divide nothing by nothing: the channel is 0.
    FlamesData flat;
    // All four channels drop to 0 here, the alpha included, although it is 1 with the defaults.
    flat.gamma[0] = flat.gamma[1] = flat.gamma[2] = 0.0f;
    flameColor(flat, 0.0f, 0.0f, c);
    for (float v : c)
        EXPECT_EQ(v, 0.0f);
    // A huge fade count costs a few squarings and gives 1 - 0.
    FlamesData sharp;
    // 0.5 raised to this count underflows to 0, so red reaches exactly 1. Multiplying once per
    // count would take two thousand million steps.
    sharp.fade = 2147483647;
    flameColor(sharp, 0.0f, 0.5f, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
}

TEST_F(ProcTexturesTest, NormalTexturesWithoutOctavesKeepTheNormal) {
    Instance ripples("ripples", "fractal=0");
    UserSample in = plainSample(0.3f, 0.4f);
    in.normal[2] = 2.0f; // direction kept, length renormalised
    const UserSample r = ripples.evaluate(in);
    EXPECT_EQ(r.flags, USER_NORMAL);
    EXPECT_FLOAT_EQ(r.normal[2], 1.0f);
    Instance dents("dents", "fractal=0");
    const UserSample d = dents.evaluate(plainSample(0.3f, 0.4f));
    // Unlike ripples, dents does not report a normal it left unchanged; its colour is reported
    // regardless.
    EXPECT_EQ(d.flags, USER_COLOR);
    EXPECT_FLOAT_EQ(d.normal[2], 1.0f);
    EXPECT_FLOAT_EQ(d.colorPair[3], 1.0f);
    EXPECT_FLOAT_EQ(d.colorPair[7], 1.0f);
}

TEST_F(ProcTexturesTest, SeedZeroDrawsOnAndASeedReproduces) {
    ProcNoise* seven = newProcNoise(7);
    // The next random number has to be drawn before anything else touches the generator. Comparing
    // it with afterDrawnOn shows that both tables used up equally many draws.
    const int afterSeven = crt::rand();
    crt::srand(7);
    ProcNoise* drawnOn = newProcNoise(0); // draws from the state srand(7) left
    const int afterDrawnOn = crt::rand();
    // A different state is set so that the second table for seed 7 can match the first just by
    // reseeding.
    crt::srand(99);
    ProcNoise* again = newProcNoise(7); // reseeds, whatever the state was
    ProcNoise* other = newProcNoise(8);
    ASSERT_TRUE(seven && drawnOn && again && other);
    EXPECT_EQ(std::memcmp(seven, again, sizeof(ProcNoise)), 0);
    EXPECT_EQ(std::memcmp(seven, drawnOn, sizeof(ProcNoise)), 0);
    EXPECT_EQ(afterSeven, afterDrawnOn);
    EXPECT_NE(std::memcmp(seven, other, sizeof(ProcNoise)), 0);
    for (const auto& g : seven->gradients)
        EXPECT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0f, 1e-5f);
    for (ProcNoise* n : {seven, drawnOn, again, other})
        freeProcNoise(n);
}

TEST_F(ProcTexturesTest, ThePermutationIsFixedAndWhole) {
    const uint8_t leading[16] = {225, 155, 210, 108, 175, 199, 221, 144,
                                 203, 116, 70,  213, 69,  158, 33,  252};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(kNoisePermutation[i], leading[i]) << i;
    // No value may occur twice. In a table of 256 bytes that also means that none is absent.
    bool seen[256] = {};
    for (uint8_t v : kNoisePermutation) {
        EXPECT_FALSE(seen[v]) << int(v);
        seen[v] = true;
    }
}

TEST_F(ProcTexturesTest, NoiseVanishesOnTheLatticeAndStaysFinite) {
    ProcNoise* n = newProcNoise(314159);
    ASSERT_NE(n, nullptr);
    // Noise is exactly 0 at whole-number points. Floats as large as 1e20 have no fractional part,
    // so they count as lattice points too.
    const float lattice[][3] = {{0, 0, 0}, {1, 2, 3}, {-5, 255, 256}, {1e20f, -1e30f, 7}};
    for (const auto& p : lattice)
        EXPECT_EQ(noise(*n, p[0], p[1], p[2]), 0.0f);
    const float odd[][3] = {{0.5f, 0.25f, 0.75f},
                            {-300.3f, 1e6f + 0.5f, -0.1f},
                            {INFINITY, 0, 0},
                            {NAN, 0.5f, 0.5f},
                            {3e38f, -3e38f, 0.5f}};
    for (const auto& p : odd) {
        const float v = noise(*n, p[0], p[1], p[2]);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(v), 2.0f);
    }
    EXPECT_EQ(noise(*n, NAN, 0.5f, 0.5f), 0.0f);
    // Cells repeat every 256 along each axis.
    EXPECT_EQ(noise(*n, 0.5f, 0.25f, 0.75f), noise(*n, 256.5f, 0.25f, 0.75f));
    EXPECT_EQ(noise(*n, 0.5f, 0.25f, 0.75f), noise(*n, -255.5f, 0.25f, 0.75f));
    EXPECT_EQ(turbulence(*n, 0, 0.5f, 0.5f, 0.5f), 0.0f);
    // The call must also return in reasonable time, so the octave count cannot be taken as a plain
    // number of full noise evaluations.
    EXPECT_TRUE(std::isfinite(turbulence(*n, 2147483647, 0.3f, 0.3f, 0.3f)));
    freeProcNoise(n);
}

TEST_F(ProcTexturesTest, EvaluationAllocatesNothingAndWritesOnlyFiniteValues) {
    const float coordinates[] = {0.3f, -7.25f, 1e30f, -3e38f, INFINITY, -INFINITY, NAN};
    // 3e38 is just below the largest float, so even doubling it overflows. A texture skips the
    // keys it does not know, which lets one text serve them all.
    const char* texts[] = {"", "magnitude=3e38 erosion=0 turbulence=3e38 height=3e38 fade=-1"};
    for (const char* text : texts) {
        for (const ProcTextureEntry& e : kProcTextures) {
            Instance t(e.name, text);
            // The count is taken after create, so it covers evaluation alone.
            const int32_t before = bytesCurr();
            for (float a : coordinates) {
                for (float b : coordinates) {
                    const UserSample s = t.evaluate(plainSample(a, b, a, b, b));
                    for (float c : s.colorPair)
                        ASSERT_TRUE(std::isfinite(c)) << e.name << a << b;
                    for (float c : s.normal)
                        ASSERT_TRUE(std::isfinite(c)) << e.name << a << b;
                }
            }
            EXPECT_EQ(bytesCurr(), before) << e.name;
        }
    }
}

TEST_F(ProcTexturesTest, CreateFailsCleanlyWithoutMemory) {
    for (const ProcTextureEntry& e : kProcTextures) {
        // With 0 the first allocation fails; with 1 the failure comes after one block was
        // obtained, provided the texture needs a second.
        for (int32_t allowed : {0, 1}) {
            setAllocFailAfter(allowed);
            // A non-null start value shows that a failing create writes null itself.
            void* data = reinterpret_cast<void*>(1);
            const ZvStatus status = e.create("", &data);
            // The limit is lifted before the checks and free, so that it cannot disturb them or
            // the next texture.
            setAllocFailAfter(-1);
            if (status == 0) {
                e.free(data); // needed fewer blocks than allowed
                continue;
            }
            EXPECT_EQ(status, NO_MEMORY) << e.name;
            EXPECT_EQ(data, nullptr) << e.name;
        }
        e.free(nullptr);
    }
}

} // namespace
