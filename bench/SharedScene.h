// The shared render-benchmark scene as the renderer's benchmarks use it:
// the scene read from make_scene.py's OBJ (SceneObj.h) made into renderer
// primitives, plain TGA files for comparing pictures with a peer's, and the
// processor-time clocks the benchmarks time themselves and their peer with.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/SceneObj.h"
#include "renderer/core/Camera.h"
#include "renderer/core/GridPrim.h"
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

namespace bench_scene {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/quilo_bench_" + name;
}

// An image of rows from the top, 4 bytes a pixel.
struct Picture {
    std::vector<unsigned char> rgba = std::vector<unsigned char>(kWidth * kHeight * 4, 0);
    std::vector<unsigned char> row = std::vector<unsigned char>(kWidth * 4, 0);
    unsigned char* rowPointer = nullptr;
};

// The picture a frame's rows go to while it runs.
inline Picture* gPicture = nullptr;

// The line-done callback: the finished row into the picture, the row buffer
// cleared for the next one.
inline int32_t keepRow(OutputSpec*, int32_t row, int32_t /*total*/) {
    if (gPicture != nullptr && row >= 1 && row <= kHeight) {
        std::memcpy(gPicture->rgba.data() + static_cast<size_t>(row - 1) * kWidth * 4,
                    gPicture->row.data(), kWidth * 4);
        std::fill(gPicture->row.begin(), gPicture->row.end(), 0);
    }
    return 0;
}

// TGA: 18-byte header, then top-down BGR rows (the orientation POV-Ray
// writes, which every reader takes alike; ImageMagick turns 32-bit
// bottom-up files upside down), fields little-endian.
inline bool writeTga(const std::string& path, const std::vector<unsigned char>& rgba) {
    std::ofstream out(path, std::ios::binary);
    unsigned char h[18] = {};
    h[2] = 2;
    h[12] = kWidth & 0xFF;
    h[13] = kWidth >> 8;
    h[14] = kHeight & 0xFF;
    h[15] = kHeight >> 8;
    h[16] = 24;
    h[17] = 0x20;
    out.write(reinterpret_cast<const char*>(h), sizeof(h));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
            const unsigned char bgr[3] = {p[2], p[1], p[0]};
            out.write(reinterpret_cast<const char*>(bgr), 3);
        }
    return static_cast<bool>(out);
}

// An uncompressed 24- or 32-bit TGA into top-down RGBA; false when it is not one.
inline bool readTga(const std::string& path, std::vector<unsigned char>* rgba) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (b.size() < 18 || b[2] != 2) return false;
    const int w = b[12] | (b[13] << 8), h = b[14] | (b[15] << 8), bpp = b[16] / 8;
    const bool topDown = (b[17] & 0x20) != 0;
    const size_t start = 18 + b[0];
    if (w != kWidth || h != kHeight || (bpp != 3 && bpp != 4) ||
        b.size() < start + static_cast<size_t>(w) * h * bpp)
        return false;
    rgba->assign(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = b.data() + start + (static_cast<size_t>(y) * w + x) * bpp;
            const int row = topDown ? y : h - 1 - y;
            unsigned char* q = rgba->data() + (static_cast<size_t>(row) * w + x) * 4;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return true;
}

// Times are processor time, so that a busy machine changes them little: this
// process's for the scanline renderer (one thread), the finished children's
// for POV-Ray.
inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double childSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto s = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + 1e-6 * static_cast<double>(v.tv_usec);
    };
    return s(u.ru_utime) + s(u.ru_stime);
}

// User processor time of this process (RUSAGE_SELF) or of its finished
// children (RUSAGE_CHILDREN).
inline double userSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec);
}

// The scene's camera, one reference: at (0, 6, -14) looking at the origin,
// 45 degrees across.
inline Camera* sceneCamera() {
    Camera* camera = newDefaultCamera();
    if (camera == nullptr) return nullptr;
    takeObject(&camera->header);
    camera->type = CAMERA_PERSPECTIVE;
    const float eye[3] = {0, 6, -14}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    std::memcpy(camera->eye, eye, sizeof(eye));
    std::memcpy(camera->second, at, sizeof(at));
    std::memcpy(camera->up, up, sizeof(up));
    camera->flags = 0;
    camera->fov = 45.0f;
    camera->nearDist = 0.5f;
    camera->farDist = 100.0f;
    return camera;
}

// The 640 x 480 frame in an output mode with square pixels, its rows
// delivered through row.
inline OutputSpec sceneFrame(int16_t mode, std::vector<unsigned char>* row,
                             unsigned char** rowPointer) {
    OutputSpec frame{};
    frame.width = kWidth;
    frame.height = kHeight;
    frame.outputMode = mode;
    frame.edgeSubsamples = 1;
    // Square pixels: the field of view is horizontal, so y is scaled by the
    // width over the raster's own height (the sub-lines of modes 3 to 5).
    const int sub = mode == 5 ? 4 : (mode == 4 ? 3 : (mode == 3 ? 2 : 1));
    const int extra = mode == 5 ? 3 : (mode == 3 || mode == 4 ? 1 : 0);
    const float rasterHeight = static_cast<float>(sub * kHeight + extra);
    frame.pixelAspectX = static_cast<float>(kWidth) / rasterHeight * static_cast<float>(sub);
    frame.pixelAspectY = 1.0f;
    frame.outputFlags = OUTPUT_ASPECT_Y;
    *rowPointer = row->data();
    frame.rowBuffer = rowPointer;
    return frame;
}

