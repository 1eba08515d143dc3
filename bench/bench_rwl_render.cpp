// Rendering 100,000 lit, smoothly shaded triangles into a 640 x 480 camera,
// on the render's own thread (argument 1) and on the machine's cores (0);
// the CPU column counts every thread of the process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/rwl/rwl20.h"

namespace {

// A sphere of rings x segments quads, each split into two triangles, wound
// so that its outside is the front.
RwlNode* makeSphere(int rings, int segments, float radius, RwlMaterial* material) {
    // Each ring has segments + 1 vertices because the last column repeats the first at phi = 2 pi.
    // For 125 rings and 100 segments that makes 126 * 101 = 12,726 vertices and 25,000 triangles.
    RwlNode* node = rwlCreateNode((rings + 1) * (segments + 1), rings * segments * 2);
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i) {
        // At theta = 0 and pi the whole ring gathers at a pole, so one triangle of each quad
        // touching a pole has practically no area. These still count towards the total.
        const float theta = pi * float(i) / float(rings);
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2 * pi * float(j) / float(segments);
            rwlNodeAddVertex(node, radius * std::sin(theta) * std::cos(phi),
                             radius * std::cos(theta), radius * std::sin(theta) * std::sin(phi));
        }
    }
    // Vertex numbers start at 1: at(0, 0) is 1 and, with 100 segments, at(1, 0) is 102.
    auto at = [&](int i, int j) { return int32_t(i * (segments + 1) + j + 1); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // Both triangles share the diagonal from at(i, j) to at(i + 1, j + 1) and run the same
            // way round; swapping two corners would turn a face inside out.
            const int32_t a[3] = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
            const int32_t b[3] = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            for (const int32_t* tri : {a, b}) {
                // The returned number identifies the polygon while its material and smoothing are
                // set, and closing it comes last.
                const int32_t p = rwlNodeAddPolygon(node, 3, tri);
                rwlNodeSetPolygonMaterial(node, p, material);
                rwlNodeSetPolygonOption(node, p, RWL_POLYGON_SMOOTH);
                rwlNodeClosePolygon(node, p);
            }
        }
    return node;
}

void BM_RenderLitTriangles(benchmark::State& state) {
    RwlMaterial* material = rwlCreateMaterial();
    rwlMaterialSetColor(material, 0.9f, 0.6f, 0.3f);
    rwlMaterialSetFactors(material, 0.3f, 0.6f, 0.4f);
    RwlWorld* world = rwlCreateWorld();
    RwlNode* root = rwlCreateNode(0, 0);
    rwlWorldAddNode(world, root);
    // Four spheres of 25,000 triangles each, side by side.
    std::vector<RwlNode*> spheres;
    for (int k = 0; k < 4; ++k) {
        RwlNode* sphere = makeSphere(125, 100, 1.0f, material);
        RwlMatrix* place = rwlCreateMatrix();
        // Element (3, 0) is the x translation. The centres fall at -3.3, -1.1, 1.1 and 3.3,
        // leaving gaps of 0.2 between spheres of radius 1.
        rwlMatrixSetElement(place, 3, 0, -3.3f + 2.2f * float(k));
        rwlNodeApplyMatrix(sphere, place, RWL_MATRIX_REPLACE);
        rwlDestroyMatrix(place);
        rwlNodeAddChild(root, sphere);
        spheres.push_back(sphere);
    }
    RwlLight* sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.3f, -0.5f, 1.0f, 0.0f);
    RwlLight* lamp = rwlCreateLight(RWL_LIGHT_POINT, -2.0f, 2.0f, -4.0f, 0.0f);
    rwlLightSetColor(lamp, 0.6f);
    rwlWorldAddLight(world, sun);
    rwlWorldAddLight(world, lamp);
    RwlCamera* camera = rwlCreateCamera(640, 480, 0);
    rwlCameraSetPosition(camera, 0, 0, -7);
    rwlCameraSetViewDirection(camera, 0, 0, 1);
    rwlCameraSetUp(camera, 0, 1, 0);
    // tan(22.5 degrees) is about 0.414. The width is scaled by 640 / 480 to about 0.552, matching
    // the picture's proportions.
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    rwlCameraSetViewWindow(camera, t * 640.0f / 480.0f, t);
    rwlCameraSetBackground(camera, 0.1f, 0.1f, 0.2f);
    rwlCameraSetRenderThreads(camera, int32_t(state.range(0)));

    for (auto _ : state) {
        rwlTestClearLog();
        // Clearing and rendering sit between begin and end, and the image is fetched only after
        // the update has ended.
        rwlCameraBeginUpdate(camera, 0);
        rwlCameraClear(camera);
        rwlWorldRender(world, camera);
        rwlCameraEndUpdate(camera);
        benchmark::DoNotOptimize(rwlCameraGetImage(camera));
    }
    // kIsRate divides the iteration count by elapsed time, which is wall time here because of
    // UseRealTime, so the counter is frames per second.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = 100000;

    // The spheres hang under root and are not destroyed separately. The material goes after the
    // nodes whose polygons use it.
    rwlDestroyNode(root);
    rwlDestroyLight(sun);
    rwlDestroyLight(lamp);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(material);
    rwlDestroyCamera(camera);
}
// Wall time drives the measurement while CPU time covers the whole process, so with argument 0 the
// CPU column can exceed the wall time when several threads work.
BENCHMARK(BM_RenderLitTriangles)
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
