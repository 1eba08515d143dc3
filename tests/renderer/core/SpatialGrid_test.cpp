// The uniform grid: cell counts, flat grids, linking, nested and crowded
// cells, and the DDA walk with its answers.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/core/GridPrim.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

struct Box {
    float v[6];
};

Box cube(float x, float y, float z, float size) {
    return {{x, y, z, x + size, y + size, z + size}};
}

class SpatialGridTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
    }
    void TearDown() override {
        for (SpatialGrid* g : grids_)
            freeGridData(context_, g);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }
    // A grid of element items (no primitive behind them).
    SpatialGrid* grid(const std::vector<Box>& boxes) {
        SpatialGrid* g = nullptr;
        EXPECT_EQ(newSpatialSub(&g, 1, context_), 0);
        grids_.push_back(g);
        int32_t element = 1;
        for (const Box& b : boxes)
            EXPECT_EQ(gridAddItem(g, nullptr, element++, b.v, nullptr), 0);
        return g;
    }
    // The cells a ray visits, as index triples, until the walk ends.
    std::vector<std::vector<int32_t>> walk(SpatialGrid* g, std::vector<float> o,
                                           std::vector<float> d, ZvStatus* end) {
        std::vector<std::vector<int32_t>> cells;
        *end = gridStartRay(g, o.data(), d.data(), 0.0f);
        if (*end != 0) return cells;
        for (;;) {
            GridLink* links = nullptr;
            *end = gridNextCell(g, &links, 0, nullptr);
            if (*end != 0) return cells;
            cells.push_back({g->index[0], g->index[1], g->index[2]});
        }
    }
    LibContext* context_ = nullptr;
    std::vector<SpatialGrid*> grids_;
};

