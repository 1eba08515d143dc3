// Primitive classes and instances: the class tables, creation, activation,
// boxes, release, attachment, frame clean-up and the polygon ray test.
#include <gtest/gtest.h>

#include "RendererFixture.h"
#include "TestPrimClass.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/rayPolygonHit.h"
#include "renderer/system/NullFunc.h"

namespace {

class PrimTest : public RendererTest {
  protected:
    // Each test starts with an empty log and one registered user class, whose id make() uses.
    void SetUp() override {
        RendererTest::SetUp();
        tprim::log() = tprim::Log{};
        const PrimClassOps ops = tprim::ops();
        ASSERT_EQ(registerUserClass(context_, &ops, &classId_), 0);
    }
    // The primitive comes back with no references and in no instance. A test must either free it
    // with freePrim or take a reference and release it. The size is half the box's edge:
    // make(2.0f) spans -2 to 2.
    Prim* make(float size = 1.0f) {
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, tprim::newData(size), classId_), 0);
        return prim;
    }
    int16_t classId_ = 0;
};

TEST_F(PrimTest, UnknownClassIdsAnswer170) {
    // A fresh context has no user classes, so 9 is unknown here, although the fixture's own
    // context has a class registered under that id.
    LibContext* bare = nullptr;
    ASSERT_EQ(createLibContext(&bare, nullptr), 0);
    for (int32_t id : {-1, 9, 10, 100}) {
        // A non-null junk pointer, so that the null check below proves a failed creation clears
        // the output.
        Prim* prim = reinterpret_cast<Prim*>(0x1);
        EXPECT_EQ(createPrim(bare, &prim, nullptr, id), PRIM_UNKNOWN_TYPE) << id;
        EXPECT_EQ(prim, nullptr);
        void* data = nullptr;
        EXPECT_EQ(createPrimData(bare, id, nullptr, &data), PRIM_UNKNOWN_TYPE) << id;
        EXPECT_EQ(freePrimData(bare, id, nullptr), PRIM_UNKNOWN_TYPE) << id;
    }
    destroyLibContext(bare);
}

TEST_F(PrimTest, CreationNumbersConsecutivelyAndMarksGrids) {
    Prim* a = make();
    Prim* b = make();
    EXPECT_EQ(b->primId, a->primId + 1);
    // A new primitive is unowned: the first takeObject brings the count to 1, and the matching
    // release runs the destroy function.
    EXPECT_EQ(a->header.refCount, 0);
    EXPECT_EQ(a->header.destroy, &releasePrim);
    EXPECT_EQ(a->flags, 0);
    EXPECT_EQ(a->primClass->libContext, context_);
    Prim* grid = nullptr;
    ASSERT_EQ(createPrim(context_, &grid, nullptr, PRIM_GRID), 0);
    EXPECT_EQ(grid->flags, PRIM_IS_GRID);
    EXPECT_EQ(grid->primId, b->primId + 1);
    int32_t id = -1;
    EXPECT_EQ(getPrimClassId(grid, &id), 0);
    EXPECT_EQ(id, PRIM_GRID);
    // Nobody has taken a reference to these, so they are freed directly instead of through
    // releaseObject.
    for (Prim* p : {a, b, grid})
        freePrim(p);
}

TEST_F(PrimTest, SecondActivationAnswers171UntilDeactivated) {
    Prim* prim = make();
    EXPECT_EQ(activatePrim(renderer_, prim, nullptr), 0);
    EXPECT_EQ(prim->flags & PRIM_PREPARED, PRIM_PREPARED);
    EXPECT_EQ(activatePrim(renderer_, prim, nullptr), PRIM_MULTIPLE_CALLS_TO_ACTIVATE);
    // Still 1, so the refused second activation never reached the class's prepare.
    EXPECT_EQ(tprim::dataOf(prim)->prepared, 1);
    EXPECT_EQ(deactivatePrim(renderer_, prim), 0);
    EXPECT_EQ(tprim::dataOf(prim)->scanFreed, 1);
    // Deactivating an unprepared primitive answers 0 and does nothing, which the unchanged free
    // count confirms.
    EXPECT_EQ(deactivatePrim(renderer_, prim), 0);
    EXPECT_EQ(tprim::dataOf(prim)->scanFreed, 1);
    EXPECT_EQ(activatePrim(renderer_, prim, nullptr), 0);
    EXPECT_EQ(tprim::dataOf(prim)->prepared, 2);
    // A failing preparation leaves the primitive unprepared.
    deactivatePrim(renderer_, prim);
    tprim::dataOf(prim)->prepareAnswer = DEGENERATE_GEOMETRY;
    EXPECT_EQ(activatePrim(renderer_, prim, nullptr), DEGENERATE_GEOMETRY);
    EXPECT_EQ(prim->flags & PRIM_PREPARED, 0);
    freePrim(prim);
}

