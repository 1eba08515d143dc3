// What parts and lights hand to a high-quality render. The render bridge,
// which lives above the scene folder, implements it; the scene walks call
// through it, so the scene folder never includes the bridge.
#pragma once

#include <cstdint>

struct BoundingBox;
struct Prim;
struct Renderer;
class cGroup;
class cPart;

class HQRenderTarget {
  public:
    virtual ~HQRenderTarget() = default;
    // Registers the part as a lazy object bounded by a copy of the box; the
    // renderer later calls the part's EmitHQ. A renderer failure raises the
    // render exception.
    virtual void AddBoundedPart(cPart* part, const BoundingBox& box) = 0;
    // The renderer of the current pass.
    virtual Renderer* GetRenderer() = 0;
    // The vertex-channel mask the scene material of the id needs, with
    // position (0x2) and normal (0x8) added.
    virtual int32_t GetMaterialFormat(int32_t materialId) = 0;
    // Stores the render's running primitive number in the primitive's
    // attribute word and advances it.
    virtual void NumberPrim(Prim* primitive) = 0;
    // Hands over a generated group's subtree (an extrusion's or a text
    // block's), with the lattice group or null. This walk gives every visible
    // group's part its SubmitHQ, children in order; a render that keeps
    // attributes and matrices per group overrides it.
    virtual void SubmitGroup(cGroup* group, cGroup* latticeGroup);
};