TEST_F(SpatialGridTest, CellCountsFollowTheCubeRootOfTheItemCount) {
    struct Case {
        const char* name;
        int items;
        int16_t longest;
    };
    const Case cases[] = {{"8 items", 8, 3}, {"125 items", 125, 5}, {"27 items", 27, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Box> boxes;
        for (int i = 0; i < c.items; ++i)
            boxes.push_back(cube(static_cast<float>(i % 5), static_cast<float>(i % 3),
                                 static_cast<float>(i % 7), 1.0f));
        boxes.push_back(cube(0, 0, 0, 10));
        boxes.pop_back();
        // A cube-shaped box: the first item spans it.
        boxes[0] = cube(0, 0, 0, 10);
        SpatialGrid* g = grid(boxes);
        ASSERT_EQ(gridBuild(g), 0);
        EXPECT_EQ(g->n[0], c.longest);
        EXPECT_EQ(g->n[1], c.longest);
        EXPECT_EQ(g->n[2], c.longest);
    }
}

TEST_F(SpatialGridTest, FlatGridIsWidened) {
    SpatialGrid* g = grid({{{0, 0, 2, 4, 4, 2}}, {{1, 1, 2, 3, 3, 2}}});
    ASSERT_EQ(gridBuild(g), 0);
    EXPECT_FLOAT_EQ(g->box[2], 1.995f);
    EXPECT_FLOAT_EQ(g->box[5], 2.005f);
    EXPECT_EQ(g->n[2], 1);
    EXPECT_EQ(g->n[0], 2);
}

TEST_F(SpatialGridTest, ItemsAreLinkedIntoEveryCellTheyTouch) {
    // 8 items give 3 x 3 x 3 cells of size 1 over [0, 3]; the long item
    // crosses the middle row along x.
    std::vector<Box> boxes = {cube(0, 0, 0, 0.5f), cube(2.5f, 2.5f, 2.5f, 0.5f)};
    for (int i = 0; i < 5; ++i)
        boxes.push_back(cube(0.2f, 2.2f, 0.2f, 0.5f));
    boxes.push_back({{0.2f, 1.2f, 1.2f, 2.8f, 1.8f, 1.8f}});
    SpatialGrid* g = grid(boxes);
    ASSERT_EQ(gridBuild(g), 0);
    ASSERT_EQ(g->n[0], 3);
    for (int x = 0; x < 3; ++x) {
        const GridCell& cell = g->cells[x + 1 * 3 + 1 * 9];
        EXPECT_EQ(cell.count, 1);
        ASSERT_NE(cell.links, nullptr);
        EXPECT_EQ(cell.links->item->element, 8);
        // The content box is clipped to the cell.
        EXPECT_FLOAT_EQ(cell.content[0], x == 0 ? 0.2f : static_cast<float>(x));
    }
    EXPECT_EQ(g->cells[0 + 2 * 3].count, 5);
}

TEST_F(SpatialGridTest, CornerCrossingStepsAllThreeAxes) {
    // Items in the diagonal cells and in the three neighbours of the first:
    // a walk that stepped one axis at a time would stop in a neighbour.
    SpatialGrid* g = grid({cube(0, 0, 0, 0.5f), cube(1.2f, 1.2f, 1.2f, 0.5f),
                           cube(2.5f, 2.5f, 2.5f, 0.5f), cube(1.2f, 0.2f, 0.2f, 0.5f),
                           cube(0.2f, 1.2f, 0.2f, 0.5f), cube(0.2f, 0.2f, 1.2f, 0.5f),
                           cube(2.2f, 0.2f, 0.2f, 0.5f), cube(0.2f, 2.2f, 0.2f, 0.5f)});
    ZvStatus end = 0;
    const auto cells = walk(g, {-1, -1, -1}, {0.57735027f, 0.57735027f, 0.57735027f}, &end);
    EXPECT_EQ(end, SPATIAL_SUBDIVIDE_TERMINATE_RAY);
    const std::vector<std::vector<int32_t>> expected = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_EQ(cells, expected);
}

TEST_F(SpatialGridTest, WalkStartsAndEnds) {
    std::vector<Box> boxes;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            boxes.push_back(cube(x + 0.25f, y + 0.25f, 1.25f, 0.5f));
    boxes[0].v[0] = boxes[0].v[1] = boxes[0].v[2] = 0.0f;
    boxes[8].v[3] = boxes[8].v[4] = boxes[8].v[5] = 3.0f;
    SpatialGrid* g = grid(boxes); // 9 items: 3 x 3 x 3 cells over [0, 3]
    ZvStatus end = 0;
    // From inside, the walk begins in the origin's cell.
    auto cells = walk(g, {1.5f, 1.5f, 1.5f}, {1, 0, 0}, &end);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0], (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(cells.back(), (std::vector<int32_t>{2, 1, 1}));
    EXPECT_EQ(end, SPATIAL_SUBDIVIDE_TERMINATE_RAY);
    // Rays that miss the box, or start beyond it going away, answer 181.
    walk(g, {5, 5, 5}, {0, 1, 0}, &end);
    EXPECT_EQ(end, SPATIAL_SUBDIVIDE_RAY_ERROR);
    walk(g, {1.5f, 1.5f, 5}, {0, 0, 1}, &end);
    EXPECT_EQ(end, SPATIAL_SUBDIVIDE_RAY_ERROR);
    SpatialGrid* empty = grid({});
    walk(empty, {0, 0, 0}, {1, 0, 0}, &end);
    EXPECT_EQ(end, SPATIAL_SUBDIVIDE_RAY_ERROR);
    // A maximum distance ends the walk before the far cells.
    ASSERT_EQ(gridStartRay(g, std::vector<float>{0.5f, 1.5f, 1.5f}.data(),
                           std::vector<float>{1, 0, 0}.data(), 0.4f),
              0);
    GridLink* links = nullptr;
    EXPECT_EQ(gridNextCell(g, &links, 0, nullptr), 0);
    EXPECT_EQ(gridNextCell(g, &links, 0, nullptr), SPATIAL_SUBDIVIDE_TERMINATE_RAY);
    // A candidate in the current cell ends the walk there.
    ASSERT_EQ(gridStartRay(g, std::vector<float>{1.5f, 1.5f, 1.5f}.data(),
                           std::vector<float>{1, 0, 0}.data(), 0.0f),
              0);
    EXPECT_EQ(gridNextCell(g, &links, 0, nullptr), 0);
    const float beyond[3] = {2.7f, 1.5f, 1.5f};
    EXPECT_EQ(gridNextCell(g, &links, 1, beyond), 0);
    EXPECT_EQ(g->index[0], 2);
    EXPECT_EQ(gridNextCell(g, &links, 1, beyond), SPATIAL_SUBDIVIDE_INTERSECT_FOUND);
}

TEST_F(SpatialGridTest, CrowdedCellNestsInATopGridOnly) {
    // 201 equal items in one corner cell, one at the far corner.
    std::vector<Box> boxes(201, cube(0.2f, 0.2f, 0.2f, 0.01f));
    boxes.push_back(cube(5.5f, 5.5f, 5.5f, 0.5f));
    SpatialGrid* g = grid(boxes);
    ASSERT_EQ(gridBuild(g), 0);
    ASSERT_EQ(g->n[0], 6);
    const GridCell& corner = g->cells[0];
    ASSERT_EQ(corner.count, 1);
    Prim* nestedPrim = corner.links->item->prim;
    ASSERT_NE(nestedPrim, nullptr);
    EXPECT_EQ(nestedPrim->primClass->classId, PRIM_GRID);
    EXPECT_EQ(nestedPrim->flags & (PRIM_RENDERER_MADE | PRIM_EXPANDED | PRIM_PREPARED),
              PRIM_RENDERER_MADE | PRIM_EXPANDED | PRIM_PREPARED);
    auto* nested = static_cast<SpatialGrid*>(nestedPrim->data);
    EXPECT_EQ(nested->depth, 1);
    EXPECT_EQ(nested->itemCount, 201);
    // The nested grid builds on its first ray. Its cells hold all 201
    // items; they stay cells (no grid in a nested grid), and a corner cell,
    // whose content reaches the grid's sides, is crowded while an interior
    // one (content clipped on all six sides) is not.
    ASSERT_EQ(gridBuild(nested), 0);
    const int32_t cells = nested->nxy * nested->n[2];
    for (int32_t i = 0; i < cells; ++i)
        for (GridLink* l = nested->cells[i].links; l != nullptr; l = l->next)
            EXPECT_EQ(l->item->prim, nullptr);
    EXPECT_EQ(nested->cells[0].count, 201);
    EXPECT_NE(nested->cells[0].flags & GRID_CELL_CROWDED, 0);
    const int32_t interior = 1 + nested->n[0] + nested->nxy;
    EXPECT_EQ(nested->cells[interior].count, 201);
    EXPECT_EQ(nested->cells[interior].flags & GRID_CELL_CROWDED, 0);
}

} // namespace
