// Deferred primitives: scheduling at their y maximum, expansion when the
// scan reaches them, what their children inherit, and instance end markers.
#include "ScanFixture.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ViewBox.h"
#include "renderer/scanline/Deferred.h"
#include "renderer/system/ErrorReport.h"

namespace {

// What the test classes saw.
struct Seen {
    int32_t expands = 0;
    // A nonzero status makes expandOne return it before it adds a child.
    ZvStatus expandAnswer = 0;
    float boxLo[2] = {0, 0}; // the x and y limits yMaxView was given
    float boxHi[2] = {0, 0};
    std::vector<int32_t> scannedOn; // the scan line of every scanRender
    // The fixture's reset leaves this 0; yMaxViewOf hands it back through its last argument.
    int32_t viewClass = 0;          // answered by yMaxView
    Prim* child = nullptr;          // added by an expansion
    const float* childBox = nullptr;
    std::vector<Prim*> nodeChildren;
};

// The class callbacks are plain functions without a pointer to the fixture, so they share this one
// record. It outlives a test and has to be reset before each.
Seen& seen() {
    static Seen s;
    return s;
}

// The call is counted before the status is looked at, so a failed expansion counts too. The child
// goes through the renderer's own addPrim, as a real expansion's children would.
ZvStatus expandOne(Renderer* r, Prim*) {
    ++seen().expands;
    if (seen().expandAnswer != 0) return seen().expandAnswer;
    if (seen().child == nullptr) return 0;
    return r->addPrim(r, seen().child, seen().childBox);
}
ZvStatus scanOne(Renderer* r, Prim*, void*) {
    // Records the line the scan stands on, which can differ from the line the primitive's own y
    // maximum would give.
    seen().scannedOn.push_back(rendererSkeleton(r)->line);
    return 0;
}
// A primitive's y maximum is its attribute word, in lines.
ZvStatus yMaxOf(Prim* p, const ViewBox*, const float*, float* y) {
    *y = static_cast<float>(p->attribute);
    return 0;
}
// Keeps the x and y limits it was handed, so that a test can see how the scheduler narrowed the
// view box, and answers the attribute word unclamped.
ZvStatus yMaxViewOf(Renderer*, Prim* p, const ViewBox* box, const float*, float* y, int32_t* c) {
    for (int i = 0; i < 2; ++i) {
        seen().boxLo[i] = box->lo[i];
        seen().boxHi[i] = box->hi[i];
    }
    *y = static_cast<float>(p->attribute);
    *c = seen().viewClass;
    return 0;
}
ZvStatus noChildren(Renderer*, Prim*, PrimChildProc) {
    return 0;
}
ZvStatus prepared(Renderer*, Prim*, void*) {
    return 0;
}
ZvStatus nodeAddChild(Renderer*, Prim*, Prim* child) {
    seen().nodeChildren.push_back(child);
    return 0;
}

// A null scanRender makes a primitive that can only be expanded; otherwise the two classes are the
// same.
PrimClass testClass(bool scans) {
    PrimClass c{};
    c.expand = expandOne;
    c.scanRender = scans ? scanOne : nullptr;
    c.yMax = yMaxOf;
    c.yMaxView = yMaxViewOf;
    c.forEachChild = noChildren;
    c.prepare = prepared;
    c.addChild = nodeAddChild;
    return c;
}

// Owns three primitives and the two classes they point to. A test picks a primitive's role with
// prim(), schedules it or adds it as a child, and TearDown checks that each reference taken on the
// way was given back.
class DeferredTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        seen() = Seen{};
        ASSERT_TRUE(make(sfix::outSpec(16, 10, 1)));
        scanClass_ = testClass(true);
        expandClass_ = testClass(false);
        for (Prim*& p : prims_)
            p = sfix::newTestPrim();
    }
    void TearDown() override {
        // Scheduled elements go first, while the primitives they point to are still alive.
        if (skeleton_ != nullptr) emptyYSortList(skeleton_, skeleton_->ySort);
        for (Prim* p : prims_) {
            // Test primitives free only themselves: their links go by hand.
            if (p->instance != nullptr) releaseObject(&p->instance->header);
            // A link to the primitive itself, or one flagged as uncounted, never took a reference,
            // so releasing it would drop the count too far.
            if (p->linkA != nullptr && p->linkA != p && (p->flags & PRIM_LINK_A_UNCOUNTED) == 0)
                releaseObject(&p->linkA->header);
            if (p->linkB != nullptr && p->linkB != &p->header) releaseObject(p->linkB);
            // With the links gone, only the fixture's own reference may be left.
            EXPECT_EQ(p->header.refCount, 1);
            releaseObject(&p->header);
        }
        ScanTest::TearDown();
    }
    // The y maximum goes into the attribute word, where yMaxOf and yMaxViewOf read it back.
    Prim* prim(int i, bool scans, int32_t yMax) {
        prims_[i]->primClass = scans ? &scanClass_ : &expandClass_;
        prims_[i]->attribute = yMax;
        return prims_[i];
    }
    // Counts the elements in the buckets only; primitives on the pending list do not show up here.
    int32_t scheduledCount() const {
        int32_t n = 0;
        for (int32_t b = 0; b < skeleton_->ySort->bucketCount; ++b)
            n += skeleton_->ySort->buckets[b].count;
        return n;
    }
    PrimClass scanClass_{};
    PrimClass expandClass_{};
    Prim* prims_[3] = {};
};

