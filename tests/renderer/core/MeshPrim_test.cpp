// The triangle-mesh primitive: the per-element ray test, surface attributes,
// element bounds and expansion into polygons.
#include <gtest/gtest.h>

#include "PrimFixture.h"
#include "renderer/core/Bound.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Four triangles over vertices of position, normal (0, 0, -1) and uv:
// 0 and 1 overlap at depth 1000, 2 is collinear at depth 500 (in front of
// both), 3 lies at depth 2000.
const float kPositions[][3] = {
    {0, 0, 1000}, {10, 0, 1000}, {0, 10, 1000}, {5, 10, 1000}, {0, 0, 500},
    {5, 0, 500},  {10, 0, 500},  {0, 0, 2000},  {10, 0, 2000}, {0, 10, 2000},
};
const int32_t kIndices[] = {0, 1, 2, 0, 1, 3, 4, 5, 6, 7, 8, 9};

class MeshTest : public PrimTest {
  protected:
    Prim* mesh(int16_t layout = PL_NORMAL | PL_UV) {
        const int16_t k = static_cast<int16_t>(cntPLVrtVars(layout));
        MeshDataShape shape{10, 4, k, 12};
        MeshData* data = makeMeshData(&shape);
        data->layout = layout;
        for (int v = 0; v < 10; ++v) {
            float* out = data->vertices + v * k;
            std::copy(kPositions[v], kPositions[v] + 3, out);
            int at = 3;
            if (layout & PL_NORMAL) {
                out[at + 2] = -1.0f;
                at += 3;
            }
            if (layout & PL_UV) {
                out[at] = kPositions[v][0] / 10.0f;
                out[at + 1] = kPositions[v][1] / 10.0f;
            }
        }
        std::copy(kIndices, kIndices + 12, data->indices);
        return add(PRIM_TRIMESH, data);
    }
    static void* element(intptr_t e) { return reinterpret_cast<void*>(e); }
};

