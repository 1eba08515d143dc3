// The group exports: creation and child and matrix edits go through the
// session's action list; queries and maintenance call the group directly.
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/MaterialChange.h"
#include "core/Matrix4.h"
#include "core/TransformRecord.h"
#include "quilo20.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

namespace {
// Carries group calls across the C boundary: handles are cast back to objects, caller memory is
// copied into locals, and the work runs inside ExportFrame. Exports that leave their session
// parameter unnamed never touch it and call the group itself. Casts are unchecked, so a handle
// must belong to the class that the export expects.
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}

cGroup* GroupOf(QLOOBJECT group) {
    return FromHandle<cGroup>(group);
}
} // namespace

extern "C" {

int32_t QLO_GroupCreate(QLOSESSION session, QLOOBJECT* group) {
    return ExportFrame([&] { *group = ToHandle(ListOf(session).GroupCreate()); });
}

// The child is cast to cGroup as well, so its object must be of that class or one derived from it.
int32_t QLO_GroupAddChild(QLOSESSION session, QLOOBJECT group, QLOOBJECT child) {
    return ExportFrame([&] { ListOf(session).GroupAddChild(GroupOf(group), GroupOf(child)); });
}

int32_t QLO_GroupGetChild(QLOSESSION, QLOOBJECT group, int32_t index, QLOOBJECT* child) {
    return ExportFrame([&] {
        // If the group answers null, the caller gets a null handle together with status 0.
        cGroup* found = GroupOf(group)->GetChild(index);
        *child = ToHandle(found);
    });
}

int32_t QLO_GroupRemoveChild(QLOSESSION session, QLOOBJECT group, int32_t index) {
    return ExportFrame([&] { ListOf(session).GroupRemoveChild(GroupOf(group), index); });
}

// The child is identified by its handle, not by text or by position as in QLO_GroupRemoveChild.
int32_t QLO_GroupRemoveChildName(QLOSESSION session, QLOOBJECT group, QLOOBJECT child) {
    return ExportFrame(
        [&] { ListOf(session).GroupRemoveChildName(GroupOf(group), GroupOf(child)); });
}

int32_t QLO_GroupSetMatrix(QLOSESSION session, QLOOBJECT group, int32_t mode, const void* record) {
    return ExportFrame([&] {
        TransformRecord copy;
        std::memcpy(&copy, record, sizeof copy);
        ListOf(session).GroupSetMatrix(GroupOf(group), mode, copy);
    });
}

int32_t QLO_GroupSet4x4Matrix(QLOSESSION session, QLOOBJECT group, int32_t mode,
                              const float* matrix) {
    return ExportFrame([&] {
        Matrix4 copy;
        // Taking the size from the member ties the copy to Matrix4, so the caller must supply as
        // many floats as m holds.
        std::memcpy(copy.m, matrix, sizeof copy.m);
        ListOf(session).GroupSet4x4Matrix(GroupOf(group), mode, copy);
    });
}

int32_t QLO_GroupChangeMaterial(QLOSESSION session, QLOOBJECT group, const void* request) {
    return ExportFrame([&] {
        MaterialChange copy;
        // The cast to void* marks the raw overwrite as intended, since compilers can warn when
        // memcpy writes directly into a class type.
        std::memcpy(static_cast<void*>(&copy), request, sizeof copy);
        ListOf(session).GroupChangeMaterial(GroupOf(group), copy);
    });
}

int32_t QLO_GroupUpdateBBox(QLOSESSION, QLOOBJECT group) {
    return ExportFrame([&] { GroupOf(group)->UpdateBBox(); });
}

int32_t QLO_GroupUpdateLights(QLOSESSION, QLOOBJECT group) {
    return ExportFrame([&] { GroupOf(group)->UpdateLights(); });
}

// The whole 64-byte block is copied, whatever the type.
int32_t QLO_GroupGetEmbeddingInfo(QLOSESSION, QLOOBJECT group, int32_t type, void* buffer) {
    return ExportFrame([&] {
        // Zeroed first, so bytes that the group leaves unfilled for a type reach the caller as
        // zeros and not as stack contents.
        uint8_t block[kEmbeddingInfoSize] = {};
        GroupOf(group)->GetEmbeddingInfo(type, block);
        // Copied last, so an exception from the group leaves the caller's buffer untouched.
        std::memcpy(buffer, block, sizeof block);
    });
}

// The group makes the mesh itself, so this export adds no creation to the action list.
int32_t QLO_GroupCreateMesh(QLOSESSION, QLOOBJECT group, QLOOBJECT* mesh) {
    return ExportFrame([&] {
        cPart* made = GroupOf(group)->CreateMesh();
        *mesh = ToHandle(made);
    });
}

int32_t QLO_PartSimplify(QLOSESSION session, QLOOBJECT part, QLOOBJECT* replacement) {
    return ExportFrame([&] {
        cQLOobj* made = ListOf(session).PartSimplify(FromHandle<cPart>(part));
        *replacement = ToHandle(made);
    });
}

} // extern "C"
