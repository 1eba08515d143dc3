// The real-time engine against Mesa's llvmpipe (off-screen GL through
// OSMesa, fixed-function Gouraud lighting) on the same triangles. Frames
// alternate in one process so both meet the same core at the same moment;
// the median frame time of each is printed with the ratios. llvmpipe runs
// once on one thread (LP_NUM_THREADS=0) and once with its default threads,
// each in a child process of its own since it reads the setting once. Both
// pictures of each scene are written as PPM files and compared: the share of
// pixels within one level is printed and must reach 99%.
//
// Usage: bench_compare_llvmpipe [frames] [picture folder] [scene numbers, e.g. 34]
// The engine's "N" column uses RWL_BENCH_THREADS threads (default 0: the
// machine's cores).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rwl/rwl20.h"

namespace {

// Both renderers, the comparison and the PPM writer share this size, and the layers take their
// aspect ratio from it.
constexpr int kWidth = 640, kHeight = 480;
constexpr float kPi = 3.14159265f;

// The colour is scaled by the ambient and diffuse factors; the specular factor stands alone, so
// highlights take the colour of the light and not of the surface.
struct Material {
    float r, g, b;
    float ambient, diffuse, specular;
};

// Triangles in world space (the engine's right-handed space) with per-vertex
// normals for GL: the area-weighted sums of the face normals, as the engine
// makes them for smooth polygons.
struct Mesh {
    // Flat arrays with three entries per vertex or triangle; normals runs parallel to positions,
    // and the indices count from 0. The engine is given only the positions and triangles.
    std::vector<float> positions; // x, y, z
    std::vector<float> normals;
    std::vector<uint32_t> triangles;
    Material material;
    bool smooth;
};

// The first character of the name is the scene's number: run matches it against the scene argument
// and uses it in the picture file names, so it must be one unique character.
struct Scene {
    const char* name;
    std::vector<Mesh> meshes;
    bool cull;
    bool lamp; // the point light as well as the sun
};

// The cross product of two edges is twice as long as the triangle's area, so adding it
// unnormalised to each corner gives the area weighting. Only the finished sums are scaled to
// length 1.
void addNormals(Mesh& m) {
    m.normals.assign(m.positions.size(), 0.0f);
    auto at = [&](uint32_t i, int k) { return m.positions[3 * i + k]; };
    for (size_t t = 0; t < m.triangles.size(); t += 3) {
        const uint32_t a = m.triangles[t], b = m.triangles[t + 1], c = m.triangles[t + 2];
        // The right-hand rule: the normal points to the side from which the
        // corners run counter-clockwise.
        const float e1[3] = {at(b, 0) - at(a, 0), at(b, 1) - at(a, 1), at(b, 2) - at(a, 2)};
        const float e2[3] = {at(c, 0) - at(a, 0), at(c, 1) - at(a, 1), at(c, 2) - at(a, 2)};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (const uint32_t v : {a, b, c})
            for (int k = 0; k < 3; ++k)
                m.normals[3 * v + k] += n[k];
    }
    for (size_t v = 0; v < m.normals.size(); v += 3) {
        float* n = &m.normals[v];
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A vertex touched only by zero-area triangles has a zero sum and keeps it; dividing would
        // give NaN. The last vertex of a sphere's top row is such a case.
        if (len > 0)
            for (int k = 0; k < 3; ++k)
                n[k] /= len;
    }
}

// The engine benchmark's sphere, moved to x = offset.
Mesh sphere(int rings, int segments, float offset, const Material& material) {
    Mesh m{{}, {}, {}, material, true};
    // Each row holds segments + 1 vertices, the last at the same place as the first, so the seam's
    // two sides have separate vertices. 125 rings of 100 segments give 126 x 101 = 12,726 vertices
    // and 25,000 triangles.
    for (int i = 0; i <= rings; ++i) {
        const float theta = kPi * float(i) / float(rings);
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2 * kPi * float(j) / float(segments);
            m.positions.insert(m.positions.end(),
                               {std::sin(theta) * std::cos(phi) + offset, std::cos(theta),
                                std::sin(theta) * std::sin(phi)});
        }
    }
    auto at = [&](int i, int j) { return uint32_t(i * (segments + 1) + j); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            m.triangles.insert(m.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1),
                                                   at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    addNormals(m);
    return m;
}

// A layer that fills the view at distance d from the eye, of columns x rows
// quads, each two triangles facing the eye.
Mesh layer(float d, int columns, int rows, const Material& material) {
    Mesh m{{}, {}, {}, material, true};
    // Half of the 45-degree vertical view, matching both cameras. The eye is at z = -7, hence z =
    // d - 7 below: for d = 4 the layer is at z = -3, with halfH about 1.66 and halfW about 2.21.
    const float halfH = d * std::tan(22.5f * kPi / 180.0f), halfW = halfH * kWidth / kHeight;
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= columns; ++j)
            m.positions.insert(m.positions.end(),
                               {-halfW + 2 * halfW * float(j) / float(columns),
                                halfH - 2 * halfH * float(i) / float(rows), d - 7.0f});
    auto at = [&](int i, int j) { return uint32_t(i * (columns + 1) + j); };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            m.triangles.insert(m.triangles.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1),
                                                   at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    addNormals(m);
    return m;
}

