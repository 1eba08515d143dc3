// The high-quality render of the shared benchmark scene (make_scene.py obj:
// 64 spheres over a floor box, 141,324 triangles, two point lights casting
// shadows, 640 x 480) against POV-Ray 3.7 on the same scene (make_scene.py
// pov, one thread) in one run: mode 6 against no anti-aliasing, mode 10
// against +A0.3 +AM1 +R3, and mode 11 alone. Each side is timed from its
// scene file to its picture in processor time: for the library, reading the
// OBJ, building the scene and rendering it with depth-map shadows through
// QLO_SceneRender into a 24-bit pixmap. The ratios are printed, and where
// the library's time goes (reading and building, shadow pre-pass, main
// pass), and how many sphere-silhouette pixels of the two pictures differ by
// more than a pixel.
//
// The scene is scaled by 100 (the renderer's depth-map biases are a few
// world units) and built and rendered through the exports alone.
// QUILO_BENCH_SCENE_DIR names the folder of make_scene.py; without python3
// or povray the comparison is left out.
//
// --frame=MODE renders the shadowed frame of that mode once and nothing
// else (no peer, no unshadowed or flat frames), for profiling; like every
// frame its picture is saved as quilo_hq_bench_ours_MODE_shadowed.tga in
// TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/SceneObj.h"
#include "quilo20.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kScale = 100.0f;

enum : int32_t {
    SCENE_ROOT = 17,
    SCENE_MATERIALS = 18,
    GROUP_LIGHTS = 29,
    GROUP_PART = 34,
    PART_MATERIAL = 45,
    CAMERA_POSITION = 58,
    CAMERA_TARGET = 59,
    CAMERA_FOV = 62,
    CAMERA_NEAR = 63,
    MESH_VERTICES = 176,
    MESH_FACES = 177,
    VIEW_RENDER_MODE = 66,
    VIEW_CAMERA = 70,
    VIEW_WIDTH = 74,
    VIEW_HEIGHT = 75,
    VIEW_ASPECT_X = 76,
    VIEW_ASPECT_Y = 77,
    VIEW_RECTANGLE = 78,
    VIEW_OUTPUT = 79,
    VIEW_CONVERSION = 80,
    VIEW_BACKGROUND = 86,
    VIEW_RENDER_FLAGS = 92,
    VIEW_STATUS = 98,
};

std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/quilo_hq_bench_" + name;
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double childSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& v) { return double(v.tv_sec) + 1e-6 * double(v.tv_usec); };
    return s(u.ru_utime) + s(u.ru_stime);
}

