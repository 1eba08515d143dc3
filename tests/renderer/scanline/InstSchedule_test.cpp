// Bound propagation over a hand-built instance tree: children's bounds in
// their parents' space, inherited bounds and the infinite root.
#include <gtest/gtest.h>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/InstSchedule.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

// Fixture that replaces the root instance of a 16 by 8 scanline renderer with a tree built by
// node, for propagateBounds to walk. The original root is kept aside and put back before the
// renderer is released.
class InstScheduleTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        spec_.width = 16;
        spec_.height = 8;
        spec_.pixelAspectX = spec_.pixelAspectY = 1.0f;
        spec_.outputMode = 1;
        spec_.edgeSubsamples = 1;
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, ""),
                  0);
        // The fixture's own reference, given back in TearDown.
        takeObject(&renderer_->header);
        saved_ = renderer_->rootInstance;
    }
    void TearDown() override {
        // Only the root is released here; children hang from it through firstChild and
        // nextSibling. This happens while the renderer that the markers were made for still
        // exists.
        if (root_ != nullptr) releaseObject(&root_->header);
        renderer_->rootInstance = saved_;
        releaseObject(&renderer_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }
    // A node under parent (the tree's root when parent is null), with a box
    // when given one.
    InstMarker* node(InstMarker* parent, const float* box = nullptr) {
        // A new child goes to the front of its parent's list, so siblings are visited in reverse
        // order of creation. Without a box the marker has no INST_HAS_BOUND. A null parent
        // replaces root_, so a test should make one root.
        InstMarker* n = newInstMarker(renderer_);
        takeObject(&n->header);
        if (box != nullptr) {
            boxToBound(box, &n->bound);
            n->flags |= INST_HAS_BOUND;
        }
        if (parent == nullptr) {
            root_ = n;
            renderer_->rootInstance = n;
        } else {
            n->parent = parent;
            n->nextSibling = parent->firstChild;
            parent->firstChild = n;
        }
        return n;
    }

    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    InstMarker* saved_ = nullptr;
    InstMarker* root_ = nullptr;
    OutputSpec spec_{};
};

TEST_F(InstScheduleTest, AnEmptyParentTakesItsChildrenInItsOwnSpace) {
    InstMarker* group = node(nullptr);
    const float a[6] = {0, 0, 0, 1, 1, 1};
    const float b[6] = {0, 0, 0, 2, 2, 2};
    node(group, a);
    InstMarker* moved = node(group, b);
    moved->localMatrix[12] = 10.0f; // translated along x (row-vector matrices)
    ASSERT_EQ(propagateBounds(renderer_), 0);
    ASSERT_NE(group->flags & INST_HAS_BOUND, 0);
    float box[6];
    ASSERT_EQ(boundToBox(&group->bound, box), 0);
    // The second box spans x 0 to 2 and is moved by 10 to 10 to 12. Joined with the unit box this
    // gives x 0 to 12, and y and z 0 to 2.
    const float expected[6] = {0, 0, 0, 12, 2, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(box[i], expected[i]) << i;
    // Every child must be marked as folded into the parent's bound.
    for (InstMarker* c = group->firstChild; c != nullptr; c = c->nextSibling)
        EXPECT_NE(c->flags & INST_FOLDED, 0);
}

// Neither marker has a box, so there is nothing to build a bound from. The root becomes infinite
// and counts as having its own bound, without INST_INHERITED; the child takes that bound and
// carries both flags.
TEST_F(InstScheduleTest, UnboundedInstancesInheritAndTheRootBecomesInfinite) {
    InstMarker* top = node(nullptr);
    InstMarker* child = node(top);
    ASSERT_EQ(propagateBounds(renderer_), 0);
    EXPECT_EQ(top->bound.kind, BOUND_INFINITE);
    EXPECT_EQ(top->flags & (INST_HAS_BOUND | INST_INHERITED), INST_HAS_BOUND);
    EXPECT_EQ(child->bound.kind, BOUND_INFINITE);
    EXPECT_EQ(child->flags & (INST_HAS_BOUND | INST_INHERITED), INST_HAS_BOUND | INST_INHERITED);
}

} // namespace