TEST_F(PrimTest, BoxesOfKind0Only) {
    Prim* prim = make(2.0f);
    float box[6] = {};
    // An unknown kind is refused before the box is written, so the first element keeps its initial
    // 0.
    EXPECT_EQ(getPrimBox(prim, 1, box), UNKNOWN_BOUND_TYPE);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(getPrimBox(prim, 0, box), 0);
    EXPECT_EQ(box[0], -2.0f);
    EXPECT_EQ(box[5], 2.0f);
    freePrim(prim);
}

TEST_F(PrimTest, ReleaseHandsApplicationPrimitivesToTheReleasedCallback) {
    ASSERT_EQ(setExpandCallbacks(renderer_, nullptr, tprim::released), 0);
    // Without PRIM_RENDERER_MADE the primitive counts as the application's, so dropping its last
    // reference hands it to the released callback.
    Prim* app = make();
    takeObject(&app->header);
    releaseObject(&app->header);
    EXPECT_EQ(tprim::log().released, 1);
    EXPECT_EQ(tprim::log().lastReleased, app);

    Prim* own = make();
    own->flags |= PRIM_RENDERER_MADE;
    takeObject(&own->header);
    releaseObject(&own->header);
    EXPECT_EQ(tprim::log().released, 1); // freed by the renderer instead
}

TEST_F(PrimTest, ReleaseGivesBackInstanceShaderLinksAndChildRefs) {
    ASSERT_EQ(setExpandCallbacks(renderer_, nullptr, tprim::released), 0);
    // Three owners each hold one reference to node besides the test's own: the parent's linkA, the
    // parent's linkB and the child's linkB. The count is therefore 4 before the release and must
    // be back at 1 after it.
    Prim* parent = make();
    Prim* child = make();
    tprim::addChild(parent, child);
    Prim* node = make();
    takeObject(&node->header); // the test's own
    takeObject(&node->header);
    parent->linkA = node;
    takeObject(&node->header);
    parent->linkB = &node->header;
    takeObject(&node->header);
    child->linkB = &node->header;
    // attachPrimToInst takes its target from attachInstance, so the field has to be set before the
    // call.
    renderer_->attachInstance = renderer_->rootInstance;
    ASSERT_EQ(attachPrimToInst(renderer_, parent), 0);
    renderer_->attachInstance = nullptr;
    EXPECT_EQ(child->instance, renderer_->rootInstance);
    // The root instance has 2 references of its own here; attaching the parent also attaches the
    // child, and each adds one.
    EXPECT_EQ(renderer_->rootInstance->header.refCount, 4);
    takeObject(&parent->header);
    releaseObject(&parent->header);
    // Both primitives have given back the instance, leaving the 2 references it started with.
    EXPECT_EQ(renderer_->rootInstance->header.refCount, 2);
    EXPECT_EQ(node->header.refCount, 1);
    releaseObject(&node->header);
}

TEST_F(PrimTest, ReattachingLeavesNoReferenceBehind) {
    Prim* prim = make();
    renderer_->attachInstance = renderer_->rootInstance;
    attachPrimToInst(renderer_, prim);
    attachPrimToInst(renderer_, prim);
    renderer_->attachInstance = nullptr;
    // The 2 references the root instance starts with plus one for the primitive. A second
    // attachment that failed to release the first would show 4.
    EXPECT_EQ(renderer_->rootInstance->header.refCount, 3);
    renderer_->attachInstance = nullptr;
    // With no attach instance set, the same call detaches: the primitive's instance becomes null
    // and its reference is returned.
    attachPrimToInst(renderer_, prim);
    EXPECT_EQ(prim->instance, nullptr);
    EXPECT_EQ(renderer_->rootInstance->header.refCount, 2);
    freePrim(prim);
}

