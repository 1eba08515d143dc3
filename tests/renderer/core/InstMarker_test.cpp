// The instance tree: node lifetimes, the adders, bounds, deferred grids and
// the two walks.
#include <gtest/gtest.h>

#include <string>

#include "RendererFixture.h"
#include "TestPrimClass.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/PolyList.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/system/BlockMgr.h"

namespace {

// Checks the instance tree by building small trees and reading back reference counts, flags,
// bounds and list order. Each test starts from a renderer made by the base fixture, to which SetUp
// adds an empty primitive log, a user class and a release callback, so make() works only after
// SetUp has run. Nodes and primitives hold each other: an instance list counts on its primitives,
// and an attached primitive counts on its node. Most tests follow those two counts step by step.
// Tests that work on the current or root instance leave the cleanup to the renderer's finish.
class InstTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The log outlives a single test, so it is cleared here; otherwise the checks on released
        // would include earlier tests.
        tprim::log() = tprim::Log{};
        const PrimClassOps ops = tprim::ops();
        ASSERT_EQ(registerUserClass(context_, &ops, &classId_), 0);
        setExpandCallbacks(renderer_, nullptr, tprim::released);
    }
    // The new primitive has no holder yet: one takeObject and one instAddPrim bring its count to
    // 2. A test that needs the primitive after its node lets go must take a reference of its own.
    Prim* make(float size = 1.0f) {
        Prim* prim = nullptr;
        EXPECT_EQ(createPrim(context_, &prim, tprim::newData(size), classId_), 0);
        return prim;
    }
    // The first three values are the low corner and the last three the high one: box(0, 2) gives
    // 0, 0, 0, 2, 2, 2. Tests therefore read values[0] for the low x and values[3] for the high x.
    static Bound box(float lo, float hi) {
        Bound b{};
        b.kind = BOUND_BOX;
        for (int i = 0; i < 3; ++i) {
            b.values[i] = lo;
            b.values[3 + i] = hi;
        }
        return b;
    }
    int16_t classId_ = 0;
};

// A node lives while a parent, the current pointer or a primitive holds it.
TEST_F(InstTest, NodesLiveAsLongAsTheirHolders) {
    InstMarker* node = newInstMarker(renderer_);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->flags, 0);
    EXPECT_EQ(node->owner, renderer_);
    EXPECT_EQ(node->plainFirst, 20);
    EXPECT_EQ(node->boundGrow, 20);
    // A new node has no holder either. This reference stands for the parent or current pointer
    // that would otherwise keep it.
    takeObject(&node->header);
    Prim* prim = make();
    takeObject(&prim->header); // the test's own
    ASSERT_EQ(instAddPrim(renderer_, node, prim, nullptr), 0);
    EXPECT_EQ(prim->instance, node);
    // One reference is the test's and one the primitive's, taken when it was attached.
    EXPECT_EQ(node->header.refCount, 2);
    EXPECT_EQ(prim->header.refCount, 2);
    releaseObject(&node->header); // the primitive still holds it
    EXPECT_EQ(node->header.refCount, 1);
    // Emptying the list does not detach the primitive, so the node is still held by it and remains
    // valid after this call.
    releaseInstPrims(node); // the node lets go of the primitive
    EXPECT_EQ(prim->header.refCount, 1);
    // Measured only now, with one holder left on each side, so the drop below comes from the last
    // release alone.
    const int32_t before = bytesCurr();
    releaseObject(&prim->header); // and the primitive of the node
    EXPECT_LT(bytesCurr(), before);
    EXPECT_EQ(tprim::log().released, 1);
}

