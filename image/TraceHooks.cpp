// The geometry entry of outline tracing.
#include "image/TraceHooks.h"

namespace {

TraceHooks& hooks() {
    static TraceHooks instance{};
    return instance;
}

} // namespace

const TraceHooks& GetTraceHooks() {
    return hooks();
}

void SetTraceHooks(const TraceHooks& h) {
    hooks() = h;
}