// The frame clean-up: the per-frame bits go, the application's cull bits and
// the lasting bits stay, and a prepared primitive's scan data is freed with
// the prepared bit, for the primitive and its children alike.
TEST_F(PrimTest, FrameCleanUpFreesScanDataAndKeepsTheCullBits) {
    Prim* parent = make();
    Prim* child = make();
    tprim::addChild(parent, child);
    // These bits must come through the clean-up unchanged. The check below compares the whole flag
    // word with this set, so a lost bit fails as surely as a leftover one.
    const int32_t lasting = PRIM_RENDERER_MADE | PRIM_REVERSED | PRIM_IS_GRID | PRIM_NO_DEPTH_MAP |
                            PRIM_NO_SHADOW_VOLUME | PRIM_NO_SHADOW_RAYS | PRIM_CULL_BACK |
                            PRIM_CULL_FRONT;
    // These must go, together with the PRIM_PREPARED bit that activation adds.
    const int32_t frame = PRIM_EXPANDED | PRIM_CAMERA_SPACE | PRIM_INSIDE_VIEW | PRIM_SHADOW_FACE |
                          PRIM_LINK_A_UNCOUNTED | PRIM_SKIP_SAME_ATTR;
    for (Prim* p : {parent, child}) {
        ASSERT_EQ(activatePrim(renderer_, p, nullptr), 0);
        p->flags |= lasting | frame;
        // Any non-null pointer serves here: the class only counts the call that frees it, and the
        // clean-up must then reset the field.
        p->frameData = p;
    }
    // Only the parent is passed; the child's counts below show that the clean-up walks down to it.
    EXPECT_EQ(clearPrimFrame(renderer_, parent), 0);
    for (Prim* p : {parent, child}) {
        EXPECT_EQ(p->flags, lasting) << std::hex << p->flags;
        EXPECT_EQ(tprim::dataOf(p)->scanFreed, 1);
        EXPECT_EQ(tprim::dataOf(p)->framesFreed, 1);
        EXPECT_EQ(p->frameData, nullptr);
        // Prepared again next frame without 171.
        EXPECT_EQ(activatePrim(renderer_, p, nullptr), 0);
    }
    // An unprepared primitive's scan data is not freed again.
    deactivatePrim(renderer_, child);
    clearPrimFrame(renderer_, child);
    // The child's count is 1 from the parent's clean-up and 2 from the deactivation after it was
    // prepared again. The last clean-up finds it unprepared and adds nothing.
    EXPECT_EQ(tprim::dataOf(child)->scanFreed, 2);
    freePrim(parent);
}

// The usual count lives in the primitive's data, which cannot be read once the release has freed
// the primitive, so this test counts outside it.
int gScanFrees = 0;
ZvStatus countScanFree(Renderer*, Prim*) {
    ++gScanFrees;
    return 0;
}

TEST_F(PrimTest, ReleaseAlsoFreesThePreparedScanData) {
    // The function is replaced in the registered class itself, before the primitive is made, so
    // that the release goes through the replacement.
    findPrimClass(context_, classId_)->freeScanData = countScanFree;
    Prim* prim = make();
    ASSERT_EQ(activatePrim(renderer_, prim, nullptr), 0);
    prim->flags |= PRIM_RENDERER_MADE;
    takeObject(&prim->header);
    releaseObject(&prim->header);
    EXPECT_EQ(gScanFrees, 1);
}

