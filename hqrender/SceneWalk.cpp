/*
 * Turns a scene into calls on the renderer: surface texts, fog and background lines, and the
 * visible group tree. SubmitGroupTree recurses depth first, setting each group's lights and matrix
 * between a push and a pop of the attributes, and passes down the group whose deformer governs the
 * subtree. Parts hand themselves over through SubmitHQ; in the other direction the renderer calls
 * expandPart, which finds the render through appPointer and has the part emit itself. Failed
 * statuses become exceptions through RequireRendered, except for the atmosphere setters and the
 * pop during unwinding.
 */
#include "hqrender/SceneWalk.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/RenderSettings.h"
#include "core/Vector3.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOstringarray.h"
#include "hqrender/cLumraRender.h"
#include "image/cZEB_Exception.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "scene/FormatText.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"
#include "scene/cShaper.h"

namespace {
// Pointers to the texts, as the renderer takes them.
std::vector<const char*> TextPointers(const std::vector<std::string>& texts) {
    // The pointers borrow from the strings, so texts must stay alive and unchanged until the
    // renderer call that takes them has returned.
    std::vector<const char*> out;
    out.reserve(texts.size());
    for (const std::string& t : texts)
        out.push_back(t.c_str());
    return out;
}

bool LightIsOff(const cLight& light) {
    // Bit 0 of the flags set means the light is off.
    return (light.GetRecord().GetInt(light_field::kFlags) & 1) != 0;
}

// The first lights of the group that are on, described.
void SubmitLights(Renderer* r, const cGroup& group) {
    std::vector<std::string> texts;
    if (const cQLOobarray* lights = group.GetLights()) {
        const CObArray& all = lights->GetArray();
        // The limit counts collected descriptions, not array slots, so null and switched-off
        // lights do not use up any of the 64 places.
        for (int i = 0; i < all.GetSize() && texts.size() < size_t(kMostGroupLights); ++i) {
            auto* light = static_cast<cLight*>(all.GetAt(i));
            if (light && !LightIsOff(*light)) texts.push_back(light->BuildDescription());
        }
    }
    const std::vector<const char*> pointers = TextPointers(texts);
    RequireRendered(
        r->setLights(r, pointers.data(), static_cast<int32_t>(pointers.size()), nullptr, 0));
}

// The group's matrix for row vectors, or the identity inside a deformed subtree.
void GroupMatrix(const cGroup& group, const cGroup* deformerGroup, float (&out)[16]) {
    Matrix4 m;
    if (deformerGroup) {
        m.SetIdentity();
    } else {
        m = group.GetMatrix();
        m.Transpose();
    }
    std::memcpy(out, m.m, sizeof out);
}

bool HasEnabledDeformer(const cGroup& group) {
    const cShaper* shaper = group.GetShaper();
    return shaper && shaper->IsEnabled();
}
} // namespace

void RequireRendered(ZvStatus status) {
    // Thrown as a pointer, so a handler must catch cZEB_Exception* and not a reference.
    if (status != 0) throw new cZEB_Exception(status);
}

void SubmitMaterials(Renderer* r, cScene* scene) {
    const cQLOobarray* materials = scene->GetMaterials();
    const int count = materials ? materials->GetArray().GetSize() : 0;
    if (count == 0) return;
    std::vector<std::string> texts;
    std::vector<int16_t> starts;
    for (int j = 0; j < count; ++j) {
        // Checked before the cast below: a start of 32767 still fits int16_t, while 32768 would
        // wrap to a negative index.
        if (texts.size() > size_t(kMostSurfaceTexts)) ThrowException();
        // Recorded before the null test so that group numbers stay equal to material indices.
        // Materials with 2 texts, none (missing) and 3 texts give the starts 0, 2, 2.
        starts.push_back(static_cast<int16_t>(texts.size()));
        const cMaterial* material = scene->GetMaterial(j);
        if (!material) continue;
        const std::unique_ptr<cQLOstringarray> nodes(material->BuildNodeDescriptions());
        for (int i = 0; nodes && i < nodes->GetSize(); ++i) {
            const char* text = nodes->GetText(i);
            // A null text still takes a place, which keeps the later nodes of the material at
            // their own positions.
            texts.emplace_back(text ? text : "");
        }
    }
    // The test in the loop runs before a material's texts are added, so the last material's texts
    // are only caught here.
    if (texts.size() > size_t(kMostSurfaceTexts)) ThrowException();
    const std::vector<const char*> pointers = TextPointers(texts);
    RequireRendered(r->setSurfaces(r, pointers.data(), static_cast<int32_t>(pointers.size()),
                                   starts.data(), count));
}