// A child that a primitive still holds outlives its parent, without a
// parent pointer left dangling, and goes with its last holder.
TEST_F(InstTest, APrimitiveKeepsItsNodeAliveAfterTheParentGoes) {
    InstMarker* parent = newInstMarker(renderer_);
    InstMarker* child = newInstMarker(renderer_);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    takeObject(&parent->header);
    // The tree is linked by hand here, so both directions and the list's reference must be set up
    // together. The parent pointer itself is not counted; only the place in the child list is.
    child->parent = parent;
    parent->firstChild = child;
    takeObject(&child->header); // the parent's child list
    Prim* prim = make();
    takeObject(&prim->header); // the test's own
    ASSERT_EQ(instAddPrim(renderer_, child, prim, nullptr), 0);
    EXPECT_EQ(child->header.refCount, 2);
    // The parent's only reference goes, and the parent with it. It gives back the child list's
    // reference (2 to 1) and clears the child's parent pointer, which would otherwise point to
    // freed memory.
    releaseObject(&parent->header);
    EXPECT_EQ(child->header.refCount, 1);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(prim->instance, child);
    // The primitive drops from 2 to 1 and keeps only the test's reference, while it goes on
    // holding the child.
    releaseInstPrims(child);
    EXPECT_EQ(prim->header.refCount, 1);
    const int32_t before = bytesCurr();
    releaseObject(&prim->header); // the last holder of the child
    EXPECT_LT(bytesCurr(), before);
    EXPECT_EQ(tprim::log().released, 1);
}

// Follows the counts through two pushes and two pops. Each push makes a new current instance below
// the old one, and a pop moves the current pointer back up without removing the node from its
// parent's list.
TEST_F(InstTest, ChildrenLiveInTheirParentsListAndGoWithIt) {
    InstMarker* root = renderer_->rootInstance;
    ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
    InstMarker* child = renderer_->currentInstance;
    ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
    InstMarker* grandchild = renderer_->currentInstance;
    // The grandchild is held by its parent's list and by the current pointer. The child lost the
    // second of these when the next push moved the pointer on.
    EXPECT_EQ(grandchild->header.refCount, 2);
    EXPECT_EQ(child->header.refCount, 1);
    Prim* prim = make();
    ASSERT_EQ(instAddPrim(renderer_, grandchild, prim, nullptr), 0);
    EXPECT_EQ(grandchild->header.refCount, 3);
    renderer_->popAttributes(renderer_);
    renderer_->popAttributes(renderer_);
    EXPECT_EQ(renderer_->currentInstance, root);
    // The current pointer's reference is gone (3 to 2); the child list and the primitive still
    // hold the node.
    EXPECT_EQ(grandchild->header.refCount, 2);
    // Finishing the renderer gives everything back (checked by the fixture).
}

TEST_F(InstTest, BoundsAreCopiedThenUnitedAndUnboundedIsSticky) {
    InstMarker* node = renderer_->currentInstance;
    const Bound first = box(0.0f, 1.0f);
    Bound second = box(-2.0f, 0.5f);
    // Only the high z is raised, so the union has to be taken for each value separately: low x is
    // min(0, -2) = -2, high x max(1, 0.5) = 1 and high z max(1, 3) = 3.
    second.values[5] = 3.0f;
    instUnionBound(node, &first);
    EXPECT_EQ(node->flags & INST_HAS_BOUND, INST_HAS_BOUND);
    EXPECT_EQ(node->bound.values[3], 1.0f);
    instUnionBound(node, &second);
    EXPECT_EQ(node->bound.kind, BOUND_BOX);
    EXPECT_EQ(node->bound.values[0], -2.0f);
    EXPECT_EQ(node->bound.values[3], 1.0f);
    EXPECT_EQ(node->bound.values[5], 3.0f);
    // A null bound means unbounded: it sets INST_UNBOUNDED and takes INST_HAS_BOUND away.
    instUnionBound(node, nullptr);
    EXPECT_EQ(node->flags & (INST_HAS_BOUND | INST_UNBOUNDED), INST_UNBOUNDED);
    const Bound later = box(-100.0f, 100.0f);
    instUnionBound(node, &later);
    EXPECT_EQ(node->flags & (INST_HAS_BOUND | INST_UNBOUNDED), INST_UNBOUNDED);
    // The old value is still there, not -100: once the node is unbounded, later bounds are not
    // even merged into the stored one.
    EXPECT_EQ(node->bound.values[0], -2.0f);
}

