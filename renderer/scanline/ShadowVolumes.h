// Shadow volumes in the scanline renderer's frame: after the instance tree
// and its light lists are set up, every instance whose lights cast shadow
// volumes has its polygons collected (other primitives expanded into
// polygons) and gets volume instances beside it under the root, whose faces
// the span walk counts. The module registers instShadows with the core at
// load.
#pragma once

#include "renderer/system/ZvStatus.h"

struct CasterSet;
struct InstMarker;
struct Prim;
struct PolyList;
struct ProcList;
struct Renderer;

// The volumes of one instance. Primitives with Prim flag 0x800 (and the
// faces of volume instances) cast nothing.
ZvStatus instShadows(Renderer* renderer, InstMarker* instance);

// The add-primitive operation while a caster expands: its polygons join the
// renderer's current caster set, other primitives expand in turn.
ZvStatus collectCaster(Renderer* renderer, Prim* prim, const float* box);

// The volumes of the collected casters, added under the root.
ZvStatus buildShadowVolumes(Renderer* renderer, InstMarker* instance, const CasterSet* casters);

// A volume instance under the root: identity matrices, the descriptions as
// its surfaces, the caster instance's light descriptions and light list,
// the polygons as a shadow-face old-interface primitive within the box.
ZvStatus addVolumeInstance(Renderer* renderer, InstMarker* root, InstMarker* instance,
                           PolyList* polygons, ProcList* descriptions, const float* box);
