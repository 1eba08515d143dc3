// The scene dump renderer.
#include "renderer/scanline/DumpRenderer.h"

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/SpherePrim.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/Packet.h"
#include "renderer/scanline/PacketWriter.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Records renderer operations as packets on the stream held by the library context.
// createDumpRenderer writes the opening packets and fills a Renderer's operation table with the
// functions here, which find the stream through dumpOf on each call. A primitive goes through
// dumpPrim, which writes its bound and then calls writePrimPackets; a grid comes back to
// writePrimPackets for its children through dumpGridChild. Statuses are chained, so the first
// failure stops the packets that would follow it. The flag below is set by the load-time
// initializer at the end; its own constant initial value is in place before that runs.
bool gRegistered = false;

Stream* dumpOf(const Renderer* r) {
    return r->globals.libContext != nullptr ? r->globals.libContext->dumpStream : nullptr;
}

// The application's scene, when it offers one. The walk over application
// nodes is dormant in this system: its callbacks answer "no scene".
ZvStatus dumpRender(Renderer* r, void* /*argument*/) {
    // With no scene callback there is nothing to walk, and that counts as success.
    if (r->sceneRoot == nullptr) return 0;
    void* root = nullptr;
    const int32_t answer = r->sceneRoot(r->appObject, nullptr, &root);
    // Only an abort is passed on; another nonzero answer means no scene and ends as success. An
    // answer of 0 leads to STUBBED_OUT.
    if (answer == ZV_ABORT) return ZV_ABORT;
    if (answer != 0) return 0;
    return STUBBED_OUT;
}

ZvStatus dumpSetMatrix(Renderer* r, const float* matrix) {
    return writeMatrixPacket(dumpOf(r), PAC_MATRIX_SET, matrix);
}

ZvStatus dumpPush(Renderer* r) {
    return writeMatrixPacket(dumpOf(r), PAC_MATRIX_PUSH, nullptr);
}

ZvStatus dumpPop(Renderer* r) {
    return writeMatrixPacket(dumpOf(r), PAC_MATRIX_POP, nullptr);
}

ZvStatus dumpSurfaces(Renderer* r, const char* const* texts, int32_t count,
                      const int16_t* groupStarts, int32_t groupCount) {
    return writeProcListPacket(dumpOf(r), PAC_LIST_SURFACES, texts, count, groupStarts, groupCount);
}

ZvStatus dumpLights(Renderer* r, const char* const* texts, int32_t count,
                    const int16_t* groupStarts, int32_t groupCount) {
    return writeProcListPacket(dumpOf(r), PAC_LIST_LIGHTS, texts, count, groupStarts, groupCount);
}

ZvStatus dumpBackground(Renderer* r, const char* const* texts, int32_t count) {
    // These texts are not split into groups, so there are no group starts and the group count is
    // 0.
    return writeProcListPacket(dumpOf(r), PAC_LIST_BACKGROUND, texts, count, nullptr, 0);
}

ZvStatus dumpAtmosphere(Renderer* r, const char* const* texts, int32_t count) {
    return writeProcListPacket(dumpOf(r), PAC_LIST_ATMOSPHERE, texts, count, nullptr, 0);
}

ZvStatus dumpAppGeom(Renderer* /*r*/, void* /*appGeometry*/, const float* /*box*/) {
    // Application geometry is accepted without writing a packet, while a polygon list is refused
    // with STUBBED_OUT.
    return 0;
}

ZvStatus dumpPolyList(Renderer* /*r*/, PolyList* /*list*/, const float* /*box*/) {
    return STUBBED_OUT;
}

// What writePrimPackets answers for a class before anything is written.
ZvStatus classStatus(int32_t classId) {
    switch (classId) {
    case PRIM_POLYGON:
    case PRIM_SPHERE:
    case PRIM_TRIMESH:
    case PRIM_GRID:
        return 0;
    case PRIM_LAZY:
        return STUBBED_OUT;
    default:
        // An id below the built-in count that has no case above is a known class without a packet
        // form; ids from the count upward belong to applications.
        return classId < BUILT_IN_PRIM_CLASSES ? PACKET_ERROR | UNSUPPORTED_PRIMITIVE_PAC
                                               : PRIM_UNKNOWN_TYPE;
    }
}

// A grid's child. Nested grids are visited flat: the grid walk hands over
// their children itself, so a nested grid adds no packets of its own.
ZvStatus dumpGridChild(Renderer* r, Prim* child) {
    if (child->primClass->classId == PRIM_GRID) return 0;
    // The callback receives no stream, so children go to the renderer's dump stream. A caller of
    // writePrimPackets must pass that same stream for a grid to stay in one piece.
    return writePrimPackets(r, dumpOf(r), child);
}

