// The application object of the current instance: its flags and bound, and
// the order in which its lists are read through the registered readers.
#include <gtest/gtest.h>

#include <string>

#include "RendererFixture.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/InstanceApp.h"
#include "renderer/core/SceneState.h"

namespace {

// What the readers saw and answer.
struct ReaderLog {
    // One letter for each reader call, L for lights and S for surfaces, so a single comparison
    // checks both which readers ran and in what order.
    std::string order;
    // Set by the light reader only.
    InstMarker* instance = nullptr;
    ZvStatus lightsAnswer = 0;
    ZvStatus surfacesAnswer = 0;
};
// The readers get no user pointer, so they reach their log through this function. The one static
// object is shared by all tests.
ReaderLog& readerLog() {
    static ReaderLog log;
    return log;
}
ZvStatus readLights(Renderer* /*renderer*/, InstMarker* instance) {
    readerLog().order += 'L';
    readerLog().instance = instance;
    return readerLog().lightsAnswer;
}
ZvStatus readSurfaces(Renderer* /*renderer*/, InstMarker* /*instance*/) {
    readerLog().order += 'S';
    return readerLog().surfacesAnswer;
}

// The readers are registered globally rather than on the renderer. SetUp therefore installs them
// with a fresh log, and TearDown removes them before the renderer goes, so no later test runs with
// them.
class InstanceAppTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        readerLog() = ReaderLog{};
        setInstListReaders(InstListReaders{readLights, readSurfaces});
    }
    void TearDown() override {
        resetInstListReaders();
        RendererTest::TearDown();
    }
};

TEST_F(InstanceAppTest, ObjectAndBoundGoToTheCurrentInstance) {
    ASSERT_EQ(pushAttributes(renderer_), 0);
    InstMarker* child = renderer_->currentInstance;
    ASSERT_EQ(child->flags, INST_EMPTY);
    int object = 0;
    const Bound box = {BOUND_BOX, {-1, -2, -3, 1, 2, 3}};
    ASSERT_EQ(setInstanceApp(renderer_, &object, &box), 0);
    EXPECT_EQ(readerLog().order, "LS");
    EXPECT_EQ(readerLog().instance, child);
    EXPECT_EQ(child->appNode, &object);
    // The object took INST_EMPTY away and the box added INST_HAS_BOUND.
    EXPECT_EQ(child->flags, INST_HAS_BOUND);
    EXPECT_EQ(child->bound.kind, BOUND_BOX);
    EXPECT_EQ(child->bound.values[5], 3.0f);

    // The stored bound is united with what is added afterwards.
    const Bound more = {BOUND_BOX, {0, 0, 0, 5, 1, 1}};
    instUnionBound(child, &more);
    // Low x stays at min(-1, 0) = -1 and high x grows to max(1, 5) = 5.
    EXPECT_EQ(child->bound.values[0], -1.0f);
    EXPECT_EQ(child->bound.values[3], 5.0f);
}

// The two arguments act separately: a null object leaves INST_EMPTY set, and a null bound adds
// INST_UNBOUNDED.
TEST_F(InstanceAppTest, WithoutObjectOrBoundTheInstanceStaysEmptyAndUnbounded) {
    ASSERT_EQ(pushAttributes(renderer_), 0);
    InstMarker* child = renderer_->currentInstance;
    ASSERT_EQ(setInstanceApp(renderer_, nullptr, nullptr), 0);
    EXPECT_EQ(child->appNode, nullptr);
    EXPECT_EQ(child->flags, INST_EMPTY | INST_UNBOUNDED);
    // Unbounded for good.
    const Bound box = {BOUND_BOX, {0, 0, 0, 1, 1, 1}};
    instUnionBound(child, &box);
    EXPECT_EQ(child->flags & INST_HAS_BOUND, 0);
}

TEST_F(InstanceAppTest, AFailingLightReadLeavesTheSurfacesUnread) {
    readerLog().lightsAnswer = TERMINATE;
    int object = 0;
    // The reader's status comes back unchanged, with no error class added to it.
    EXPECT_EQ(setInstanceApp(renderer_, &object, nullptr), TERMINATE);
    EXPECT_EQ(readerLog().order, "L");

    // The fresh log also sets the light answer back to 0; without that the second call would stop
    // at the lights again.
    readerLog() = ReaderLog{};
    readerLog().surfacesAnswer = NO_MEMORY;
    EXPECT_EQ(setInstanceApp(renderer_, &object, nullptr), NO_MEMORY);
    EXPECT_EQ(readerLog().order, "LS");
}

TEST_F(InstanceAppTest, WithoutRegisteredReadersNothingIsRead) {
    resetInstListReaders();
    int object = 0;
    EXPECT_EQ(setInstanceApp(renderer_, &object, nullptr), 0);
    EXPECT_EQ(readerLog().order, "");
    EXPECT_EQ(renderer_->currentInstance->lightDescs, nullptr);
    // The object is stored even though there is nothing to read the lists with.
    EXPECT_EQ(renderer_->currentInstance->appNode, &object);
}

} // namespace
