// What an extrusion's caps and sides hand to the high-quality renderer,
// through the bridge over the renderer's real triangle-list and grid
// classes: one list per part in the part's material, exactly as many
// triangles and vertices as the part fills, every vertex written and named,
// with and without a lattice on the holding group.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "extrusion_fixture.h"
#include "geometry/cExtrusionCap.h"
#include "geometry/cExtrusionSide.h"
#include "geometry/cMesh.h"
#include "hq_bridge_fixture.h"
#include "scene/cGroup.h"

using namespace extrusion_test;

namespace {

// The bridge, also keeping the parts the submission walk bounds.
struct CollectingBridge : hq_test::Bridge {
    void AddBoundedPart(cPart* part, const BoundingBox&) override { parts.push_back(part); }
    std::vector<cPart*> parts;
};

const MeshData* ListOf(const hq_test::Bridge& bridge, size_t i) {
    const Prim* prim = bridge.added[i].prim;
    if (bridge.ClassOf(prim) != PRIM_GRID) return nullptr;
    const auto* grid = static_cast<const SpatialGrid*>(prim->data);
    if (!grid->items || bridge.ClassOf(grid->items->prim) != PRIM_TRIMESH) return nullptr;
    return static_cast<const MeshData*>(grid->items->prim->data);
}

// A 10 x 10 square with a 4 x 4 square hole, depth 4, bevel 1, held by a
// group whose lattice (when asked) moves everything by +10 in x.
struct HeldExtrusion {
    HeldExtrusion(int style, bool lattice) {
        auto made = MakeExtrusion({Square(0, 0, 10), Square(3, 3, 4)});
        BevelParams& bevel = *made->GetBevelParams();
        bevel.style = style;
        bevel.size = 1.0f;
        bevel.depth = 4.0f;
        bevel.contourSegments = 3;
        bevel.profileSegments = 2;
        for (int m = 0; m < 4; ++m)
            bevel.materialIds[m] = 1 + m;
        made->SetSolid(1);
        made->Update();
        extrusion = made.release();
        top.SetPart(extrusion);
        if (lattice) hq_test::ShiftByLattice(top, Vector3(10.0f, 0.0f, 0.0f));
    }
    cGroup top{1};
    cExtrusion* extrusion = nullptr; // owned by the group
};

// The triangles and vertices a part fills for the renderer, found the way
// its other requests fill it: the cap triangulated, the side tessellated
// with the full flag exactly when a lattice bends it.
void FilledCounts(cPart* part, bool lattice, int& triangles, int& vertices) {
    if (auto* cap = dynamic_cast<cExtrusionCap*>(part)) {
        if (cap->GetEnd() == EXTRUSION_FRONT)
            cap->TriangulateFront();
        else
            cap->TriangulateBack();
        triangles = cap->GetTriangleCount();
        vertices = cap->GetVertexCount();
        cap->SetCounts(0, 0);
        return;
    }
    static_cast<cExtrusionSide*>(part)->CountTessellation(lattice, vertices, triangles);
}

} // namespace

TEST(ExtrusionHQ, CapsAndSidesHandOverWhatTheyFill) {
    const struct {
        const char* name;
        int style;
        bool lattice;
    } cases[] = {
        {"straight", BEVEL_STRAIGHT, false},
        {"straight under a lattice", BEVEL_STRAIGHT, true},
        {"rounded", BEVEL_ROUNDED, false},
        {"rounded under a lattice", BEVEL_ROUNDED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldExtrusion held(c.style, c.lattice);
        CollectingBridge bridge;
        held.extrusion->SubmitHQ(nullptr, &held.top, &bridge, c.lattice ? &held.top : nullptr);
        // Front, back, then side (and bevel) for each of the two contours.
        ASSERT_EQ(bridge.parts.size(), c.style == BEVEL_STRAIGHT ? 4u : 6u);
        const float shift = c.lattice ? 10.0f : 0.0f;
        for (size_t i = 0; i < bridge.parts.size(); ++i) {
            SCOPED_TRACE(i);
            cPart* part = bridge.parts[i];
            part->EmitHQ(&bridge);
            ASSERT_EQ(bridge.added.size(), i + 1);
            const MeshData* list = ListOf(bridge, i);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->attribute, part->GetMaterialId());
            int triangles = 0, vertices = 0;
            FilledCounts(part, c.lattice, triangles, vertices);
            EXPECT_GT(triangles, 0);
            EXPECT_EQ(list->triangleCount, triangles);
            EXPECT_EQ(list->vertexCount, vertices);
            // Every index names a vertex asked for, and every vertex asked
            // for is named and written (inside the shape, moved by the lattice).
            std::set<int32_t> named;
            const int indices = 3 * list->triangleCount;
            for (int k = 0; k < indices; ++k) {
                const int32_t index = list->indices ? list->indices[k] : k;
                ASSERT_GE(index, 0);
                ASSERT_LT(index, list->vertexCount);
                named.insert(index);
            }
            EXPECT_EQ(static_cast<int>(named.size()), list->vertexCount);
            for (int v = 0; v < list->vertexCount; ++v) {
                const float* p = list->vertices + list->floatsPerVertex * v;
                EXPECT_GE(p[0], shift - 1.5f) << v;
                EXPECT_LE(p[0], shift + 11.5f) << v;
                EXPECT_GE(p[1], -1.5f) << v;
                EXPECT_LE(p[1], 11.5f) << v;
                EXPECT_GE(p[2], -0.01f) << v;
                EXPECT_LE(p[2], 4.01f) << v;
            }
            // The caps are empty again after the request.
            if (auto* cap = dynamic_cast<cExtrusionCap*>(part)) {
                EXPECT_EQ(cap->GetVertexCount(), 0);
            }
        }
    }
}

// Straight side patches take one segment each way for the plain renderer;
// under a lattice they are subdivided as the segment settings ask, so that
// the bend shows.
TEST(ExtrusionHQ, ALatticeSubdividesStraightSides) {
    for (const bool lattice : {false, true}) {
        SCOPED_TRACE(lattice);
        HeldExtrusion held(BEVEL_STRAIGHT, lattice);
        CollectingBridge bridge;
        held.extrusion->SubmitHQ(nullptr, &held.top, &bridge, lattice ? &held.top : nullptr);
        ASSERT_EQ(bridge.parts.size(), 4u);
        bridge.parts[2]->EmitHQ(&bridge); // the outer contour's side: 4 patches
        const MeshData* list = ListOf(bridge, 0);
        ASSERT_NE(list, nullptr);
        // 3 contour and 2 profile segments a patch under the lattice.
        EXPECT_EQ(list->triangleCount, lattice ? 4 * 2 * 3 * 2 : 4 * 2);
        EXPECT_EQ(list->vertexCount, lattice ? 4 * 4 * 3 : 4 * 4);
    }
}