QLOSESSION session() {
    static QLOSESSION s = [] {
        QLOSESSION made = nullptr;
        if (QLO_SessionBegin(&made, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) std::abort();
        return made;
    }();
    return s;
}

void put(unsigned char* record, unsigned offset, float v) {
    std::memcpy(record + offset, &v, 4);
}
void put(unsigned char* record, unsigned offset, int32_t v) {
    std::memcpy(record + offset, &v, 4);
}

// A phong material, or a flat one (its colour alone) for the silhouettes.
int32_t addMaterial(QLOOBJECT scene, const float colour[3], float phong, bool flat) {
    unsigned char node[360] = {};
    put(node, 0, int32_t(flat ? 2 : 0)); // flat or phong
    for (int i = 0; i < 3; ++i)
        put(node, 40 + 4 * i, colour[i]);
    put(node, 52, 1.0f);
    put(node, 56, 0.1f);
    put(node, 60, 0.6f);
    put(node, 64, phong);
    put(node, 68, 40.0f);
    QLOOBJECT material = nullptr, materials = nullptr;
    QLO_MaterialCreate(session(), node, &material);
    QLO_ObjectGetProperty(session(), scene, SCENE_MATERIALS, &materials, sizeof materials);
    QLO_ArrayAdd(session(), materials, &material, sizeof material);
    int32_t count = 0;
    QLO_ArrayGetSize(session(), materials, &count);
    return count - 1;
}

// One group per object of the OBJ, holding its mesh.
struct Built {
    QLOOBJECT scene = nullptr, camera = nullptr, view = nullptr, picture = nullptr;
    size_t triangles = 0;
};

// A mesh of the object's vertices (normals when the OBJ gives them) and
// triangles, made and filled through the exports, in a new child group of
// the root.
void addMesh(QLOOBJECT root, int32_t material, const bench_scene::Object& o) {
    QLOSESSION s = session();
    const int count = int(o.vertices.size() / 6);
    const int triangles = int(o.indices.size() / 3);
    QLOOBJECT mesh = nullptr, vertices = nullptr, faceArray = nullptr, group = nullptr;
    QLO_MeshCreate(s, o.ownNormals ? (2 | 8) : 2, 2, 8, &mesh);
    QLO_ObjectGetProperty(s, mesh, MESH_VERTICES, &vertices, sizeof vertices);
    QLO_ObjectGetProperty(s, mesh, MESH_FACES, &faceArray, sizeof faceArray);
    QLO_VertexArraySetSize(s, vertices, count);
    QLOOBJECT normal[3] = {};
    if (o.ownNormals)
        for (int c = 0; c < 3; ++c)
            QLO_VertexArrayGetComponent(s, vertices, 4 + c, &normal[c]);
    for (int i = 0; i < count; ++i) {
        const float* v = o.vertices.data() + 6 * size_t(i);
        const float point[3] = {v[0] * kScale, v[1] * kScale, v[2] * kScale};
        QLO_VertexArraySetPt(s, vertices, i, point);
        if (o.ownNormals)
            for (int c = 0; c < 3; ++c)
                QLO_ArraySetAt(s, normal[c], i, &v[3 + c], sizeof(float));
    }
    QLO_FaceArraySetSize(s, faceArray, triangles);
    for (int t = 0; t < triangles; ++t) {
        uint16_t tri[3];
        for (int k = 0; k < 3; ++k)
            tri[k] = uint16_t(o.indices[3 * size_t(t) + size_t(k)]);
        QLO_FaceArraySetTri(s, faceArray, t, tri);
    }
    QLO_ObjectSetProperty(s, mesh, PART_MATERIAL, &material, 4);
    QLO_ObjectUpdate(s, mesh);
    QLO_GroupCreate(s, &group);
    QLO_ObjectSetProperty(s, group, GROUP_PART, &mesh, sizeof mesh);
    QLO_GroupAddChild(s, root, group);
}

void addLight(QLOOBJECT root, float x, float y, float z, float intensity) {
    unsigned char record[380] = {};
    put(record, 0, int32_t(3)); // local
    for (int i = 0; i < 3; ++i)
        put(record, 4 + 4 * i, intensity);
    put(record, 20, int32_t(1)); // casts shadows
    put(record, 28, x * kScale);
    put(record, 32, y * kScale);
    put(record, 36, z * kScale);
    put(record, 60, int32_t(512));
    put(record, 64, int32_t(512));
    put(record, 68, 1.0f);
    put(record, 72, int32_t(1)); // one sample: hard shadows
    QLOOBJECT light = nullptr, lights = nullptr;
    QLO_LightCreate(session(), record, &light);
    QLO_ObjectGetProperty(session(), root, GROUP_LIGHTS, &lights, sizeof lights);
    QLO_ArrayAdd(session(), lights, &light, sizeof light);
}

// The OBJ of make_scene.py (read as the renderer's benchmarks read it) into
// a scene, camera and view: one material and one mesh group an object.
bool build(const std::string& path, int32_t mode, int32_t flags, bool flat, Built* b) {
    bench_scene::Scene read;
    if (!bench_scene::readObj(path, &read)) return false;
    QLOSESSION s = session();
    QLO_SceneCreate(s, &b->scene);
    QLOOBJECT root = nullptr;
    QLO_ObjectGetProperty(s, b->scene, SCENE_ROOT, &root, sizeof root);
    for (const bench_scene::Object& o : read.objects) {
        const int32_t material = addMaterial(b->scene, o.color, o.phong, flat);
        if (!o.indices.empty()) addMesh(root, material, o);
    }
    b->triangles = read.triangles;
    if (!flat) {
        addLight(root, -20, 30, -20, 1.0f);
        addLight(root, 10, 8, -5, 0.5f);
    }
    QLO_GroupUpdateBBox(s, root);

    // 45 degrees across the width: the renderer's field of view spans the
    // height once the aspect keeps the pixels square.
    const float eye[3] = {0, 6 * kScale, -14 * kScale}, target[3] = {0, 0, 0};
    const float fov =
        float(2 * std::atan(std::tan(22.5 * M_PI / 180) * kHeight / kWidth) * 180 / M_PI);
    const float nearDist = 50.0f;
    QLO_CameraCreate(s, &b->camera);
    QLO_ObjectSetProperty(s, b->camera, CAMERA_POSITION, eye, sizeof eye);
    QLO_ObjectSetProperty(s, b->camera, CAMERA_TARGET, target, sizeof target);
    QLO_ObjectSetProperty(s, b->camera, CAMERA_FOV, &fov, sizeof fov);
    QLO_ObjectSetProperty(s, b->camera, CAMERA_NEAR, &nearDist, sizeof nearDist);
    QLO_FilmpackCreate(s, &b->view);
    const int32_t w = kWidth, h = kHeight, rect[4] = {0, 0, kWidth, kHeight}, direct = 3;
    const float ax = kWidth, ay = kHeight, black[4] = {0, 0, 0, 1};
    QLO_ObjectSetProperty(s, b->view, VIEW_RENDER_MODE, &mode, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_WIDTH, &w, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_HEIGHT, &h, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_RECTANGLE, rect, 16);
    QLO_ObjectSetProperty(s, b->view, VIEW_ASPECT_X, &ax, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_ASPECT_Y, &ay, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_BACKGROUND, black, 16);
    QLO_ObjectSetProperty(s, b->view, VIEW_RENDER_FLAGS, &flags, 4);
    QLO_ObjectSetProperty(s, b->view, VIEW_CAMERA, &b->camera, sizeof b->camera);
    QLO_PixmapCreateMemory(s, kWidth, kHeight, 24, 0, 0, &b->picture);
    QLO_ObjectSetProperty(s, b->view, VIEW_OUTPUT, &b->picture, sizeof b->picture);
    QLO_ObjectSetProperty(s, b->view, VIEW_CONVERSION, &direct, 4);
    return b->triangles > 0;
}

QLOOBJECT rootOf(QLOOBJECT scene) {
    QLOOBJECT root = nullptr;
    QLO_ObjectGetProperty(session(), scene, SCENE_ROOT, &root, sizeof root);
    return root;
}

void destroy(Built* b) {
    for (QLOOBJECT o : {b->view, b->camera, b->picture, b->scene})
        if (o) QLO_ObjectDestroy(session(), o);
    *b = Built{};
}

// The picture's rows from the top as RGB.
std::vector<unsigned char> rowsOf(QLOOBJECT picture) {
    std::vector<unsigned char> bottomUp(size_t((kWidth * 3 + 3) & ~3) * kHeight), rgb;
    QLO_PixmapGetBits(session(), picture, bottomUp.data());
    const size_t stride = size_t((kWidth * 3 + 3) & ~3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p =
                bottomUp.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

// What ImageMagick reads from POV-Ray's picture, as RGB rows from the top.
std::vector<unsigned char> readPicture(const std::string& path) {
    std::vector<unsigned char> rgb;
    const std::string cmd = "convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        unsigned char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            rgb.insert(rgb.end(), buffer, buffer + got);
        ::pclose(p);
    }
    return rgb;
}

// Sphere pixels of a flat picture: the coloured ones (the floor is grey,
// the sky black).
std::vector<bool> spheres(const std::vector<unsigned char>& rgb) {
    std::vector<bool> out(size_t(kWidth) * kHeight, false);
    if (rgb.size() < out.size() * 3) return out;
    for (size_t i = 0; i < out.size(); ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        out[i] = std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)) > 8;
    }
    return out;
}

