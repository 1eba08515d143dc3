// The shapes of outline tracing: a group whose part is an extrusion with one
// contour per traced outline. This module fills the image module's trace
// hooks at load.
#include <cstdint>
#include <memory>

#include "core/cQLOobarray.h"
#include "geometry/TracedContours.h"
#include "geometry/cExtrusion.h"
#include "image/TraceHooks.h"
#include "image/TraceOutlines.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

namespace {

// The extrusion is made with room for every outline an image can give; the
// paths the outlines leave unused are deleted and the list shrunk to fit.
cQLOobj* makeOutlineGroup(const TracedOutlines& outlines) {
    auto extrusion = std::make_unique<cExtrusion>(kMaxTracedOutlines);
    extrusion->SetContourSegments(kTracedCurveSegments);
    fillTracedContours(*extrusion->GetContours(), outlines);
    auto group = std::make_unique<cGroup>(1);
    const int32_t follows = 0;
    extrusion->SetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, sizeof follows);
    group->SetPart(extrusion.release());
    return group.release();
}

[[maybe_unused]] const bool kRegistered = [] {
    TraceHooks hooks{};
    hooks.makeOutlineGroup = makeOutlineGroup;
    SetTraceHooks(hooks);
    return true;
}();

} // namespace
