// The shared benchmark scene shaded and shadowed as render_vs_povray renders
// it: phong surfaces, two point lights casting shadows through depth maps
// (the depth renderer writes each light's six face maps into table files,
// the scanline renderer's lights read them back) or shadow rays, or flat
// colours without lights.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/SharedScene.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/table/TableCache.h"

namespace bench_scene {

// How our side shades and shadows.
enum class Shading { Maps, Rays, Flat };

// Face maps and biases at the scene's scale. The key light stands some 45
// units from the field; at the default 256 x 256 a texel there is over 0.4
// units, so a sphere of radius 0.6 covers under 3 texels and the 3-texel
// filter washes its shadow out and speckles the floor. At 1024 x 1024 a
// texel is about 0.1 units, a sphere some 12 texels.
inline constexpr const char* kMapBias = "xRes=1024 yRes=1024 minBias=0.15 maxBias=0.3";

// The two lights, with maps in the folder or with shadow rays.
inline std::vector<std::string> lightTexts(Shading shading, const std::string& folder) {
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
                t += " sMapName" + std::to_string(face) + "=" + folder + "/" + p.name + "_" +
                     std::to_string(face) + ".map";
        }
        texts.push_back(t);
    }
    return texts;
}

inline std::vector<std::string> surfaceTexts(const Scene& scene, Shading shading) {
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
inline bool describe(Renderer* r, const std::vector<std::string>& texts, bool lights) {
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
inline bool renderPass(LibContext* context, Camera* camera, TableCache* cache, int32_t type,
                       const char* options, OutputSpec* output, const Scene& scene, Shading shading,
                       const std::string& folder) {
    Renderer* r = nullptr;
    if (createRenderer(context, type, &r, nullptr, output, camera, cache, options) != 0)
        return false;
    if (type == RENDERER_SCANLINE) r->lineDone = keepRow;
    bool ok = describe(r, surfaceTexts(scene, shading), false);
    if (ok && shading != Shading::Flat) ok = describe(r, lightTexts(shading, folder), true);
    if (ok) ok = addSceneMeshes(context, r, scene, shading == Shading::Rays);
    if (ok) ok = renderFrame(r, nullptr) == 0;
    return releaseObject(&r->header) == 0 && ok;
}

// Output mode 1 samples each pixel at its lower left corner (scan line l
// at y = l, a run from the first whole pixel), where POV-Ray samples pixel
// centres (mode 4's filters are centred already): the look-at point moves
// half a pixel up and half a pixel right in the image.
inline void lookAtPixelCentres(Camera* camera) {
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

// Our frame of the scene: the depth pre-pass for maps (the maps written in
// the folder), then the main pass.
inline bool renderShaded(const Scene& scene, const std::string& folder, int16_t mode,
                         Shading shading, Picture* frame) {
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
        ok = renderPass(context, camera, cache, RENDERER_DEPTH, "flags=1", &pre, scene, shading,
                        folder);
    }
    OutputSpec output = sceneFrame(mode, &frame->row, &frame->rowPointer);
    const char* options = shading == Shading::Maps   ? "flags=1"
                          : shading == Shading::Rays ? "flags=24"
                                                     : "";
    if (ok)
        ok = renderPass(context, camera, cache, RENDERER_SCANLINE, options, &output, scene, shading,
                        folder);
    gPicture = nullptr;
    if (cache != nullptr) destroyTableCache(cache);
    releaseObject(&camera->header);
    destroyLibContext(context);
    return ok;
}

} // namespace bench_scene