// Pixels that one picture calls sphere and the other does not within a
// pixel around them.
int misses(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            const bool mine = a[size_t(y) * kWidth + x];
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = b[size_t(y + dy) * kWidth + x + dx] == mine;
            n += near ? 0 : 1;
        }
    return n;
}

struct Figures {
    double total = 0, build = 0, unshadowed = 0, pov = 0;
    bool povRan = false;
    int misses = -1;
};
Figures gFigures[12];

std::string objPath() {
    static std::string path = [] {
        const std::string p = tempPath("scene.obj");
        return bench_scene::makeScene("obj", p) ? p : std::string();
    }();
    return path;
}

// One render from the file: build, render; the seconds of each.
bool timedRender(int32_t mode, int32_t flags, bool flat, double* buildSeconds,
                 double* renderSeconds, std::vector<unsigned char>* rgb) {
    Built b;
    const double t0 = processSeconds();
    const bool built = build(objPath(), mode, flags, flat, &b);
    const double t1 = processSeconds();
    int32_t status = -1;
    const bool rendered =
        built && QLO_SceneRender(session(), b.scene, rootOf(b.scene), b.view, 0) == QLO_OK &&
        QLO_ObjectGetProperty(session(), b.view, VIEW_STATUS, &status, 4) == QLO_OK && status == 0;
    const double t2 = processSeconds();
    if (rendered) {
        if (rgb) *rgb = rowsOf(b.picture);
        QLO_PixmapSave(session(), b.picture, 2,
                       tempPath("ours_" + std::to_string(mode) +
                                (flat    ? "_flat"
                                 : flags ? "_shadowed"
                                         : "_unshadowed") +
                                ".tga")
                           .c_str());
    }
    destroy(&b);
    *buildSeconds = t1 - t0;
    *renderSeconds = t2 - t1;
    return rendered;
}

