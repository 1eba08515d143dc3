// A map view's depth table: its set-up, the crop to the rectangle the view
// drew, and its storing in the frame cache or in a table file of the
// renderer's own format.
#include <sys/stat.h>

#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/scanline/DepthRenderer.h"
#include "renderer/scanline/Skeleton.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"
#include "renderer/table/TableFormat.h"

namespace {

// The mode depth tables are made with.
constexpr int32_t kTableMode = TBL_MODE_READ_WRITE;

DepthInfo* infoOf(const Table* table) {
    return static_cast<DepthInfo*>(table->formatExtra);
}

// A memory depth table of width x height zeroed texels.
ZvStatus newDepthTable(LibContext* context, const char* name, int32_t width, int32_t height,
                       Table** out) {
    *out = nullptr;
    Table* table = nullptr;
    ZvStatus status = newTable(&table, &context->table, TABLE_IN_MEMORY);
    if (status != 0) return status;
    const int32_t resolution[3] = {width, height, 1};
    status = createTable(table, TD_DEPTH, resolution, ORG_DEPTH, name, kTableMode, nullptr);
    if (status == 0 && infoOf(table) == nullptr) status = tableStatus(NOT_SUPPORTED);
    if (status != 0) {
        releaseTable(table);
        return status;
    }
    *out = table;
    return 0;
}

// The stored table holds only the texels of the rectangle the view drew;
// the stored window says where it lies in the full map.
ZvStatus cropDepthTable(LibContext* context, const char* name, const Table* drawn, Table** out) {
    const DepthInfo* info = infoOf(drawn);
    const int32_t width = drawn->resolution[0];
    const int32_t w = info->maxX - info->minX + 1;
    const int32_t h = info->maxY - info->minY + 1;
    const ZvStatus status = newDepthTable(context, name, w, h, out);
    if (status != 0) return status;
    DepthInfo* stored = infoOf(*out);
    *stored = *info;
    stored->windowX = info->minX;
    stored->windowY = info->minY;
    const auto* from = reinterpret_cast<const DepthTexel*>(drawn->data);
    auto* to = reinterpret_cast<DepthTexel*>((*out)->data);
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(to + static_cast<size_t>(r) * w,
                    from + static_cast<size_t>(info->minY + r) * width + info->minX,
                    sizeof(DepthTexel) * static_cast<size_t>(w));
    return 0;
}

// Whether a map may be written over what the name holds: nothing, an empty
// file (a temporary name made for the map) or a depth map of our own format.
bool writableMapFile(const char* name) {
    struct stat facts {};
    if (::stat(name, &facts) != 0) return true;
    if (S_ISREG(facts.st_mode) && facts.st_size == 0) return true;
    return S_ISREG(facts.st_mode) &&
           ownFormatOfType(sniffOwnHeader(nullptr, name)) == FMT_OWN_DEPTH;
}

ZvStatus writeDepthFile(LibContext* context, Table* table, const char* name) {
    if (!writableMapFile(name))
        return errorHandler(RENDER_ERROR | INVALID_SHADOW_MAP_FILE_NAME, context, nullptr);
    Table* file = nullptr;
    ZvStatus status = newTable(&file, &context->table, TABLE_IN_FILE);
    if (status != 0) return status;
    const int32_t resolution[3] = {table->resolution[0], table->resolution[1], 1};
    status = createTable(file, TD_DEPTH, resolution, FMT_OWN_DEPTH, name, kTableMode, nullptr);
    if (status == 0) status = copyTable(table, file, nullptr);
    const ZvStatus released = releaseTable(file);
    return status != 0 ? status : released;
}

// A map with nothing drawn: no texels, only the depth range.
ZvStatus emptyDepthTable(LibContext* context, const char* name, const Table* drawn, Table** out) {
    const ZvStatus status = newDepthTable(context, name, 0, 0, out);
    if (status != 0) return status;
    DepthInfo* info = infoOf(*out);
    *info = DepthInfo{};
    info->nearDistance = infoOf(drawn)->nearDistance;
    info->farDistance = infoOf(drawn)->farDistance;
    info->smallestDepth = info->farDistance + 1.0f;
    info->largestDepth = -1.0f;
    return 0;
}

} // namespace

ZvStatus newDepthMap(Renderer* renderer, Skeleton* s, const char* name, const Camera* camera,
                     int32_t width, int32_t height) {
    if (name == nullptr || name[0] == '\0') return INVALID_SHADOW_MAP_FILE_NAME;
    auto* data = static_cast<DepthRendererData*>(renderer->typeData);
    Table* table = data->texels;
    if (table != nullptr && (table->resolution[0] != width || table->resolution[1] != height)) {
        releaseTable(table);
        table = data->texels = nullptr;
    }
    if (table == nullptr) {
        const ZvStatus status = newDepthTable(s->libContext, name, width, height, &table);
        if (status != 0) return status;
        data->texels = table;
    }
    DepthInfo* info = infoOf(table);
    *info = DepthInfo{};
    info->nearDistance = camera->nearDist;
    info->farDistance = camera->farDist;
    info->smallestDepth = camera->farDist + 1.0f;
    info->largestDepth = -1.0f;
    info->fullWidth = width;
    info->fullHeight = height;
    info->minX = width;
    info->maxX = 0;
    info->minY = height;
    info->maxY = 0;
    info->viewSize = camera->viewSize;
    std::memcpy(info->eye, camera->eye, sizeof info->eye);
    s->depthMap = table;
    return 0;
}

void dropDepthMap(Skeleton* s) {
    Table* table = s->depthMap;
    s->depthMap = nullptr;
    if (table == nullptr) return;
    // Every texel written lies on a line between the lowest and the highest
    // the view drew on.
    const DepthInfo* info = infoOf(table);
    if (info->minY > info->maxY) return;
    const auto row = sizeof(DepthTexel) * static_cast<size_t>(table->resolution[0]);
    std::memset(table->data + row * static_cast<size_t>(info->minY), 0,
                row * static_cast<size_t>(info->maxY - info->minY + 1));
}

ZvStatus storeDepthMap(Renderer* renderer, Skeleton* s) {
    const Table* drawn = s->depthMap;
    if (drawn == nullptr) return 0;
    const char* name = s->depthMapName;
    LibContext* context = s->libContext;
    Table* table = nullptr;
    ZvStatus status = 0;
    if (name == nullptr || name[0] == '\0')
        status = INVALID_SHADOW_MAP_FILE_NAME;
    else if (infoOf(drawn)->largestDepth == -1.0f)
        status = emptyDepthTable(context, name, drawn, &table);
    else
        status = cropDepthTable(context, name, drawn, &table);
    dropDepthMap(s);
    if (status == 0) {
        if ((s->flags & SKELETON_STORE_DEPTH) != 0) {
            if (renderer->frameCache == nullptr) {
                status = newTableCache(&renderer->frameCache);
                renderer->globals.frameCache = renderer->frameCache;
            }
            if (status == 0) status = addCachedTable(renderer->frameCache, name, nullptr, table);
        } else {
            status = writeDepthFile(context, table, name);
        }
    }
    if (table != nullptr) releaseTable(table);
    return status;
}
