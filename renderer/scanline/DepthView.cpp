// One map view: the Renderer takes the view's camera and raster for the
// time of the view, a skeleton of its own scans the instance's subtree into
// the view's depth table, and the map is stored.
#include <cstring>

#include "renderer/core/Bound.h"
#include "renderer/core/Camera.h"
#include "renderer/core/ClipInfo.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MapLightHooks.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ViewBox.h"
#include "renderer/scanline/Deferred.h"
#include "renderer/scanline/DepthRenderer.h"
#include "renderer/scanline/InstSchedule.h"
#include "renderer/scanline/Output.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"

namespace {

DepthRendererData* dataOf(const Renderer* r) {
    return static_cast<DepthRendererData*>(r->typeData);
}

// What a view replaces in the Renderer, put back when the view ends however
// it ends. A Renderer made without an OutputSpec lends the view a record.
class ViewSwap {
  public:
    explicit ViewSwap(Renderer* r)
        : r_(r), camera_(r->camera), given_(r->outputSpec), box_(*r->globals.viewBox),
          cameraToWorld_(r->globals.cameraToWorld), directions_(r->globals.directionMatrix) {
        if (r->outputSpec == nullptr) r->outputSpec = &lent_;
        spec_ = *r->outputSpec;
        std::memcpy(view_, r->viewMatrix, sizeof view_);
        std::memcpy(normal_, r->normalMatrix, sizeof normal_);
    }
    ~ViewSwap() {
        *r_->outputSpec = spec_;
        r_->outputSpec = given_;
        r_->camera = camera_;
        *r_->globals.viewBox = box_;
        r_->globals.cameraToWorld = cameraToWorld_;
        r_->globals.directionMatrix = directions_;
        std::memcpy(r_->viewMatrix, view_, sizeof view_);
        std::memcpy(r_->normalMatrix, normal_, sizeof normal_);
    }
    ViewSwap(const ViewSwap&) = delete;
    ViewSwap& operator=(const ViewSwap&) = delete;

