// Bounding-box nodes: the box test, pending children expanded first, shadow
// and reflection skips, ties, failing children, and the Y bucket of a y.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrimFixture.h"
#include "renderer/core/BoxNode.h"
#include "renderer/core/UpdateFF.h"

namespace {

// The order of events: "test <id>" for a ray test of a counting primitive,
// "expand <id>" for a pending expansion, "unbucket <y>" for a bucket removal.
std::vector<std::string> gEvents;

// Logs the call and reports a miss, so no hit can cut the search short and the log shows which
// children the node reached.
ZvStatus countingIntersect(RenderGlobals*, Prim* prim, void*, RayRecord*, float, float, int32_t,
                           HitRecord**, int32_t* found) {
    gEvents.push_back("test " + std::to_string(prim->attribute));
    *found = 0;
    return 0;
}

// A pending Y-sort entry of the tests: the node and the child it stands for.
struct FakeEntry {
    Prim* node;
    Prim* child;
};
// Hook that turns an opaque entry into its child, the same pointer that removeAABBoxPending is
// given to find the entry.
void* entryObject(void* entry) {
    return static_cast<FakeEntry*>(entry)->child;
}
// An expansion has two duties: put the real child into the node and take the entry off the pending
// list. The node relies on the second to run out of pending entries.
ZvStatus expandEntry(void*, void* entry) {
    auto* e = static_cast<FakeEntry*>(entry);
    gEvents.push_back("expand " + std::to_string(e->child->attribute));
    EXPECT_EQ(boxNodeAddChild(nullptr, e->node, e->child), 0);
    return removeAABBoxPending(e->node, e->child);
}
ZvStatus unbucket(void*, void*, int32_t y) {
    gEvents.push_back("unbucket " + std::to_string(y));
    return 0;
}

class BoxNodeTest : public PrimTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because registering the class needs its context_. The log is
        // global, so it is cleared for each test.
        PrimTest::SetUp();
        gEvents.clear();
        YSortHooks h{entryObject, expandEntry, unbucket};
        setYSortHooks(h);
        // The other operations stay null; only intersect is supplied for this class.
        PrimClassOps ops{};
        ops.intersect = countingIntersect;
        ASSERT_EQ(registerUserClass(context_, &ops, &countingClass_), 0);
        needs(0);
    }
    void TearDown() override {
        // The hooks are set without a context and so outlive the fixture unless they are reset
        // here.
        resetYSortHooks();
        PrimTest::TearDown();
    }
    // A node over [0, 10]^3, prepared with the identity.
    Prim* node() {
        void* data = nullptr;
        EXPECT_EQ(newBoxNodeData(context_, nullptr, &data), 0);
        auto* d = static_cast<BoxNodeData*>(data);
        d->bound.kind = BOUND_BOX;
        const float box[6] = {0, 0, 0, 10, 10, 10};
        // The bound has to be filled in before prepare, which derives the extent from it: the
        // longest edge, 10.
        std::copy(box, box + 6, d->bound.values);
        Prim* prim = add(PRIM_BOX_NODE, data);
        EXPECT_EQ(prepare(prim), 0);
        EXPECT_FLOAT_EQ(d->extent, 10.0f);
        return prim;
    }
    Prim* counting(int32_t id) {
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, nullptr, countingClass_), 0);
        // Marked as prepared already, so the node can go straight to the intersect procedure.
        prim->flags |= PRIM_RENDERER_MADE | PRIM_PREPARED;
        // The id is both the label in the log and the attribute that PRIM_SKIP_SAME_ATTR compares.
        prim->attribute = id;
        return prim;
    }
    // Takes the ray by value, so one ray can be shot several times from the same state. Answers
    // null on a miss and records a hit in hits_.
    HitRecord* shoot(Prim* box, RayRecord r, int32_t kind = 0) {
        HitRecord* hit = nullptr;
        int32_t found = 0;
        EXPECT_EQ(
            boxNodeIntersect(&renderer_->globals, box, nullptr, &r, 1.0f, 0.0f, kind, &hit, &found),
            0);
        if (found == 0) return nullptr;
        hits_.push_back(hit);
        return hit;
    }
    int16_t countingClass_ = 0;
};

TEST_F(BoxNodeTest, TheBoxDecidesWhetherChildrenAreTested) {
    Prim* box = node();
    ASSERT_EQ(boxNodeAddChild(renderer_, box, counting(1)), 0);
    // This ray runs along y = 20, z = 20 and never meets the box, so the child must not be
    // reached.
    shoot(box, ray({20, 20, 20}, {1, 0, 0}));
    EXPECT_TRUE(gEvents.empty());
    shoot(box, ray({5, 5, 5}, {1, 0, 0})); // from inside
    shoot(box, ray({-5, 5, 5}, {1, 0, 0}));
    EXPECT_EQ(gEvents, (std::vector<std::string>{"test 1", "test 1"}));
}

