// The shared benchmark scene shaded and shadowed, ours against POV-Ray 3.7
// in one run: 141,324 triangles in 65 meshes, phong surfaces, two point
// lights casting shadows, 640 x 480, one thread on both sides. Ours runs the
// two passes of a shadowed render (the depth renderer writes the six face
// maps of each light into table files, the scanline renderer's lights read
// them back), and a variant with shadow rays instead of maps. Without
// anti-aliasing output mode 1 runs against POV-Ray's -A, with it mode 4
// against +A0.3 +AM1 +R3, and adaptive output mode 6 with maps against the
// same. Each line prints both user processor times (our
// reading of the OBJ included, POV-Ray's parse included) and the ratio; the
// pictures are written as TGA files. Last, both sides render the flat-colour
// form of the scene and ImageMagick counts the pixels that differ by more
// than 2 % (the run fails at 1 % of the picture or more): both frame alike.
//
// Usage: render_vs_povray [folder for the pictures and maps [parts]]; the folder of
// make_scene.py is QUILO_BENCH_SCENE_DIR, the shared bench folder by default.
// Parts are words: any of "maps", "rays", "flat" (what our side renders;
// all without one), any of "noaa", "aa", "aa6" (only those lines; all
// without one), and "nopeer" (ours alone, for profiling: no POV-Ray, no
// ratio, no framing).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/SharedScene.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/table/TableCache.h"

namespace {

using namespace bench_scene;

// The picture the rows go to, rows from the top, 4 bytes a pixel.
// How our side shades and shadows.
enum class Shading { Maps, Rays, Flat };

// Face maps and biases at the scene's scale. The key light stands some 45
// units from the field; at the default 256 x 256 a texel there is over 0.4
// units, so a sphere of radius 0.6 covers under 3 texels and the 3-texel
// filter washes its shadow out and speckles the floor. At 1024 x 1024 a
// texel is about 0.1 units, a sphere some 12 texels.
constexpr const char* kMapBias = "xRes=1024 yRes=1024 minBias=0.15 maxBias=0.3";

std::string gFolder;

// The two lights, with maps in the folder or with shadow rays.
std::vector<std::string> lightTexts(Shading shading) {
    struct Point {
        const char* position;
        const char* color;
        const char* name;
    };
    const Point points[] = {{"-20,30,-20", "1,1,1", "key"}, {"10,8,-5", "0.5,0.5,0.5", "fill"}};
    std::vector<std::string> texts = {"ambient color=1,1,1"};
    for (const Point& p : points) {
        std::string t = std::string("local position=") + p.position + " color=" + p.color;
        if (shading == Shading::Rays) {
            t += " flags=32";
        } else {
            t += std::string(" flags=2 ") + kMapBias;
            for (int face = 0; face < 6; ++face)
                t += " sMapName" + std::to_string(face) + "=" + gFolder + "/" + p.name + "_" +
                     std::to_string(face) + ".map";
        }
        texts.push_back(t);
    }
    return texts;
}

std::vector<std::string> surfaceTexts(const Scene& scene, Shading shading) {
    std::vector<std::string> texts;
    for (const Object& o : scene.objects) {
        char text[160];
        if (shading == Shading::Flat)
            std::snprintf(text, sizeof(text), "flat twosided=0 color=%.3f,%.3f,%.3f,1", o.color[0],
                          o.color[1], o.color[2]);
        else
            std::snprintf(text, sizeof(text),
                          "phong color=%.3f,%.3f,%.3f,1 ka=0.1 kd=0.6 ks=%.1f sp=0.9", o.color[0],
                          o.color[1], o.color[2], o.phong);
        texts.emplace_back(text);
    }
    return texts;
}

// Descriptions as one group per text.
bool describe(Renderer* r, const std::vector<std::string>& texts, bool lights) {
    std::vector<const char*> pointers;
    std::vector<int16_t> starts;
    for (size_t i = 0; i < texts.size(); ++i) {
        pointers.push_back(texts[i].c_str());
        starts.push_back(static_cast<int16_t>(i));
    }
    const auto n = static_cast<int32_t>(texts.size());
    return (lights ? r->setLights(r, pointers.data(), n, starts.data(), n)
                   : r->setSurfaces(r, pointers.data(), n, starts.data(), n)) == 0;
}

// One pass of a renderer type over the scene; false when anything fails.
bool renderPass(LibContext* context, Camera* camera, TableCache* cache, int32_t type,
                const char* options, OutputSpec* output, const Scene& scene, Shading shading) {
    Renderer* r = nullptr;
    if (createRenderer(context, type, &r, nullptr, output, camera, cache, options) != 0)
        return false;
    if (type == RENDERER_SCANLINE) r->lineDone = keepRow;
    bool ok = describe(r, surfaceTexts(scene, shading), false);
    if (ok && shading != Shading::Flat) ok = describe(r, lightTexts(shading), true);
    if (ok) ok = addSceneMeshes(context, r, scene, shading == Shading::Rays);
    if (ok) ok = renderFrame(r, nullptr) == 0;
    return releaseObject(&r->header) == 0 && ok;
}

// Output mode 1 samples each pixel at its lower left corner (scan line l
// at y = l, a run from the first whole pixel), where POV-Ray samples pixel
// centres (mode 4's filters are centred already): the look-at point moves
// half a pixel up and half a pixel right in the image.
void lookAtPixelCentres(Camera* camera) {
    float f[3], len = 0.0f;
    for (int c = 0; c < 3; ++c) {
        f[c] = camera->second[c] - camera->eye[c];
        len += f[c] * f[c];
    }
    len = std::sqrt(len);
    for (float& v : f)
        v /= len;
    const float d = f[0] * camera->up[0] + f[1] * camera->up[1] + f[2] * camera->up[2];
    float up[3], upLen = 0.0f;
    for (int c = 0; c < 3; ++c) {
        up[c] = camera->up[c] - d * f[c];
        upLen += up[c] * up[c];
    }
    upLen = std::sqrt(upLen);
    for (float& v : up)
        v /= upLen;
    // Left-handed: f x up points left in the image.
    const float left[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2],
                           up[0] * f[1] - up[1] * f[0]};
    const float half = 0.5f * 2.0f * std::tan(camera->fov * 3.14159265f / 360.0f) / kWidth * len;
    for (int c = 0; c < 3; ++c)
        camera->second[c] += half * (up[c] - left[c]);
}