// Because the farthest layer is drawn first, each nearer one passes the depth test and covers it,
// so every layer costs a full screen of shading. The colour steps keep ten layers within 0 to 1.
std::vector<Mesh> layers(int count, int columns, int rows) {
    std::vector<Mesh> out;
    for (int i = count - 1; i >= 0; --i) // back to front
        out.push_back(
            layer(4.0f + 0.5f * float(i), columns, rows,
                  {0.2f + 0.08f * float(i), 0.8f - 0.07f * float(i), 0.5f, 0.3f, 0.6f, 0.0f}));
    return out;
}

std::vector<Scene> scenes() {
    const Material orange{0.9f, 0.6f, 0.3f, 0.3f, 0.6f, 0.4f};
    std::vector<Mesh> spheres;
    // Centres at x = -3.3, -1.1, 1.1 and 3.3 leave gaps of 0.2 between spheres of radius 1. Four
    // times 25,000 triangles make the 100k of the scene's name.
    for (int k = 0; k < 4; ++k)
        spheres.push_back(sphere(125, 100, -3.3f + 2.2f * float(k), orange));
    // The first two scenes share their meshes, so they differ only in culling. The third has 320 x
    // 240 quads a layer, 1,075,200 triangles in all, and stresses triangle setup; the fourth has
    // 100 large triangles a layer and stresses filling. The last has no meshes and shows the fixed
    // cost of a frame.
    return {{"1 100k lit triangles", spheres, false, true},
            {"2 same, back faces culled", spheres, true, true},
            {"3 7 layers of 2x2-pixel quads", layers(7, kWidth / 2, kHeight / 2), false, false},
            {"4 10 layers of 10x5 quads", layers(10, 10, 5), false, false},
            {"5 clear alone", {}, false, false}};
}

// ---- The engine

