// The application object of an instance and the readers of its lists.
#include "renderer/core/InstanceApp.h"

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/Renderer.h"

namespace {

ZvStatus readNothing(Renderer* /*renderer*/, InstMarker* /*instance*/) {
    return 0;
}

constexpr InstListReaders kDefaults = {readNothing, readNothing};

// The readers in force.
InstListReaders gReaders = kDefaults;

} // namespace

// Registration.
void setInstListReaders(const InstListReaders& readers) {
    if (readers.readLights != nullptr) gReaders.readLights = readers.readLights;
    if (readers.readSurfaces != nullptr) gReaders.readSurfaces = readers.readSurfaces;
}

void resetInstListReaders() {
    gReaders = kDefaults;
}

// The stored bound is marked as holding a value, so that what is added to the
// instance afterwards is united with it instead of replacing it; without one
// the instance is unbounded for good, as instUnionBound would make it.
ZvStatus setInstanceApp(Renderer* renderer, void* appObject, const Bound* bound) {
    InstMarker* instance = renderer->currentInstance;
    instance->appNode = appObject;
    if (appObject != nullptr) instance->flags &= ~INST_EMPTY;
    if (bound != nullptr) {
        instance->bound = *bound;
        instance->flags |= INST_HAS_BOUND;
    } else {
        instance->flags = (instance->flags & ~INST_HAS_BOUND) | INST_UNBOUNDED;
    }
    const ZvStatus status = gReaders.readLights(renderer, instance);
    if (status != 0) return status;
    return gReaders.readSurfaces(renderer, instance);
}
