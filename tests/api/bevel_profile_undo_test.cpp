// The bevel profile handle written, undone and redone through the recorded
// property exports: every write names a live path and nothing is deleted
// twice (the sanitizer build checks), since the part never deletes the path
// a write replaces.
#include <gtest/gtest.h>

#include <memory>

#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cBevelPart.h"
#include "geometry/cPath.h"
#include "quilo20.h"

namespace {

std::unique_ptr<cPath> HostProfile() {
    auto path = std::make_unique<cPath>(2);
    path->GetPoints()->SetSize(4);
    for (int i = 0; i < 4; ++i) {
        path->GetPoints()->SetValue(2, i, static_cast<float>(i));
        const uint16_t kind = i == 0 ? PATH_MOVE_CURVE : PATH_CURVE;
        path->GetKinds()->Add(&kind);
    }
    return path;
}

TEST(BevelProfileUndo, WrittenUndoneRedone) {
    QLOSESSION session = nullptr;
    ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
    cBevelPart part(1);
    part.Update();
    std::unique_ptr<cPath> built(part.GetProfile()); // handed back by the write below
    std::unique_ptr<cPath> host = HostProfile();
    cPath* handle = host.get();

    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    ASSERT_EQ(QLO_ObjectSetProperty(session, &part, PROPERTY_BEVEL_PROFILE, &handle, sizeof handle),
              QLO_OK);
    host.release(); // the part holds it now
    EXPECT_EQ(part.GetProfile(), handle);
    ASSERT_EQ(QLO_SessionUndo(session), QLO_OK);
    EXPECT_EQ(part.GetProfile(), built.get());
    ASSERT_EQ(QLO_SessionRedo(session), QLO_OK);
    EXPECT_EQ(part.GetProfile(), handle);
    part.GetBevelParams()->style = BEVEL_PROFILE;
    part.Update(); // the host's path is usable
    EXPECT_EQ(part.GetProfile(), handle);

    // A non-path is refused and leaves no action.
    cVertArray notAPath(2, 0);
    const void* wrong = &notAPath;
    EXPECT_NE(QLO_ObjectSetProperty(session, &part, PROPERTY_BEVEL_PROFILE, &wrong, sizeof wrong),
              QLO_OK);
    EXPECT_EQ(part.GetProfile(), handle);
    QLO_SessionClearActions(session);
    EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
}

} // namespace