// Adds two markers, an application geometry and a polygon list, with and without bounds, then
// walks the list from its head. The expected arrays are therefore in reverse order of the calls.
TEST_F(InstTest, AddersMakeRendererPrimitivesNewestFirst) {
    InstMarker* node = renderer_->currentInstance;
    const Bound b = box(0.0f, 2.0f);
    int appObject = 0;
    ASSERT_EQ(instAddMarker(renderer_, node, &appObject, &b), 0);
    ASSERT_EQ(instAddMarker(renderer_, node, &appObject, nullptr), 0);
    ASSERT_EQ(instAddAppGeom(renderer_, node, &appObject, &b), 0);
    PolyList* list = newPolyList(1, 3, 3, 0x1000, 0, 0);
    ASSERT_NE(list, nullptr);
    // The test keeps its own reference so that the list survives releaseInstPrims and its count
    // can still be read.
    takeObject(&list->header);
    ASSERT_EQ(instAddPolyList(renderer_, node, list, nullptr), 0);
    EXPECT_EQ(list->header.refCount, 2);
    EXPECT_EQ(node->flags & INST_EMPTY, 0);
    // Two of the four adders got no bound, and one is enough to make the whole node unbounded.
    EXPECT_EQ(node->flags & INST_UNBOUNDED, INST_UNBOUNDED);

    const int32_t classes[] = {PRIM_OLD_INTERFACE, PRIM_OLD_INTERFACE, PRIM_MARKER, PRIM_MARKER};
    const bool bounded[] = {false, true, false, true};
    int i = 0;
    for (InstPrimEntry* e = node->prims; e != nullptr; e = e->next, ++i) {
        // Stops before the arrays are read past their end if the list is too long; the check on i
        // after the loop catches one that is too short.
        ASSERT_LT(i, 4);
        EXPECT_EQ(e->prim->primClass->classId, classes[i]);
        EXPECT_EQ(e->prim->flags & PRIM_RENDERER_MADE, PRIM_RENDERER_MADE);
        EXPECT_EQ(e->prim->instance, node);
        EXPECT_EQ(e->prim->header.refCount, 1);
        // An entry has a bound only if its adder was given one, so the pointer must be tested
        // before the values are read.
        EXPECT_EQ(e->bound != nullptr, bounded[i]);
        if (bounded[i]) {
            EXPECT_EQ(e->bound->values[3], 2.0f);
        }
    }
    EXPECT_EQ(i, 4);
    // Two steps from the head is the third newest entry, the marker added without a bound. Its
    // data says so twice, by noBound and by an infinite bound.
    const auto* marker = static_cast<const MarkerData*>(node->prims->next->next->prim->data);
    EXPECT_EQ(marker->appObject, &appObject);
    EXPECT_EQ(marker->noBound, 1);
    EXPECT_EQ(marker->bound.kind, BOUND_INFINITE);
    const auto* poly = static_cast<const OldIfaceData*>(node->prims->prim->data);
    EXPECT_EQ(poly->mode, OLD_IFACE_POLY_LIST);
    EXPECT_EQ(poly->geometry, list);

    releaseIdleInstPools(node); // blocks still out: the pools stay
    EXPECT_NE(node->plainPool, nullptr);
    releaseInstPrims(node);
    EXPECT_EQ(list->header.refCount, 1); // the primitive gave its reference back
    releaseObject(&list->header);
    // With all entries given back, the same call that kept the pools above now frees both.
    releaseIdleInstPools(node);
    EXPECT_EQ(node->plainPool, nullptr);
    EXPECT_EQ(node->boundPool, nullptr);
}

