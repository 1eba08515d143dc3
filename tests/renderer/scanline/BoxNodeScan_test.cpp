// The scan's side of a bounding-box node's pending children: the primitive
// of an element, its removal from the bucket it waits in, and its expansion
// right away.
#include "ScanFixture.h"
#include "renderer/core/BoxNode.h"

namespace {

int32_t gReached = 0;

ZvStatus countReached(Renderer*, void*) {
    ++gReached;
    return 0;
}

class BoxNodeScanTest : public ScanTest {
  protected:
    void SetUp() override {
        ScanTest::SetUp();
        gReached = 0;
        ASSERT_TRUE(make(sfix::outSpec(16, 8, 1)));
    }
    // An element of the given payload scheduled at line y.
    YSortElement* element(void* payload, int32_t line) {
        auto* e = static_cast<YSortElement*>(getBlock(skeleton_->elementPool));
        *e = YSortElement{};
        e->reached = countReached;
        e->payload = payload;
        EXPECT_EQ(addToYSortList(skeleton_->ySort, e, line * 65536 + 0x8000), 0);
        return e;
    }
};

TEST_F(BoxNodeScanTest, APendingElementLeavesItsBucketAndRunsAtOnce) {
    int a = 0, b = 0, c = 0;
    YSortElement* first = element(&a, 3);
    YSortElement* middle = element(&b, 3);
    YSortElement* last = element(&c, 3);
    const YSortHooks& h = ySortHooks();
    EXPECT_EQ(h.entryObject(middle), &b);
    EXPECT_EQ(h.removeFromYBucket(skeleton_, middle, 3 * 65536 + 0x8000), 0);
    EXPECT_EQ(skeleton_->ySort->buckets[3].count, 2);
    EXPECT_EQ(h.removeFromYBucket(skeleton_, middle, 3 * 65536 + 0x8000), 1); // gone already
    EXPECT_EQ(h.expandEntry(skeleton_, middle), 0);
    EXPECT_EQ(gReached, 1);
    // The others still run when the scan reaches their line.
    std::vector<void*> left;
    while (YSortElement* e = popBucket(skeleton_->ySort, 3)) {
        left.push_back(e->payload);
        putBlock(skeleton_->elementPool, e);
    }
    EXPECT_EQ(left, (std::vector<void*>{&c, &a}));
    (void)first;
    (void)last;
    EXPECT_EQ(sfix::inUse(skeleton_->elementPool), 0);
}

} // namespace
