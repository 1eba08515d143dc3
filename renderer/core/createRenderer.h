// The renderer factory: a renderer of a given type, made by the constructor
// registered for that type. The scanline and depth renderers register their
// constructors at load; until then those types answer as a renderer of that
// type without type data would (defaults only).
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct LibContext;
struct OutputSpec;
struct Renderer;
struct TableCache;

// A type constructor: allocates the record, calls initRenderSupp, installs
// its operations and parses its options. *renderer stays null on failure.
using RendererConstructor = ZvStatus (*)(LibContext* context, int32_t type, Renderer** renderer,
                                         void* appObject, OutputSpec* outputSpec, Camera* camera,
                                         TableCache* callerCache, const char* options);

// Registers the constructor of the scanline (1) or depth (2) renderer, or of
// the scene dump renderer (any other type, used whenever the context holds a
// dump stream). Null puts the default back.
void setRendererConstructor(int32_t type, RendererConstructor constructor);
void setDumpRendererConstructor(RendererConstructor constructor);

// A renderer of the type: a default camera when none is given (0x10004 when
// it cannot be made), the type's constructor, then the type, the library
// context and the perspective flag. UNKNOWN_RENDERER_TYPE for unknown types,
// STUBBED_OUT for the types this system does not provide; a constructor's
// failure is answered unchanged.
ZvStatus createRenderer(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                        OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                        const char* options);