// The class tables.
TEST_F(PrimTest, UserClassesFollowTheTemplateAndTheRegistrationOrder) {
    // The built-in classes take ids 0 to 8, so the first user class gets 9.
    EXPECT_EQ(classId_, 9);
    PrimClass* c = findPrimClass(context_, classId_);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bound, &tprim::bound);
    // Operations a user class does not supply fall into two groups: some stay null, as these two
    // do, and others get a default that can be called. A caller must test the first kind before
    // using it.
    EXPECT_EQ(c->intersect, nullptr);
    EXPECT_EQ(c->scanRender, nullptr);
    EXPECT_EQ(c->surfaceAttrs(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c->createData(context_, nullptr, nullptr), 1);
    EXPECT_EQ(c->yMax, &defaultYMax);
    EXPECT_EQ(c->elementsBegin(nullptr), 1);
    EXPECT_EQ(c->released, context_->primClasses[PRIM_POLYGON].released);
    // A table with no operations set is still accepted and gets the next id, whereas a null table
    // is an error.
    const PrimClassOps empty{};
    int16_t second = 0;
    ASSERT_EQ(registerUserClass(context_, &empty, &second), 0);
    EXPECT_EQ(second, 10);
    EXPECT_EQ(context_->userClasses->classId, 10); // newest first
    EXPECT_EQ(registerUserClass(context_, nullptr, &second), PRIMITIVE_ERROR | INFO_MISSING);
    Prim* prim = nullptr;
    // 11 is one past the last registered id, which shows that the refused registration did not use
    // up a number.
    EXPECT_EQ(createPrim(context_, &prim, nullptr, 11), PRIM_UNKNOWN_TYPE);
}

