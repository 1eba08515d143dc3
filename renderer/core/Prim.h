// Primitive instances: a counted record pointing at its class, its private
// and per-frame data, the instance it belongs to and its surface procedure,
// and the protocol around them (creation by class id, release, activation,
// attachment to instances, frame clean-up and boxes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct LibContext;
struct PrimClass;
struct Proc;
struct Renderer;

// Prim flag bits.
constexpr int32_t PRIM_RENDERER_MADE = 0x1; // releasePrim frees it, else the class is told
constexpr int32_t PRIM_EXPANDED = 0x2;      // made by a marker's expansion; per frame
constexpr int32_t PRIM_PREPARED = 0x4;      // activatePrim ran
constexpr int32_t PRIM_CAMERA_SPACE = 0x8;  // coordinates already in camera space; per frame
constexpr int32_t PRIM_INSIDE_VIEW = 0x10;  // wholly inside the view; per frame
constexpr int32_t PRIM_SHADOW_FACE = 0x20;  // a shadow-volume face
constexpr int32_t PRIM_REVERSED = 0x40;     // orientation reversed
constexpr int32_t PRIM_IS_GRID = 0x80;      // a spatial-subdivision grid
constexpr int32_t PRIM_LINK_A_UNCOUNTED = 0x100;
constexpr int32_t PRIM_SKIP_SAME_ATTR = 0x200; // per frame
constexpr int32_t PRIM_NO_DEPTH_MAP = 0x400;
constexpr int32_t PRIM_NO_SHADOW_VOLUME = 0x800;
constexpr int32_t PRIM_NO_SHADOW_RAYS = 0x1000;
constexpr int32_t PRIM_CULL_BACK = 0x10000;
constexpr int32_t PRIM_CULL_FRONT = 0x20000;

// The bits the frame clean-up keeps and those releasePrim keeps: the per-frame
// bits 0x2 to 0x20, 0x100 and 0x200 go. The cull bits 0x10000 and 0x20000 are
// the application's choice, not frame state, so both masks keep them (every
// view of a depth map and every frame culls alike). The prepared bit 0x4 goes
// too, but only after the primitive's scan data is freed (freeScanData), so a
// clean-up never strands the data that deactivatePrim would have freed.
constexpr int32_t PRIM_FRAME_KEEP = 0xFCC1 | PRIM_CULL_BACK | PRIM_CULL_FRONT;
constexpr int32_t PRIM_RELEASE_KEEP = 0xFCC0 | PRIM_CULL_BACK | PRIM_CULL_FRONT;

struct Prim {
    ObjectHeader header; // destroy = releasePrim
    PrimClass* primClass;
    void* data;      // the class's private data
    void* frameData; // per-frame data, or null
    int32_t flags;
    int32_t attribute;    // application attribute word
    InstMarker* instance; // counted
    Proc* shader;         // counted; null until resolved
    int32_t needs;        // the shader's attribute needs
    int32_t primId;
    Prim* linkA;         // ray-trace tree node; counted unless flag 0x100
    ObjectHeader* linkB; // the hit owner; counted
    int32_t activeEdges; // scan edges made from the primitive
};

// A primitive of the class id with the given private data: PRIM_UNKNOWN_TYPE
// for an id not found, NO_MEMORY when the record fails.
ZvStatus createPrim(LibContext* context, Prim** prim, void* data, int32_t classId);

// The same with the private data in the record's own counted block: data
// points at dataBytes of room after the record, for the caller to fill. The
// room suits only data that owns nothing more: freePrim frees the block as a
// whole and never hands the room to the class's freeData.
ZvStatus createPrimWithRoom(LibContext* context, Prim** prim, size_t dataBytes, int32_t classId);

// The id the context gives its next primitive, taken: a primitive that is
// never made because it would be dropped at once still uses up its id, so
// every later primitive keeps the id it would have had.
int32_t takePrimId(LibContext* context);

// The class's createData and freeData by id (PRIM_UNKNOWN_TYPE when not found).
ZvStatus createPrimData(LibContext* context, int32_t classId, void* argument, void** data);
ZvStatus freePrimData(LibContext* context, int32_t classId, void* data);

// Frees the private data and the record; answers 0.
ZvStatus freePrim(Prim* prim);

// The destroy procedure of every primitive.
ZvStatus releasePrim(ObjectHeader* record);

// Per-frame preparation once (PRIM_MULTIPLE_CALLS_TO_ACTIVATE on a second
// call) and its undoing.
ZvStatus activatePrim(Renderer* renderer, Prim* prim, void* argument);
ZvStatus deactivatePrim(Renderer* renderer, Prim* prim);

// Gives the primitive and all its children the renderer's attach instance.
ZvStatus attachPrimToInst(Renderer* renderer, Prim* prim);

// Drops the frame state of the primitive and its children.
ZvStatus clearPrimFrame(Renderer* renderer, Prim* prim);

// Six box floats of the class's box bound; UNKNOWN_BOUND_TYPE for a kind
// other than 0.
ZvStatus getPrimBox(Prim* prim, int32_t kind, float* box);

ZvStatus getPrimClassId(const Prim* prim, int32_t* classId);