ZvStatus dumpPrim(Renderer* r, Prim* prim, const float* box) {
    // The reference keeps the primitive alive while it is written. There is no early return below,
    // so the release is reached on failure too.
    takeObject(&prim->header);
    // The class is tested before the bound is written, so a refused primitive leaves no bound
    // packet without geometry behind it.
    ZvStatus status = classStatus(prim->primClass->classId);
    if (status == 0) status = writeBoundPacket(dumpOf(r), box);
    if (status == 0) status = writePrimPackets(r, dumpOf(r), prim);
    releaseObject(&prim->header);
    return status;
}

ZvStatus dumpMarker(Renderer* r, void* appObject, const float* box) {
    Stream* s = dumpOf(r);
    ZvStatus status = writeBoundPacket(s, box);
    if (status == 0) status = writeMarkedPacket(s, PAC_BEGIN);
    // Whatever the expansion writes lands between the begin and end packets. Without an expand
    // callback the pair is empty, and if expansion fails the end packet is not written.
    if (status == 0 && r->expand != nullptr) status = r->expand(r, appObject);
    if (status == 0) status = writeMarkedPacket(s, PAC_END);
    return status;
}

} // namespace

ZvStatus writePrimPackets(Renderer* r, Stream* stream, Prim* prim) {
    const int32_t classId = prim->primClass->classId;
    const ZvStatus refused = classStatus(classId);
    if (refused != 0) return refused;
    switch (classId) {
    case PRIM_POLYGON:
        return writePolygonPacket(stream, static_cast<const PolyData*>(prim->data));
    case PRIM_SPHERE:
        return writeSpherePacket(stream, static_cast<const SphereData*>(prim->data), prim->flags);
    case PRIM_TRIMESH:
        return writeMeshPacket(stream, static_cast<const MeshData*>(prim->data));
    default: {
        // Only grids get here, since classStatus has refused the other classes. A class without
        // forEachChild gives an empty group; a failing child leaves the group without its end.
        ZvStatus status = writeGroupPacket(stream, PAC_BEGIN, prim->flags);
        if (status == 0 && prim->primClass->forEachChild != nullptr)
            status = prim->primClass->forEachChild(r, prim, dumpGridChild);
        if (status == 0) status = writeGroupPacket(stream, PAC_END, prim->flags);
        return status;
    }
    }
}

ZvStatus createDumpRenderer(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                            OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                            const char* options) {
    *renderer = nullptr;
    ObjectHeader* record = newObject(sizeof(Renderer));
    if (record == nullptr) return RENDER_ERROR | NO_MEMORY;
    auto* r = reinterpret_cast<Renderer*>(record);
    ZvStatus status = initRenderSupp(context, r, callerCache);
    if (status != 0) {
        // The base set-up failed and no destroy procedure is installed yet, so just the memory is
        // given back. Failures further down go through finishBaseRenderer.
        freeBytes(r);
        return status | RENDER_ERROR;
    }
    r->header.destroy = finishBaseRenderer;
    r->outputSpec = outputSpec;
    r->appObject = appObject;
    r->globals.libContext = context;
    status = setCamera(r, camera);
    if (status == 0)
        status =
            writeRendererNewPacket(context->dumpStream, type, 0, outputSpec, options, callerCache);
    // The camera packet follows the renderer-new packet and is written from the renderer's own
    // camera, so setCamera has to come first.
    if (status == 0) status = writeCameraPacket(context->dumpStream, &r->camera);
    if (status != 0) {
        finishBaseRenderer(&r->header);
        return status;
    }
    // The operations are installed once both packets are out, and the caller's pointer stays null
    // until the renderer is complete.
    r->render = dumpRender;
    r->setMatrix = dumpSetMatrix;
    r->setSurfaces = dumpSurfaces;
    r->setAtmosphere = dumpAtmosphere;
    r->setBackground = dumpBackground;
    r->setLights = dumpLights;
    r->addAppGeom = dumpAppGeom;
    r->addPolyList = dumpPolyList;
    r->addPrim = dumpPrim;
    r->addMarker = dumpMarker;
    r->pushAttributes = dumpPush;
    r->popAttributes = dumpPop;
    *renderer = r;
    return 0;
}

bool dumpRendererRegistered() {
    return gRegistered;
}

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    setDumpRendererConstructor(createDumpRenderer);
    gRegistered = true;
    return true;
}();

} // namespace