TEST_F(PrimTest, BuiltInClassesFillTheirSlotsByTheTable) {
    const PrimClass* c = context_->primClasses;
    for (int i = 0; i < BUILT_IN_PRIM_CLASSES; ++i) {
        // Each class sits at the index equal to its id, so a built-in id can be used directly as a
        // subscript, as the checks below do.
        EXPECT_EQ(c[i].classId, i);
        EXPECT_EQ(c[i].reserved(nullptr), 0) << i;
        EXPECT_EQ(c[i].released(nullptr), 0) << i;
        EXPECT_EQ(c[i].libContext, context_);
    }
    // The polygon's unsupported drawing operations are functions that answer STUBBED_OUT, not null
    // slots, so calling them is harmless but gives an error status.
    EXPECT_EQ(c[PRIM_POLYGON].oglRender(nullptr, nullptr), STUBBED_OUT);
    EXPECT_EQ(c[PRIM_POLYGON].lineDraw(nullptr, nullptr), STUBBED_OUT);
    EXPECT_EQ(c[PRIM_POLYGON].elementsBegin(nullptr), 1);
    EXPECT_EQ(c[PRIM_POLYGON].expand, nullptr);
    EXPECT_NE(c[PRIM_POLYGON].depthPlane, nullptr);
    // The sphere has a scan preparation but no scan renderer, so the presence of one slot says
    // nothing about the other.
    EXPECT_EQ(c[PRIM_SPHERE].scanRender, nullptr);
    EXPECT_NE(c[PRIM_SPHERE].scanPrepare, nullptr);
    EXPECT_EQ(c[PRIM_SPHERE].yMaxView, &defaultYMaxView);
    EXPECT_EQ(c[PRIM_SPHERE].depthPlane, nullptr);
    EXPECT_EQ(c[PRIM_LAZY].intersect, nullptr);
    // The answer differs by class: the mesh gives 0 where the polygon gives 1.
    EXPECT_EQ(c[PRIM_TRIMESH].elementsBegin(nullptr), 0);
    EXPECT_EQ(c[PRIM_BOX_NODE].bound(nullptr, 0, nullptr), 0);
    EXPECT_EQ(c[PRIM_BOX_NODE].freeFrameData(nullptr, nullptr), 0);
    EXPECT_EQ(c[PRIM_OLD_INTERFACE].prepare(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c[PRIM_OLD_INTERFACE].freeData, &freeOldIfaceData);
    EXPECT_EQ(c[PRIM_MARKER].freeData, &freeMarkerData);
    EXPECT_EQ(c[PRIM_LIST].yMax, &defaultYMax);
    // The templates belong to the process; the tables to each context.
    EXPECT_NE(builtInPrimClass(PRIM_POLYGON), &c[PRIM_POLYGON]);
    // 9 is the first id outside the built-in range, and user classes have no template here.
    EXPECT_EQ(builtInPrimClass(9), nullptr);
}

TEST_F(PrimTest, DefaultYMaxViewAnswers1OutsideScanlineAndDepth) {
    Prim* prim = make();
    float y = 0;
    // Starts at 5, a value the function does not answer below, so that the 1 after the scanline
    // call proves it was written.
    int32_t viewClass = 5;
    renderer_->type = RENDERER_LD;
    EXPECT_EQ(defaultYMaxView(renderer_, prim, renderer_->globals.viewBox, renderer_->viewMatrix,
                              &y, &viewClass),
              1);
    // Same primitive and same view as before; only the renderer type changes, and with it the
    // answer goes from 1 to 0 and the outputs become meaningful.
    renderer_->type = RENDERER_SCANLINE;
    EXPECT_EQ(defaultYMaxView(renderer_, prim, renderer_->globals.viewBox, renderer_->viewMatrix,
                              &y, &viewClass),
              0);
    EXPECT_EQ(viewClass, 1);
    EXPECT_GT(y, 0.0f);
    freePrim(prim);
}

// The polygon ray test on the unit quad in z = 5, seen along +z.
class RayPolygonTest : public CountedMemoryTest {
  protected:
    // A library context is enough here; no renderer is made, and shoot passes null as the first
    // argument of rayPolygonHit.
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
    }
    void TearDown() override {
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }
    // The ray runs along z with length dz, or along x when dz is 0, which makes it parallel to the
    // plane. A far or maxDistance of 0 means no limit: the default call still hits at distance 5.
    ZvStatus shoot(float x, float y, float dz, int32_t* found, HitRecord** hit, float far = 0.0f,
                   float maxDistance = 0.0f, int32_t count = 4) {
        RayRecord ray{};
        ray.origin[0] = x;
        ray.origin[1] = y;
        ray.direction[0] = dz == 0.0f ? 1.0f : 0.0f;
        ray.direction[2] = dz;
        ray.maxDistance = maxDistance;
        ray.rayId = 77;
        // The fixture's own address serves as the container, a value the hit record must hand back
        // unchanged.
        return rayPolygonHit(nullptr, this, count, vertices_, &plane_, context_, &ray, 1.0f, far,
                             hit, found);
    }
    LibContext* context_ = nullptr;
    float quad_[4][3] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    // These point into quad_, so a test that moves a corner there changes the polygon without
    // touching this table.
    const float* vertices_[4] = {quad_[0], quad_[1], quad_[2], quad_[3]};
    // Normal (0, 0, 1) and offset 5, so the dot product of the normal with every point of the quad
    // is 5. A test that moves corners must keep z at 5 for this to hold.
    PolyPlane plane_ = {{0, 0, 1}, 5.0f, 0, 1};
};

TEST_F(RayPolygonTest, FanTrianglesGiveTheirElementIndex) {
    struct Case {
        float x, y;
        int32_t found;
        int32_t element;
    };
    // The fan splits the quad along the diagonal y = x, and the element is the index of the
    // triangle's last vertex. (0.8, 0.2) lies in V0 V1 V2 and gives 2; (0.2, 0.8) lies in V0 V2 V3
    // and gives 3. The corner (0, 0) belongs to both, and the first triangle tried wins with 2.
    const Case cases[] = {{0.8f, 0.2f, 1, 2},
                          {0.2f, 0.8f, 1, 3},
                          {0.0f, 0.0f, 1, 2},
                          {1.5f, 0.5f, 0, 0},
                          {-0.1f, 0.5f, 0, 0}};
    for (const Case& c : cases) {
        int32_t found = -1;
        HitRecord* hit = nullptr;
        ASSERT_EQ(shoot(c.x, c.y, 1.0f, &found, &hit), 0);
        EXPECT_EQ(found, c.found) << c.x << "," << c.y;
        // A miss must leave no record behind, as there would be nothing for the caller to give
        // back.
        if (found == 0) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        EXPECT_EQ(hit->element, c.element);
        EXPECT_EQ(hit->distance, 5.0f);
        EXPECT_EQ(hit->point[0], c.x);
        EXPECT_EQ(hit->point[2], 5.0f);
        EXPECT_EQ(hit->container, this);
        EXPECT_EQ(hit->rayId, 77);
        // The caller owns the record after a hit and returns it to the context while that still
        // exists.
        giveBackHitRecord(context_, hit);
    }
}

