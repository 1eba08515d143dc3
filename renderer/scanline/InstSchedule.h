// What a scanning renderer does with its instance tree before the scan:
// bounds propagated up and down the tree, a bounding-box node per instance
// for the ray tracer, and each instance's primitives scheduled in the Y-sort
// list at their projected y maximum (with the instance's end marker), or
// dropped, or kept for the ray tracer alone, by their view class. The depth
// renderer runs the same walks.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct Renderer;

// InstMarker flag bits of these walks.
constexpr int32_t INST_NO_MATRIX = 0x1;  // the bound is projected without a matrix
constexpr int32_t INST_FOLDED = 0x20;    // the bound is already in the parent's
constexpr int32_t INST_INHERITED = 0x40; // the bound is the parent's

// Children's bounds into their parents (post-order), each instance's bound
// checked against or taken from its parent (pre-order), and a second union
// pass when a bound reached outside its parent's.
ZvStatus propagateBounds(Renderer* renderer);

// A bounding-box node for every instance (shared by instances with an
// inherited bound), each added to its parent's; the root's becomes the
// renderer's root node.
ZvStatus buildRayNodes(Renderer* renderer, InstMarker** firstFailed);

// Schedules the primitives of every instance (pre-order).
ZvStatus scheduleInstances(Renderer* renderer);

// The scheduling of one instance.
ZvStatus scheduleInstance(Renderer* renderer, InstMarker* instance, void* user);