// Our frame from the OBJ file: reading, the depth pre-pass for maps, the
// main pass.
bool renderOurs(const std::string& obj, int16_t mode, Shading shading, Picture* frame) {
    Scene scene;
    if (!readObj(obj, &scene)) return false;
    LibContext* context = nullptr;
    if (createLibContext(&context, nullptr) != 0) return false;
    Camera* camera = sceneCamera();
    if (camera == nullptr) {
        destroyLibContext(context);
        return false;
    }
    if (mode == 1) lookAtPixelCentres(camera);
    TableCache* cache = nullptr;
    bool ok = newTableCache(&cache) == 0;
    gPicture = frame;
    if (ok && shading == Shading::Maps) {
        OutputSpec pre = sceneFrame(mode, &frame->row, &frame->rowPointer);
        pre.outputMode = 0;
        pre.rowBuffer = nullptr;
        ok = renderPass(context, camera, cache, RENDERER_DEPTH, "flags=1", &pre, scene, shading);
    }
    OutputSpec output = sceneFrame(mode, &frame->row, &frame->rowPointer);
    const char* options = shading == Shading::Maps   ? "flags=1"
                          : shading == Shading::Rays ? "flags=24"
                                                     : "";
    if (ok)
        ok =
            renderPass(context, camera, cache, RENDERER_SCANLINE, options, &output, scene, shading);
    gPicture = nullptr;
    if (cache != nullptr) destroyTableCache(cache);
    releaseObject(&camera->header);
    destroyLibContext(context);
    return ok;
}

std::string path(const std::string& name) {
    return gFolder + "/" + name;
}

bool makeForm(const char* form, const std::string& out) {
    return makeScene(form, out);
}

// POV-Ray's user time for one picture, or a negative number when it fails.
double povRay(const std::string& pov, const char* aa, const std::string& out) {
    const std::string cmd = std::string("povray -D +WT1 +W640 +H480 +FT -GA File_Gamma=1.0 ") + aa +
                            " +I'" + pov + "' +O'" + out + "' >/dev/null 2>&1";
    const double t0 = userSeconds(RUSAGE_CHILDREN);
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return userSeconds(RUSAGE_CHILDREN) - t0;
}

double ours(const std::string& obj, int16_t mode, Shading shading, const std::string& out) {
    Picture frame;
    const double t0 = userSeconds(RUSAGE_SELF);
    if (!renderOurs(obj, mode, shading, &frame)) return -1.0;
    const double t = userSeconds(RUSAGE_SELF) - t0;
    writeTga(out, frame.rgba);
    return t;
}