TEST_F(MeshTest, ElementsSelectTrianglesAndTheNearestWins) {
    needs(0);
    Prim* prim = mesh();
    ASSERT_EQ(prepare(prim), 0);
    struct Case {
        const char* name;
        intptr_t element;
        float distance; // 0: no hit
        intptr_t triangle;
    };
    const Case cases[] = {
        {"every triangle: equal distances keep the lower", 0, 1000.0f, 1},
        {"the second triangle alone", 2, 1000.0f, 2},
        {"collinear triangle never hits", 3, 0.0f, 0},
        {"the far triangle alone", 4, 2000.0f, 4},
        {"beyond the last element", 5, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HitRecord* hit = trace(prim, ray({2, 2, 0}, {0, 0, 1}), 0.0f, 1.0f, element(c.element));
        if (c.distance == 0.0f) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        ASSERT_NE(hit, nullptr);
        EXPECT_FLOAT_EQ(hit->distance, c.distance);
        EXPECT_EQ(reinterpret_cast<intptr_t>(hit->container), c.triangle);
        EXPECT_EQ(hit->element, 2);
    }
    // The ray along the collinear triangle's line finds nothing there.
    EXPECT_EQ(trace(prim, ray({5, 0, 0}, {0, 0, 1}), 0.0f, 1.0f, element(3)), nullptr);
}

TEST_F(MeshTest, PreparationRequirements) {
    needs(0);
    Prim* bare = mesh(0);
    EXPECT_EQ(prepare(bare), SURFACE_NORMALS_REQUIRED);
    EXPECT_EQ(bare->frameData, nullptr);
    // An index outside the vertex array, above it or below it, is refused
    // before it is read.
    Prim* broken = nullptr;
    for (const int32_t outside : {10, -1, INT32_MIN}) {
        broken = mesh();
        static_cast<MeshData*>(broken->data)->indices[4] = outside;
        EXPECT_EQ(prepare(broken), INVALID_ARGUMENT) << outside;
        EXPECT_EQ(broken->frameData, nullptr) << outside;
    }
    // An unprepared mesh answers 1 to a ray test.
    HitRecord* hit = nullptr;
    int32_t found = 0;
    RayRecord r = ray({2, 2, 0}, {0, 0, 1});
    EXPECT_EQ(meshIntersect(nullptr, broken, nullptr, &r, 1.0f, 0.0f, 0, &hit, &found), 1);
    EXPECT_EQ(found, 0);
}

TEST_F(MeshTest, AttributesReadTheTriangleOfTheContainer) {
    const int32_t wanted = VAR_NORMAL | VAR_NDOTV | VAR_UV | VAR_BACKFACE;
    needs(wanted);
    Prim* prim = mesh();
    ASSERT_EQ(prepare(prim), 0);
    ShdrContext* s = shading(wanted);
    RayRecord front = ray({3, 6, 0}, {0, 0, 1});
    HitRecord* hit = trace(prim, front, 0.0f, 1.0f, element(2));
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(meshSurfaceAttrs(prim, hit, &front, s), 0);
    EXPECT_FLOAT_EQ(s->uv[0], 0.3f);
    EXPECT_FLOAT_EQ(s->uv[1], 0.6f);
    EXPECT_FLOAT_EQ(s->normals[2], -1.0f);
    EXPECT_FLOAT_EQ(s->nDotV[0], 1.0f);
    EXPECT_EQ(s->backFaces[0], 0);

    RayRecord back = ray({2, 2, 3000}, {0, 0, -1});
    hit = trace(prim, back, 0.0f, 1.0f, element(4));
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(meshSurfaceAttrs(prim, hit, &back, s), 0);
    EXPECT_FLOAT_EQ(s->normals[2], 1.0f);
    EXPECT_EQ(s->backFaces[0], 1);
    EXPECT_FLOAT_EQ(s->uv[0], 0.2f);
}

TEST_F(MeshTest, ElementBounds) {
    needs(0);
    Prim* prim = mesh();
    EXPECT_EQ(prim->primClass->elementsBegin(prim), 0);
    Bound bound{};
    int32_t next = 0;
    ASSERT_EQ(prim->primClass->elementBound(prim, 1, &bound, &next), 0);
    EXPECT_EQ(next, 2);
    const float expected[6] = {0, 0, 1000, 10, 10, 1000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bound.values[i], expected[i]);
    EXPECT_EQ(prim->primClass->elementBound(prim, 4, &bound, &next), 1);
    ASSERT_EQ(prim->primClass->bound(prim, BOUND_BOX, &bound), 0);
    EXPECT_EQ(bound.values[2], 500.0f);
    EXPECT_EQ(bound.values[5], 2000.0f);
    EXPECT_EQ(prim->primClass->bound(prim, BOUND_SPHERE, &bound), NOT_SUPPORTED);
}

TEST_F(MeshTest, ExpansionFollowsThePreparedLayout) {
    needs(VAR_NORMAL | VAR_NDOTV | VAR_UV);
    Prim* prepared = mesh();
    prepared->attribute = 42;
    ASSERT_EQ(prepare(prepared), 0);
    ASSERT_EQ(prepared->primClass->expand(renderer_, prepared), 0);
    ASSERT_EQ(pfix::added().size(), 4u);
    for (const pfix::Added& a : pfix::added()) {
        EXPECT_FALSE(a.boxed);
        EXPECT_EQ(a.prim->primClass->classId, PRIM_POLYGON);
        EXPECT_EQ(a.prim->attribute, 42);
        EXPECT_NE(a.flags & PRIM_RENDERER_MADE, 0);
    }
    // Triangle 1's last vertex (5, 10) keeps normal and uv, the N.V is
    // dropped.
    const auto* poly = static_cast<PolyData*>(pfix::added()[1].prim->data);
    EXPECT_EQ(poly->layout, PL_NORMAL | PL_UV);
    EXPECT_EQ(poly->floatsPerVertex, 8);
    EXPECT_EQ(poly->vertices[16], 5.0f);
    EXPECT_EQ(poly->vertices[21], -1.0f);
    EXPECT_FLOAT_EQ(poly->vertices[22], 0.5f);
    EXPECT_FLOAT_EQ(poly->vertices[23], 1.0f);

    Prim* unprepared = mesh();
    ASSERT_EQ(unprepared->primClass->expand(renderer_, unprepared), 0);
    ASSERT_EQ(pfix::added().size(), 8u);
    poly = static_cast<PolyData*>(pfix::added()[7].prim->data);
    EXPECT_EQ(poly->layout, 0);
    EXPECT_EQ(poly->floatsPerVertex, 3);
    EXPECT_EQ(poly->vertices[8], 2000.0f);

    // A refused addition ends the expansion with its status and leaves no
    // polygon behind.
    pfix::gAddAnswer = NO_MEMORY;
    EXPECT_EQ(unprepared->primClass->expand(renderer_, unprepared), NO_MEMORY);
}

// With a sink for dropped ids, a triangle wholly outside the ready ranges is
// not made: it still uses up its id, which the sink receives, so the
// triangles made after it keep the ids they would have had.
TEST_F(MeshTest, TrianglesOutsideTheViewAreNotMadeButKeepTheirIds) {
    needs(0);
    Prim* prim = mesh();
    ASSERT_EQ(prepare(prim), 0);
    ViewBox view{};
    view.projection = PROJ_ORTHOGRAPHIC;
    for (int c = 0; c < 3; ++c)
        view.scale[c] = 1.0f;
    // Triangle 2 lies along y = 0, below the ranges; the others cross them.
    ViewBox ranges = view;
    ranges.lo[0] = -1.0f;
    ranges.lo[1] = 5.0f;
    ranges.lo[2] = 400.0f;
    ranges.hi[0] = 20.0f;
    ranges.hi[1] = 20.0f;
    ranges.hi[2] = 2500.0f;
    struct Case {
        const char* name;
        bool sink;
        std::vector<int32_t> madeOffsets; // ids of the made polygons past the first
        int32_t dropped;                  // the sink's id past the first; -1: untouched
    };
    const Case cases[] = {
        {"without a sink every triangle is made", false, {0, 1, 2, 3}, -1},
        {"with one the outside triangle is not", true, {0, 1, 3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t first = context_->nextPrimId;
        int32_t droppedId = -1;
        meshReadyScreen(prim, &view, &ranges, c.sink ? &droppedId : nullptr);
        ASSERT_EQ(prim->primClass->expand(renderer_, prim), 0);
        meshLeaveScreen(prim);
        std::vector<int32_t> made;
        for (const pfix::Added& a : pfix::added())
            made.push_back(a.prim->primId - first);
        EXPECT_EQ(made, c.madeOffsets);
        EXPECT_EQ(droppedId, c.dropped < 0 ? -1 : first + c.dropped);
        EXPECT_EQ(context_->nextPrimId, first + 4);
        for (const pfix::Added& a : pfix::added())
            releaseObject(&a.prim->header);
        pfix::added().clear();
    }
}

// Each expanded polygon is one counted block: releasing the polygons gives
// back every byte, and an allocation failing at any point of the expansion
// answers NO_MEMORY with nothing held beyond the polygons already added.
TEST_F(MeshTest, ExpandedPolygonsGiveBackTheirMemory) {
    needs(VAR_NORMAL | VAR_UV);
    Prim* prim = mesh();
    ASSERT_EQ(prepare(prim), 0);
    const auto releaseAdded = [] {
        for (const pfix::Added& a : pfix::added())
            releaseObject(&a.prim->header);
        pfix::added().clear();
    };
    const int32_t before = bytesCurr();
    ASSERT_EQ(prim->primClass->expand(renderer_, prim), 0);
    ASSERT_EQ(pfix::added().size(), 4u);
    EXPECT_GT(bytesCurr(), before);
    releaseAdded();
    EXPECT_EQ(bytesCurr(), before);

    for (int32_t allowed = 0; allowed < 3; ++allowed) {
        setAllocFailAfter(allowed);
        const ZvStatus status = prim->primClass->expand(renderer_, prim);
        setAllocFailAfter(-1);
        EXPECT_EQ(status, NO_MEMORY) << allowed;
        releaseAdded();
        EXPECT_EQ(bytesCurr(), before) << allowed;
    }
}

} // namespace
