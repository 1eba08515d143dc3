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

#include "bench/ShadedScene.h"

namespace {

using namespace bench_scene;

// The folder of the pictures and maps.
std::string gFolder;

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

// Our user time for one picture from the OBJ file, reading included, or a
// negative number when it fails.
double ours(const std::string& obj, int16_t mode, Shading shading, const std::string& out) {
    Picture frame;
    const double t0 = userSeconds(RUSAGE_SELF);
    Scene scene;
    if (!readObj(obj, &scene) || !renderShaded(scene, gFolder, mode, shading, &frame)) return -1.0;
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