TEST_F(BoxNodeTest, PendingChildrenExpandBeforeAnyChildIsTested) {
    Prim* box = node();
    ASSERT_EQ(boxNodeAddChild(renderer_, box, counting(1)), 0);
    Prim* second = counting(2);
    Prim* third = counting(3);
    FakeEntry a{box, second};
    FakeEntry b{box, third};
    // The y of -1 stands for an entry in no bucket: no "unbucket" event is expected for it.
    ASSERT_EQ(addAABBoxPending(box, &a, nullptr, -1.0f), 0);
    ASSERT_EQ(addAABBoxPending(box, &b, nullptr, 2.5f), 0);
    shoot(box, ray({5, 5, 5}, {1, 0, 0}));
    // 2.5 in 16.16 fixed point is 2.5 * 65536 = 163840. Entries expand newest first, 3 and then 2,
    // and each added child goes to the head of the list. From the single child 1 the list becomes
    // 3, 1 and then 2, 3, 1, which is the order of the tests.
    const std::vector<std::string> expected = {"unbucket 163840", "expand 3", "expand 2",
                                               "test 2",          "test 3",   "test 1"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(static_cast<BoxNodeData*>(box->data)->pending, nullptr);
    // The entry is gone already, and removing it again answers 1.
    EXPECT_EQ(removeAABBoxPending(box, second), 1);
}

TEST_F(BoxNodeTest, ShadowAndReflectionSkips) {
    Prim* box = node();
    Prim* silent = counting(1);
    silent->flags |= PRIM_NO_SHADOW_RAYS;
    Prim* skipped = counting(2);
    skipped->flags |= PRIM_SKIP_SAME_ATTR;
    ASSERT_EQ(boxNodeAddChild(renderer_, box, silent), 0);
    ASSERT_EQ(boxNodeAddChild(renderer_, box, skipped), 0);
    Prim* sameTag = counting(2);
    // No node holds sameTag, so the test keeps its own reference while the ray points at it and
    // gives it back at the end.
    takeObject(&sameTag->header);
    RayRecord r = ray({5, 5, 5}, {1, 0, 0});
    r.originPrim = sameTag;
    shoot(box, r, RAY_SHADOW);
    // The attribute rule does not apply to shadow rays: child 2 is tested although the ray starts
    // on a primitive with attribute 2. For the reflection ray below the roles swap.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"test 2"}));
    gEvents.clear();
    shoot(box, r, RAY_REFLECTION);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"test 1"}));
    releaseObject(&sameTag->header);
}

TEST_F(BoxNodeTest, EqualDistancesKeepTheFirstChild) {
    Prim* box = node();
    const std::vector<float> quad = {0, 0, 8, 0, 10, 8, 10, 10, 8, 10, 0, 8};
    Prim* older = polygon(quad);
    Prim* newer = polygon(quad);
    ASSERT_EQ(boxNodeAddChild(renderer_, box, older), 0);
    ASSERT_EQ(boxNodeAddChild(renderer_, box, newer), 0);
    HitRecord* hit = shoot(box, ray({5, 4, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, newer); // children run newest first
    // The older child was prepared during the shot, so it was reached as well and lost only
    // because an equal distance does not replace the hit.
    EXPECT_NE(older->flags & PRIM_PREPARED, 0);
}

// Error callback whose non-zero answer refuses to forgive, so the failure becomes the status of
// the call.
int refuse(ZvStatus, void*) {
    return 1;
}

TEST_F(BoxNodeTest, AFailedChildIsDroppedWhenForgiven) {
    Prim* box = node();
    // Three points on one line span no plane, so the polygon has no normal and fails when the node
    // comes to use it.
    const std::vector<float> collinear = {0, 0, 8, 5, 5, 8, 10, 10, 8};
    Prim* bad = polygon(collinear);
    Prim* good = polygon({0, 0, 9, 0, 10, 9, 10, 10, 9, 10, 0, 9});
    ASSERT_EQ(boxNodeAddChild(renderer_, box, good), 0);
    ASSERT_EQ(boxNodeAddChild(renderer_, box, bad), 0);
    // One reference belongs to the fixture and one to the node.
    EXPECT_EQ(bad->header.refCount, 2);
    // The bad child was added last and is tried first, so reaching the good one at z = 9 shows
    // that the search goes on after the failure.
    HitRecord* hit = shoot(box, ray({5, 4, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, good);
    EXPECT_EQ(bad->header.refCount, 1); // the node let go of it

    // Refused, the failure is answered.
    Prim* other = node();
    // Needs a new node and polygon, since the first node has already dropped its bad child.
    ASSERT_EQ(boxNodeAddChild(renderer_, other, polygon(collinear)), 0);
    setErrorCallback(context_, refuse);
    RayRecord r = ray({5, 4, 0}, {0, 0, 1});
    HitRecord* none = nullptr;
    int32_t found = 0;
    EXPECT_NE(
        boxNodeIntersect(&renderer_->globals, other, nullptr, &r, 1.0f, 0.0f, 0, &none, &found), 0);
    EXPECT_EQ(found, 0);
    setErrorCallback(context_, nullptr);
}

TEST(YBucketTest, BucketOfA16Dot16Y) {
    struct Case {
        int32_t y;
        ZvStatus status;
        int32_t index;
    };
    // A bucket includes its upper end: 0x10000 is still in bucket 0 and 0x10001 starts bucket 1.
    // The limit of 4 is the last valid index and not a count, so 0x50000 gives 4 and one step more
    // is refused. YBUCKET_ABOVE_IMAGE is a special value with an index of its own, exempt from the
    // range check.
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {0x10000, 0, 0},
        {0x10001, 0, 1},
        {0x50000, 0, 4},
        {0x50001, BAD_BUCKET, 0},
        {-0x20000, BAD_BUCKET, 0},
        {YBUCKET_ABOVE_IMAGE, 0, YBUCKET_ABOVE_INDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int32_t index = 99;
        EXPECT_EQ(yBucketIndex(c.y, 4, &index), c.status);
        // The index is looked at only on success; a refused y promises nothing about it.
        if (c.status == 0) {
            EXPECT_EQ(index, c.index);
        }
    }
}

} // namespace