TEST_F(RayPolygonTest, WeightsOfTheSecondTriangle) {
    int32_t found = 0;
    HitRecord* hit = nullptr;
    // With V2 - V0 = (1, 1) and V3 - V0 = (0, 1), x = 0.25 fixes beta at 0.25, and y = 0.5 = beta
    // + gamma leaves gamma at 0.25. V0 carries the remaining 0.5.
    ASSERT_EQ(shoot(0.25f, 0.5f, 1.0f, &found, &hit), 0);
    ASSERT_EQ(found, 1);
    // P = V0 + beta (V2 - V0) + gamma (V3 - V0).
    EXPECT_FLOAT_EQ(hit->weightA, 0.25f);
    EXPECT_FLOAT_EQ(hit->weightB, 0.25f);
    giveBackHitRecord(context_, hit);
}

TEST_F(RayPolygonTest, NoHitForParallelNearFarAndTooDistantRays) {
    // Starts at -1, so the first 0 below shows that a miss writes the output as well.
    int32_t found = -1;
    HitRecord* hit = nullptr;
    EXPECT_EQ(shoot(0.5f, 0.5f, 0.0f, &found, &hit), 0); // along x
    EXPECT_EQ(found, 0);
    EXPECT_EQ(shoot(0.5f, 0.5f, 0.0002f, &found, &hit), 0); // |N . d| below 0.00025
    EXPECT_EQ(found, 0);
    EXPECT_EQ(shoot(0.5f, 0.5f, -1.0f, &found, &hit), 0); // behind the origin
    EXPECT_EQ(found, 0);
    // The hit would be at distance 5, and a limit of exactly 5 already excludes it.
    EXPECT_EQ(shoot(0.5f, 0.5f, 1.0f, &found, &hit, 5.0f), 0); // at the far limit
    EXPECT_EQ(found, 0);
    EXPECT_EQ(shoot(0.5f, 0.5f, 1.0f, &found, &hit, 0.0f, 4.0f), 0); // beyond its reach
    EXPECT_EQ(found, 0);
    // Both limits now lie beyond the hit at 5, so the same ray is accepted; this shows that the
    // limits alone caused the two misses above.
    EXPECT_EQ(shoot(0.5f, 0.5f, 1.0f, &found, &hit, 6.0f, 6.0f), 0);
    EXPECT_EQ(found, 1);
    giveBackHitRecord(context_, hit);
}

int gReports = 0;
// Answers 1, which would abort the call, so a report would show both in the count and in the
// returned status.
int countReports(ZvStatus, void*) {
    ++gReports;
    return 1;
}

// The ray test goes on to the next fan triangle when one has no area, instead of failing the whole
// polygon.
TEST_F(RayPolygonTest, DegenerateTrianglesAreMissesWithoutReports) {
    // The first fan triangle collapses onto a line; the second still hits,
    // and an error callback that would abort is never asked.
    quad_[1][0] = 0.5f;
    // V0, V1 and V2 now lie at (0, 0), (0.5, 0.5) and (1, 1), all on the diagonal, so the first
    // triangle has no area. V0, V2 and V3 keep their places.
    quad_[1][1] = 0.5f;
    quad_[2][0] = 1.0f;
    quad_[2][1] = 1.0f;
    setErrorCallback(context_, countReports);
    int32_t found = 0;
    HitRecord* hit = nullptr;
    // (0.2, 0.6) is above the diagonal and so inside the intact second triangle, whose element is
    // 3.
    ASSERT_EQ(shoot(0.2f, 0.6f, 1.0f, &found, &hit), 0);
    EXPECT_EQ(gReports, 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(hit->element, 3);
    giveBackHitRecord(context_, hit);
}

} // namespace
