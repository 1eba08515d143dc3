// The mesh hooks: null until the mesh module registers its own.
#include "scene/MeshMergeHooks.h"

namespace {
MeshMergeHooks& Hooks() {
    static MeshMergeHooks hooks{};
    return hooks;
}
} // namespace

const MeshMergeHooks& GetMeshMergeHooks() {
    return Hooks();
}

void SetMeshMergeHooks(const MeshMergeHooks& hooks) {
    Hooks() = hooks;
}