struct EngineScene {
    // The engine's form of a scene: a world with one root node, a child node and a material for
    // each mesh, the lights, and a camera. The member initialisers create the objects before the
    // constructor body connects them. The lamp stays null in scenes without one.
    RwlWorld* world = rwlCreateWorld();
    RwlNode* root = rwlCreateNode(0, 0);
    std::vector<RwlMaterial*> materials;
    RwlLight* sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.3f, -0.5f, 1.0f, 0.0f);
    RwlLight* lamp = nullptr;
    RwlCamera* camera = rwlCreateCamera(kWidth, kHeight, 0);

    explicit EngineScene(const Scene& scene) {
        rwlWorldAddNode(world, root);
        rwlWorldAddLight(world, sun);
        if (scene.lamp) {
            lamp = rwlCreateLight(RWL_LIGHT_POINT, -2.0f, 2.0f, -4.0f, 0.0f);
            rwlLightSetColor(lamp, 0.6f);
            rwlWorldAddLight(world, lamp);
        }
        for (const Mesh& mesh : scene.meshes) {
            RwlMaterial* material = rwlCreateMaterial();
            const Material& m = mesh.material;
            rwlMaterialSetColor(material, m.r, m.g, m.b);
            rwlMaterialSetFactors(material, m.ambient, m.diffuse, m.specular);
            if (scene.cull) rwlMaterialSetSurfaceFlag(material, RWL_SURFACE_CULL_BACK, 1);
            materials.push_back(material);
            RwlNode* node = rwlCreateNode(int32_t(mesh.positions.size() / 3),
                                          int32_t(mesh.triangles.size() / 3));
            for (size_t v = 0; v < mesh.positions.size(); v += 3)
                rwlNodeAddVertex(node, mesh.positions[v], mesh.positions[v + 1],
                                 mesh.positions[v + 2]);
            for (size_t t = 0; t < mesh.triangles.size(); t += 3) {
                // The engine's polygons number vertices from 1 and the mesh from 0: a sphere's
                // first triangle, 0, 101, 102, is passed as 1, 102, 103.
                const int32_t tri[3] = {int32_t(mesh.triangles[t] + 1),
                                        int32_t(mesh.triangles[t + 1] + 1),
                                        int32_t(mesh.triangles[t + 2] + 1)};
                // The returned index addresses the polygon in the calls that follow; its material
                // and smooth option are set before it is closed.
                const int32_t p = rwlNodeAddPolygon(node, 3, tri);
                rwlNodeSetPolygonMaterial(node, p, material);
                if (mesh.smooth) rwlNodeSetPolygonOption(node, p, RWL_POLYGON_SMOOTH);
                rwlNodeClosePolygon(node, p);
            }
            rwlNodeAddChild(root, node);
        }
        rwlCameraSetPosition(camera, 0, 0, -7);
        rwlCameraSetViewDirection(camera, 0, 0, 1);
        rwlCameraSetUp(camera, 0, 1, 0);
        // Half the window's size at distance 1, about 0.55 x 0.41. These are the slopes that
        // glFrustum gets below, so both sides frame the scene alike.
        const float t = std::tan(22.5f * kPi / 180.0f);
        rwlCameraSetViewWindow(camera, t * float(kWidth) / float(kHeight), t);
        rwlCameraSetBackground(camera, 0.1f, 0.1f, 0.2f);
    }
    // The nodes go before the materials their polygons refer to. The child nodes are not kept
    // here, so the root is the only handle to them.
    ~EngineScene() {
        rwlDestroyNode(root);
        rwlDestroyLight(sun);
        if (lamp) rwlDestroyLight(lamp);
        rwlDestroyWorld(world);
        for (RwlMaterial* m : materials)
            rwlDestroyMaterial(m);
        rwlDestroyCamera(camera);
    }
    // The thread count is set on every frame because run alternates between two counts on this one
    // camera. Clearing is part of the measured frame, as it is in GlScene::frame.
    void frame(int threads) {
        rwlTestClearLog();
        rwlCameraSetRenderThreads(camera, threads);
        rwlCameraBeginUpdate(camera, 0);
        rwlCameraClear(camera);
        rwlWorldRender(world, camera);
        rwlCameraEndUpdate(camera);
    }
    // B, G, R, unused; rows from the bottom.
    const unsigned char* pixels() {
        // The first pixel is 40 bytes into the image. The pointer leads into the camera's own
        // image, so it shows the latest frame and must not be used after the camera is destroyed.
        return static_cast<const unsigned char*>(rwlCameraGetImage(camera)) + 40;
    }
};

// ---- llvmpipe

struct GlScene {
    // The same scene in fixed-function GL: the constructor sets all lasting state and uploads the
    // meshes, so frame only has to clear, set materials and draw. OSMesa renders straight into
    // buffer, which must keep its size and address while the context exists.
    OSMesaContext context;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(size_t(kWidth) * kHeight * 4);
    struct Draw {
        GLuint vbo[3];
        GLsizei count;
        Material material;
        bool smooth;
    };
    std::vector<Draw> draws;
    // Stays false when no context could be made. The constructor then returns early with no draws,
    // and the destructor has at most the context to release.
    bool ok = false;

