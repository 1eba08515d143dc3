// The spatial-subdivision primitive: agreement with an exhaustive test,
// mesh elements through the grid, mailboxes, shadow rays, failing children
// and the distance factors by ray kind.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PrimFixture.h"
#include "renderer/core/Bound.h"
#include "renderer/core/GridPrim.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/core/UpdateFF.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/system/AllocFailSweep.h"

namespace {

// Checks ray tests through a grid against meshIntersect on the same mesh, which does not use the
// grid, and probes single rules with small hand-made scenes. A scene is built in a fixed order:
// make the grid, add children with gridAddChild, then call activatePrim, which also prepares the
// children; rays come after that. Every ray needs a new rayId, drawn from nextRay_, because items
// remember the ray they were last tested for. Hits from shoot are kept in hits_, while tests that
// call the intersection functions themselves give their records back. The last tests go below the
// primitive, to the build of the SpatialGrid and the search for a hit on one mesh.
class GridTest : public PrimTest {
  protected:
    Prim* newGrid() {
        void* data = nullptr;
        EXPECT_EQ(newGridData(context_, nullptr, &data), 0);
        return add(PRIM_GRID, data);
    }
    // A mesh of random triangles in [0, 100]^3 (no indices), not yet held.
    Prim* soup(int triangles, uint32_t seed, float size) {
        // The fixed seed repeats the same scene on each run, so a failure that names a ray number
        // can be reproduced.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> where(0.0f, 100.0f);
        std::uniform_real_distribution<float> offset(-size, size);
        // The shape is vertex count, triangle count, floats per vertex and index count.
        MeshDataShape shape{3 * triangles, triangles, 6, 0};
        MeshData* data = makeMeshData(&shape);
        data->layout = PL_NORMAL;
        for (int t = 0; t < triangles; ++t) {
            // The centre lies in the cube, but the corners are moved by up to size on each axis,
            // so triangles may stick out of it by that much.
            const float c[3] = {where(random), where(random), where(random)};
            for (int v = 0; v < 3; ++v) {
                // Triangles share no vertices: corner v of triangle t starts at float (3 * t + v)
                // * 6, for example 42 for t = 2 and v = 1.
                float* p = data->vertices + (3 * t + v) * 6;
                for (int a = 0; a < 3; ++a)
                    p[a] = c[a] + offset(random);
                p[5] = -1.0f;
            }
        }
        Prim* mesh = nullptr;
        EXPECT_EQ(createPrim(context_, &mesh, data, PRIM_TRIMESH), 0);
        mesh->flags |= PRIM_RENDERER_MADE;
        return mesh;
    }
    // Takes the ray by value, so the caller's record keeps its own id and can be shot again.
    // Returns null on a miss; a failing status is reported as a test failure.
    HitRecord* shoot(Prim* grid, RayRecord r, int32_t kind = 0) {
        // With a reused id the grid would take items for already tested and skip them.
        r.rayId = nextRay_++;
        HitRecord* hit = nullptr;
        int32_t found = 0;
        EXPECT_EQ(
            gridIntersect(&renderer_->globals, grid, nullptr, &r, 1.0f, 0.0f, kind, &hit, &found),
            0);
        if (found == 0) return nullptr;
        hits_.push_back(hit);
        return hit;
    }
    int32_t nextRay_ = 100;
};

TEST_F(GridTest, AgreesWithTheExhaustiveTestOnARandomSoup) {
    needs(0);
    Prim* grid = newGrid();
    Prim* mesh = soup(500, 7, 5.0f);
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    // The grid holds the only reference.
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    // Activating the grid prepared the mesh too. The direct calls of meshIntersect below rely on
    // it, as the mesh is not activated separately.
    EXPECT_NE(mesh->flags & PRIM_PREPARED, 0);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> inside(0.0f, 100.0f);
    int hits = 0;
    float extent = -1.0f;
    for (int i = 0; i < 100000; ++i) {
        RayRecord r{};
        float d[3];
        // Draws again while the vector is shorter than 0.1 (0.01 is the square), so the division
        // below does not blow up a tiny vector.
        do {
            for (float& c : d)
                c = unit(random);
        } while (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.01f);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int a = 0; a < 3; ++a) {
            // Must be set before the origin, which uses it for the odd rays: 50 - 200 * direction
            // puts the centre (50, 50, 50) at distance 200 along the ray.
            r.direction[a] = d[a] / length;
            // Half the rays start inside, half far outside aiming back in.
            r.origin[a] = i % 2 == 0 ? inside(random) : 50.0f - 200.0f * r.direction[a];
        }
        // Calls gridIntersect directly instead of through shoot, so the records can be given back
        // at once rather than pile up over 100000 rays.
        r.rayId = nextRay_++;
        HitRecord* fromGrid = nullptr;
        int32_t gridFound = 0;
        ASSERT_EQ(gridIntersect(&renderer_->globals, grid, nullptr, &r, 1.0f, 0.0f, 0, &fromGrid,
                                &gridFound),
                  0);
        // Read once, after the first ray has gone through the grid; the negative start value means
        // it has not been read yet.
        if (extent < 0.0f) extent = static_cast<SpatialGrid*>(grid->data)->cachedExtent;
        HitRecord* exhaustive = nullptr;
        int32_t allFound = 0;
        // The grid gets the plain factor 1.0 and applies the ray scale and its extent itself. The
        // mesh is handed the finished product, so both tests work with the same value.
        ASSERT_EQ(meshIntersect(&renderer_->globals, mesh, nullptr, &r,
                                renderer_->rayTraceScales[INTER_REFLECT] * extent, 0.0f, 0,
                                &exhaustive, &allFound),
                  0);
        ASSERT_EQ(gridFound, allFound) << "ray " << i;
        if (gridFound != 0) {
            ++hits;
            // The tolerance is relative: at distance 200 the two may differ by 0.002.
            EXPECT_NEAR(fromGrid->distance, exhaustive->distance,
                        1e-5f * std::fabs(exhaustive->distance))
                << "ray " << i;
            // A rounding difference is accepted if both name the same triangle. At exactly equal
            // distances they may name different ones.
            if (fromGrid->distance != exhaustive->distance) {
                EXPECT_EQ(fromGrid->container, exhaustive->container) << "ray " << i;
            }
            EXPECT_EQ(fromGrid->prim, mesh);
            giveBackHitRecord(context_, fromGrid);
            giveBackHitRecord(context_, exhaustive);
        }
    }
    EXPECT_GT(hits, 10000); // the test exercised hits, not only misses
}