// Attaching goes down the whole child tree, not just one level: the grandchild gets the node as
// well, though only the parent is passed in.
TEST_F(InstTest, AddPrimAttachesEveryChildAndKeepsTheAttachTargetClear) {
    InstMarker* node = renderer_->currentInstance;
    Prim* parent = make();
    Prim* child = make();
    Prim* grandchild = make();
    tprim::addChild(parent, child);
    tprim::addChild(child, grandchild);
    const Bound b = box(1.0f, 2.0f);
    ASSERT_EQ(instAddPrim(renderer_, node, parent, &b), 0);
    EXPECT_EQ(renderer_->attachInstance, nullptr);
    for (Prim* p : {parent, child, grandchild})
        EXPECT_EQ(p->instance, node);
    // The flag marks primitives that the adders create themselves; this one was made by the
    // caller.
    EXPECT_EQ(parent->flags & PRIM_RENDERER_MADE, 0);
    // The node already had 2 references, and each of the three attached primitives adds one.
    EXPECT_EQ(node->header.refCount, 2 + 3);
    EXPECT_EQ(node->bound.values[0], 1.0f);
}

// A child that refuses attachment: the failure carries PRIMITIVE_ERROR and
// the entry goes back.
ZvStatus refuseChildren(Renderer*, Prim*, PrimChildProc) {
    return NO_MEMORY;
}

TEST_F(InstTest, FailedAttachmentAddsNothing) {
    InstMarker* node = renderer_->currentInstance;
    Prim* prim = make();
    // The class record is reached through a pointer, so this swap changes the class and not just
    // this primitive. It has to be undone before the test ends.
    prim->primClass->forEachChild = refuseChildren;
    EXPECT_EQ(instAddPrim(renderer_, node, prim, nullptr), PRIMITIVE_ERROR | NO_MEMORY);
    EXPECT_EQ(node->prims, nullptr);
    EXPECT_EQ(prim->instance, nullptr);
    EXPECT_EQ(node->flags & INST_EMPTY, INST_EMPTY);
    prim->primClass->forEachChild = tprim::forEachChild;
    // The failed add left no holder behind, so the primitive is freed directly rather than by
    // releasing a reference.
    freePrim(prim);
}

// A grid on its node's deferred list withdraws there when the node's list
// lets go of it, and is freed with the node, its children's instance
// references balanced.
TEST_F(InstTest, DeferredGridIsFreedWithItsNode) {
    // Gives the built-in grid class the test's functions, so that a grid can be created from the
    // test's own data and have children added.
    tprim::fillClass(&context_->primClasses[PRIM_GRID]);
    ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
    InstMarker* node = renderer_->currentInstance;
    Prim* grid = nullptr;
    ASSERT_EQ(createPrim(context_, &grid, tprim::newData(1.0f), PRIM_GRID), 0);
    Prim* cell = make();
    tprim::addChild(grid, cell);
    ASSERT_EQ(instAddPrim(renderer_, node, grid, nullptr), 0);
    ASSERT_EQ(instDeferGrid(renderer_, grid), 0);
    ASSERT_NE(node->deferred, nullptr);
    EXPECT_EQ(node->deferred->prim, grid);
    EXPECT_EQ(node->deferred->mark, 0);
    // Two references are the child list's and the current pointer's, the other two the grid's and
    // the cell's.
    EXPECT_EQ(node->header.refCount, 2 + 2);

    // The node's primitive list lets go: the grid withdraws onto the deferred
    // entry instead of going.
    InstPrimEntry* entry = node->prims;
    // The head is cleared before the entry is freed, so the node never points to an entry that has
    // gone. The list's reference to the grid is then released by hand.
    node->prims = nullptr;
    freeInstPrimEntry(node, entry);
    releaseObject(&grid->header);
    // The mark goes from 0 to 1 and the grid stays alive with a single reference, the deferred
    // entry's.
    EXPECT_EQ(node->deferred->mark, 1);
    EXPECT_EQ(grid->header.refCount, 1);
    EXPECT_EQ(grid->instance, nullptr);
    EXPECT_EQ(cell->instance, node);
    // The count fell from 4 to 2: the references of both the grid and the cell are given back,
    // even though the cell still points to the node.
    EXPECT_EQ(node->header.refCount, 2);
    EXPECT_EQ(tprim::log().released, 0);
    renderer_->popAttributes(renderer_);
    // The renderer's finish frees node, grid and cell (the fixture checks).
}