// Object i as a triangle mesh shaded by surface i, and its box; null when
// it cannot be made.
inline Prim* sceneMesh(LibContext* context, const Scene& scene, size_t i, float box[6]) {
    const Object& o = scene.objects[i];
    MeshDataShape shape{};
    shape.vertexCount = static_cast<int32_t>(o.vertices.size() / 6);
    shape.triangleCount = static_cast<int32_t>(o.indices.size() / 3);
    shape.floatsPerVertex = 6;
    shape.indexCount = static_cast<int32_t>(o.indices.size());
    MeshData* data = makeMeshData(&shape);
    if (data == nullptr) return nullptr;
    data->layout = PL_NORMAL;
    data->attribute = static_cast<int16_t>(i);
    std::memcpy(data->vertices, o.vertices.data(), o.vertices.size() * sizeof(float));
    std::memcpy(data->indices, o.indices.data(), o.indices.size() * sizeof(int32_t));
    Prim* prim = nullptr;
    if (createPrim(context, &prim, data, PRIM_TRIMESH) != 0) {
        freeMeshData(context, data);
        return nullptr;
    }
    prim->flags |= PRIM_RENDERER_MADE;
    for (int c = 0; c < 3; ++c) {
        box[c] = 1e30f;
        box[3 + c] = -1e30f;
    }
    for (size_t k = 0; k < o.vertices.size(); k += 6)
        for (int c = 0; c < 3; ++c) {
            box[c] = std::min(box[c], o.vertices[k + c]);
            box[3 + c] = std::max(box[3 + c], o.vertices[k + c]);
        }
    return prim;
}

// The objects as triangle meshes with their boxes, object i shaded by
// surface i; with inGrid all of them in one spatial-subdivision primitive,
// which the ray tracer walks cell by cell. False when one cannot be made or
// added.
inline bool addSceneMeshes(LibContext* context, Renderer* r, const Scene& scene,
                           bool inGrid = false) {
    Prim* grid = nullptr;
    float all[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    if (inGrid) {
        void* data = nullptr;
        if (newGridData(context, nullptr, &data) != 0) return false;
        if (createPrim(context, &grid, data, PRIM_GRID) != 0) {
            freeGridData(context, data);
            return false;
        }
        grid->flags |= PRIM_RENDERER_MADE;
    }
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        float box[6];
        Prim* prim = sceneMesh(context, scene, i, box);
        if (prim == nullptr) return false;
        if (grid == nullptr) {
            if (r->addPrim(r, prim, box) != 0) return false;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            all[c] = std::min(all[c], box[c]);
            all[3 + c] = std::max(all[3 + c], box[3 + c]);
        }
        if (gridAddChild(r, grid, prim) != 0) return false;
    }
    return grid == nullptr || r->addPrim(r, grid, all) == 0;
}

// One frame of the scene with a flat colour per object through the scanline
// renderer, as meshes or as one polygon a triangle; false when anything fails.
inline bool renderScene(const Scene& scene, int16_t mode, bool polygons, Picture* picture) {
    LibContext* context = nullptr;
    if (createLibContext(&context, nullptr) != 0) return false;
    Camera* camera = sceneCamera();
    OutputSpec frame = sceneFrame(mode, &picture->row, &picture->rowPointer);
    Renderer* r = nullptr;
    bool ok =
        createRenderer(context, RENDERER_SCANLINE, &r, nullptr, &frame, camera, nullptr, "") == 0;
    if (ok) {
        takeObject(&r->header);
        r->lineDone = keepRow;
        gPicture = picture;
        std::vector<std::string> texts;
        for (const Object& o : scene.objects) {
            char text[96];
            std::snprintf(text, sizeof(text), "flat twosided=0 color=%.3f,%.3f,%.3f,1", o.color[0],
                          o.color[1], o.color[2]);
            texts.emplace_back(text);
        }
        std::vector<const char*> pointers;
        std::vector<int16_t> starts;
        for (size_t i = 0; i < texts.size(); ++i) {
            pointers.push_back(texts[i].c_str());
            starts.push_back(static_cast<int16_t>(i));
        }
        ok = r->setSurfaces(r, pointers.data(), static_cast<int32_t>(pointers.size()),
                            starts.data(), static_cast<int32_t>(starts.size())) == 0;
        for (size_t i = 0; ok && polygons && i < scene.objects.size(); ++i) {
            const Object& o = scene.objects[i];
            for (size_t t = 0; ok && t < o.indices.size(); t += 3) {
                PolyData* data = makePolyData(3, 6);
                data->layout = PL_NORMAL;
                data->attribute = static_cast<int16_t>(i);
                float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
                for (int k = 0; k < 3; ++k) {
                    const float* v = o.vertices.data() + 6 * o.indices[t + k];
                    std::memcpy(data->vertices + 6 * k, v, 6 * sizeof(float));
                    for (int c = 0; c < 3; ++c) {
                        box[c] = std::min(box[c], v[c]);
                        box[3 + c] = std::max(box[3 + c], v[c]);
                    }
                }
                Prim* prim = nullptr;
                ok = createPrim(context, &prim, data, PRIM_POLYGON) == 0;
                if (!ok) break;
                prim->flags |= PRIM_RENDERER_MADE;
                ok = r->addPrim(r, prim, box) == 0;
            }
        }
        if (ok && !polygons) ok = addSceneMeshes(context, r, scene);
        if (ok) ok = renderFrame(r, nullptr) == 0;
        gPicture = nullptr;
        releaseObject(&r->header);
    }
    releaseObject(&camera->header);
    destroyLibContext(context);
    return ok;
}

} // namespace bench_scene
