/*
 * Runs one or two render passes over one shared set of render data. A pass creates its renderer,
 * installs callbacks, submits materials and the scene's groups, then renders the frame and
 * destroys the renderer. Whatever is handed over during the scene walk reaches the renderer
 * through the pointer in the render data, so the walk must fall between MakeRenderer and
 * FinishFrame. Errors leave as exceptions, and PassScope tidies up on whichever path a pass takes.
 */
#include "hqrender/cLumraRender.h"

#include <new>
#include <optional>

#include "core/BoundingBox.h"
#include "hqrender/PassCallbacks.h"
#include "hqrender/SceneWalk.h"
#include "hqrender/cProcTextures.h"
#include "image/cZEB_Exception.h"
#include "platform/classlib/CException.h"
#include "renderer/core/Combine.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/RendererCallbacks.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "scene/FormatText.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

IMPLEMENT_DYNAMIC(cLumraRender, cRenderInfo)

int forgiveDegenerate(ZvStatus status, void*) {
    // The low 16 bits, read as a signed number, decide; the upper half of the status is ignored.
    return static_cast<int16_t>(status & 0xFFFF) == DEGENERATE_GEOMETRY ? 0 : 1;
}

int32_t MainPassFlags(int32_t renderOptions, int32_t rayTrace) {
    // Ray tracing overrides bits 1 and 2: options 5 give 0x18 with ray tracing and 1 without.
    // Without it bit 1 wins over bit 2, so options 3 also give 1.
    if (rayTrace != 0) return 0x10 | ((renderOptions & 4) ? 8 : 0);
    if (renderOptions & 1) return 1;
    if (renderOptions & 2) return 2;
    return 0;
}

namespace {
// Whatever way a pass ends, its renderer is finished, every conversion it
// began is ended and the pass's own clean-up runs.
template <typename Cleanup> class PassScope {
  public:
    PassScope(cLumraRenderData& data, Cleanup cleanup) : m_data(data), m_cleanup(cleanup) {}
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
    ~PassScope() {
        // After a normal FinishFrame the pointer is already null, so the renderer is not destroyed
        // twice.
        if (Renderer* r = m_data.renderer) {
            m_data.renderer = nullptr;
            r->header.destroy(&r->header);
        }
        EndConversions(m_data);
        m_cleanup();
    }

  private:
    cLumraRenderData& m_data;
    Cleanup m_cleanup;
};
template <typename Cleanup> PassScope(cLumraRenderData&, Cleanup) -> PassScope<Cleanup>;
} // namespace

cLumraRender::cLumraRender(cScene* scene, cFilmpack* view, int, int) {
    m_data.reset(new (std::nothrow) cLumraRenderData(view, scene));
    // The nothrow form covers the allocation alone; exceptions from the data's constructor pass
    // straight through.
    if (!m_data) CMemoryException::Throw();
    setErrorCallback(m_data->context.get(), forgiveDegenerate);
    const cGroup* root = scene->GetRootGroup();
    ZvStatus status = 0;
    // The depth pass needs option bit 1, no ray tracing and a root group with content. When it is
    // skipped, status stays 0 and the main pass still runs.
    if ((view->GetRenderOptions() & 1) && view->GetRayTrace() == 0 && root &&
        !root->GetContentBox().IsEmpty())
        status = RunPrePass();
    // A pre-pass result of -1 ends the render here and stays in the view, because RunMainPass
    // would reset the stored status to 0.
    if (status != -1) RunMainPass();
}

cLumraRender::~cLumraRender() = default;

void cLumraRender::MakeRenderer(int32_t type, const char* options) {
    cLumraRenderData& d = *m_data;
    Renderer* made = nullptr;
    const ZvStatus status = createRenderer(d.context.get(), type, &made, this, &d.output, d.camera,
                                           d.cache.get(), options);
    // A zero status without a renderer counts as a failure too. The data's pointer is set after
    // this test, so it never names a renderer that failed to be made.
    if (status != 0 || !made) throw new cZEB_Exception(status);
    d.renderer = made;
    made->appPointer = this;
}

