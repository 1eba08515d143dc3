// Ray tracing through the uniform grid: a field of tessellated spheres of
// 100,000 or 1,000,000 triangles in one triangle mesh, inserted into a
// spatial-subdivision primitive triangle by triangle. Measures the build
// (adding the triangles, preparing the mesh, building the cells and the
// triangle planes) and
// 1,000,000 primary rays from a camera through a 1000 x 1000 image, on one
// core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "renderer/core/GridPrim.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/createRenderer.h"
#include "renderer/system/ZbMemory.h"

namespace {

constexpr int kImage = 1000;

// The library context and renderer that own the primitives.
struct World {
    LibContext* context = nullptr;
    Renderer* renderer = nullptr;
    OutputSpec output{};
    World() {
        createLibContext(&context, nullptr);
        output.width = kImage;
        output.height = kImage;
        output.pixelAspectX = output.pixelAspectY = 1.0f;
        output.outputMode = 1;
        output.edgeSubsamples = 1;
        createRenderer(context, RENDERER_SCANLINE, &renderer, nullptr, &output, nullptr, nullptr,
                       "");
        takeObject(&renderer->header);
    }
    ~World() {
        releaseObject(&renderer->header);
        destroyLibContext(context);
    }
};

World& world() {
    static World w;
    return w;
}

// A mesh of latitude-longitude spheres of radius 2.5 at random places in
// [-50, 50]^3, rings x 2 rings segments each (10 rings for 100,000
// triangles, 32 for 1,000,000), as many as make the triangles wanted.
Prim* sphereField(int trianglesWanted) {
    const int rings = trianglesWanted >= 1000000 ? 32 : 10;
    const int segments = 2 * rings;
    const int vertsPerSphere = (rings + 1) * (segments + 1);
    const int trisPerSphere = 2 * segments * (rings - 1);
    const int spheres = (trianglesWanted + trisPerSphere / 2) / trisPerSphere;
    MeshDataShape shape{vertsPerSphere * spheres, trisPerSphere * spheres, 6,
                        3 * trisPerSphere * spheres};
    MeshData* data = makeMeshData(&shape);
    data->layout = PL_NORMAL;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> where(-50.0f, 50.0f);
    const float pi = 3.14159265f;
    int32_t* index = data->indices;
    for (int s = 0; s < spheres; ++s) {
        const float c[3] = {where(random), where(random), where(random)};
        const int base = s * vertsPerSphere;
        for (int i = 0; i <= rings; ++i) {
            const float theta = pi * static_cast<float>(i) / static_cast<float>(rings);
            for (int j = 0; j <= segments; ++j) {
                const float phi = 2 * pi * static_cast<float>(j) / static_cast<float>(segments);
                const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta),
                                    std::sin(theta) * std::sin(phi)};
                float* v = data->vertices + 6 * (base + i * (segments + 1) + j);
                for (int a = 0; a < 3; ++a) {
                    v[a] = c[a] + 2.5f * n[a];
                    v[3 + a] = n[a];
                }
            }
        }
        auto at = [&](int i, int j) { return base + i * (segments + 1) + j; };
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                if (i != 0) {
                    *index++ = at(i, j);
                    *index++ = at(i + 1, j);
                    *index++ = at(i, j + 1);
                }
                if (i != rings - 1) {
                    *index++ = at(i, j + 1);
                    *index++ = at(i + 1, j);
                    *index++ = at(i + 1, j + 1);
                }
            }
    }
    Prim* mesh = nullptr;
    createPrim(world().context, &mesh, data, PRIM_TRIMESH);
    mesh->flags |= PRIM_RENDERER_MADE;
    return mesh;
}

// A grid over the field, prepared and built.
Prim* buildGrid(Prim* mesh) {
    Prim* grid = nullptr;
    void* data = nullptr;
    newGridData(world().context, nullptr, &data);
    createPrim(world().context, &grid, data, PRIM_GRID);
    grid->flags |= PRIM_RENDERER_MADE;
    takeObject(&grid->header);
    gridAddChild(world().renderer, grid, mesh);
    PrimXform xform;
    identityPrimXform(&xform);
    activatePrim(world().renderer, grid, &xform);
    gridBuild(static_cast<SpatialGrid*>(grid->data));
    meshEnsurePlanes(mesh); // else the first ray of the frame builds them
    return grid;
}

void BM_GridBuild(benchmark::State& state) {
    Prim* mesh = sphereField(static_cast<int>(state.range(0)));
    takeObject(&mesh->header);
    double gridBytes = 0.0;
    for (auto _ : state) {
        const int32_t before = bytesCurr();
        Prim* grid = buildGrid(mesh);
        state.PauseTiming();
        gridBytes = static_cast<double>(bytesCurr() - before);
        releaseObject(&grid->header);
        clearPrimFrame(world().renderer, mesh);
        deactivatePrim(world().renderer, mesh);
        state.ResumeTiming();
    }
    state.counters["triangles"] =
        static_cast<double>(static_cast<MeshData*>(mesh->data)->triangleCount);
    // Counted bytes of the grid and the mesh's frame (derived vertices and
    // triangle planes).
    state.counters["bytes"] = gridBytes;
    releaseObject(&mesh->header);
}

void BM_PrimaryRays(benchmark::State& state) {
    Prim* mesh = sphereField(static_cast<int>(state.range(0)));
    Prim* grid = buildGrid(mesh);
    LibContext* context = world().context;
    RayRecord ray{};
    int32_t rayId = 1;
    int64_t hits = 0;
    for (auto _ : state) {
        for (int y = 0; y < kImage; ++y)
            for (int x = 0; x < kImage; ++x) {
                // A camera at (0, 0, -150) looking along +z through a
                // 110-unit-wide window at z = -55.
                ray.origin[0] = 0.0f;
                ray.origin[1] = 0.0f;
                ray.origin[2] = -150.0f;
                float d[3] = {(static_cast<float>(x) + 0.5f) * 0.11f - 55.0f,
                              (static_cast<float>(y) + 0.5f) * 0.11f - 55.0f, 95.0f};
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int a = 0; a < 3; ++a)
                    ray.direction[a] = d[a] / length;
                ray.rayId = rayId++;
                HitRecord* hit = nullptr;
                int32_t found = 0;
                gridIntersect(&world().renderer->globals, grid, nullptr, &ray, 1.0f, 0.0f, 0, &hit,
                              &found);
                if (found != 0) {
                    ++hits;
                    giveBackHitRecord(context, hit);
                }
            }
    }
    state.SetItemsProcessed(state.iterations() * kImage * kImage);
    state.counters["triangles"] =
        static_cast<double>(static_cast<MeshData*>(mesh->data)->triangleCount);
    state.counters["hit_fraction"] =
        static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kImage * kImage);
    releaseObject(&grid->header);
}

BENCHMARK(BM_GridBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrimaryRays)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
