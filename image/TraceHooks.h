// What outline tracing asks of the geometry built above the images: turning
// the fitted outlines into a group whose part is an extrusion of them.
// geometry/TracedOutlineGroup.cpp fills the entry at load; until then it is
// null and tracing answers the class library's not-supported exception.
#pragma once

#include <vector>

#include "core/Vector3.h"

class cQLOobj;

// One fitted outline as a chain of cubic control points, 3k + 1 for k
// segments: all four of the first segment, then the last three of each
// further one. Coordinates are pixels with y growing upward.
using OutlineChain = std::vector<Vector3>;
using TracedOutlines = std::vector<OutlineChain>;

struct TraceHooks {
    // A new group holding the outlines as the contours of an extrusion; the
    // caller owns it. Called with at least one outline.
    cQLOobj* (*makeOutlineGroup)(const TracedOutlines& outlines);
};

const TraceHooks& GetTraceHooks();
void SetTraceHooks(const TraceHooks& hooks);