    explicit GlScene(const Scene& scene) {
        // BGRA matches the byte order of the engine's image, and OSMesa's default puts the bottom
        // row first as the engine does, so run can compare the two byte by byte.
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (!context ||
            !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
            return;
        ok = true;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double n = 0.5, t = std::tan(22.5 * M_PI / 180.0) * n;
        glFrustum(-t * kWidth / kHeight, t * kWidth / kHeight, -t, t, n, 50.0);
        // The engine's world to GL's eye space, both right-handed: the eye at
        // z = -7 looking along +z becomes the eye at the origin looking along
        // -z, turned half round the y axis.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(180, 0, 1, 0);
        // GL applies the last call first: the world's origin moves to z = 7, then the half turn
        // takes it to z = -7, seven units in front of the eye. A point at x = 1 ends at x = -1,
        // since +x is on the left when looking along +z with y up.
        glTranslatef(0, 0, 7);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glEnable(GL_LIGHTING);
        const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
        // White global ambient light makes the ambient term equal to the material's own ambient
        // colour. The lights' ambient parts are black, so adding the lamp does not brighten it.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        // Highlights are computed from the direction to the real eye position, not from one fixed
        // viewing direction.
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        // Faces turned away from the eye are lit with their normals reversed; otherwise they would
        // get no light from the side that is seen.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        // GL wants the direction towards the light, so this is the engine's sun direction with the
        // signs reversed; w = 0 marks it as directional.
        const GLfloat sunAt[4] = {-0.3f, 0.5f, -1.0f, 0.0f};
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, sunAt);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        if (scene.lamp) {
            const GLfloat lampAt[4] = {-2, 2, -4, 1}, grey[4] = {0.6f, 0.6f, 0.6f, 1};
            glEnable(GL_LIGHT1);
            // GL transforms a light's position by the modelview matrix current at this call, so
            // the lights must be set after the view is loaded. With w = 1 the lamp is a point at
            // the engine's world coordinates.
            glLightfv(GL_LIGHT1, GL_POSITION, lampAt);
            glLightfv(GL_LIGHT1, GL_AMBIENT, black);
            glLightfv(GL_LIGHT1, GL_DIFFUSE, grey);
            glLightfv(GL_LIGHT1, GL_SPECULAR, grey);
        }
        if (scene.cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (const Mesh& mesh : scene.meshes) {
            // The three buffers hold positions, normals and indices, in that order. Copying the
            // Draw into the list copies only the buffer names, and the destructor deletes each
            // once.
            Draw d{{0, 0, 0}, GLsizei(mesh.triangles.size()), mesh.material, mesh.smooth};
            glGenBuffers(3, d.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, d.vbo[0]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions.size() * 4),
                         mesh.positions.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, d.vbo[1]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.normals.size() * 4), mesh.normals.data(),
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.vbo[2]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangles.size() * 4),
                         mesh.triangles.data(), GL_STATIC_DRAW);
            draws.push_back(d);
        }
    }
    ~GlScene() {
        // Deleting buffers needs a current context, so this comes before the context is destroyed.
        for (Draw& d : draws)
            glDeleteBuffers(3, d.vbo);
        if (context) OSMesaDestroyContext(context);
    }
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Draw& d : draws) {
            const Material& m = d.material;
            // For the orange material the ambient colour is 0.9 x 0.3 = 0.27, then 0.18 and 0.09;
            // the diffuse colour is twice that.
            const GLfloat ambient[4] = {m.r * m.ambient, m.g * m.ambient, m.b * m.ambient, 1};
            const GLfloat diffuse[4] = {m.r * m.diffuse, m.g * m.diffuse, m.b * m.diffuse, 1};
            const GLfloat specular[4] = {m.specular, m.specular, m.specular, 1};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 16.0f);
            glShadeModel(d.smooth ? GL_SMOOTH : GL_FLAT);
            // The pointer calls record whichever buffer is bound at that moment, so each bind must
            // come before its pointer call. The null pointers are offsets of 0 into those buffers.
            glBindBuffer(GL_ARRAY_BUFFER, d.vbo[0]);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, d.vbo[1]);
            glNormalPointer(GL_FLOAT, 0, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.vbo[2]);
            glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
        }
        // Waits until the picture is complete. GL may return from the draw calls earlier, and the
        // clock would then stop while llvmpipe was still rasterising.
        glFinish();
    }
};

double millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes a copy, so the caller's order is kept. For an even count it returns the upper of the two
// middle values: 1, 2, 3, 4 gives 3. A single slow frame hardly moves the result, unlike a mean.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void writePpm(const std::string& path, const unsigned char* bgrx) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
    // PPM starts with the top row and wants red first, while both images start at the bottom and
    // store blue first.
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = bgrx + 4 * (size_t(y) * kWidth + size_t(x));
            const unsigned char rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

