// A render bridge for the high-quality tests of parts: a real library
// context whose add-primitive operation keeps what it is handed, and a
// lattice that moves a group's content.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/system/ObjectHeader.h"
#include "scene/HQRenderTarget.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"

namespace hq_test {

// A render bridge over a real library context: the renderer's add-primitive
// operation keeps what it is handed (one reference each, given back at the
// end), the material formats come from a table.
class Bridge : public HQRenderTarget {
  public:
    Bridge() {
        EXPECT_EQ(createLibContext(&context, nullptr), 0);
        renderer.globals.libContext = context;
        renderer.appObject = this;
        // Primitives that the mesh made go back to the allocator when the
        // last holder lets go, as the render bridge has it.
        EXPECT_EQ(setExpandCallbacks(&renderer, nullptr,
                                     [](Prim* prim) -> ZvStatus { return freePrim(prim); }),
                  0);
        renderer.addPrim = [](Renderer* r, Prim* prim, const float* box) -> ZvStatus {
            auto* self = static_cast<Bridge*>(r->appObject);
            if (self->failWith != 0) return self->failWith;
            takeObject(&prim->header);
            self->added.push_back({prim, box != nullptr});
            if (box) self->box.assign(box, box + 6);
            return 0;
        };
    }
    ~Bridge() override {
        for (const Added& a : added)
            releaseObject(&a.prim->header);
        destroyLibContext(context);
    }
    void AddBoundedPart(cPart*, const BoundingBox&) override {}
    Renderer* GetRenderer() override { return &renderer; }
    int32_t GetMaterialFormat(int32_t id) override {
        return (id < static_cast<int>(formats.size()) ? formats[static_cast<size_t>(id)] : 0) | 0xA;
    }
    void NumberPrim(Prim* prim) override { prim->attribute = numbered++; }

    int32_t ClassOf(const Prim* prim) const {
        int32_t id = -1;
        getPrimClassId(prim, &id);
        return id;
    }
    // The triangle list inside the one grid handed over.
    const MeshData* List() const {
        EXPECT_EQ(added.size(), 1u);
        if (added.size() != 1 || ClassOf(added[0].prim) != PRIM_GRID) return nullptr;
        const auto* grid = static_cast<const SpatialGrid*>(added[0].prim->data);
        if (!grid->items) return nullptr;
        EXPECT_EQ(ClassOf(grid->items->prim), PRIM_TRIMESH);
        return static_cast<const MeshData*>(grid->items->prim->data);
    }

    struct Added {
        Prim* prim;
        bool boxed;
    };
    LibContext* context = nullptr;
    Renderer renderer{};
    std::vector<int32_t> formats;
    std::vector<Added> added;
    std::vector<float> box;
    int32_t numbered = 100;
    ZvStatus failWith = 0;
};

// Gives the group (holding its part) a lattice that moves everything by the
// offset, with the group's box brought up to date first.
inline void ShiftByLattice(cGroup& group, const Vector3& offset) {
    group.SetShaper(new cShaper(1));
    group.Update();
    group.UpdateBBox();
    cShaper* lattice = group.GetShaper();
    for (int i = 0; i < kLatticePoints; ++i) {
        Vector3 p;
        lattice->GetDeformedPoint(i, p);
        lattice->SetDeformedPoint(i, p + offset);
    }
}

} // namespace hq_test
