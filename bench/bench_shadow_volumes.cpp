// Shadow volumes on the shared benchmark scene (141,324 triangles in 65
// meshes, 640 x 480, one thread): the scanline renderer in output mode 1
// with its two point lights casting shadow volumes, and without shadows for
// the cost of the volumes alone, against POV-Ray 3.7 rendering the same
// scene with its shadows and no anti-aliasing. Times (processor time) and
// the ratio are printed, with the share of the picture each renderer leaves
// in the first light's shadow; the pictures are written as TGA.
//
// Without python3 or povray the comparison is skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ShadedScene.h"
#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/ObjectHeader.h"

namespace {

using bench_scene::gPicture;
using bench_scene::keepRow;
using bench_scene::kHeight;
using bench_scene::kWidth;
using bench_scene::Picture;

// The scene's two lights, casting shadow volumes when asked.
std::vector<std::string> lightTexts(bool volumes) {
    const char* flags = volumes ? " flags=1" : "";
    return {std::string("local position=-20,30,-20 color=1,1,1") + flags,
            std::string("local position=10,8,-5 color=0.5,0.5,0.5") + flags};
}

// One frame of the scene with phong surfaces in the objects' colours.
bool renderScene(const bench_scene::Scene& scene, bool volumes, Picture* picture) {
    LibContext* context = nullptr;
    if (createLibContext(&context, nullptr) != 0) return false;
    Camera* camera = bench_scene::sceneCamera();
    OutputSpec frame = bench_scene::sceneFrame(1, &picture->row, &picture->rowPointer);
    Renderer* r = nullptr;
    bool ok = camera != nullptr && createRenderer(context, RENDERER_SCANLINE, &r, nullptr, &frame,
                                                  camera, nullptr, volumes ? "flags=2" : "") == 0;
    if (ok) {
        takeObject(&r->header);
        r->lineDone = keepRow;
        gPicture = picture;
        std::vector<std::string> surfaces;
        for (const bench_scene::Object& o : scene.objects) {
            char text[128];
            std::snprintf(text, sizeof(text),
                          "phong twosided=0 ka=0.1 kd=0.6 ks=0.6 color=%.3f,%.3f,%.3f,1",
                          o.color[0], o.color[1], o.color[2]);
            surfaces.emplace_back(text);
        }
        ok = bench_scene::describe(r, surfaces, false) &&
             bench_scene::describe(r, lightTexts(volumes), true) &&
             bench_scene::addSceneMeshes(context, r, scene) && renderFrame(r, nullptr) == 0;
        gPicture = nullptr;
        releaseObject(&r->header);
    }
    if (camera != nullptr) releaseObject(&camera->header);
    destroyLibContext(context);
    return ok;
}

// The share of pixels darker in the shadowed picture than in the lit one by
// more than a tenth of full scale.
double shadowedShare(const std::vector<unsigned char>& shadowed,
                     const std::vector<unsigned char>& lit) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < shadowed.size() && i + 3 < lit.size(); i += 4) {
        int drop = 0;
        for (int c = 0; c < 3; ++c)
            drop += int(lit[i + c]) - int(shadowed[i + c]);
        n += drop > 3 * 25 ? 1 : 0;
    }
    return double(n) / double(kWidth * kHeight);
}

const bench_scene::Scene& scene() {
    static bench_scene::Scene s;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const std::string obj = bench_scene::tempPath("scene.obj");
        if (bench_scene::makeScene("obj", obj)) bench_scene::readObj(obj, &s);
    }
    return s;
}

struct Figures {
    double ours[2] = {}; // without, with volumes
    Picture pictures[2];
    double pov[2] = {}; // without, with shadows
    std::vector<unsigned char> povPictures[2];
    bool povRan = false;
};
Figures gFigures;

// POV-Ray on the same scene, one thread, no anti-aliasing, with and without
// shadows.
void runPovRay() {
    if (gFigures.povRan) return;
    gFigures.povRan = true;
    const std::string pov = bench_scene::tempPath("scene.pov");
    if (std::system("command -v povray >/dev/null 2>&1") != 0 ||
        !bench_scene::makeScene("pov", pov))
        return;
    for (int shadows = 0; shadows < 2; ++shadows) {
        const std::string out =
            bench_scene::tempPath(shadows != 0 ? "pov_shadows.tga" : "pov_lit.tga");
        const std::string cmd = std::string("povray -D +WT1 +W640 +H480 +FT -GA -A ") +
                                (shadows != 0 ? "" : "-Q3 ") + "File_Gamma=1.0 +I'" + pov +
                                "' +O'" + out + "' >/dev/null 2>&1";
        const double t0 = bench_scene::childSeconds();
        if (std::system(cmd.c_str()) != 0) return;
        gFigures.pov[shadows] = bench_scene::childSeconds() - t0;
        bench_scene::readTga(out, &gFigures.povPictures[shadows]);
    }
}

// Argument: 1 with shadow volumes, 0 without shadows.
void BM_ShadowVolumesScene(benchmark::State& state) {
    const bool volumes = state.range(0) != 0;
    if (scene().objects.empty()) {
        state.SkipWithError("no scene (python3 and make_scene.py are needed)");
        return;
    }
    Picture& picture = gFigures.pictures[volumes ? 1 : 0];
    double best = 1e30;
    for (auto _ : state) {
        const double t0 = bench_scene::processSeconds();
        if (!renderScene(scene(), volumes, &picture)) {
            state.SkipWithError("the frame failed");
            return;
        }
        const double t = bench_scene::processSeconds() - t0;
        best = std::min(best, t);
        state.SetIterationTime(t);
    }
    gFigures.ours[volumes ? 1 : 0] = best;
    bench_scene::writeTga(bench_scene::tempPath(volumes ? "ours_volumes.tga" : "ours_lit.tga"),
                          picture.rgba);
    runPovRay();
    if (gFigures.pov[1] > 0.0) state.counters["ratio"] = gFigures.pov[1] / best;
}
BENCHMARK(BM_ShadowVolumesScene)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = gFigures;
    if (f.ours[0] > 0.0) std::printf("mode 1, no shadows: scanline %.3f s\n", f.ours[0]);
    if (f.ours[1] > 0.0) {
        std::printf("mode 1, shadow volumes: scanline %.3f s", f.ours[1]);
        if (f.pov[1] > 0.0)
            std::printf(", POV-Ray (shadows, no AA) %.3f s, ratio %.2fx", f.pov[1],
                        f.pov[1] / f.ours[1]);
        std::printf("\n");
    }
    if (f.pov[0] > 0.0) std::printf("POV-Ray without shadows (-Q3): %.3f s\n", f.pov[0]);
    if (f.ours[0] > 0.0 && f.ours[1] > 0.0)
        std::printf("picture in shadow: scanline %.1f %%",
                    100.0 * shadowedShare(f.pictures[1].rgba, f.pictures[0].rgba));
    if (!f.povPictures[0].empty() && !f.povPictures[1].empty())
        std::printf(", POV-Ray %.1f %%", 100.0 * shadowedShare(f.povPictures[1], f.povPictures[0]));
    std::printf("\n");
    return 0;
}