TEST_F(InstTest, GridsAreDeferredOnlyForScanlineAndDepthRenderers) {
    Prim* grid = make();
    ASSERT_EQ(instAddPrim(renderer_, renderer_->currentInstance, grid, nullptr), 0);
    // A renderer type that does not defer is no failure: the call answers 0 and leaves the list
    // empty, so only node->deferred shows the difference.
    renderer_->type = RENDERER_OGL;
    EXPECT_EQ(instDeferGrid(renderer_, grid), 0);
    EXPECT_EQ(renderer_->currentInstance->deferred, nullptr);
    renderer_->type = RENDERER_DEPTH;
    EXPECT_EQ(instDeferGrid(renderer_, grid), 0);
    EXPECT_NE(renderer_->currentInstance->deferred, nullptr);
    renderer_->type = RENDERER_SCANLINE;
}

// The walks.
ZvStatus record(Renderer*, InstMarker* node, void* user) {
    // The node's appNode carries a letter instead of a real pointer. It is appended before the
    // status is chosen, so the node that stops the walk appears in the string too.
    auto* seen = static_cast<std::string*>(user);
    *seen += static_cast<char>(reinterpret_cast<intptr_t>(node->appNode));
    return node->appNode == reinterpret_cast<void*>('s') ? 77 : 0;
}

// Builds the tree by pushing and popping attributes, as a scene would. Every push needs its pop,
// or the next node would land one level too deep.
class TraverseTest : public InstTest {
  protected:
    // r with children a and b (b pushed last), a with children c and d.
    void SetUp() override {
        InstTest::SetUp();
        // Before the first push the root is the current instance, so this names the root.
        name('r');
        push('a');
        push('c');
        pop();
        push('d');
        pop();
        pop();
        push('b');
        pop();
    }
    void name(char c) { renderer_->currentInstance->appNode = reinterpret_cast<void*>(c); }
    void push(char c) {
        ASSERT_EQ(renderer_->pushAttributes(renderer_), 0);
        name(c);
    }
    void pop() { renderer_->popAttributes(renderer_); }
};

// New children go to the front of the list, so b comes before a, and d before c. Pre-order gives
// r, b, a, d, c and post-order b, d, c, a, r.
TEST_F(TraverseTest, PreAndPostOrderVisitNewestChildFirst) {
    std::string pre;
    EXPECT_EQ(ourTraverse(renderer_, renderer_->rootInstance, record, &pre), 0);
    EXPECT_EQ(pre, "rbadc");
    std::string post;
    EXPECT_EQ(appTraverse(renderer_, renderer_->rootInstance, record, &post), 0);
    EXPECT_EQ(post, "bdcar");
    // A walk without a visitor is allowed and answers 0.
    EXPECT_EQ(ourTraverse(renderer_, renderer_->rootInstance, nullptr, nullptr), 0);
}

// The root's first child is b, its sibling is a, and the first child of a is d. That node is
// renamed to s, the letter for which record answers 77. Neither walk reaches c, and post-order
// does not get back to a or r.
TEST_F(TraverseTest, ANonZeroStatusStopsTheWalk) {
    // d answers 77: pre-order has seen r, b, a and d; post-order b and d.
    for (InstMarker* n = renderer_->rootInstance->firstChild->nextSibling->firstChild; n != nullptr;
         n = nullptr)
        n->appNode = reinterpret_cast<void*>('s');
    std::string pre;
    EXPECT_EQ(ourTraverse(renderer_, renderer_->rootInstance, record, &pre), 77);
    EXPECT_EQ(pre, "rbas");
    std::string post;
    EXPECT_EQ(appTraverse(renderer_, renderer_->rootInstance, record, &post), 77);
    EXPECT_EQ(post, "bs");
}

} // namespace