ZvStatus cLumraRender::FinishFrame() {
    cLumraRenderData& d = *m_data;
    const ZvStatus status = renderFrame(d.renderer, nullptr);
    // The status is stored before anything can throw, so the view holds it even when this method
    // raises.
    d.view->SetRenderStatus(status);
    Renderer* r = d.renderer;
    d.renderer = nullptr;
    r->header.destroy(&r->header);
    EndConversions(d);
    // A kept exception goes ahead of the frame's status. Both wait until the renderer is destroyed
    // and the conversions are ended.
    if (CException* e = d.TakeKept()) throw e;
    ThrowRenderError(status);
    return status;
}

ZvStatus cLumraRender::RunPrePass() {
    cLumraRenderData& d = *m_data;
    const OutputSpec saved = d.output;
    // The saved descriptor must be declared before the scope: the scope is destroyed first, and
    // its clean-up still reads the copy.
    PassScope scope(d, [&d, &saved] { d.output = saved; });
    d.output.outputMode = 0;
    // This also drops OUTPUT_CROP, so FirstRow and RowCount describe the full image during this
    // pass.
    d.output.outputFlags = 0;
    d.output.rowBuffer = nullptr;
    MakeRenderer(RENDERER_DEPTH, FormatText("flags=%d", 1).c_str());
    installPassCallbacks(true, d.renderer);
    SubmitMaterials(d.renderer, d.scene);
    SubmitGroup(d.scene->GetRootGroup(), nullptr);
    return FinishFrame();
}

void cLumraRender::RunMainPass() {
    cLumraRenderData& d = *m_data;
    d.view->SetRenderStatus(0);
    // The textures go after the renderer is finished: declared before the scope.
    std::optional<cProcTextures> textures;
    PassScope scope(d, [] {});
    const int32_t flags = MainPassFlags(d.view->GetRenderOptions(), d.view->GetRayTrace());
    // The threshold is written with one decimal, so 0.04 is passed on as 0.0.
    const std::string options =
        FormatText("flags=%d rayTreeDepth=%d rayTracePruningThreshold=%2.1f", flags,
                   d.view->GetRayDepth(), static_cast<double>(d.view->GetRayThreshold()));
    MakeRenderer(RENDERER_SCANLINE, options.c_str());
    setCombineProcs(d.renderer, combineOverScaled, combineOver);
    installPassCallbacks(false, d.renderer);
    SubmitMaterials(d.renderer, d.scene);
    SubmitAtmosphere(d.renderer, d.scene);
    // The optional lets registration wait until here while keeping the destruction order set by
    // its declaration.
    textures.emplace(d.context.get());
    SubmitGroup(d.scene->GetRootGroup(), nullptr);
    FinishFrame();
}

// The hand-over interface
void cLumraRender::AddBoundedPart(cPart* part, const BoundingBox& box) {
    float copy[6];
    CopyBoundingBox(copy, box);
    Renderer* r = m_data->renderer;
    RequireRendered(r->addMarker(r, part, copy));
}

int32_t cLumraRender::GetMaterialFormat(int32_t materialId) {
    // An unknown id gives plain 0xA; a material with flags 5 gives 0xF.
    const cMaterial* material = m_data->scene->GetMaterial(materialId);
    return (material ? material->GetFlags() : 0) | 0xA;
}

void cLumraRender::NumberPrim(Prim* primitive) {
    // The counter is not reset between passes: if the pre-pass used 0 to 99, the main pass starts
    // at 100.
    primitive->attribute = m_nPrimNumber++;
}

void cLumraRender::SubmitGroup(cGroup* group, cGroup* deformerGroup) {
    // A null group is skipped, so a scene without a root group still renders a frame.
    if (group) SubmitGroupTree(*this, m_data->scene, group, deformerGroup);
}
