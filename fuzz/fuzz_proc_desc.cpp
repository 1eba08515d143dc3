// Arbitrary description text made into a Proc and run through its whole
// life: set up, prepared, shaded on a batch of 32 samples under an ambient
// and an infinite light, and cleaned up. Every counted byte comes back. The
// input holds up to eight descriptions, one a line, made into one list whose
// first entry is run (so links between them resolve); table names resolve in
// a private folder of small images, and the frame cache holds a small depth
// map named "sun" for the mapped lights. Procedures are prepared with shadow
// maps and shadow rays on (no scene: every shadow ray finds nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "private_folder.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/LightList.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"
#include "renderer/table/TableContext.h"

namespace {

// Every attribute a procedure may read, and a few extras.
constexpr int32_t kLayout = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                            0x80000 | 0x400000 | 0x8000000;

void fillBatch(ShdrContext* ctx) {
    for (int32_t i = 0; i < 32; ++i) {
        const float t = float(i) / 32.0f;
        float* p = ctx->positions + 3 * i;
        p[0] = t;
        p[1] = 1.0f - t;
        p[2] = 100.0f + 10.0f * float(i);
        float* n = ctx->normals + 3 * i;
        n[0] = 0.0f;
        n[1] = 0.0f;
        n[2] = -1.0f;
        std::memcpy(ctx->reflections + 3 * i, n, 3 * sizeof(float));
        ctx->nDotV[i] = 1.0f - t;
        ctx->uv[2 * i] = t;
        ctx->uv[2 * i + 1] = 1.0f - t;
        for (int k = 0; k < 4; ++k)
            ctx->fourVecs[4 * i + k] = t;
    }
    for (int32_t j = 0; j < ctx->extraCount * ctx->capacity; ++j)
        ctx->extras[j] = 0.5f;
}

// An ambient and an infinite light evaluated for all 32 samples.
struct Lights {
    LightEntry entries[2];
    Proc* procs[2] = {nullptr, nullptr};
    Lights(RenderGlobals* globals, ShdrContext* ctx) {
        std::memset(entries, 0, sizeof entries);
        const char* texts[2] = {"ambient color=0.2,0.2,0.2", "infinite direction=0,0,-1"};
        for (int k = 0; k < 2; ++k) {
            if (descToProc(nullptr, globals, texts[k], 0, &procs[k]) != 0) std::abort();
            takeObject(&procs[k]->header);
            Proc* p = procs[k];
            if (p->ops.prepare(p, 0) != 0) std::abort();
            entries[k].proc = p;
            entries[k].flags = k == 0 ? LIGHT_NO_DIRECTION : 0;
            if (k == 1) p->ops.lightDir(p, ctx, entries[k].dirs, 32);
            p->ops.shade(p, ctx, entries[k].colors, 32);
        }
    }
    ~Lights() {
        for (Proc* p : procs)
            releaseObject(&p->header);
    }
};

// An uncompressed TGA of w x h pixels (bottom row first), 24 or 32 bits.
void writeTga(const char* name, int w, int h, int bits) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(w);
    bytes[13] = uint8_t(w >> 8);
    bytes[14] = uint8_t(h);
    bytes[15] = uint8_t(h >> 8);
    bytes[16] = uint8_t(bits);
    bytes[17] = bits == 32 ? 8 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bytes.push_back(uint8_t(40 * x));
            bytes.push_back(uint8_t(60 * y));
            bytes.push_back(uint8_t(255 - 30 * x));
            if (bits == 32) bytes.push_back(uint8_t(x == 0 ? 0 : 255));
        }
    privateFolder().write(name, bytes.data(), bytes.size());
}

// The folder of images the descriptions may name, made once.
const std::string& imageFolder() {
    static const std::string path = [] {
        writeTga("wall.tga", 4, 4, 32);
        writeTga("mask.tga", 4, 4, 24);
        writeTga("bumps.tga", 8, 8, 24);
        writeTga("sky.tga", 8, 4, 24);
        writeTga("cube.tga", 12, 2, 32);
        writeTga("ramp.tga", 16, 1, 24);
        return privateFolder().path();
    }();
    return path;
}