std::string FogText(const RenderSettings& s) {
    return FormatText("fog nearDist=%.3f farDist=%.3f nearPct=%.3f farPct=%.3f, "
                      "color=%.3f,%.3f,%.3f",
                      double(s.fogNearDistance), double(s.fogFarDistance),
                      double(s.fogNearPercentage), double(s.fogFarPercentage),
                      double(s.fogColor[0]), double(s.fogColor[1]), double(s.fogColor[2]));
}

std::string BackgroundText(const RenderSettings& s) {
    // The name may fill its fixed array with no terminator; strnlen keeps the read inside it.
    const std::string name(s.environmentName, strnlen(s.environmentName, sizeof s.environmentName));
    if (name.empty())
        return FormatText("flat color=%.3f,%.3f,%.3f,%.3f", double(s.backgroundColor[0]),
                          double(s.backgroundColor[1]), double(s.backgroundColor[2]),
                          double(s.backgroundColor[3]));
    // The name is one quoted value; the reader has no escape for a quote.
    if (name.find('"') != std::string::npos) ThrowException();
    return FormatText("environment name=\"%s\" shininess=0.99 type=%1d", name.c_str(), 1);
}

void SubmitAtmosphere(Renderer* r, cScene* scene) {
    const RenderSettings& settings = *scene->GetRenderSettings();
    if (settings.fogOn) {
        const std::string text = FogText(settings);
        const char* pointer = text.c_str();
        r->setAtmosphere(r, &pointer, 1);
    }
    if (settings.backgroundOn) {
        const std::string text = BackgroundText(settings);
        const char* pointer = text.c_str();
        r->setBackground(r, &pointer, 1);
    }
}

void SubmitGroupTree(cLumraRender& render, cScene* scene, cGroup* group, cGroup* deformerGroup) {
    // Drops the whole subtree, visible children included, and returns before the push so that
    // nothing is left to pop.
    if (!group->IsVisible()) return;
    Renderer* r = render.GetRenderer();
    RequireRendered(r->pushAttributes(r));
    try {
        SubmitLights(r, *group);
        float matrix[16];
        GroupMatrix(*group, deformerGroup, matrix);
        RequireRendered(r->setMatrix(r, matrix));
        // Must follow GroupMatrix: the deforming group still submits its own matrix, and only its
        // descendants get the identity. The outermost enabled deformer wins, since one found
        // further down is ignored once deformerGroup is set.
        if (!deformerGroup && HasEnabledDeformer(*group)) deformerGroup = group;
        if (cPart* part = group->GetPart()) part->SubmitHQ(scene, group, &render, deformerGroup);
        for (int i = 0; i < group->GetChildCount(); ++i)
            if (cGroup* child = group->GetChild(i))
                SubmitGroupTree(render, scene, child, deformerGroup);
    } catch (...) {
        // Each level pops its own push as the exception passes through, so the attribute stack is
        // balanced again at the top. The status is ignored here because throwing on it would
        // replace the exception already under way.
        r->popAttributes(r);
        throw;
    }
    RequireRendered(r->popAttributes(r));
}

ZvStatus expandPart(Renderer* renderer, void* part) {
    auto* render = static_cast<cLumraRender*>(renderer->appPointer);
    // Guard reports a throw as true instead of letting it unwind through the renderer that made
    // the call. The void pointer must have been made from a cPart*, as the cast back adjusts
    // nothing.
    const bool threw =
        render->GetData().Guard([render, part] { static_cast<cPart*>(part)->EmitHQ(render); });
    return threw ? 1 : 0;
}

ZvStatus releasePrimCallback(Prim* primitive) {
    freePrim(primitive);
    return 0;
}

void CopyBoundingBox(float (&target)[6], const BoundingBox& source) {
    // Minimum corner first, then maximum, each as x, y, z.
    const float values[6] = {source.min.x, source.min.y, source.min.z,
                             source.max.x, source.max.y, source.max.z};
    std::memcpy(target, values, sizeof target);
}

void copyVector3(float (&target)[3], const Vector3& source) {
    target[0] = source.x;
    target[1] = source.y;
    target[2] = source.z;
}
