// Accessors of the renderer record.
#include "renderer/core/Renderer.h"

// Copies single fields of the renderer record out through pointers that must not be null.
ZvStatus getLibContext(const Renderer* renderer, LibContext** context) {
    *context = renderer->globals.libContext;
    return 0;
}

ZvStatus getRendererType(const Renderer* renderer, int32_t* type) {
    *type = renderer->type;
    return 0;
}