// One llvmpipe setting: every scene, the engine on one thread and on its
// default threads alternating frame by frame with llvmpipe. Returns false
// when a picture pair disagrees.
bool run(const char* label, int frames, const std::string& folder, const std::string& only) {
    bool agree = true;
    const char* setting = std::getenv("RWL_BENCH_THREADS");
    // Negative values become 0, the same as when the variable is not set.
    const int threads = setting ? std::max(0, std::atoi(setting)) : 0;
    std::printf("%-32s %10s %10s %10s %8s %8s %9s\n", label, "engine 1", "engine N", "llvmpipe",
                "ratio 1", "ratio N", "within 1");
    for (const Scene& scene : scenes()) {
        // The argument is a set of digits: "34" runs the scenes whose names start with 3 or 4, and
        // an empty one runs all.
        if (!only.empty() && only.find(scene.name[0]) == std::string::npos) continue;
        EngineScene engine(scene);
        GlScene gl(scene);
        if (!gl.ok) {
            std::printf("%-32s OSMesa context could not be made\n", scene.name);
            return false;
        }
        std::vector<double> one, many, mesa;
        // The two rounds with negative f are drawn but not timed, so first-use costs such as
        // shader compilation stay out of the medians. As frames is at least 1, every list gets an
        // entry.
        for (int f = -2; f < frames; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            engine.frame(1);
            auto t1 = std::chrono::steady_clock::now();
            gl.frame();
            auto t2 = std::chrono::steady_clock::now();
            engine.frame(threads);
            auto t3 = std::chrono::steady_clock::now();
            if (f < 0) continue; // warming up
            one.push_back(millis(t0, t1));
            mesa.push_back(millis(t1, t2));
            many.push_back(millis(t2, t3));
        }
        // The engine's last frame was the one with N threads, so that is the picture compared and
        // written.
        const unsigned char* a = engine.pixels();
        const unsigned char* b = gl.buffer.data();
        size_t within = 0;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            // A pixel is judged by its worst colour channel; the fourth byte is ignored. (10, 20,
            // 30) against (11, 20, 29) counts as within one level, but a difference of 2 in one
            // channel does not.
            int worst = 0;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(a[4 * i + k]) - int(b[4 * i + k])));
            within += worst <= 1 ? 1 : 0;
        }
        const double share = 100.0 * double(within) / double(kWidth * kHeight);
        // Of the 307,200 pixels up to 3,072 may differ. A failing scene is remembered and the
        // remaining ones still run.
        if (share < 99.0) agree = false;
        if (!folder.empty()) {
            const std::string base = folder + "/scene" + std::string(1, scene.name[0]);
            writePpm(base + "_engine.ppm", a);
            writePpm(base + "_llvmpipe.ppm", b);
        }
        // The ratios divide llvmpipe's time by the engine's, so above 1 the engine is faster: 30
        // ms against 10 ms prints 3.00x.
        const double m1 = median(one), mn = median(many), mm = median(mesa);
        std::printf("%-32s %8.2fms %8.2fms %8.2fms %7.2fx %7.2fx %8.2f%%\n", scene.name, m1, mn, mm,
                    mm / m1, mm / mn, share);
        std::fflush(stdout);
    }
    return agree;
}

} // namespace

int main(int argc, char** argv) {
    // The default is odd, so the median is the true middle frame. Text that is not a number reads
    // as 0 and is raised to 1.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string folder = argc > 2 ? argv[2] : "";
    const std::string only = argc > 3 ? argv[3] : "";
    bool ok = true;
    for (const bool single : {true, false}) {
        // fork copies any unwritten output along with the process, and the child would print it a
        // second time.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            // Set in the child before it makes its first context; the parent never makes one, so
            // no earlier setting is inherited.
            if (single)
                setenv("LP_NUM_THREADS", "0", 1);
            else
                unsetenv("LP_NUM_THREADS");
            // Only the first child gets the folder, so the second does not overwrite its pictures.
            const bool agree = run(single ? "llvmpipe on one thread" : "llvmpipe default threads",
                                   frames, single ? folder : "", only);
            // _exit does not flush stdio, so the table's last lines would be lost without this.
            std::fflush(stdout);
            _exit(agree ? 0 : 1);
        }
        int status = 0;
        // A failed fork, a child killed by a signal and a nonzero exit all count as failure. A
        // crash in one setting therefore does not stop the other from running.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            ok = false;
        std::printf("\n");
    }
    std::printf("ratio = llvmpipe median / engine median; within 1 = pixels within one level\n");
    return ok ? 0 : 1;
}