// POV-Ray's seconds on the scene (shaded), or its flat picture; false when
// it did not run.
bool povRay(int32_t mode, bool flat, double* seconds, std::vector<unsigned char>* rgb) {
    const std::string pov = tempPath(flat ? "scene_flat.pov" : "scene.pov");
    const std::string out =
        tempPath("pov_" + std::to_string(mode) + (flat ? "_flat" : "") + ".png");
    if (std::system("command -v povray >/dev/null 2>&1") != 0 ||
        !bench_scene::makeScene(flat ? "pov-flat" : "pov", pov))
        return false;
    const std::string cmd = std::string("povray -D +WT1 +W640 +H480 +FN -GA File_Gamma=1.0 ") +
                            (mode == 10 ? "+A0.3 +AM1 +R3 " : "-A ") + "+I'" + pov + "' +O'" + out +
                            "' >/dev/null 2>&1";
    const double t0 = childSeconds();
    if (std::system(cmd.c_str()) != 0) return false;
    *seconds = childSeconds() - t0;
    if (rgb) *rgb = readPicture(out);
    return true;
}

// Both renderers on the scene: POV-Ray timed shaded, then both in flat
// colours for the silhouettes (sphere pixels are the coloured ones, the
// floor is grey and the sky black).
void compareWithPovRay(int32_t mode) {
    Figures& f = gFigures[mode];
    if (!povRay(mode, false, &f.pov, nullptr)) return;
    f.povRan = true;
    double b = 0, r = 0, t = 0;
    std::vector<unsigned char> ours, theirs;
    if (!timedRender(mode, 0, true, &b, &r, &ours) || !povRay(mode, true, &t, &theirs)) return;
    const std::vector<bool> a = spheres(ours), c = spheres(theirs);
    f.misses = misses(a, c) + misses(c, a);
}

void BM_HighQualityScene(benchmark::State& state) {
    const auto mode = int32_t(state.range(0));
    if (objPath().empty()) {
        state.SkipWithError("no scene (python3 and make_scene.py are needed)");
        return;
    }
    Figures& f = gFigures[mode];
    std::vector<unsigned char> rgb;
    for (auto _ : state) {
        double buildSeconds = 0, renderSeconds = 0;
        if (!timedRender(mode, 1, false, &buildSeconds, &renderSeconds, &rgb)) {
            state.SkipWithError("the render failed");
            return;
        }
        f.total = buildSeconds + renderSeconds;
        f.build = buildSeconds;
        state.SetIterationTime(f.total);
    }
    // The same without shadows: the main pass alone.
    double b = 0, r = 0;
    std::vector<unsigned char> unshadowed;
    if (timedRender(mode, 0, false, &b, &r, &unshadowed)) f.unshadowed = r;
    if (mode != 11) compareWithPovRay(mode);
    state.counters["seconds"] = f.total;
    if (f.povRan) {
        state.counters["pov_seconds"] = f.pov;
        state.counters["ratio"] = f.pov / f.total;
        state.counters["silhouette_misses"] = f.misses;
    }
}
BENCHMARK(BM_HighQualityScene)
    ->Arg(6)
    ->Arg(10)
    ->Arg(11)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The one frame of --frame=MODE: 0 when it rendered.
int renderOneFrame(int32_t mode) {
    if (objPath().empty()) {
        std::fprintf(stderr, "no scene (python3 and make_scene.py are needed)\n");
        return 1;
    }
    double buildSeconds = 0, renderSeconds = 0;
    if (!timedRender(mode, 1, false, &buildSeconds, &renderSeconds, nullptr)) {
        std::fprintf(stderr, "the mode %d render failed\n", mode);
        return 1;
    }
    std::printf("mode %d: reading and building %.3f s, rendering %.3f s\n", mode, buildSeconds,
                renderSeconds);
    return 0;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--frame=", 8) == 0)
            return renderOneFrame(int32_t(std::atoi(argv[i] + 8)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int mode : {6, 10, 11}) {
        const Figures& f = gFigures[mode];
        if (f.total <= 0) continue;
        const double main = f.unshadowed, pre = f.total - f.build - f.unshadowed;
        std::printf("mode %d: %.3f s from file to pixmap (reading and building %.3f s, shadow "
                    "pre-pass about %.3f s, main pass about %.3f s)",
                    mode, f.total, f.build, pre, main);
        if (f.povRan)
            std::printf("; POV-Ray (%s) %.3f s, ratio %.2fx; silhouette pixels apart: %d",
                        mode == 10 ? "+A0.3 +AM1 +R3" : "no anti-aliasing", f.pov, f.pov / f.total,
                        f.misses);
        std::printf("\n");
    }
    return 0;
}
