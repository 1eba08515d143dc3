// The scene dump renderer: made by createRenderer instead of the requested
// type whenever the library context holds a dump stream. It draws nothing;
// each operation writes its packets to the dump stream (see Packet.h): the
// renderer-new and camera packets on creation, a matrix packet for each
// matrix set and attribute push and pop, a procedure-list packet for each
// description list, and a bound packet and the geometry for each primitive
// and geometry marker. Its module registers the constructor at load.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct LibContext;
struct OutputSpec;
struct Prim;
struct Renderer;
struct Stream;
struct TableCache;

ZvStatus createDumpRenderer(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                            OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                            const char* options);

// The packets of one primitive without its bound: a polygon, sphere or
// triangle-mesh packet, a grid as a group begin, its children and a group
// end. STUBBED_OUT for a lazy primitive, PACKET_ERROR |
// UNSUPPORTED_PRIMITIVE_PAC for the other built-in classes and
// PRIM_UNKNOWN_TYPE for an application class; nothing is written then.
ZvStatus writePrimPackets(Renderer* renderer, Stream* stream, Prim* prim);

// True when this module's constructor is the one createRenderer uses for a
// context with a dump stream (a test that the linked library registered it).
bool dumpRendererRegistered();
