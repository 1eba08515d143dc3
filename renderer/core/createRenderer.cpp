// The renderer factory and its type table.
#include "renderer/core/createRenderer.h"

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SceneState.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMemory.h"

namespace {

// A renderer with the base only: what the scanline renderer is before its
// module fills its constructor. It takes the camera like the scanline
// renderer does.
ZvStatus baseRenderer(LibContext* context, int32_t /*type*/, Renderer** renderer, void* appObject,
                      OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                      bool takeCamera) {
    *renderer = nullptr;
    ObjectHeader* record = newObject(sizeof(Renderer));
    if (record == nullptr) return RENDER_ERROR | NO_MEMORY;
    auto* r = reinterpret_cast<Renderer*>(record);
    const ZvStatus status = initRenderSupp(context, r, callerCache);
    if (status != 0) {
        // The camera and the destroy hook are not set yet, so a failed set-up gives back only the
        // record itself; the caller's pointer is still null from the top of the function.
        freeBytes(r);
        return status | RENDER_ERROR;
    }
    r->header.destroy = finishBaseRenderer;
    r->outputSpec = outputSpec;
    r->appObject = appObject;
    if (takeCamera) {
        const ZvStatus taken = setCamera(r, camera);
        if (taken != 0) {
            // From here on initRenderSupp has succeeded, so a failure goes through the full finish
            // instead of a plain freeBytes.
            finishBaseRenderer(&r->header);
            return taken | RENDER_ERROR;
        }
    } else {
        // The struct assignment copies every field of the caller's camera, its object header
        // included, so the embedded camera's own header is saved first and put back afterwards.
        const ObjectHeader header = r->camera.header;
        r->camera = *camera;
        r->camera.header = header;
    }
    *renderer = r;
    return 0;
}

ZvStatus baseScanlineRenderer(LibContext* context, int32_t type, Renderer** renderer,
                              void* appObject, OutputSpec* outputSpec, Camera* camera,
                              TableCache* callerCache, const char* /*options*/) {
    return baseRenderer(context, type, renderer, appObject, outputSpec, camera, callerCache, true);
}

// The depth renderer copies the camera; it makes its own per light view.
ZvStatus baseDepthRenderer(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                           OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                           const char* /*options*/) {
    return baseRenderer(context, type, renderer, appObject, outputSpec, camera, callerCache, false);
}

// The types this system does not provide.
ZvStatus stubbedRenderer(LibContext* /*context*/, int32_t /*type*/, Renderer** renderer,
                         void* /*appObject*/, OutputSpec* /*outputSpec*/, Camera* /*camera*/,
                         TableCache* /*callerCache*/, const char* /*options*/) {
    *renderer = nullptr;
    // Answered as it is, without the RENDER_ERROR bits that baseRenderer adds to its failures.
    return STUBBED_OUT;
}

// The registered constructors.
struct RendererTypes {
    // The defaults let createRenderer work before anything is registered; a dump renderer has no
    // base form, so it starts out stubbed.
    RendererConstructor scanline = baseScanlineRenderer;
    RendererConstructor depth = baseDepthRenderer;
    RendererConstructor dump = stubbedRenderer;
};

// One table serves every context; a registration changes only the renderers created after it.
RendererTypes gTypes;

// Separates two kinds of refusal: a known type without an implementation gets the stub and ends in
// STUBBED_OUT, while an unknown number gets null, which createRenderer turns into
// UNKNOWN_RENDERER_TYPE.
RendererConstructor constructorOf(int32_t type) {
    switch (type) {
    case RENDERER_SCANLINE:
        return gTypes.scanline;
    case RENDERER_DEPTH:
        return gTypes.depth;
    case RENDERER_LD:
    case RENDERER_RT:
    case RENDERER_OB:
    case RENDERER_OGL:
        return stubbedRenderer;
    default:
        return nullptr;
    }
}

} // namespace

// Registration.
void setRendererConstructor(int32_t type, RendererConstructor constructor) {
    // A null constructor restores the base one, so the table entries are never null; types other
    // than these two are ignored.
    if (type == RENDERER_SCANLINE)
        gTypes.scanline = constructor != nullptr ? constructor : baseScanlineRenderer;
    if (type == RENDERER_DEPTH)
        gTypes.depth = constructor != nullptr ? constructor : baseDepthRenderer;
}

void setDumpRendererConstructor(RendererConstructor constructor) {
    gTypes.dump = constructor != nullptr ? constructor : stubbedRenderer;
}

// The factory.
ZvStatus createRenderer(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                        OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                        const char* options) {
    *renderer = nullptr;
    // Stays null when the caller supplied a camera, so the release at the end touches only a
    // camera made here.
    Camera* made = nullptr;
    if (camera == nullptr) {
        made = newDefaultCamera();
        if (made == nullptr) return RENDER_ERROR | NO_MEMORY;
        camera = made;
    }
    // A dump stream overrides the type altogether: even an unknown type then reaches the dump
    // constructor.
    RendererConstructor constructor =
        context->dumpStream != nullptr ? gTypes.dump : constructorOf(type);
    ZvStatus status = UNKNOWN_RENDERER_TYPE;
    if (constructor != nullptr)
        status = constructor(context, type, renderer, appObject, outputSpec, camera, callerCache,
                             options);
    // These fields are written after the constructor returns, so a constructor cannot count on
    // them while it runs, and one that answers 0 must have stored a renderer.
    if (status == 0) {
        Renderer* r = *renderer;
        r->type = type;
        r->frameCache = nullptr;
        r->globals.libContext = context;
        r->globals.perspective = camera->type == CAMERA_PERSPECTIVE ? 1 : 0;
    } else {
        *renderer = nullptr;
    }
    // Done last and on success and failure alike, because camera may be this same object and its
    // type is read just above.
    if (made != nullptr) freeCamera(&made->header);
    return status;
}
