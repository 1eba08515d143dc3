// One high-quality render of a scene into a view: the constructor is the
// whole render. It makes the render data, runs the shadow pre-pass when the
// view asks for depth-map shadows, then the main pass with a scanline
// renderer, delivering rows to the view's pixmaps and window; the renderer's
// status is left in the view, and every failure other than the host's abort
// leaves as an exception once the renderer is finished.
//
// Invariants: the render data lives as long as the object; a pass's renderer
// is set in the data only while that pass runs, and an exception a callback
// kept is raised once that renderer is finished.
#pragma once

#include <cstdint>
#include <memory>

#include "hqrender/cLumraRenderData.h"
#include "hqrender/cRenderInfo.h"
#include "renderer/system/ZvStatus.h"
#include "scene/HQRenderTarget.h"

class cFilmpack;
class cGroup;
class cScene;

class cLumraRender : public cRenderInfo, public HQRenderTarget {
    DECLARE_DYNAMIC(cLumraRender)
  public:
    // The render; the last two arguments are not used.
    cLumraRender(cScene* scene, cFilmpack* view, int extra, int reserved);
    cLumraRender(const cLumraRender&) = delete;
    cLumraRender& operator=(const cLumraRender&) = delete;
    ~cLumraRender() override;

    // The hand-over interface of parts and lights.
    void AddBoundedPart(cPart* part, const BoundingBox& box) override;
    Renderer* GetRenderer() override { return m_data->renderer; }
    int32_t GetMaterialFormat(int32_t materialId) override;
    void NumberPrim(Prim* primitive) override;

    // The scene walk from a group: attributes pushed and popped around the
    // group's lights, matrix, part and children.
    void SubmitGroup(cGroup* group, cGroup* deformerGroup);

    cLumraRenderData& GetData() { return *m_data; }

  private:
    ZvStatus RunPrePass();
    void RunMainPass();
    // Runs the frame, stores its status in the view, finishes the renderer
    // and raises what the frame left: a kept exception, else a failing status.
    ZvStatus FinishFrame();
    // The renderer of a pass, made with the options; raises on failure.
    void MakeRenderer(int32_t type, const char* options);
    void EndPass();

    std::unique_ptr<cLumraRenderData> m_data;
    int32_t m_nPrimNumber = 0;
};

// The library error callback: forgives degenerate geometry alone.
int forgiveDegenerate(ZvStatus status, void* argument);

// Renderer flags of the main pass from the view's render options and ray
// tracing.
int32_t MainPassFlags(int32_t renderOptions, int32_t rayTrace);
