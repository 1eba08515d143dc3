// The ray tracer: limits, hits and what lies behind them, the refraction and
// reflection directions, the background, and shadow rays through glass and
// against opaque surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "renderer/core/Bound.h"
#include "renderer/core/BoxNode.h"
#include "renderer/core/Camera.h"
#include "renderer/core/GridPrim.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/createRenderer.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/RayTrace.h"
#include "renderer/procs/Trace.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ErrorReport.h"

namespace {

// A function-local static holds the statuses because recordError is a plain function with no link
// to the fixture. The list outlives each test, so SetUp clears it before a context exists that
// could report anything.
std::vector<ZvStatus>& reported() {
    static std::vector<ZvStatus> list;
    return list;
}

// Files the status in the shared list and ignores the user pointer. Tests compare the list as a
// whole, so a repeated report shows up as an extra entry.
int recordError(ZvStatus status, void*) {
    reported().push_back(status);
    return 0;
}

// A primitive class that records every ray it is shown and, when told,
// answers a hit at distance 1 naming the primitive in `hitPrim`.
struct Probe {
    // Copies, not pointers: the tracer may go on changing the ray it passed in, while each entry
    // keeps the state the ray had when the probe was asked.
    std::vector<RayRecord> rays;
    std::vector<int32_t> kinds;
    // Null makes the probe answer a miss to every ray, which is how the secondary ray test uses
    // it.
    Prim* hitPrim = nullptr;
};

// The intersect callback gets at its settings and its log through this one static object, so two
// probe primitives would share both. SetUp replaces it with a fresh one for each test.
Probe& probe() {
    static Probe p;
    return p;
}

// The ray is logged before anything is decided, so misses are counted too. The answer doesn't
// depend on the ray at all: with hitPrim set, each call reports a hit at distance 1, wherever the
// ray starts. The record goes back to the caller through hit, and found is raised only once the
// record is filled.
ZvStatus probeIntersect(RenderGlobals* globals, Prim*, void*, RayRecord* ray, float, float,
                        int32_t kind, HitRecord** hit, int32_t* found) {
    probe().rays.push_back(*ray);
    probe().kinds.push_back(kind);
    *found = 0;
    // A miss leaves the hit pointer unwritten; found, already zero, is what tells the caller.
    if (probe().hitPrim == nullptr) return 0;
    ZvStatus status = newHitRecord(globals->libContext, hit);
    if (status != 0) return status;
    **hit = HitRecord{};
    (*hit)->prim = probe().hitPrim;
    (*hit)->distance = 1.0f;
    *found = 1;
    return 0;
}

// Gives each test a library context, a renderer and an empty root box node to which square() adds
// surfaces. Tests either trace from root_ or call useProbe() to put a recording primitive on top.
// References taken in SetUp and the helpers are given back in TearDown.
class TraceTest : public CountedMemoryTest {
  protected:
    // The base class is set up first and torn down last, so everything the fixture makes and frees
    // falls between the two.
    void SetUp() override {
        CountedMemoryTest::SetUp();
        reported().clear();
        probe() = Probe{};
        // Whatever other tests put in place, a reset gives back the tracer
        // that the linked library registered.
        resetRayTraceHooks();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        // Installed before the renderer is made, so errors raised during its creation are recorded
        // as well.
        setErrorCallback(context_, recordError);
        spec_.width = 32;
        spec_.height = 24;
        spec_.pixelAspectX = 1.0f;
        spec_.pixelAspectY = 1.0f;
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, ""),
                  0);
        takeObject(&renderer_->header);
        // The limit tests depend on this 4: a ray of depth 4 is still traced and one of depth 5 is
        // refused.
        renderer_->rayTreeDepth = 4;
        void* data = nullptr;
        ASSERT_EQ(newBoxNodeData(context_, nullptr, &data), 0);
        // No bounds are worked out for this hand-made root, so it is marked infinite; surfaces can
        // then be added at any place without refitting it.
        static_cast<BoxNodeData*>(data)->infinite = 1;
        ASSERT_EQ(createPrim(context_, &root_, data, PRIM_BOX_NODE), 0);
        takeObject(&root_->header);
        // The root doesn't go through its class's prepare call as the squares do, so the flags
        // that mark it ready are set by hand.
        root_->flags |= PRIM_PREPARED | PRIM_RENDERER_MADE;
        // A plain pointer with no reference taken for it. Code that replaces root_ must set it
        // again, and TearDown nulls it before the root is released.
        globals()->rootRayNode = root_;
    }
    // Runs in the reverse order of creation: first the borrowed root pointer, then the root's
    // frame data while the renderer still exists, then the primitives, the renderer and last the
    // context that they were all made from.
    void TearDown() override {
        globals()->rootRayNode = nullptr;
        clearPrimFrame(renderer_, root_);
        releaseObject(&root_->header);
        // Set only in tests that called useProbe().
        if (probePrim_ != nullptr) releaseObject(&probePrim_->header);
        releaseObject(&renderer_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }

    RenderGlobals* globals() { return &renderer_->globals; }

    // A square of side 20 around the z axis at depth z, shaded by the text,
    // prepared and put under the root.
    Prim* square(float z, const char* text, float cx = 0.0f) {
        PolyData* data = makePolyData(4, 3);
        // The corners run round the square in order, and cx shifts x alone: a centre of 40 covers
        // x from 30 to 50, with y still from -10 to 10.
        const float v[12] = {cx - 10, -10, z, cx + 10, -10, z, cx + 10, 10, z, cx - 10, 10, z};
        std::copy(v, v + 12, data->vertices);
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, data, PRIM_POLYGON), 0);
        Proc* proc = nullptr;
        EXPECT_EQ(descToProc(nullptr, globals(), text, 0, &proc), 0);
        // This reference stands for the pointer stored in prim->shader on the next line.
        takeObject(&proc->header);
        prim->shader = proc;
        // The shader's own needs plus two bits that sample() and LitFloor also ask for when they
        // size their batches.
        prim->needs = proc->needs | 0x1000 | 0x2000;
        PrimXform xform{};
        // With the identity the vertices stay where they were written, so a ray from the origin
        // along +z meets the square at distance z.
        identityPrimXform(&xform);
        EXPECT_EQ(prim->primClass->prepare(renderer_, prim, &xform), 0);
        // Set only after prepare has run, and before the square goes under the root, where rays
        // can reach it.
        prim->flags |= PRIM_PREPARED | PRIM_RENDERER_MADE;
        EXPECT_EQ(boxNodeAddChild(renderer_, root_, prim), 0);
        return prim;
    }

    // The probe class as the top primitive.
    Prim* useProbe() {
        // Every other operation stays null, so a probe primitive can be intersected but has no
        // prepare step to call.
        PrimClassOps ops{};
        ops.intersect = probeIntersect;
        int16_t id = 0;
        // Registration picks the class number; createPrim needs it, so it must come first.
        EXPECT_EQ(registerUserClass(context_, &ops, &id), 0);
        EXPECT_EQ(createPrim(context_, &probePrim_, nullptr, id), 0);
        takeObject(&probePrim_->header);
        probePrim_->flags |= PRIM_PREPARED | PRIM_RENDERER_MADE;
        // From here on rays that start at rootRayNode reach the probe and not root_. Squares made
        // before or after still go under root_, where such rays don't see them, though they can
        // serve as origin or hit primitives.
        globals()->rootRayNode = probePrim_;
        return probePrim_;
    }

    // Starts at the origin with depth 0 and full weight. The zeroed maxDistance acts as no limit:
    // rays made here reach squares at 5 and 8, while the translucent surface test sets 5 to cut
    // one short.
    static RayRecord eyeRay(float dx = 0.0f, float dy = 0.0f, float dz = 1.0f) {
        RayRecord r{};
        r.direction[0] = dx;
        r.direction[1] = dy;
        r.direction[2] = dz;
        r.weight = 1.0f;
        return r;
    }

    // A one-sample batch as a surface hands it to the ray hooks: sample 0 at
    // p with normal n, seen along the ray d, hit on prim.
    struct Sample {
        ShdrContext* ctx;
        // Frees the batch at the end of the test body, before TearDown destroys the renderer it
        // points to.
        ~Sample() { freeShdrContext(ctx); }
    };
    ShdrContext* sample(Sample& s, const float p[3], const float n[3], const float d[3], Prim* prim,
                        uint8_t back = 0) {
        s.ctx = newShdrContext(1);
        // Sizing has to come before the writes below, which go straight into the batch's arrays.
        EXPECT_EQ(sizeShdrContext(s.ctx, 0x1000 | 0x2000 | 0x8000000 | 0x800000 | 0x1000000, 3), 0);
        s.ctx->renderGlobals = globals();
        std::copy(p, p + 3, s.ctx->positions);
        std::copy(n, n + 3, s.ctx->normals);
        s.ctx->backFaces[0] = back;
        s.ctx->rays[0] = eyeRay(d[0], d[1], d[2]);
        // Depth 1 and weight 0.5 differ from the eye ray's 0 and 1, so a test can tell whether a
        // secondary ray was derived from this sample: it should show depth 2 and a scaled weight.
        s.ctx->rays[0].depth = 1;
        s.ctx->rays[0].weight = 0.5f;
        s.ctx->hits[0] = HitRecord{};
        s.ctx->hits[0].prim = prim;
        s.ctx->hits[0].distance = 2.0f;
        return s.ctx;
    }

    LibContext* context_ = nullptr;
    // Also handed to the lights as the main output when they set up shadow map views.
    OutputSpec spec_{};
    Renderer* renderer_ = nullptr;
    Prim* root_ = nullptr;
    Prim* probePrim_ = nullptr;
};