TEST_F(GridTest, AgreesWithTheExhaustiveTestUnderAScaledInstance) {
    needs(0);
    // Object space scaled by 3 and moved: the walk runs in object space, the
    // hits are camera-space distances.
    for (int i = 0; i < 16; ++i)
        xform_.pointMatrix[i] = xform_.normalMatrix[i] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // 5 * i picks the diagonal elements 0, 5 and 10 of the 4 x 4 matrix; elements 12 to 14
        // hold the translation.
        xform_.pointMatrix[5 * i] = 3.0f;
        xform_.normalMatrix[5 * i] = 9.0f;
    }
    xform_.pointMatrix[12] = -100.0f;
    xform_.pointMatrix[14] = 40.0f;
    xform_.pointMatrix[15] = xform_.normalMatrix[15] = 1.0f;
    xform_.flags = 0;
    Prim* grid = newGrid();
    Prim* mesh = soup(300, 3, 5.0f);
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    // The activation must notice that this transform changes lengths, since distances in object
    // space are then not the camera-space distances the hits report.
    EXPECT_EQ(static_cast<SpatialGrid*>(grid->data)->flags & GRID_ORTHONORMAL, 0);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        // From in front of the scaled box, aimed into it.
        RayRecord r{};
        // The cube [0, 100] maps to x from -100 to 200, y from 0 to 300 and z from 40 to 340. Its
        // centre is (50, 150, 190) with a half size of 150, so a spread of 140 keeps the targets
        // inside.
        const float target[3] = {50.0f + 140.0f * unit(random), 150.0f + 140.0f * unit(random),
                                 190.0f + 140.0f * unit(random)};
        const float from[3] = {50.0f, 150.0f, -400.0f};
        // Sums the squares; the root is taken where the direction is divided.
        float length = 0.0f;
        for (int a = 0; a < 3; ++a) {
            r.origin[a] = from[a];
            r.direction[a] = target[a] - from[a];
            length += r.direction[a] * r.direction[a];
        }
        for (float& c : r.direction)
            c /= std::sqrt(length);
        HitRecord* fromGrid = shoot(grid, r);
        // Read after the shot, as in the unscaled test.
        const float extent = static_cast<SpatialGrid*>(grid->data)->cachedExtent;
        HitRecord* exhaustive = nullptr;
        int32_t found = 0;
        ASSERT_EQ(meshIntersect(&renderer_->globals, mesh, nullptr, &r, extent, 0.0f, 0,
                                &exhaustive, &found),
                  0);
        ASSERT_EQ(fromGrid != nullptr, found != 0) << "ray " << i;
        if (found == 0) continue;
        ++hits;
        EXPECT_NEAR(fromGrid->distance, exhaustive->distance,
                    1e-5f * std::fabs(exhaustive->distance));
        giveBackHitRecord(context_, exhaustive);
    }
    EXPECT_GT(hits, 1000);
}