TEST_F(DeferredTest, AChildAboveTheCurrentLineIsHandledOnThatLine) {
    Prim* parent = prim(0, false, 8);
    seen().child = prim(1, true, 9);
    float y = 8.0f;
    YSortElement* element = nullptr;
    ASSERT_EQ(addINYSM(renderer_, parent, &y, 0, &element), 0);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(aascan(renderer_), 0);
    EXPECT_EQ(seen().expands, 1);
    EXPECT_EQ(seen().scannedOn, std::vector<int32_t>{7});
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
}

TEST_F(DeferredTest, InstancePrimitivesAreClampedToTheRasterAndClassMinus1WaitsForNothing) {
    Prim* p = prim(0, true, 40);
    float y = 40.0f;
    YSortElement* element = nullptr;
    ASSERT_EQ(addINYSM(renderer_, p, &y, -1, &element), 0);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(scheduledCount(), 0);
    ASSERT_EQ(addINYSM(renderer_, p, &y, 0, &element), 0);
    // The raster has 10 lines, so 40 is clamped to 10, and a maximum of 10 waits in bucket 9, the
    // top line.
    EXPECT_EQ(y, 10.0f);
    EXPECT_EQ(skeleton_->ySort->buckets[9].first, element);
}

TEST_F(DeferredTest, ALazyBoxBelowTheRasterIsNeverExpandedWithoutRayTracing) {
    // A box far below the view in camera space.
    const float box[6] = {-10, -100000, 1000, 10, -90000, 1010};
    for (bool rays : {false, true}) {
        SCOPED_TRACE(rays);
        // Both rounds share the record, and the first has left a child and a box in it.
        seen() = Seen{};
        InstMarker* instance = nullptr;
        Prim* parent = prim(0, false, 8);
        if (rays) {
            renderer_->flags = RENDERER_FLAG_RAY_TRACE;
            instance = newInstMarker(renderer_);
            takeObject(&instance->header);
            instance->rayNode = prims_[2];
            parent->instance = instance;
        }
        Prim* lazy = prim(1, false, 5);
        seen().child = lazy;
        seen().childBox = box;
        // Set by hand in place of a running expansion: addExpandedPrim takes the parent, and what
        // the child inherits, from here.
        skeleton_->expanding = parent;
        ASSERT_EQ(addExpandedPrim(renderer_, lazy, box), 0);
        skeleton_->expanding = nullptr;
        EXPECT_EQ(seen().expands, 0);
        EXPECT_EQ(scheduledCount(), 0);
        EXPECT_EQ(skeleton_->pendingCount, rays ? 1 : 0) << "kept for the ray tracer alone";
        if (rays) {
            // The ray tracer reaching it expands it then.
            ASSERT_EQ(skeleton_->pending->payload, lazy);
            // Without this, expanding the lazy primitive would add the primitive to itself.
            seen().child = nullptr;
            ASSERT_EQ(rtExpand(renderer_, lazy), 0);
            EXPECT_EQ(seen().expands, 1);
            EXPECT_EQ(skeleton_->pendingCount, 0);
            // The reference taken above was the parent's. Clearing the pointer keeps TearDown from
            // releasing it a second time.
            parent->instance = nullptr;
            releaseObject(&instance->header);
        }
    }
}