TEST_F(TraceTest, LimitsAndMissesWriteWhatTheFlagsSay) {
    square(5.0f, "flat color=0,1,0,1");
    struct Case {
        const char* name;
        int32_t depth;
        float threshold;
        float weight;
        Prim* prim;
        int32_t flags;
        float red; // first colour's red; 9 untouched
    };
    // The depth limit is inclusive: 5 exceeds the tree depth of 4 and is refused, 4 is still
    // traced and finds the green square, whose red is 0. Pruning needs a weight under the
    // threshold, as 0.1 is under 0.2; the other rows use a threshold of 0, which prunes nothing.
    const Case cases[] = {
        {"deeper than the ray tree", 5, 0.0f, 1.0f, root_, TRACE_TOO_DEEP, 9.0f},
        {"at the ray tree depth", 4, 0.0f, 1.0f, root_, TRACE_HIT, 0.0f},
        {"pruned", 0, 0.2f, 0.1f, root_, TRACE_PRUNED, 0.0f},
        {"no primitive, no background", 0, 0.0f, 1.0f, nullptr, TRACE_NOTHING, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round because the renderer is shared by the rows and would keep the last
        // one's threshold.
        renderer_->pruningThreshold = c.threshold;
        RayRecord ray = eyeRay();
        ray.depth = c.depth;
        ray.weight = c.weight;
        // No surface here yields 9, so a 9 left over proves the call wrote no colour.
        float pair[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int32_t flags = -1;
        ASSERT_EQ(trace(globals(), c.prim, &ray, pair, TRACE_KIND_REFLECTION, &flags), 0);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(pair[0], c.red);
        // A pruned ray does write its result: black with alpha 1 in both colours of the pair,
        // unlike the refused ray, which leaves the pair alone.
        if (c.flags == TRACE_PRUNED) {
            EXPECT_EQ(pair[3], 1.0f);
            EXPECT_EQ(pair[7], 1.0f);
        }
    }
    EXPECT_TRUE(reported().empty());
}

TEST_F(TraceTest, AMissWithoutGeometryAndANearestHitIsShaded) {
    // The farther square is added first, so taking the first child that is hit would give blue;
    // the green checked below shows the choice goes by distance.
    square(8.0f, "flat color=0,0,1,1");
    square(5.0f, "flat color=0,1,0,1");
    RayRecord ray = eyeRay();
    float pair[8] = {};
    int32_t flags = 0;
    ASSERT_EQ(trace(globals(), root_, &ray, pair, TRACE_KIND_REFLECTION, &flags), 0);
    EXPECT_EQ(flags, TRACE_HIT);
    EXPECT_EQ(pair[1], 1.0f);
    EXPECT_EQ(pair[2], 0.0f);
    // Both squares lie at positive z, so this ray has nothing ahead of it and, with no background
    // set, ends as TRACE_NOTHING.
    RayRecord away = eyeRay(0, 0, -1);
    ASSERT_EQ(trace(globals(), root_, &away, pair, TRACE_KIND_REFLECTION, &flags), 0);
    EXPECT_EQ(flags, TRACE_NOTHING);
}

// What the second compositing procedure was given.
std::vector<std::vector<float>>& composited() {
    // Each combine call adds two entries, the front pair and then the back pair, so the size is
    // twice the number of calls.
    static std::vector<std::vector<float>> list;
    return list;
}

// Copies both inputs, eight floats each, and writes just the red of the result. That is enough for
// a test to see that the combined value reaches the caller.
void recordCombine(const float* front, const float* back, float* result) {
    composited().push_back(std::vector<float>(front, front + 8));
    composited().push_back(std::vector<float>(back, back + 8));
    result[0] = front[0] + back[0];
}

TEST_F(TraceTest, BehindATranslucentSurfaceTheRayGoesOnAndIsComposited) {
    composited().clear();
    // This renderer belongs to the one test, so the procedure needs no putting back.
    renderer_->combineAlt = recordCombine;
    square(8.0f, "flat color=0,0,1,1");
    square(5.0f, "flat color=1,1,1,0.25");
    RayRecord ray = eyeRay();
    float pair[8] = {};
    int32_t flags = 0;
    ASSERT_EQ(trace(globals(), root_, &ray, pair, TRACE_KIND_REFRACTION, &flags), 0);
    EXPECT_EQ(flags, TRACE_HIT);
    // Two entries mean one call: the ray went on once, and the opaque blue square ended it.
    ASSERT_EQ(composited().size(), 2u);
    // The front is premultiplied by its alpha; behind it the blue square.
    EXPECT_EQ(composited()[0][0], 0.25f);
    EXPECT_EQ(composited()[0][3], 0.25f);
    EXPECT_EQ(composited()[1][2], 1.0f);
    EXPECT_EQ(composited()[1][0], 0.0f);
    // The sum made by recordCombine: 0.25 from the front and 0 from the blue square behind.
    EXPECT_EQ(pair[0], 0.25f);

    // An exhausted distance limit ends the ray at the front surface.
    composited().clear();
    RayRecord limited = eyeRay();
    // Exactly the distance to the front square, so nothing is left for a ray beyond it, although
    // its alpha of 0.25 would otherwise let one through. The hit itself still counts.
    limited.maxDistance = 5.0f;
    ASSERT_EQ(trace(globals(), root_, &limited, pair, TRACE_KIND_REFRACTION, &flags), 0);
    EXPECT_EQ(flags, TRACE_HIT);
    EXPECT_TRUE(composited().empty());
}

TEST_F(TraceTest, RefractionBendsEnteringAndReflectsTotallyLeaving) {
    const float n[3] = {0, 0, -1}; // turned towards rays travelling along +z
    // Sine and cosine of 45 degrees, so {s, 0, s} has unit length.
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        float d[3];
        float index;
        bool back;
        float expectX; // x of the outgoing direction
        float expectZ;
    };
    // Snell's law on entering: 0.7071 / 1.5 = 0.4714 is the sine inside, and the matching z is the
    // square root of 1 - 0.2222, about 0.882.
    const float bent = std::sin(std::asin(s / 1.5f));
    // A ray 0.1 radians off the surface. Leaving at index 1.5 would need a sine of 0.995 x 1.5 =
    // 1.49, which no angle has, so the ray is mirrored: x is kept and z changes sign.
    const float grazeX = std::cos(0.1f), grazeZ = std::sin(0.1f);
    const Case cases[] = {
        {"normal incidence from the front", {0, 0, 1}, 1.5f, false, 0.0f, 1.0f},
        {"45 degrees from the front", {s, 0, s}, 1.5f, false, bent, std::sqrt(1.0f - bent * bent)},
        {"grazing from the back", {grazeX, 0, grazeZ}, 1.5f, true, grazeX, -grazeZ},
        {"index 1 goes straight", {s, 0, s}, 1.0f, true, s, s},
        {"index 0 goes straight", {s, 0, s}, 0.0f, false, s, s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[3];
        // The normal faces against the ray in every row, the ones from the back included; the back
        // flag alone says whether the ray enters or leaves.
        refractDir(n, c.d, c.index, c.back, out);
        EXPECT_NEAR(out[0], c.expectX, 1e-5f);
        EXPECT_NEAR(out[1], 0.0f, 1e-6f);
        EXPECT_NEAR(out[2], c.expectZ, 1e-5f);
    }
}

TEST_F(TraceTest, SecondaryRaysLeaveTheSampleOneLevelDeeper) {
    // Serves as the sample's hit primitive. The rays themselves go to the probe, so they can't run
    // into it.
    Prim* floor = square(5.0f, "flat color=0,1,0,1");
    useProbe();
    // Well below the 0.25 the reflected ray will carry, so it isn't pruned before the probe sees
    // it.
    renderer_->pruningThreshold = 0.01f;
    const float p[3] = {0, 0, 5};
    const float n[3] = {0, 0, -1};
    // Almost parallel to the floor: the mirror direction would skim it.
    const float d[3] = {std::cos(0.005f), 0, std::sin(0.005f)};
    Sample s{};
    ShdrContext* ctx = sample(s, p, n, d, floor);
    float pair[8] = {};
    int32_t flags = -1;
    ASSERT_EQ(rayTraceHooks().traceReflection(ctx, &flags, pair, 0, 0.5f), 0);
    ASSERT_EQ(probe().rays.size(), 1u);
    // Refers into the vector, which the refraction call further down extends and may move. Finish
    // with r before then.
    const RayRecord& r = probe().rays[0];
    EXPECT_EQ(probe().kinds[0], TRACE_KIND_REFLECTION);
    EXPECT_EQ(r.depth, 2);
    // The sample's weight of 0.5 times the 0.5 passed to the hook.
    EXPECT_FLOAT_EQ(r.weight, 0.25f);
    EXPECT_EQ(r.originPrim, floor);
    EXPECT_EQ(r.origin[2], 5.0f);
    // Kept about a degree off the face, towards the side the ray came from.
    EXPECT_LT(r.direction[2], -0.0174524f);
    EXPECT_GT(r.direction[0], 0.99f);

    // Index 1 doesn't bend the ray, so its direction must equal the sample's exactly, without the
    // push away from the face that the reflection got.
    ASSERT_EQ(rayTraceHooks().traceRefraction(ctx, 1.0f, &flags, pair, 0, 0.5f), 0);
    ASSERT_EQ(probe().rays.size(), 2u);
    EXPECT_EQ(probe().kinds[1], TRACE_KIND_REFRACTION);
    EXPECT_EQ(probe().rays[1].direction[0], d[0]);
    EXPECT_EQ(probe().rays[1].direction[2], d[2]);
}

TEST_F(TraceTest, ABackgroundOfTheWrongKindIsReportedOnce) {
    // Names a light, not a surface shader. setBackground still accepts it; the mismatch comes to
    // light when a ray first needs the background.
    const char* texts[] = {"infinite"};
    ASSERT_EQ(renderer_->setBackground(renderer_, texts, 1), 0);
    // The second pass meets the same bad background; the list compared after the loop must still
    // hold a single status.
    for (int i = 0; i < 2; ++i) {
        RayRecord ray = eyeRay();
        float pair[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int32_t flags = -1;
        ASSERT_EQ(trace(globals(), nullptr, &ray, pair, TRACE_KIND_REFLECTION, &flags), 0);
        EXPECT_EQ(flags, TRACE_NOTHING);
        EXPECT_EQ(pair[0], 9.0f);
    }
    EXPECT_EQ(reported(), (std::vector<ZvStatus>{ATTR_ERROR | INVALID_GLOBAL_ENVIRONMENT}));
}

TEST_F(TraceTest, ABackgroundColoursWhatNothingHits) {
    const char* texts[] = {"flat color=0.5,0.25,0,1"};
    ASSERT_EQ(renderer_->setBackground(renderer_, texts, 1), 0);
    RayRecord ray = eyeRay();
    float pair[8] = {};
    int32_t flags = -1;
    // The root is empty, so even a trace through real geometry falls back to the background, and
    // the flag tells this apart from a hit.
    ASSERT_EQ(trace(globals(), root_, &ray, pair, TRACE_KIND_REFLECTION, &flags), 0);
    EXPECT_EQ(flags, TRACE_BACKGROUND);
    EXPECT_EQ(pair[0], 0.5f);
    EXPECT_EQ(pair[1], 0.25f);
}

TEST_F(TraceTest, ShadowRaysDimThroughGlassAndStopAtOpaqueSurfaces) {
    struct Case {
        const char* name;
        const char* surface; // null: nothing in the way
        float expect[4];
        bool occluded;
    };
    // The glass has alpha 0.25 and a second colour of 1,0,0. The light left is (1 - 0.25) times
    // that colour, so 0.75 red and no green or blue, and the alpha becomes 0.25. At alpha 1 the
    // factor is 0, which leaves black.
    const Case cases[] = {
        {"nothing in the way", nullptr, {1, 1, 1, 1}, false},
        {"glass", "flat color=1,1,1,0.25,1,0,0,1", {0.75f, 0, 0, 0.25f}, false},
        {"opaque", "flat color=0,1,0,1", {0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim* wall = c.surface != nullptr ? square(5.0f, c.surface) : nullptr;
        RayRecord ray = eyeRay();
        float color[4] = {1, 1, 1, 1};
        // A non-null marker that is compared but not followed. The rows without an occluder pass
        // only if the call itself writes null.
        Prim* occluder = reinterpret_cast<Prim*>(this);
        int32_t hit = -1;
        ASSERT_EQ(rayTraceHooks().traceShadow(globals(), root_, &ray, &occluder, color, &hit), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(color[k], c.expect[k]) << k;
        // Glass counts as a hit even though it isn't reported as the occluder; the two results
        // answer different questions.
        EXPECT_EQ(hit, wall != nullptr ? 1 : 0);
        EXPECT_EQ(occluder, c.occluded ? wall : nullptr);
        // The caller's own ray is marked in place, so it comes back as a shadow ray.
        EXPECT_NE(ray.depth & RAY_DEPTH_SHADOW, 0);
        // Start the next case with an empty scene.
        clearPrimFrame(renderer_, root_);
        releaseObject(&root_->header);
        void* data = nullptr;
        ASSERT_EQ(newBoxNodeData(context_, nullptr, &data), 0);
        static_cast<BoxNodeData*>(data)->infinite = 1;
        ASSERT_EQ(createPrim(context_, &root_, data, PRIM_BOX_NODE), 0);
        takeObject(&root_->header);
        root_->flags |= PRIM_PREPARED | PRIM_RENDERER_MADE;
        // The pointer still names the root just released, so it has to follow the new one, as in
        // SetUp.
        globals()->rootRayNode = root_;
    }
}

TEST_F(TraceTest, AMeshAsTheShadowPrimitiveBlocksAtAnyHitUnlessItLetsLightThrough) {
    struct Case {
        const char* name;
        const char* surface;
        bool inGrid;
        float x; // where the ray crosses z = 5; the mesh covers [-10, 10]
        float expect[4];
        bool occluded;
    };
    const Case cases[] = {
        {"opaque", "flat color=0,1,0,1", false, 3, {0, 0, 0, 1}, true},
        {"opaque, through its grid", "flat color=0,1,0,1", true, 3, {0, 0, 0, 1}, true},
        {"opaque, missed", "flat color=0,1,0,1", true, 30, {1, 1, 1, 1}, false},
        {"glass", "flat color=1,1,1,0.25,1,0,0,1", false, 3, {0.75f, 0, 0, 0.25f}, false},
        {"glass, through its grid",
         "flat color=1,1,1,0.25,1,0,0,1",
         true,
         3,
         {0.75f, 0, 0, 0.25f},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A square of two triangles at z = 5, facing -z.
        MeshDataShape shape{4, 2, 6, 6};
        MeshData* data = makeMeshData(&shape);
        // Six floats for each vertex, the position followed by the normal, which is why the loop
        // steps by 6 and writes the normal's z at p[5].
        data->layout = PL_NORMAL;
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        for (int v = 0; v < 4; ++v) {
            float* p = data->vertices + 6 * v;
            p[0] = corners[v][0];
            p[1] = corners[v][1];
            p[2] = 5.0f;
            p[5] = -1.0f;
        }
        // The triangles share the diagonal from corner 0 to corner 2, the line y = x. A ray at x =
        // 3, y = 0 stays off it and meets just the first triangle.
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::copy(indices, indices + 6, data->indices);
        Prim* mesh = nullptr;
        ASSERT_EQ(createPrim(context_, &mesh, data, PRIM_TRIMESH), 0);
        mesh->flags |= PRIM_RENDERER_MADE;
        Proc* proc = nullptr;
        ASSERT_EQ(descToProc(nullptr, globals(), c.surface, 0, &proc), 0);
        takeObject(&proc->header);
        mesh->shader = proc;
        mesh->needs = proc->needs | 0x1000 | 0x2000;
        PrimXform xform{};
        identityPrimXform(&xform);
        // The mesh is prepared before it goes into the grid, and the grid is activated only once
        // it holds the mesh.
        ASSERT_EQ(mesh->primClass->prepare(renderer_, mesh, &xform), 0);
        mesh->flags |= PRIM_PREPARED;
        ASSERT_EQ(boxNodeAddChild(renderer_, root_, mesh), 0);
        if (c.inGrid) {
            // The grid that expanded the mesh is its uncounted tree link.
            void* gridData = nullptr;
            ASSERT_EQ(newGridData(context_, nullptr, &gridData), 0);
            Prim* grid = nullptr;
            ASSERT_EQ(createPrim(context_, &grid, gridData, PRIM_GRID), 0);
            grid->flags |= PRIM_RENDERER_MADE;
            ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
            ASSERT_EQ(activatePrim(renderer_, grid, &xform), 0);
            grid->flags |= PRIM_PREPARED;
            ASSERT_EQ(boxNodeAddChild(renderer_, root_, grid), 0);
            mesh->linkA = grid;
            mesh->flags |= PRIM_LINK_A_UNCOUNTED;
        }
        RayRecord ray = eyeRay();
        ray.origin[0] = c.x;
        float color[4] = {1, 1, 1, 1};
        Prim* occluder = reinterpret_cast<Prim*>(this);
        int32_t hit = -1;
        // Starts at the mesh, not at root_. Meshes from earlier rows are still under the root at
        // the same depth and would otherwise block the ray that is meant to miss.
        ASSERT_EQ(traceShadow(globals(), mesh, &ray, &occluder, color, &hit), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(color[k], c.expect[k]) << k;
        EXPECT_EQ(hit, c.x < 10 ? 1 : 0);
        EXPECT_EQ(occluder, c.occluded ? mesh : nullptr);
        // The link holds no reference, so it is cut here along with its flag, before anything is
        // released and the mesh could be left pointing at a grid that is gone.
        mesh->linkA = nullptr;
        mesh->flags &= ~PRIM_LINK_A_UNCOUNTED;
    }
}

TEST_F(TraceTest, TwoGlassPanesBothDimAndTheWalkEndsAtTheLimit) {
    // Each pane passes half the light, tinted yellow here and magenta by the next. Red survives
    // both as 0.5 x 0.5 = 0.25; the first removes blue and the second green. The alphas multiply
    // to 0.25 as well.
    square(5.0f, "flat color=1,1,1,0.5,1,1,0,1");
    square(8.0f, "flat color=1,1,1,0.5,1,0,1,1");
    RayRecord ray = eyeRay();
    float color[4] = {1, 1, 1, 1};
    int32_t hit = 0;
    // The occluder may be null when the caller doesn't want to know what blocked the light.
    ASSERT_EQ(traceShadow(globals(), root_, &ray, nullptr, color, &hit), 0);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[1], 0.0f);
    EXPECT_FLOAT_EQ(color[2], 0.0f);
    EXPECT_FLOAT_EQ(color[3], 0.25f);

    // A primitive that is hit again however far the ray moves on (surfaces
    // lying on one another do this): the walk still ends.
    Prim* glass = square(20.0f, "flat color=1,1,1,0.999");
    Prim* top = useProbe();
    probe().hitPrim = glass;
    float c2[4] = {1, 1, 1, 1};
    ASSERT_EQ(traceShadow(globals(), top, &ray, nullptr, c2, &hit), 0);
    // The probe hits every ray, so the number of rays it saw is the number of steps taken, and the
    // cap alone can have ended the walk.
    EXPECT_EQ(probe().rays.size(), size_t(SHADOW_WALK_MAX_HITS));
    EXPECT_EQ(hit, 1);
    // Every step is a new ray for the accelerators' mailboxes.
    EXPECT_NE(probe().rays[0].rayId, probe().rays[1].rayId);
}

// A batch of samples on a floor at z = 10 facing +z, as the span shading
// hands it to the lights.
class LitFloor {
  public:
    // Makes one sample per x at (x, 0, 10). Rays and hits are zeroed, so the samples differ only
    // in position until a test changes them.
    LitFloor(RenderGlobals* globals, std::initializer_list<float> xs) : n_(int32_t(xs.size())) {
        ctx_ = newShdrContext(n_);
        EXPECT_EQ(sizeShdrContext(ctx_, 0x1000 | 0x2000 | 0x800000 | 0x1000000 | 0x400000, 3), 0);
        ctx_->renderGlobals = globals;
        ctx_->sampleCount = n_;
        int32_t i = 0;
        for (float x : xs) {
            const float p[3] = {x, 0, 10}, nrm[3] = {0, 0, 1};
            std::copy(p, p + 3, ctx_->positions + 3 * i);
            std::copy(nrm, nrm + 3, ctx_->normals + 3 * i);
            ctx_->rays[i] = RayRecord{};
            ctx_->hits[i] = HitRecord{};
            ++i;
        }
    }
    ~LitFloor() { freeShdrContext(ctx_); }
    ShdrContext* get() const { return ctx_; }

    // The light prepared for shadow rays, its directions and colours.
    ZvStatus shade(Proc* light, float colors[][4]) {
        // The steps must run in this order, and the first failure skips the rest and is returned.
        // The directions are dropped here; callers look at the colours.
        ZvStatus status = light->ops.prepare(light, PREP_SHADOW_RAYS);
        // Fixed room for 32 samples, the same as the colour array in the test, so a floor must not
        // have more.
        float dirs[32][3];
        if (status == 0) status = light->ops.lightDir(light, ctx_, dirs, n_);
        if (status == 0) status = light->ops.shade(light, ctx_, colors, n_);
        return status;
    }

  private:
    int32_t n_;
    ShdrContext* ctx_;
};

// Owns one reference to a light for the length of a scope. As a local of the test body it is
// released before TearDown destroys the renderer and the context.
struct HeldLight {
    Proc* proc = nullptr;
    HeldLight(RenderGlobals* globals, const char* text) {
        EXPECT_EQ(descToProc(nullptr, globals, text, 0, &proc), 0);
        takeObject(&proc->header);
    }
    ~HeldLight() { releaseObject(&proc->header); }
};

TEST_F(TraceTest, LightsCastShadowRaysAndAStaleOccluderGivesWayToTheScene) {
    square(15.0f, "flat color=0,1,0,1");        // over x in [-10, 10]
    square(15.0f, "flat color=0,1,0,1", 40.0f); // over x in [30, 50]
    struct Case {
        const char* text;
        int32_t rayTreeDepth;
    };
    // The local light stands a million units up, so its rays are nearly parallel: over the 5 units
    // to the squares the one from x = 100 drifts by about 0.0005. All rows can then share the same
    // expected colours.
    const Case cases[] = {
        {"infinite direction=0,0,1 flags=32 color=1,0.5,1", 4},
        {"local position=0,0,1000000 flags=32 color=1,0.5,1", 4},
        {"local position=0,0,1000000 flags=32 color=1,0.5,1", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The last row's -3 must change nothing: the lights' shadow rays don't depend on the limit
        // for the ray tree.
        renderer_->rayTreeDepth = c.rayTreeDepth;
        HeldLight light(globals(), c.text);
        // Blocked by the first square, then by the second (the cached first
        // misses), then nothing in the way, then facing away.
        LitFloor floor(globals(), {0, 40, 100, 200});
        // Index 11, the z of the fourth sample's normal. That sample has nothing above it, so its
        // black comes from facing away and not from a shadow.
        floor.get()->normals[3 * 3 + 2] = -1.0f;
        float colors[32][4] = {};
        ASSERT_EQ(floor.shade(light.proc, colors), 0);
        const float expected[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0.5f, 1, 1}, {0, 0, 0, 1}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(colors[i][k], expected[i][k], 1e-6f) << i << "," << k;
        // Busy with another shadow ray: no rays of its own.
        light.proc->linkFlags |= PROC_LINK_BUSY;
        // Calls shade alone, relying on the prepare and direction steps done by floor.shade above.
        // Sample 0, black a moment ago, now gets the light's full green of 0.5 because no ray is
        // sent to find the square.
        ASSERT_EQ(light.proc->ops.shade(light.proc, floor.get(), colors, 4), 0);
        EXPECT_EQ(colors[0][1], 0.5f);
        // Cleared before the light is released at the end of the round.
        light.proc->linkFlags &= ~PROC_LINK_BUSY;
    }
}

TEST_F(TraceTest, InfiniteGivesOneParallelViewFittedToTheSceneBox) {
    InstMarker* root = renderer_->rootInstance;
    ASSERT_NE(root, nullptr);
    HeldLight sun(globals(), "infinite direction=0,1,0 flags=2 xRes=64 yRes=32 sMapName=sun");
    ASSERT_EQ(sun.proc->ops.prepare(sun.proc, PREP_SHADOW_MAPS), 0);
    Camera main{};
    resetCamera(&main);
    main.eye[2] = -50.0f;
    main.nearDist = 1.0f;
    main.farDist = 100.0f;
    char name[1030] = {};
    Camera view{};
    OutputSpec outSpec{};

    root->bound.kind = BOUND_SPHERE;
    // Starts the series of views. The call below fails for want of a box, yet the retry succeeds
    // without another beginMap, so a failure doesn't use up the view.
    ASSERT_EQ(sun.proc->ops.beginMap(sun.proc), 0);
    EXPECT_EQ(sun.proc->ops.nextMapView(sun.proc, &view, &outSpec, name, &main, &spec_),
              ROOT_EXTENT_REQUIRED);

    root->bound.kind = BOUND_BOX;
    const float box[6] = {-10, -10, -10, 10, 10, 10};
    std::copy(box, box + 6, root->bound.values);
    ASSERT_EQ(sun.proc->ops.nextMapView(sun.proc, &view, &outSpec, name, &main, &spec_), 0);
    EXPECT_EQ(view.type, 1);
    // The view looks down along -y, against the light's direction of +y.
    EXPECT_FLOAT_EQ(view.second[1], -1.0f);
    // Across the light the box (inside the main view) sets the width; along
    // it the range runs from the box's bottom (-10) to the top of the main
    // view's far plane (50), so the eye stands at 20 + 1.5 x 30.
    EXPECT_NEAR(view.viewSize, 20.0f, 1e-3f);
    // The range from -10 to 50 has its middle at 20 and a half length of 30, giving 65. Near and
    // far are then measured down from the eye: 65 - 50 = 15 and 65 + 10 = 75.
    EXPECT_NEAR(view.eye[1], 65.0f, 1e-3f);
    EXPECT_NEAR(view.nearDist, 15.0f, 1e-3f);
    EXPECT_NEAR(view.farDist, 75.0f, 1e-3f);
    // Taken from the light's xRes, not from the main output's width of 32.
    EXPECT_EQ(outSpec.width, 64);
    EXPECT_STREQ(name, "sun");
    // A return of 1 means there are no more views; a parallel light gives one.
    EXPECT_EQ(sun.proc->ops.nextMapView(sun.proc, &view, &outSpec, name, &main, &spec_), 1);
}

TEST_F(TraceTest, InfiniteFitsItsMapAcrossTheLightToTheSceneBoxWhateverTheFarPlane) {
    InstMarker* root = renderer_->rootInstance;
    ASSERT_NE(root, nullptr);
    HeldLight sun(globals(), "infinite direction=0,1,0 flags=2 sMapName=sun");
    ASSERT_EQ(sun.proc->ops.prepare(sun.proc, PREP_SHADOW_MAPS), 0);
    root->bound.kind = BOUND_BOX;
    // The main view from (0, 0, -50) towards the origin; the map's width and
    // the eye's place across the light (x and z).
    struct Case {
        const char* name;
        float farDist;
        float box[6];
        float width;
        float eyeX, eyeZ;
    };
    // The width comes from the box's 20 units in every row. Moving the far plane out to 48384
    // doesn't widen the map, and a box the main view doesn't look at still gets it, centred on
    // (5000 + 5020) / 2 = 5010.
    const Case cases[] = {
        {"box about the middle of the view", 100.0f, {-10, -10, -10, 10, 10, 10}, 20.0f, 0, 0},
        {"far plane a city away", 48384.0f, {-10, -10, -10, 10, 10, 10}, 20.0f, 0, 0},
        {"box beside the view", 100.0f, {5000, -10, -10, 5020, 10, 10}, 20.0f, 5010, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera main{};
        resetCamera(&main);
        main.eye[2] = -50.0f;
        main.nearDist = 1.0f;
        main.farDist = c.farDist;
        std::copy(c.box, c.box + 6, root->bound.values);
        char name[1030] = {};
        Camera view{};
        OutputSpec outSpec{};
        // Needed in every round, since the light has already handed out its one view in the round
        // before.
        ASSERT_EQ(sun.proc->ops.beginMap(sun.proc), 0);
        ASSERT_EQ(sun.proc->ops.nextMapView(sun.proc, &view, &outSpec, name, &main, &spec_), 0);
        // The tolerance is wider than in the test above because neighbouring floats near 48384 are
        // about 0.004 apart.
        EXPECT_NEAR(view.viewSize, c.width, 1e-2f);
        EXPECT_NEAR(view.eye[0], c.eyeX, 1e-2f);
        EXPECT_NEAR(view.eye[2], c.eyeZ, 1e-2f);
    }
}

TEST_F(TraceTest, SpotFitsItsViewBetweenTheNearAndFarCornersOfTheSceneBox) {
    InstMarker* root = renderer_->rootInstance;
    ASSERT_NE(root, nullptr);
    // From z = -30 looking along +z, the box's faces at z = -10 and z = 10 lie 20 and 40 ahead,
    // which become the near and far distances.
    HeldLight spot(globals(), "spot position=0,0,-30 direction=0,0,1 outer=60 flags=2 "
                              "sMapName=cone");
    ASSERT_EQ(spot.proc->ops.prepare(spot.proc, PREP_SHADOW_MAPS), 0);
    Camera main{};
    resetCamera(&main);
    char name[1030] = {};
    Camera view{};
    OutputSpec outSpec{};
    root->bound.kind = BOUND_SPHERE;
    ASSERT_EQ(spot.proc->ops.beginMap(spot.proc), 0);
    EXPECT_EQ(spot.proc->ops.nextMapView(spot.proc, &view, &outSpec, name, &main, &spec_),
              ROOT_EXTENT_REQUIRED);

    // The box's faces lie 20 and 40 along the axis; the main view reaches
    // far beyond them.
    root->bound.kind = BOUND_BOX;
    const float box[6] = {-10, -10, -10, 10, 10, 10};
    std::copy(box, box + 6, root->bound.values);
    ASSERT_EQ(spot.proc->ops.nextMapView(spot.proc, &view, &outSpec, name, &main, &spec_), 0);
    EXPECT_EQ(view.type, CAMERA_PERSPECTIVE);
    // The light's outer angle of 60 with a margin of half a degree.
    EXPECT_FLOAT_EQ(view.fov, 60.5f);
    EXPECT_NEAR(view.nearDist, 20.0f, 1e-3f);
    EXPECT_NEAR(view.farDist, 40.0f, 1e-3f);
    EXPECT_STREQ(name, "cone");
    EXPECT_EQ(spot.proc->ops.nextMapView(spot.proc, &view, &outSpec, name, &main, &spec_), 1);

    // A box wholly behind the spot: the near distance falls back to 5 and
    // the far one to 6.
    HeldLight away(globals(), "spot position=0,0,30 direction=0,0,1 flags=2 sMapName=cone");
    ASSERT_EQ(away.proc->ops.prepare(away.proc, PREP_SHADOW_MAPS), 0);
    ASSERT_EQ(away.proc->ops.beginMap(away.proc), 0);
    ASSERT_EQ(away.proc->ops.nextMapView(away.proc, &view, &outSpec, name, &main, &spec_), 0);
    EXPECT_NEAR(view.nearDist, 5.0f, 1e-3f);
    EXPECT_NEAR(view.farDist, 6.0f, 1e-3f);
}

} // namespace
