// The frame driver.
#include "renderer/core/renderFrame.h"

#include "renderer/core/Renderer.h"
#include "renderer/system/TimingLog.h"
#include "renderer/table/TableCache.h"

// Rebuilds the table cache for one frame, seeds it from the caller's cache when there is one, then
// hands control to the renderer's own render operation.
ZvStatus renderFrame(Renderer* renderer, void* argument) {
    if (renderer->frameCache != nullptr) destroyTableCache(renderer->frameCache);
    // Both pointers are cleared first, so a failing newTableCache leaves no reference to the
    // destroyed cache.
    renderer->frameCache = nullptr;
    renderer->globals.frameCache = nullptr;

    TableCache* cache = nullptr;
    ZvStatus status = newTableCache(&cache);
    if (status != 0) return status | RENDER_ERROR;
    renderer->frameCache = cache;
    renderer->globals.frameCache = cache;
    if (renderer->callerCache != nullptr) {
        status = mergeTableCache(renderer->callerCache, cache);
        if (status != 0) return status | RENDER_ERROR;
    }
    logTimer("Table Cache");

    status = renderer->render(renderer, argument);
    if (status == 0 || status == ZV_ABORT) return status;
    return status | RENDER_ERROR;
}