// A 4 x 4 depth map in the cache: an occluder at depth 5 in its left half,
// nothing drawn in its right half, slopes 1 and -1.
void cacheDepthMap(LibContext* context, TableCache* cache) {
    Table* map = nullptr;
    if (newTable(&map, &context->table, TABLE_IN_MEMORY) != 0) std::abort();
    const int32_t resolution[3] = {4, 4, 1};
    if (createTable(map, TD_DEPTH, resolution, ORG_DEPTH, nullptr, 0, nullptr) != 0) std::abort();
    for (int32_t t = 0; t < 16; ++t) {
        const float depth = (t % 4) < 2 ? 5.0f : 0.0f;
        const int16_t slopes[2] = {1, -1};
        std::memcpy(map->data + 8 * t, &depth, 4);
        std::memcpy(map->data + 8 * t + 4, slopes, 4);
    }
    auto* info = static_cast<DepthInfo*>(map->formatExtra);
    info->fullWidth = 8;
    info->fullHeight = 8;
    info->windowX = 2;
    info->windowY = 2;
    info->viewSize = 4.0f;
    info->nearDistance = 1.0f;
    info->farDistance = 500.0f;
    if (addCachedTable(cache, "sun", nullptr, map) != 0) std::abort();
    releaseTable(map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& folder = imageFolder();
    const int32_t start = bytesCurr();
    {
        LibContext* context = nullptr;
        if (createLibContext(&context, nullptr) != 0) std::abort();
        if (setSearchPath(&context->table, folder.c_str()) != 0) std::abort();
        TableCache* cache = nullptr;
        if (newTableCache(&cache) != 0) std::abort();
        cacheDepthMap(context, cache);
        RenderGlobals globals{};
        globals.libContext = context;
        globals.frameCache = cache;
        ShdrContext* ctx = newShdrContext(32);
        if (ctx == nullptr || sizeShdrContext(ctx, kLayout, 3 + 19 + 7) != 0) std::abort();
        fillBatch(ctx);
        ctx->renderGlobals = &globals;
        {
            Lights lights(&globals, ctx);
            ctx->lights = lights.entries;
            ctx->lightCount = 2;
            std::vector<char*> owned;
            size_t at = 0;
            while (owned.size() < 8) {
                const size_t end = text.find('\n', at);
                const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
                char* copy = newProcDesc(line.c_str());
                if (copy == nullptr) std::abort();
                owned.push_back(copy);
                if (end == std::string::npos) break;
                at = end + 1;
            }
            ProcList* list = makeProcList(owned.data(), int32_t(owned.size()), nullptr, 0);
            if (list != nullptr) {
                takeObject(&list->header);
                int32_t needs = 0;
                Proc* proc = nullptr;
                if (getProcByIdx(list, &globals, 0, 0, &needs, &proc) == 0 && proc != nullptr &&
                    initShadTree(proc, ctx, PREP_SHADOW_MAPS | PREP_SHADOW_RAYS) == 0) {
                    float identity[16] = {};
                    for (int k = 0; k < 4; ++k)
                        identity[5 * k] = 1.0f;
                    if (proc->ops.toCamera != nullptr && proc->outType == 0)
                        proc->ops.toCamera(proc, identity, identity);
                    if (proc->ops.lightDir != nullptr && proc->outType == 0)
                        proc->ops.lightDir(proc, ctx, lights.entries[1].dirs, 32);
                    if (proc->ops.shade != nullptr) {
                        if ((proc->linkFlags & PROC_LINK_BEFORE) != 0)
                            executeLinks(proc->params, ctx, 4, 32);
                        void* out = proc->outType == 0 && (proc->needs & 0x1000) == 0
                                        ? static_cast<void*>(lights.entries[0].colors)
                                        : static_cast<void*>(ctx->colorPairs);
                        proc->ops.shade(proc, ctx, out, 32);
                    }
                    float colors[8];
                    if (proc->ops.getColor != nullptr)
                        for (int32_t request = 0; request < 4; ++request)
                            proc->ops.getColor(proc, colors, request);
                }
                releaseObject(&list->header);
            } else {
                for (char* copy : owned)
                    freeBytes(copy);
            }
        }
        freeShdrContext(ctx);
        destroyTableCache(cache);
        destroyLibContext(context);
    }
    if (bytesCurr() != start) std::abort();
    return 0;
}