// ImageMagick's count of pixels differing by more than 2 %, or -1.
long differing(const std::string& a, const std::string& b) {
    const std::string cmd = "compare -metric AE -fuzz 2% '" + a + "' '" + b + "' null: 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return -1;
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, pipe);
    ::pclose(pipe);
    text[n] = '\0';
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    return end == text ? -1 : count;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gFolder = argc > 1 ? argv[1] : tempPath("render_vs_povray");
    // A second argument picks the parts: any of "maps", "rays", "flat".
    const std::string parts = " " + std::string(argc > 2 ? argv[2] : "maps rays flat") + " ";
    auto wanted = [&](const char* part) {
        return parts.find(" " + std::string(part) + " ") != std::string::npos;
    };
    const bool someShading = wanted("maps") || wanted("rays") || wanted("flat");
    auto shadingWanted = [&](const char* part) { return !someShading || wanted(part); };
    const bool peer = !wanted("nopeer");
    const bool someRuns = wanted("noaa") || wanted("aa") || wanted("aa6");
    std::system(("mkdir -p '" + gFolder + "'").c_str());
    const std::string obj = path("scene.obj"), pov = path("scene.pov"), flat = path("flat.pov");
    if (!makeForm("obj", obj) || !makeForm("pov", pov) || !makeForm("pov-flat", flat)) {
        std::fprintf(stderr, "the scene cannot be made (python3 and make_scene.py are needed)\n");
        return 77;
    }
    if (peer && std::system("command -v povray >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "povray is not installed\n");
        return 77;
    }
    struct Run {
        const char* name;
        int16_t mode;
        const char* povAA;
        const char* tag;
        bool withRays; // the shadow-ray variant too
    };
    // Adaptive anti-aliasing (mode 6) runs with depth maps only.
    const Run runs[] = {{"no AA", 1, "-A", "noaa", true},
                        {"AA", 4, "+A0.3 +AM1 +R3", "aa", true},
                        {"AA (6)", 6, "+A0.3 +AM1 +R3", "aa6", false}};
    std::printf("%-7s %-12s %10s %10s %8s\n", "", "our shadows", "ours (s)", "POV-Ray (s)",
                "ratio");
    bool failed = false;
    for (const Run& run : runs) {
        const std::string tag = run.tag;
        if (someRuns && !wanted(run.tag)) continue;
        const double theirs = peer ? povRay(pov, run.povAA, path("pov_" + tag + ".tga")) : 0.0;
        for (const Shading shading : {Shading::Maps, Shading::Rays}) {
            const bool maps = shading == Shading::Maps;
            if (!shadingWanted(maps ? "maps" : "rays") || (!maps && !run.withRays)) continue;
            const double t = ours(obj, run.mode, shading,
                                  path("ours_" + tag + (maps ? "_maps" : "_rays") + ".tga"));
            if (t < 0.0 || theirs < 0.0) {
                std::printf("%-7s %-12s failed\n", run.name, maps ? "depth maps" : "shadow rays");
                failed = true;
                continue;
            }
            if (!peer) {
                std::printf("%-7s %-12s %10.3f\n", run.name, maps ? "depth maps" : "shadow rays",
                            t);
                continue;
            }
            std::printf("%-7s %-12s %10.3f %10.3f %8.2f\n", run.name,
                        maps ? "depth maps" : "shadow rays", t, theirs, theirs / t);
        }
    }
    std::printf("pictures: %s/ours_*.tga and %s/pov_*.tga\n", gFolder.c_str(), gFolder.c_str());

    // Both sides frame the scene alike: flat colours, no lights.
    if (!shadingWanted("flat")) return failed ? 1 : 0;
    if (!peer) {
        std::printf("flat colours: ours %.3f s\n",
                    ours(obj, 1, Shading::Flat, path("ours_flat.tga")));
        return failed ? 1 : 0;
    }
    const double flatTheirs = povRay(flat, "-A", path("pov_flat.tga"));
    const double flatOurs = ours(obj, 1, Shading::Flat, path("ours_flat.tga"));
    const long differ = differing(path("ours_flat.tga"), path("pov_flat.tga"));
    const double share = 100.0 * static_cast<double>(differ) / (kWidth * kHeight);
    std::printf("framing (flat colours, ours %.3f s, POV-Ray %.3f s): %ld pixels differ by "
                "more than 2 %% (%.2f %%)\n",
                flatOurs, flatTheirs, differ, share);
    if (flatOurs < 0.0 || flatTheirs < 0.0 || differ < 0 || share >= 1.0) failed = true;
    return failed ? 1 : 0;
}