TEST_F(GridTest, ANestedGridFindsWhatTheExhaustiveTestFinds) {
    needs(0);
    // 250 small triangles crowd one cell of the top grid; one lies far off.
    Prim* grid = newGrid();
    Prim* mesh = soup(251, 5, 20.0f);
    auto* data = static_cast<MeshData*>(mesh->data);
    // Shrinks the first 250 triangles from about [-20, 120] to [-0.4, 2.4]. The last one keeps its
    // place and stretches the grid, so the others fall together into a corner.
    for (int v = 0; v < 3 * 250; ++v)
        for (int a = 0; a < 3; ++a)
            data->vertices[6 * v + a] = data->vertices[6 * v + a] * 0.02f;
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0;
    for (int i = 0; i < 5000; ++i) {
        RayRecord r{};
        float length = 0.0f;
        for (int a = 0; a < 3; ++a) {
            r.origin[a] = 1.0f + 10.0f * unit(random);
            // The origins lie in [-9, 11] on each axis and the targets in [0.2, 1.8], so the rays
            // head for the crowd and some start within it.
            r.direction[a] = 1.0f + 0.8f * unit(random) - r.origin[a];
            length += r.direction[a] * r.direction[a];
        }
        for (float& c : r.direction)
            c /= std::sqrt(length);
        HitRecord* fromGrid = shoot(grid, r);
        HitRecord* exhaustive = nullptr;
        int32_t found = 0;
        ASSERT_EQ(meshIntersect(&renderer_->globals, mesh, nullptr, &r, 0.0f, 0.0f, 0, &exhaustive,
                                &found),
                  0);
        ASSERT_EQ(fromGrid != nullptr, found != 0) << "ray " << i;
        if (found == 0) continue;
        ++hits;
        EXPECT_NEAR(fromGrid->distance, exhaustive->distance,
                    1e-5f * std::fabs(exhaustive->distance));
        giveBackHitRecord(context_, exhaustive);
    }
    EXPECT_GT(hits, 500);
    // The crowded cell holds the nested grid.
    const auto* top = static_cast<SpatialGrid*>(grid->data);
    // Cell 0 is the cell at the minimum corner, where the shrunken triangles lie.
    ASSERT_NE(top->cells[0].links, nullptr);
    EXPECT_EQ(top->cells[0].links->item->prim->primClass->classId, PRIM_GRID);
}

