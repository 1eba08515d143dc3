// The walk over a light's map views that the depth renderer drives: what a
// light's begin, view and end answers do to the walk.
#include <gtest/gtest.h>

#include "ProcTestKit.h"
#include "renderer/core/Camera.h"
#include "renderer/core/MapLightHooks.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/procs/LightList.h"

namespace {

// What the stand-in light answers, and what the walk saw.
struct Script {
    ZvStatus begin = 0;
    ZvStatus end = 0;
    int32_t views = 2;
    // Views handed out in the current walk. scriptedBegin sets it back to 0, and it also picks the
    // next view's letter.
    int32_t given = 0;
    int32_t ended = 0;
    int32_t rendered = 0;
};

// The operations are plain function pointers, so the script they follow has to live in one shared
// object. Each case must reset it before walking.
Script& script() {
    static Script s;
    return s;
}

ZvStatus scriptedBegin(Proc*) {
    script().given = 0;
    return script().begin;
}
ZvStatus scriptedView(Proc*, Camera*, OutputSpec*, char* name, const Camera*, const OutputSpec*) {
    // An answer of 1 means that no view is left. With two views the walk gets "a", then "b", then
    // 1.
    if (script().given >= script().views) return 1;
    name[0] = char('a' + script().given++);
    name[1] = '\0';
    return 0;
}
ZvStatus scriptedEnd(Proc*) {
    ++script().ended;
    return script().end;
}
ZvStatus countView(Renderer*, void*, const MapViewRequest& view) {
    // The letter must match the number rendered so far, so a view that is skipped, repeated or out
    // of order fails here.
    EXPECT_EQ(view.name[0], char('a' + script().rendered));
    ++script().rendered;
    return 0;
}

class MapLightsTest : public ProcFixture {
  protected:
    // The walk over one light with the scripted operations (views null: the
    // light has no view operation).
    ZvStatus walk(bool views) {
        ProcOps ops = testLightOps();
        ops.beginMap = scriptedBegin;
        ops.nextMapView = views ? scriptedView : nullptr;
        ops.endMap = scriptedEnd;
        // The class has to be registered before bindProcByName looks it up, and it stays
        // registered until after the list has been released.
        ScopedProcClass light("infinite", ops);
        Proc* proc = newProc(globals());
        EXPECT_NE(proc, nullptr);
        EXPECT_EQ(bindProcByName(context_, "infinite", proc), 0);
        RTLL* list = newRTLL(1);
        EXPECT_NE(list, nullptr);
        takeObject(&list->header);
        list->entries[0].proc = proc;
        list->count = 1;
        Renderer renderer{};
        OutputSpec outSpec{};
        renderer.outputSpec = &outSpec;
        const ZvStatus status = mapLightHooks().mapViews(&renderer, list, countView, nullptr);
        releaseObject(&list->header);
        return status;
    }
};

TEST_F(MapLightsTest, BeginViewAndEndAnswersSteerTheWalk) {
    struct Case {
        const char* name;
        ZvStatus begin, end;
        bool views;
        ZvStatus status;
        int32_t rendered, ended;
    };
    // When begin answers anything but 0, no view is rendered and end is not called; -1 fails the
    // walk, while 1 leaves its status at 0. A failing end comes after both views have been
    // rendered. A light without a view operation is still begun and ended.
    const Case cases[] = {
        {"every view, then the end", 0, 0, true, 0, 2, 1},
        {"begin -1 fails the render", -1, 0, true, FAILURE, 0, 0},
        {"begin 1 skips the light", 1, 0, true, 0, 0, 0},
        {"end -1 fails the render", 0, -1, true, FAILURE, 2, 1},
        {"no view operation: no views", 0, 0, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script() = Script{};
        script().begin = c.begin;
        script().end = c.end;
        EXPECT_EQ(walk(c.views), c.status);
        EXPECT_EQ(script().rendered, c.rendered);
        EXPECT_EQ(script().ended, c.ended);
    }
}

} // namespace
