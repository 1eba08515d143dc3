// The scanline renderer on the shared benchmark scene (141,324 triangles in
// 65 meshes, 640 x 480, one thread) with a flat colour per object, in output
// mode 1 (no anti-aliasing) and mode 5 (4 x 4 sub-pixels), against POV-Ray
// 3.7 on the same scene with flat colours and no lights, so that both sides
// do visibility and anti-aliasing only: no anti-aliasing against mode 1,
// +A0.3 +AM1 +R3 against mode 5. Each time and the ratio are printed; the
// pictures are written as TGA, and the run fails when the two silhouettes
// of the spheres differ by more than a pixel at their edges.
//
// Without python3 or povray the comparison is skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/SharedScene.h"
#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/ObjectHeader.h"

namespace {

using namespace bench_scene;

// Pixel classes: 0 background, 1 floor, 2 sphere.
std::vector<int> classes(const std::vector<unsigned char>& rgba) {
    std::vector<int> c(kWidth * kHeight);
    for (size_t i = 0; i < c.size(); ++i) {
        const int r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
        // The floor is grey, also where its far edge blends into the
        // background; the greyest sphere still differs by 4 between channels.
        const bool grey = hi - lo <= 2;
        c[i] = hi < 24 ? 0 : (grey ? 1 : 2);
    }
    return c;
}

// Pixels inside or outside the spheres in one picture that the other has
// nowhere near: within a pixel of the edge, and half a pixel more along y,
// since the scan samples line l at y = l.0 where POV-Ray samples pixel
// centres.
constexpr int kTolerance = 2;

int silhouetteMisses(const std::vector<int>& a, const std::vector<int>& b) {
    int misses = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if ((a[y * kWidth + x] == 2) == (b[y * kWidth + x] == 2)) continue;
            bool near = false;
            for (int dy = -kTolerance; dy <= kTolerance && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= kHeight || xx < 0 || xx >= kWidth) continue;
                    near = (b[yy * kWidth + xx] == 2) == (a[y * kWidth + x] == 2);
                }
            // A one-pixel sliver (floor between two touching silhouettes) is
            // sub-pixel geometry, not a misplaced edge.
            const bool mine = a[y * kWidth + x] == 2;
            auto other = [&](int xx, int yy) {
                return xx >= 0 && xx < kWidth && yy >= 0 && yy < kHeight &&
                       (a[yy * kWidth + xx] == 2) != mine;
            };
            const bool sliver =
                (other(x, y - 1) && other(x, y + 1)) || (other(x - 1, y) && other(x + 1, y));
            if (!near && !sliver) ++misses;
        }
    return misses;
}

// Processor time of reading the OBJ once (POV-Ray's total holds its parse).
double gReadSeconds = 0.0;

Scene& scene() {
    static Scene s;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const std::string obj = tempPath("scene.obj");
        if (makeScene("obj", obj)) {
            const double t0 = processSeconds();
            readObj(obj, &s);
            gReadSeconds = processSeconds() - t0;
        }
    }
    return s;
}

struct Figures {
    double ours[6][2] = {};
    double pov[6] = {};
    int missesOf[6] = {};
    bool povRan[6] = {};
};
Figures gFigures;

// POV-Ray on the same scene, one thread, flat colours, once per mode; the
// silhouettes of the spheres compared with ours.
void runPovRay(int16_t mode, const Picture& ours, benchmark::State& state) {
    if (gFigures.povRan[mode]) return;
    const std::string pov = tempPath("scene_flat.pov");
    const std::string out = tempPath(mode == 1 ? "pov_noaa.tga" : "pov_aa.tga");
    if (std::system("command -v povray >/dev/null 2>&1") != 0 || !makeScene("pov-flat", pov))
        return;
    const std::string cmd = std::string("povray -D +WT1 +W640 +H480 +FT -GA File_Gamma=1.0 ") +
                            (mode == 5 ? "+A0.3 +AM1 +R3 " : "-A ") + "+I'" + pov + "' +O'" + out +
                            "' >/dev/null 2>&1";
    const double t0 = childSeconds();
    if (std::system(cmd.c_str()) != 0) return;
    gFigures.pov[mode] = childSeconds() - t0;
    gFigures.povRan[mode] = true;
    std::vector<unsigned char> theirs;
    if (!readTga(out, &theirs)) {
        state.SkipWithError("POV-Ray's picture is not a plain TGA");
        return;
    }
    const std::vector<int> a = classes(ours.rgba), b = classes(theirs);
    gFigures.missesOf[mode] = silhouetteMisses(a, b) + silhouetteMisses(b, a);
}

// Arguments: output mode; 0 the scene as 65 meshes, 1 as 141,324 polygons.
void BM_ScanlineScene(benchmark::State& state) {
    const auto mode = static_cast<int16_t>(state.range(0));
    const bool polygons = state.range(1) != 0;
    if (scene().objects.empty()) {
        state.SkipWithError("no scene (python3 and make_scene.py are needed)");
        return;
    }
    Picture picture;
    double best = 1e30;
    for (auto _ : state) {
        const double t0 = processSeconds();
        if (!renderScene(scene(), mode, polygons, &picture)) {
            state.SkipWithError("the frame failed");
            return;
        }
        const double t = processSeconds() - t0;
        best = std::min(best, t);
        state.SetIterationTime(t);
    }
    state.counters["triangles"] = static_cast<double>(scene().triangles);
    gFigures.ours[mode][polygons ? 1 : 0] = best;
    writeTga(tempPath(mode == 1 ? "ours_mode1.tga" : "ours_mode5.tga"), picture.rgba);
    runPovRay(mode, picture, state);
    if (gFigures.povRan[mode]) {
        state.counters["pov_seconds"] = gFigures.pov[mode];
        state.counters["ratio"] = gFigures.pov[mode] / best;
        state.counters["silhouette_misses"] = gFigures.missesOf[mode];
    }
}
BENCHMARK(BM_ScanlineScene)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int failed = 0;
    std::printf("reading the OBJ (host side, once): %.3f s\n", gReadSeconds);
    for (int mode : {1, 5}) {
        for (int form : {0, 1}) {
            const double ours = gFigures.ours[mode][form];
            if (ours <= 0.0) continue;
            std::printf("mode %d, %s: scanline %.3f s", mode, form == 0 ? "meshes" : "polygons",
                        ours);
            if (gFigures.povRan[mode])
                std::printf(", POV-Ray (%s) %.3f s, ratio %.2fx",
                            mode == 1 ? "no AA" : "+A0.3 +AM1 +R3", gFigures.pov[mode],
                            gFigures.pov[mode] / ours);
            std::printf("\n");
        }
        if (gFigures.povRan[mode]) {
            std::printf("mode %d: silhouette pixels off by more than the tolerance: %d\n", mode,
                        gFigures.missesOf[mode]);
            if (gFigures.missesOf[mode] > 0) failed = 1;
        }
    }
    return failed;
}
