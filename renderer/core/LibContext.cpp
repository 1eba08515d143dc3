// Creation and destruction of library contexts, their ray and hit records, and
// the scene dump.
#include "renderer/core/LibContext.h"

#include <unistd.h>

#include <new>

#include "renderer/core/LibContextHooks.h"
#include "renderer/system/FileHelpers.h"
#include "renderer/system/Stream.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Pool sizes of the ray and hit records.
constexpr int32_t kFirstRecords = 10;
constexpr int32_t kMoreRecords = 50;

// Buffer of the dump's write stream.
constexpr int32_t kDumpBuffer = 4096;

} // namespace

// Creation: the record, the class table, then the two pools.
ZvStatus createLibContext(LibContext** context, void* /*reserved*/) {
    *context = nullptr;
    void* memory = allocBytes(sizeof(LibContext));
    if (memory == nullptr) return RENDER_ERROR | NO_MEMORY;
    auto* c = new (memory) LibContext{};
    const LibContextHooks& hooks = libContextHooks();
    c->magic = LIB_CONTEXT_MAGIC;
    c->errorCallback = nullptr;
    initTableContext(&c->table);
    c->userProcs = nullptr;
    c->dumpFd = -1;
    c->dumpStream = nullptr;

    const ZvStatus classes = hooks.copyPrimClasses(c);
    if (classes != 0) {
        freeBytes(c);
        return classes | RENDER_ERROR;
    }
    c->userClasses = nullptr;
    c->userClassCount = 0;
    c->nextPrimId = 1;

    c->rayPool = newBlockMgr(sizeof(RayRecord), kFirstRecords, kMoreRecords);
    c->nextRayId = 1;
    c->hitPool = c->rayPool != nullptr ? newBlockMgr(sizeof(HitRecord), kFirstRecords, kMoreRecords)
                                       : nullptr;
    if (c->hitPool == nullptr) {
        freeBlockMgr(c->rayPool);
        hooks.freePrimClasses(c);
        freeBytes(c);
        return RENDER_ERROR | NO_MEMORY;
    }
    *context = c;
    return 0;
}

// Destruction in the reverse order; user procedures are cleared by their owner.
ZvStatus destroyLibContext(LibContext* context) {
    if (context == nullptr) return 0;
    const LibContextHooks& hooks = libContextHooks();
    closeDump(context);
    freeSearchPath(&context->table);
    hooks.freePrimClasses(context);
    hooks.freeUserClasses(context);
    freeBlockMgr(context->rayPool);
    freeBlockMgr(context->hitPool);
    freeBytes(context);
    return 0;
}

// Rays are numbered when they are taken, so a reused block gets a new number.
RayRecord* takeRayRecord(LibContext* context) {
    auto* ray = static_cast<RayRecord*>(getBlock(context->rayPool));
    if (ray == nullptr) return nullptr;
    ray->rayId = context->nextRayId++;
    return ray;
}

ZvStatus newRayRecord(LibContext* context, RayRecord** record) {
    *record = takeRayRecord(context);
    return *record != nullptr ? 0 : NO_MEMORY;
}

ZvStatus giveBackRayRecord(LibContext* context, RayRecord* record) {
    putBlock(context->rayPool, record);
    return 0;
}

ZvStatus newHitRecord(LibContext* context, HitRecord** record) {
    *record = static_cast<HitRecord*>(getBlock(context->hitPool));
    return *record != nullptr ? 0 : NO_MEMORY;
}

ZvStatus giveBackHitRecord(LibContext* context, HitRecord* record) {
    putBlock(context->hitPool, record);
    return 0;
}

// The dump file and its stream.
ZvStatus openDump(LibContext* context, const char* path) {
    closeDump(context);
    context->dumpFd = createFd(path, ZB_O_BINARY | ZB_S_IREAD | ZB_S_IWRITE);
    if (context->dumpFd < 0) {
        context->dumpFd = -1;
        return CREATE_ERROR;
    }
    context->dumpStream = newFdStream(context->dumpFd, kDumpBuffer, STREAM_WRITE);
    if (context->dumpStream == nullptr) {
        if (context->dumpFd > STDERR_FILENO) ::close(context->dumpFd);
        context->dumpFd = -1;
        return STREAM_OPEN_FAILED;
    }
    return 0;
}

// Closing writes what the stream still holds before the file is closed.
ZvStatus closeDump(LibContext* context) {
    if (context->dumpStream != nullptr) freeStream(context->dumpStream);
    context->dumpStream = nullptr;
    if (context->dumpFd > STDERR_FILENO) ::close(context->dumpFd);
    context->dumpFd = -1;
    return 0;
}