TEST_F(DeferredTest, ChildrenInheritInstanceLinksAndIds) {
    Prim* parent = prim(0, false, 8);
    Prim* node = prims_[2];
    InstMarker* instance = newInstMarker(renderer_);
    // A new marker starts without references; this one stands for the parent's, and the child's
    // makes the count of 2 checked below.
    takeObject(&instance->header);
    parent->instance = instance;
    parent->linkA = node;
    parent->linkB = &node->header;
    // One reference for each of the parent's two links, since the fields were set directly.
    takeObject(&node->header);
    takeObject(&node->header);
    skeleton_->lastPrimId = 41;
    Prim* child = prim(1, true, 5);
    child->flags = PRIM_REVERSED;
    skeleton_->expanding = parent;
    ASSERT_EQ(addExpandedPrim(renderer_, child, nullptr), 0);
    EXPECT_EQ(child->instance, instance);
    EXPECT_EQ(instance->header.refCount, 2);
    EXPECT_EQ(child->linkA, node);
    EXPECT_EQ(child->linkB, &node->header);
    // One of the fixture, two of the parent's links and two of the child's.
    EXPECT_EQ(node->header.refCount, 5);
    EXPECT_EQ(child->primId, 41) << "the previous primitive's id";
    EXPECT_NE(child->flags & PRIM_CAMERA_SPACE, 0);
    EXPECT_EQ(scheduledCount(), 1);
    emptyYSortList(skeleton_, skeleton_->ySort);

    // A grid parent that is its own tree link is held without a reference.
    Prim* grid = prim(2, false, 8);
    releaseObject(&node->header);
    releaseObject(&node->header);
    parent->linkA = nullptr;
    parent->linkB = nullptr;
    grid->flags = PRIM_IS_GRID;
    grid->linkA = grid;
    Prim* gridChild = parent;
    gridChild->primId = 7;
    gridChild->instance = nullptr;
    releaseObject(&instance->header);
    skeleton_->expanding = grid;
    const int32_t before = grid->header.refCount;
    ASSERT_EQ(addExpandedPrim(renderer_, gridChild, nullptr), 0);
    EXPECT_EQ(gridChild->linkA, grid);
    EXPECT_NE(gridChild->flags & PRIM_LINK_A_UNCOUNTED, 0);
    // A counted link would raise this by one. The flag on the child records that there is nothing
    // to release.
    EXPECT_EQ(grid->header.refCount, before);
    EXPECT_EQ(skeleton_->lastPrimId, 7) << "an id of its own becomes the last";
    skeleton_->expanding = nullptr;
    grid->linkA = nullptr;
}

TEST_F(DeferredTest, TheDepthRendererDropsChildrenKeptOutOfDepthMaps) {
    Prim* parent = prim(0, false, 8);
    Prim* child = prim(1, true, 5);
    child->flags = PRIM_NO_DEPTH_MAP;
    skeleton_->expanding = parent;
    renderer_->type = RENDERER_DEPTH;
    ASSERT_EQ(addExpandedPrim(renderer_, child, nullptr), 0);
    EXPECT_EQ(scheduledCount(), 0);
    // The same child with the same flag is now scheduled, so the renderer's type alone decides.
    renderer_->type = RENDERER_SCANLINE;
    ASSERT_EQ(addExpandedPrim(renderer_, child, nullptr), 0);
    EXPECT_EQ(scheduledCount(), 1);
    skeleton_->expanding = nullptr;
}