  private:
    Renderer* r_;
    Camera camera_;
    OutputSpec* given_;
    OutputSpec lent_{};
    OutputSpec spec_{};
    ViewBox box_;
    float* cameraToWorld_;
    float* directions_;
    float view_[16];
    float normal_[16];
};

// The root is the current instance while a view is scanned.
void rootCurrent(Renderer* r) {
    if (r->currentInstance == r->rootInstance) return;
    releaseObject(r->currentInstance != nullptr ? &r->currentInstance->header : nullptr);
    r->currentInstance = r->rootInstance;
    if (r->currentInstance != nullptr) takeObject(&r->currentInstance->header);
}

// The view's output descriptor, camera and skeleton with its depth table.
ZvStatus beginMapView(Renderer* r, const MapViewRequest& view) {
    OutputSpec* outSpec = r->outputSpec;
    if (outSpec->width < 1 || outSpec->height < 1 || outSpec->width > OUTPUT_MAX_GRID_WIDTH ||
        outSpec->height > OUTPUT_MAX_GRID_HEIGHT)
        return INVALID_ARGUMENT;
    ObjectHeader* record = newObject(sizeof(OutputDesc));
    if (record == nullptr) return NO_MEMORY;
    record->destroy = destroyOutputDesc;
    auto* desc = reinterpret_cast<OutputDesc*>(record);
    takeObject(record);
    DepthOutput(desc, outSpec, r->flags);
    rootCurrent(r);
    ZvStatus status = r->currentInstance != nullptr ? setCamera(r, view.camera) : INVALID_ARGUMENT;
    int32_t flags = r->flags | SKELETON_DEPTH_PASS;
    if ((view.queryFlags & DEPTH_QUERY_KEEP) != 0) flags |= SKELETON_STORE_DEPTH;
    Skeleton* s = nullptr;
    if (status == 0)
        status = initRender(&s, desc, r->globals.libContext, flags, r->globals.viewBox, &r->camera,
                            outSpec);
    releaseObject(record);
    if (status != 0) return status;
    dataOf(r)->skeleton = s;
    r->globals.cameraToWorld = s->clipInfo->inverseView;
    s->appObject = r->appObject;
    s->renderer = r;
    const size_t n = std::strlen(view.name) + 1;
    s->depthMapName = static_cast<char*>(allocBytes(n));
    if (s->depthMapName == nullptr) return NO_MEMORY;
    std::memcpy(s->depthMapName, view.name, n);
    return newDepthMap(r, s, view.name, &r->camera, outSpec->width, outSpec->height);
}

// A failing y range: reported, and when forgiven the whole raster.
ZvStatus rangeFallback(const Skeleton* s, ZvStatus status, float* y, int32_t* viewClass) {
    if (isTerminate(status)) return status;
    const ZvStatus answer = errorHandler(status | RENDER_ERROR, s->libContext, nullptr);
    if (answer != 0) return answer;
    *y = static_cast<float>(s->output->height);
    *viewClass = 0;
    return 0;
}

// One instance of the view's subtree: its matrices for the view, and its
// primitives waiting at their y maximum (the instance's, or their own box's
// when they have one). The entries stay for the next view.
ZvStatus scheduleForView(Renderer* r, InstMarker* instance, void*) {
    matMultiply(instance->localMatrix, r->viewMatrix, instance->matrix);
    adjunct(instance->matrix, instance->normalMatrix);
    if ((instance->flags & INST_EMPTY) != 0 || instance->prims == nullptr) return 0;
    const Skeleton* s = dataOf(r)->skeleton;
    const ViewBox* viewBox = r->globals.viewBox;
    if (instance->parent != nullptr && (instance->parent->flags & INST_INSIDE_VIEW) != 0)
        instance->flags |= INST_INSIDE_VIEW;
    const float* matrix = (instance->flags & INST_NO_MATRIX) != 0 ? nullptr : instance->matrix;
    float y = static_cast<float>(s->output->height);
    int32_t viewClass = 0;
    ZvStatus status = 0;
    if ((instance->flags & INST_INSIDE_VIEW) != 0) {
        viewClass = VIEW_INSIDE;
        status = boxYMax(viewBox, matrix, &instance->bound, &y);
    } else if ((instance->flags & INST_UNBOUNDED) == 0) {
        status = boxYMaxView(viewBox, s->output->height, matrix, &instance->bound, &y, &viewClass);
    }
    if (status != 0) {
        status = rangeFallback(s, status, &y, &viewClass);
        if (status != 0) return status;
    }
    if (viewClass == VIEW_INSIDE) instance->flags |= INST_INSIDE_VIEW;
    if (viewClass == VIEW_OUTSIDE) return 0;
    for (InstPrimEntry* entry = instance->prims; entry != nullptr; entry = entry->next) {
        Prim* prim = entry->prim;
        if ((prim->flags & PRIM_NO_DEPTH_MAP) != 0) continue;
        // A primitive's own box narrows its line and keeps one that lies
        // wholly outside this view from being prepared for it at all.
        float primY = y;
        int32_t primClass = viewClass;
        if (entry->bound != nullptr && viewClass != VIEW_INSIDE) {
            status =
                boxYMaxView(viewBox, s->output->height, matrix, entry->bound, &primY, &primClass);
            if (status != 0) {
                primY = y;
                primClass = viewClass;
                status = rangeFallback(s, status, &primY, &primClass);
                if (status != 0) return status;
            }
            if (primClass == VIEW_OUTSIDE) continue;
        }
        status = clearPrimFrame(r, prim);
        if (status != 0) return status;
        if ((instance->flags & INST_INSIDE_VIEW) != 0 || primClass == VIEW_INSIDE)
            prim->flags |= PRIM_INSIDE_VIEW;
        YSortElement* element = nullptr;
        status = addINYSM(r, prim, &primY, primClass, &element);
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus clearInside(Renderer*, InstMarker* instance, void*) {
    instance->flags &= ~INST_INSIDE_VIEW;
    return 0;
}

// The scan of a begun view; a failed one keeps no table.
ZvStatus scanView(Renderer* r, InstMarker* instance) {
    ZvStatus status = ourTraverse(r, instance, scheduleForView, nullptr);
    if (status == 0) status = aascan(r);
    ourTraverse(r, r->rootInstance, clearInside, nullptr);
    Skeleton* s = dataOf(r)->skeleton;
    if (status != 0) {
        dropDepthMap(s);
        return status;
    }
    return storeDepthMap(r, s);
}

} // namespace

ZvStatus renderMapView(Renderer* r, InstMarker* instance, const MapViewRequest& view) {
    const ViewSwap swap(r);
    *r->outputSpec = *view.output;
    ZvStatus status = beginMapView(r, view);
    if (status == 0) status = scanView(r, instance);
    DepthRendererData* data = dataOf(r);
    if (data->skeleton != nullptr) {
        Skeleton* s = data->skeleton;
        dropDepthMap(s);
        releaseObject(&s->header);
        data->skeleton = nullptr;
    }
    return status;
}