TEST_F(GridTest, EqualDistancesKeepTheFirstTriangle) {
    needs(0);
    // Two coincident triangles: the grid, like the exhaustive test, names
    // the lower one.
    MeshDataShape shape{3, 2, 6, 6};
    MeshData* data = makeMeshData(&shape);
    data->layout = PL_NORMAL;
    const float v[3][6] = {{0, 0, 10, 0, 0, -1}, {10, 0, 10, 0, 0, -1}, {0, 10, 10, 0, 0, -1}};
    for (int i = 0; i < 3; ++i)
        std::copy(v[i], v[i] + 6, data->vertices + 6 * i);
    // Both triangles name the same three vertices, so their distances are equal to the last bit
    // and the choice rests on order alone.
    const int32_t indices[6] = {0, 1, 2, 0, 1, 2};
    std::copy(indices, indices + 6, data->indices);
    Prim* mesh = add(PRIM_TRIMESH, data);
    Prim* grid = newGrid();
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    HitRecord* hit = shoot(grid, ray({2, 2, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    // The container holds the triangle number plus one, so 1 means triangle 0.
    EXPECT_EQ(reinterpret_cast<intptr_t>(hit->container), 1);
}

TEST_F(GridTest, MeshHitsThroughTheGridNameTheirTriangle) {
    needs(VAR_UV);
    // Two triangles with uv: the second one lies behind the first.
    MeshDataShape shape{6, 2, 8, 6};
    MeshData* data = makeMeshData(&shape);
    data->layout = PL_NORMAL | PL_UV;
    // The first triangle lies at z = 10 and the second at z = 5, so a ray from z = 0 along +z
    // meets the second one first. Their u values differ, which shows whose vertices were
    // interpolated.
    const float v[6][8] = {{0, 0, 10, 0, 0, -1, 0, 0},  {10, 0, 10, 0, 0, -1, 1, 0},
                           {0, 10, 10, 0, 0, -1, 0, 1}, {0, 0, 5, 0, 0, -1, 0.5f, 0},
                           {10, 0, 5, 0, 0, -1, 1, 0},  {0, 10, 5, 0, 0, -1, 0.5f, 1}};
    for (int i = 0; i < 6; ++i)
        std::copy(v[i], v[i] + 8, data->vertices + 8 * i);
    for (int i = 0; i < 6; ++i)
        data->indices[i] = i;
    Prim* mesh = add(PRIM_TRIMESH, data);
    Prim* grid = newGrid();
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    RayRecord r = ray({2, 2, 0}, {0, 0, 1});
    HitRecord* hit = shoot(grid, r);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, mesh);
    EXPECT_EQ(reinterpret_cast<intptr_t>(hit->container), 2); // triangle 1, numbered from 1
    EXPECT_FLOAT_EQ(hit->distance, 5.0f);
    ShdrContext* s = shading(VAR_UV);
    ASSERT_EQ(meshSurfaceAttrs(mesh, hit, &r, s), 0);
    // At (2, 2) the corner weights are 0.6, 0.2 and 0.2. So u = 0.6 * 0.5 + 0.2 * 1 + 0.2 * 0.5 =
    // 0.6 and v = 0.2 * 1 = 0.2. The other triangle would have given u = 0.2.
    EXPECT_FLOAT_EQ(s->uv[0], 0.6f);
    EXPECT_FLOAT_EQ(s->uv[1], 0.2f);
}

// A class whose primitives count the ray tests they get and always miss.
int gTests = 0;
ZvStatus countingIntersect(RenderGlobals*, Prim*, void*, RayRecord*, float, float, int32_t,
                           HitRecord**, int32_t* found) {
    ++gTests;
    *found = 0;
    return 0;
}
// Answers whatever kind is asked for with one fixed box, 100 long in x and 1 wide, so the
// primitives need no data of their own.
ZvStatus wideBound(Prim*, int32_t, Bound* bound) {
    bound->kind = BOUND_BOX;
    const float box[6] = {0, 0, 0, 100, 1, 1};
    std::copy(box, box + 6, bound->values);
    return 0;
}

TEST_F(GridTest, AnItemThatMissedIsNotTestedAgainForThatRay) {
    needs(0);
    PrimClassOps ops{};
    ops.intersect = countingIntersect;
    ops.bound = wideBound;
    int16_t classId = 0;
    ASSERT_EQ(registerUserClass(context_, &ops, &classId), 0);
    Prim* grid = newGrid();
    // The wide item spans every cell along x; small polygons fill the cells.
    Prim* wide = nullptr;
    ASSERT_EQ(createPrim(context_, &wide, nullptr, classId), 0);
    wide->flags |= PRIM_RENDERER_MADE;
    ASSERT_EQ(gridAddChild(renderer_, grid, wide), 0);
    for (int i = 0; i < 30; ++i) {
        const float x = 3.0f * i + 1.0f;
        // Thin triangles with y and z between 0.9 and 1, spread from x = 1 to x = 89. They make
        // the grid divide along x, but the rays at y = z = 0.5 miss them.
        Prim* p = polygon({x, 0.9f, 0.9f, x + 1, 0.9f, 0.9f, x, 1, 1});
        ASSERT_EQ(gridAddChild(renderer_, grid, p), 0);
    }
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    gTests = 0;
    EXPECT_EQ(shoot(grid, ray({-5, 0.5f, 0.5f}, {1, 0, 0})), nullptr);
    // The ray crosses the whole length of the grid, yet the wide item is tested once: after the
    // first miss, the cells further on recognise the ray's id.
    EXPECT_EQ(gTests, 1);
    // Makes the count above meaningful: with a single cell along x, one test would prove nothing.
    ASSERT_GT(static_cast<SpatialGrid*>(grid->data)->n[0], 2);
    EXPECT_EQ(shoot(grid, ray({-5, 0.5f, 0.5f}, {1, 0, 0})), nullptr);
    // The second ray has a new id, so the earlier miss does not count for it and the item is
    // tested once more.
    EXPECT_EQ(gTests, 2);
}

// Fails with found at 0, so the grid has to react to the status and not to a hit.
ZvStatus failingIntersect(RenderGlobals*, Prim*, void*, RayRecord*, float, float, int32_t,
                          HitRecord**, int32_t* found) {
    *found = 0;
    return FAILURE;
}

TEST_F(GridTest, AForgivenFailingTestIsAMissOfThatItem) {
    needs(0);
    PrimClassOps ops{};
    ops.intersect = failingIntersect;
    ops.bound = wideBound;
    int16_t classId = 0;
    ASSERT_EQ(registerUserClass(context_, &ops, &classId), 0);
    Prim* grid = newGrid();
    Prim* failing = nullptr;
    ASSERT_EQ(createPrim(context_, &failing, nullptr, classId), 0);
    failing->flags |= PRIM_RENDERER_MADE;
    ASSERT_EQ(gridAddChild(renderer_, grid, failing), 0);
    // Stands across the ray at x = 50. The ray passes at y = z = 0.2, inside the triangle because
    // 0.2 + 0.2 < 1.
    Prim* p = polygon({50, 0, 0, 50, 1, 0, 50, 0, 1});
    ASSERT_EQ(gridAddChild(renderer_, grid, p), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    // Without an error callback the failure counts as a miss of that item and the walk goes on to
    // the polygon.
    HitRecord* hit = shoot(grid, ray({-5, 0.2f, 0.2f}, {1, 0, 0}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, p);
    // A non-zero answer of the callback turns the same failure into the end of the ray test.
    setErrorCallback(context_, [](ZvStatus, void*) { return 1; });
    RayRecord r = ray({-5, 0.2f, 0.2f}, {1, 0, 0});
    // This call goes round shoot, which expects status 0, so it must take a fresh id itself.
    r.rayId = nextRay_++;
    int32_t found = 0;
    HitRecord* none = nullptr;
    // The child's own status stays in the result, joined by the bits for where it failed and for
    // the abort.
    EXPECT_EQ(gridIntersect(&renderer_->globals, grid, nullptr, &r, 1.0f, 0.0f, 0, &none, &found),
              FAILURE | PRIMITIVE_ERROR | ERROR_CALLBACK_ABORT | TERMINATE);
    EXPECT_EQ(found, 0);
    setErrorCallback(context_, nullptr);
}

TEST_F(GridTest, ShadowRaysSkipPrimitivesThatCastNone) {
    needs(0);
    Prim* grid = newGrid();
    Prim* p = polygon({0, 0, 10, 0, 10, 10, 10, 10, 10, 10, 0, 10});
    ASSERT_EQ(gridAddChild(renderer_, grid, p), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    // Set after the activation and still obeyed, so the flag is looked up when the ray is tested
    // and not fixed at the build.
    p->flags |= PRIM_NO_SHADOW_RAYS;
    EXPECT_NE(shoot(grid, ray({5, 4, 0}, {0, 0, 1}), 0), nullptr);
    EXPECT_EQ(shoot(grid, ray({5, 4, 0}, {0, 0, 1}), RAY_SHADOW), nullptr);
}

TEST_F(GridTest, AChildThatFailsToPrepareLeavesTheGrid) {
    needs(0);
    Prim* grid = newGrid();
    // The three points lie on one line, so the polygon has no plane and cannot be prepared.
    Prim* degenerate = polygon({0, 0, 10, 5, 5, 10, 10, 10, 10});
    Prim* good = polygon({0, 0, 20, 0, 10, 20, 10, 10, 20, 10, 0, 20});
    ASSERT_EQ(gridAddChild(renderer_, grid, degenerate), 0);
    ASSERT_EQ(gridAddChild(renderer_, grid, good), 0);
    // One reference belongs to the fixture and one to the grid. The drop to 1 after the activation
    // shows that the grid let the child go.
    EXPECT_EQ(degenerate->header.refCount, 2);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0); // forgiven without a callback
    EXPECT_EQ(degenerate->header.refCount, 1);
    HitRecord* hit = shoot(grid, ray({5, 4, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, good);
}

TEST_F(GridTest, AMeshThatFailsToPrepareLeavesWithItsElements) {
    needs(0);
    // A mesh without normals in front of a polygon: it cannot be prepared,
    // the grid releases it (the last reference), and its triangles neither
    // count for the cells nor stay linked to the released mesh.
    Prim* grid = newGrid();
    MeshDataShape shape{3, 1, 3, 0};
    // No layout is set and a vertex has three floats, so there is no room for a normal.
    MeshData* data = makeMeshData(&shape);
    const float v[9] = {0, 0, 5, 10, 0, 5, 0, 10, 5};
    std::copy(v, v + 9, data->vertices);
    Prim* mesh = nullptr;
    ASSERT_EQ(createPrim(context_, &mesh, data, PRIM_TRIMESH), 0);
    mesh->flags |= PRIM_RENDERER_MADE;
    Prim* good = polygon({0, 0, 20, 0, 10, 20, 10, 10, 20, 10, 0, 20});
    ASSERT_EQ(gridAddChild(renderer_, grid, mesh), 0);
    ASSERT_EQ(gridAddChild(renderer_, grid, good), 0);
    // One triangle and one polygon: the mesh counts by its elements, already before the
    // activation.
    EXPECT_EQ(static_cast<SpatialGrid*>(grid->data)->itemCount, 2);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0); // forgiven without a callback
    EXPECT_EQ(static_cast<SpatialGrid*>(grid->data)->itemCount, 1);
    // The mesh would have been hit first, at z = 5, had its triangle stayed in a cell.
    HitRecord* hit = shoot(grid, ray({2, 2, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->prim, good);
}

TEST_F(GridTest, DistanceFactorsByRayKindAndObjectTag) {
    // Gives the six scales the values 2 to 7, so the factor found in a result tells which entry
    // was used.
    for (int i = 0; i < 6; ++i)
        renderer_->rayTraceScales[i] = static_cast<float>(i + 2);
    needs(0);
    Prim* tested = polygon({0, 0, 1, 1, 0, 1, 0, 1, 1});
    Prim* same = polygon({0, 0, 1, 1, 0, 1, 0, 1, 1});
    Prim* other = polygon({0, 0, 1, 1, 0, 1, 0, 1, 1});
    // Primitives count as the same object by this attribute, not by their address: same is a
    // different primitive from tested.
    tested->attribute = same->attribute = 5;
    other->attribute = 6;
    struct Case {
        const char* name;
        Prim* origin;
        int32_t kind;
        ZvStatus status;
        float scale;
    };
    // Other tags use entries 0 to 2 for reflection, refraction and shadow, and equal tags use
    // entries 3 to 5. A ray without an origin primitive uses entry 0 whatever its kind, so even
    // RAY_SHADOW gives 2.
    const Case cases[] = {
        {"from the eye, any kind", nullptr, RAY_SHADOW, 0, 2.0f},
        {"from the eye, no kind", nullptr, 0, 0, 2.0f},
        {"reflection, same tag", same, RAY_REFLECTION, 0, 5.0f},
        {"refraction, same tag", same, RAY_REFRACTION, 0, 6.0f},
        {"shadow, same tag", same, RAY_SHADOW, 0, 7.0f},
        {"reflection, other tag", other, RAY_REFLECTION, 0, 2.0f},
        {"refraction, other tag", other, RAY_REFRACTION, 0, 3.0f},
        {"shadow, other tag", other, RAY_SHADOW, 0, 4.0f},
        {"unknown kind", other, 0x40, UNKNOWN_RAY_TYPE, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RayRecord r{};
        r.originPrim = c.origin;
        // updateFF multiplies the value it is given: a shadow ray with the same tag turns 0.5 into
        // 0.5 * 7 = 3.5. An unknown kind must leave it at 0.5.
        float scale = 0.5f;
        EXPECT_EQ(updateFF(&renderer_->globals, tested, &r, &scale, c.kind), c.status);
        EXPECT_FLOAT_EQ(scale, c.status == 0 ? 0.5f * c.scale : 0.5f);
    }
}

TEST_F(GridTest, BoundsAndExpansion) {
    needs(0);
    Prim* grid = newGrid();
    Prim* p = polygon({0, 0, 10, 0, 10, 10, 10, 10, 12});
    ASSERT_EQ(gridAddChild(renderer_, grid, p), 0);
    Bound bound{};
    // The bound is available before the activation, as soon as a child has been added.
    ASSERT_EQ(gridBound(grid, BOUND_BOX, &bound), 0);
    EXPECT_EQ(bound.values[5], 12.0f);
    EXPECT_EQ(gridBound(grid, BOUND_SPHERE, &bound), NOT_SUPPORTED);
    // The asked kind is written even though the request is refused, so a caller must not take the
    // kind as a sign of success.
    EXPECT_EQ(bound.kind, BOUND_SPHERE);
    EXPECT_EQ(gridBound(grid, 7, &bound), UNKNOWN_BOUND_TYPE);
    // Only prepared children expand, with their boxes.
    ASSERT_EQ(gridExpand(renderer_, grid), 0);
    EXPECT_TRUE(pfix::added().empty());
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    ASSERT_EQ(gridExpand(renderer_, grid), 0);
    ASSERT_EQ(pfix::added().size(), 1u);
    EXPECT_TRUE(pfix::added()[0].boxed);
}

} // namespace

namespace {

// The item list of a grid as (element, box) pairs, newest first, and each
// cell's links as element numbers.
struct GridShape {
    // Seven floats per item: the six of the box, then the element number. The order is kept, so
    // comparing two shapes also compares the order of their lists.
    std::vector<std::vector<float>> items;
    std::vector<std::vector<int32_t>> cells;
};

GridShape shapeOf(const SpatialGrid* g) {
    GridShape s;
    for (const GridItem* item = g->items; item != nullptr; item = item->next) {
        std::vector<float> v(item->box, item->box + 6);
        v.push_back(static_cast<float>(item->element));
        s.items.push_back(v);
    }
    // nxy is the number of cells in one z layer, so the product covers the whole grid.
    for (int32_t c = 0; c < g->nxy * g->n[2]; ++c) {
        std::vector<int32_t> links;
        for (const GridLink* l = g->cells[c].links; l != nullptr; l = l->next)
            links.push_back(l->item->element);
        s.cells.push_back(links);
    }
    return s;
}

} // namespace

TEST_F(GridTest, MeshElementsAreMadeAtTheBuildAsImmediateInsertionWouldHave) {
    // An indexed mesh whose triangle 250 names a vertex outside the array:
    // its elements end there. The reference grid gets every element item
    // at once, as the element bound gives it.
    constexpr int kTriangles = 300;
    // 900 vertices for 300 triangles, with one index per corner.
    MeshDataShape shape{3 * kTriangles, kTriangles, 6, 3 * kTriangles};
    MeshData* data = makeMeshData(&shape);
    data->layout = PL_NORMAL;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> where(0.0f, 50.0f);
    for (int v = 0; v < 3 * kTriangles; ++v) {
        for (int a = 0; a < 3; ++a)
            data->vertices[6 * v + a] = where(random);
        // 7 and 900 have no common factor, so each vertex is used once, but a triangle's corners
        // lie far apart in the array: v = 129 gives 903 % 900 = 3.
        data->indices[v] = (v * 7) % (3 * kTriangles);
    }
    // The second corner of triangle 250 names vertex 900, one past the last valid index 899.
    data->indices[3 * 250 + 1] = 3 * kTriangles;
    Prim* mesh = add(PRIM_TRIMESH, data);
    const float whole[6] = {0, 0, 0, 50, 50, 50};

    SpatialGrid* reference = nullptr;
    ASSERT_EQ(newSpatialSub(&reference, 1, context_), 0);
    // Puts the whole mesh in the list without counting it, as the count of 250 below shows; only
    // the elements count.
    ASSERT_EQ(gridListItem(reference, mesh, whole, nullptr), 0);
    for (int32_t t = 0;; ++t) {
        Bound bound{};
        int32_t next = 0;
        // The loop has no limit of its own: it ends when the bound of triangle 250 is refused,
        // after elements 1 to 250 for triangles 0 to 249.
        if (meshElementBound(mesh, t, &bound, &next) != 0) break;
        ASSERT_EQ(gridAddItem(reference, mesh, t + 1, bound.values, nullptr), 0);
    }
    EXPECT_EQ(reference->itemCount, 250);

    SpatialGrid* pending = nullptr;
    ASSERT_EQ(newSpatialSub(&pending, 1, context_), 0);
    ASSERT_EQ(gridAddElements(pending, mesh, whole, nullptr), 0);
    // The elements are counted when they are announced, although none of them has an item yet.
    EXPECT_EQ(pending->itemCount, reference->itemCount);
    EXPECT_EQ(std::vector<float>(pending->box, pending->box + 6),
              std::vector<float>(reference->box, reference->box + 6));
    // Nothing but the whole mesh until the build, and a build refused its
    // second pool chunk (after 199 elements) keeps none of them.
    EXPECT_EQ(pending->items->next, nullptr);
    {
        // Holds inside this block only, so the later builds can allocate again.
        AllocLimit limit(0);
        EXPECT_EQ(gridBuild(pending), NO_MEMORY);
    }
    EXPECT_EQ(pending->items->next, nullptr);
    // The failed build leaves list and count as they were, which lets the second gridBuild on the
    // same grid start over.
    EXPECT_EQ(pending->itemCount, 250);
    ASSERT_EQ(gridBuild(reference), 0);
    ASSERT_EQ(gridBuild(pending), 0);
    const GridShape want = shapeOf(reference);
    const GridShape got = shapeOf(pending);
    // Exact comparison, order included: the build must make the same boxes in the same sequence as
    // adding the items one at a time.
    EXPECT_EQ(got.items, want.items);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(pending->itemCount, 250);
    // No primitive owns these two grids, so the test frees them itself.
    freeSpatialSub(&reference->header);
    freeSpatialSub(&pending->header);
}

TEST_F(GridTest, AnyHitOfOneMeshFindsWhatItsOwnTestFinds) {
    needs(0);
    // Mesh a crowds one cell of the top grid (a nested grid holds it); b
    // lies all over the grid. Each mesh's walk sees its own triangles only.
    Prim* grid = newGrid();
    Prim* a = soup(251, 5, 20.0f);
    auto* data = static_cast<MeshData*>(a->data);
    for (int v = 0; v < 3 * 250; ++v)
        for (int k = 0; k < 3; ++k)
            data->vertices[6 * v + k] *= 0.02f;
    Prim* b = soup(300, 8, 5.0f);
    ASSERT_EQ(gridAddChild(renderer_, grid, a), 0);
    ASSERT_EQ(gridAddChild(renderer_, grid, b), 0);
    ASSERT_EQ(activatePrim(renderer_, grid, &xform_), 0);
    std::mt19937 random(6);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int found[2] = {0, 0};
    for (int i = 0; i < 4000; ++i) {
        RayRecord r{};
        float length = 0.0f;
        for (int k = 0; k < 3; ++k) {
            r.origin[k] = 1.0f + 10.0f * unit(random);
            // Even rays aim near (1, 1, 1), where the crowd of a lies, and odd rays near (50, 50,
            // 50) in the middle of b, so both meshes get a fair number of hits.
            r.direction[k] = (i % 2 == 0 ? 1.0f : 50.0f) + 0.8f * unit(random) - r.origin[k];
            length += r.direction[k] * r.direction[k];
        }
        for (float& c : r.direction)
            c /= std::sqrt(length);
        for (int m = 0; m < 2; ++m) {
            Prim* mesh = m == 0 ? a : b;
            // A new id for each mesh, so what the search for a remembers does not hide items from
            // the search for b.
            r.rayId = nextRay_++;
            // Start values that differ from a proper answer, so outputs left unwritten make the
            // checks fail.
            int32_t any = -1;
            bool handled = false;
            ASSERT_EQ(gridMeshAnyHit(grid, mesh, &r, 0.5f, &any, &handled), 0);
            ASSERT_TRUE(handled);
            HitRecord* own = nullptr;
            int32_t ownFound = 0;
            // The grid search and the mesh's own test get the same ray and the same 0.5, unscaled
            // in both. Only whether something was hit is compared, not which triangle or how far.
            ASSERT_EQ(meshIntersect(&renderer_->globals, mesh, nullptr, &r, 0.5f, 0.0f, RAY_SHADOW,
                                    &own, &ownFound),
                      0);
            ASSERT_EQ(any, ownFound) << "ray " << i << " mesh " << m;
            if (own != nullptr) giveBackHitRecord(context_, own);
            found[m] += ownFound;
        }
    }
    // Guards against a comparison made up of misses alone, for the nested grid and for the top
    // one.
    EXPECT_GT(found[0], 300);
    EXPECT_GT(found[1], 300);
    const auto* top = static_cast<SpatialGrid*>(grid->data);
    EXPECT_EQ(top->cells[0].links->item->prim->primClass->classId, PRIM_GRID);
    // Neither a grid nor a mesh where they belong: not handled.
    const RayRecord up = ray({0, 0, 0}, {0, 0, 1});
    int32_t any = -1;
    bool handled = true;
    // The status is 0 even when the call does not apply. A caller has to look at handled to know
    // whether the answer counts, so it starts as true here to show that it gets cleared.
    EXPECT_EQ(gridMeshAnyHit(a, b, &up, 0.5f, &any, &handled), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(gridMeshAnyHit(grid, grid, &up, 0.5f, &any, &handled), 0);
    EXPECT_FALSE(handled);
}