TEST_F(DeferredTest, EndMarkersKillTheirInstanceAndItsChildInstances) {
    InstMarker* root = renderer_->rootInstance;
    ASSERT_EQ(pushAttributes(renderer_), 0);
    // The pushes nest: b is pushed inside a, and after two pops c is pushed beside a, under the
    // root.
    InstMarker* a = renderer_->currentInstance;
    ASSERT_EQ(pushAttributes(renderer_), 0);
    InstMarker* b = renderer_->currentInstance;
    ASSERT_EQ(popAttributes(renderer_), 0);
    ASSERT_EQ(popAttributes(renderer_), 0);
    ASSERT_EQ(pushAttributes(renderer_), 0);
    InstMarker* c = renderer_->currentInstance;
    ASSERT_EQ(popAttributes(renderer_), 0);
    // The test's own references keep the markers readable after the tree has let go of them.
    for (InstMarker* i : {a, b, c})
        takeObject(&i->header);

    ASSERT_EQ(addINYSMarker(renderer_, a, 0.5f), 0);
    EXPECT_EQ(scheduledCount(), 0) << "a y minimum below 1 gets no marker";
    ASSERT_EQ(addINYSMarker(renderer_, a, 3.5f), 0);
    EXPECT_EQ(skeleton_->ySort->buckets[2].count, 1);
    ASSERT_EQ(aascan(renderer_), 0);
    EXPECT_NE(a->flags & INST_KILLED, 0);
    EXPECT_NE(b->flags & INST_KILLED, 0);
    EXPECT_EQ(c->flags & INST_KILLED, 0);
    // Killing a unlinks it from the root and takes b along, which leaves c as the only child.
    EXPECT_EQ(root->firstChild, c);
    EXPECT_EQ(c->nextSibling, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->header.refCount, 1) << "only the test holds it now";
    EXPECT_EQ(b->header.refCount, 1);
    EXPECT_EQ(killINYSM(renderer_, a), 0) << "killed once only";
    for (InstMarker* i : {a, b, c})
        releaseObject(&i->header);
}

std::vector<ZvStatus>& reported() {
    static std::vector<ZvStatus> r;
    return r;
}
// Answering 0 lets the frame continue; the status is kept so the test can compare it.
int32_t forgive(ZvStatus status, void*) {
    reported().push_back(status);
    return 0;
}

TEST_F(DeferredTest, AFailedExpansionIsReportedAndTheFrameGoesOn) {
    // The list is static and outlives a test, so it starts empty here.
    reported().clear();
    setErrorCallback(context_, forgive);
    seen().expandAnswer = FAILURE;
    Prim* parent = prim(0, false, 8);
    float y = 8.0f;
    YSortElement* element = nullptr;
    ASSERT_EQ(addINYSM(renderer_, parent, &y, 0, &element), 0);
    EXPECT_EQ(aascan(renderer_), 0);
    EXPECT_EQ(seen().expands, 1);
    // The callback gets the expansion's status combined with RENDER_ERROR, and just once.
    EXPECT_EQ(reported(), std::vector<ZvStatus>{RENDER_ERROR | FAILURE});
    EXPECT_EQ(sfix::log().frameEnds, 1);
}

TEST_F(DeferredTest, ScheduledPrimitivesSeeTheViewBoxNarrowedToTheCropWindow) {
    // The crop window of the renderer's output record, set up as the
    // output descriptor does it.
    spec_.outputFlags = OUTPUT_CROP;
    spec_.cropX = 4;
    spec_.cropY = 2;
    spec_.cropWidth = 6;
    spec_.cropHeight = 3;
    OutputDesc* cropped = nullptr;
    ASSERT_EQ(createOutputDesc(&spec_, renderer_, 0, &cropped), 0);
    // The descriptor itself is not needed: the test relies on the crop window its creation left
    // with the renderer.
    releaseObject(&cropped->header);
    Prim* p = prim(0, true, 12);
    float y = 0.0f;
    YSortElement* element = nullptr;
    ASSERT_EQ(schedulePrim(renderer_, p, &y, &element), 0);
    // Columns 4 to 10; lines 10 - 3 - 2 = 5 to 10 - 2 = 8.
    EXPECT_EQ(seen().boxLo[0], 4.0f);
    EXPECT_EQ(seen().boxHi[0], 10.0f);
    EXPECT_EQ(seen().boxLo[1], 5.0f);
    EXPECT_EQ(seen().boxHi[1], 8.0f);
    ASSERT_NE(element, nullptr);
    // The primitive answers 12, and y is clamped to the raster's 10 lines, not to the crop
    // window's upper limit of 8.
    EXPECT_EQ(y, 10.0f) << "at most the line after the current one";
}

} // namespace
