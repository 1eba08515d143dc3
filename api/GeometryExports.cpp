// The geometry exports: creators of the geometry parts and the mesh
// operations, each through the session's action list. Vectors and records
// are copied before the work; a null one, a negative contour count or a path
// format without x and y is refused. The out handle is written only on
// success.
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/Vector3.h"
#include "core/cQLOException.h"
#include "geometry/cMesh.h"
#include "quilo20.h"

namespace {

// Point formats of a path that hold the x and y channels.
constexpr int kPathFormatsWithXY = 7;

// FromHandle casts without a check, so the session must be the handle of a live cSession.
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}

// Reads three floats, so the caller's array must hold at least that many. The throw on null ends
// the work inside ExportFrame, which answers -10000.
Vector3 CopyVector(const float* values) {
    if (!values) ThrowException();
    return Vector3(values[0], values[1], values[2]);
}

// Shared path of the creators. Checks, copies and construction belong inside make, because only
// there does the frame turn their exceptions into a status; code placed before the call to Create
// would run outside it.
template <class Make> int32_t Create(QLOOBJECT* out, Make&& make) {
    return ExportFrame([&] {
        QLOOBJECT made = ToHandle(make());
        *out = made;
    });
}

} // namespace

extern "C" {

int32_t QLO_CubeCreate(QLOSESSION session, const float* halfSizes, QLOOBJECT* cube) {
    return Create(cube, [&] {
        // Copying comes first, so a null vector is refused before the action list is reached and
        // nothing has to be undone.
        const Vector3 copy = CopyVector(halfSizes);
        return ListOf(session).CubeCreate(&copy);
    });
}

int32_t QLO_CylinderCreate(QLOSESSION session, const float* size, QLOOBJECT* cylinder) {
    return Create(cylinder, [&] {
        const Vector3 copy = CopyVector(size);
        return ListOf(session).CylinderCreate(&copy);
    });
}

int32_t QLO_SORCreate(QLOSESSION session, int32_t segments, int32_t option, QLOOBJECT* sor) {
    return Create(sor, [&] { return ListOf(session).SORCreate(segments, option); });
}

int32_t QLO_SweepCreate(QLOSESSION session, int32_t setting, QLOOBJECT* sweep) {
    return Create(sweep, [&] { return ListOf(session).SweepCreate(setting); });
}

int32_t QLO_SphereCreate(QLOSESSION session, const float* radii, QLOOBJECT* sphere) {
    return Create(sphere, [&] {
        const Vector3 copy = CopyVector(radii);
        return ListOf(session).SphereCreate(&copy);
    });
}

int32_t QLO_TorusCreate(QLOSESSION session, const float* values, QLOOBJECT* torus) {
    return Create(torus, [&] {
        const Vector3 copy = CopyVector(values);
        // TorusCreate wants an array. Unpacking the copy keeps the null check of CopyVector and
        // avoids relying on x, y and z lying next to each other inside Vector3.
        const float floats[3] = {copy.x, copy.y, copy.z};
        return ListOf(session).TorusCreate(floats);
    });
}

int32_t QLO_PatchCreate(QLOSESSION session, int32_t rows, int32_t columns, QLOOBJECT* patch) {
    return Create(patch, [&] { return ListOf(session).PatchCreate(rows, columns); });
}

// Goes through QLO_PatchCreate to share its frame and its handling of the out handle. Four rows by
// four columns give 16 points, the control net of one bicubic Bezier patch.
int32_t QLO_PatchCreateBezier(QLOSESSION session, QLOOBJECT* patch) {
    return QLO_PatchCreate(session, 4, 4, patch);
}

int32_t QLO_ParagraphCreate(QLOSESSION session, int32_t setting, QLOOBJECT* paragraph) {
    return Create(paragraph, [&] { return ListOf(session).ParagraphCreate(setting); });
}

int32_t QLO_TrueTypeCreate(QLOSESSION session, int32_t character, QLOOBJECT* glyph) {
    return Create(glyph, [&] { return ListOf(session).TrueTypeCreate(character); });
}

int32_t QLO_ExtrusionCreate(QLOSESSION session, int32_t contours, QLOOBJECT* extrusion) {
    return Create(extrusion, [&] {
        // Zero is let through: -1 answers -10000, while 0 reaches the extrusion's constructor.
        if (contours < 0) ThrowException();
        return ListOf(session).ExtrusionCreate(contours);
    });
}

int32_t QLO_PathCreate(QLOSESSION session, int32_t format, QLOOBJECT* path) {
    return Create(path, [&] {
        // One shared bit with the mask 7 is enough. Format 8 gives 8 & 7 = 0 and is refused;
        // format 9 gives 1 and passes.
        if ((format & kPathFormatsWithXY) == 0) ThrowException();
        return ListOf(session).PathCreate(format);
    });
}

int32_t QLO_MeshCreate(QLOSESSION session, int32_t vertexFormat, int32_t faceFormat,
                       int32_t faceNormalFormat, QLOOBJECT* mesh) {
    return Create(mesh, [&] {
        return ListOf(session).MeshCreate(vertexFormat, faceFormat, faceNormalFormat);
    });
}

int32_t QLO_MeshOperation(QLOSESSION session, QLOOBJECT mesh, const void* request) {
    return ExportFrame([&] {
        if (!request) ThrowException();
        MeshOperationRecord copy;
        // A byte copy works at any alignment of the caller's memory, but
        // sizeof(MeshOperationRecord) bytes must be readable there.
        std::memcpy(&copy, request, sizeof copy);
        ListOf(session).MeshOperation(FromHandle<cMesh>(mesh), copy);
    });
}

int32_t QLO_MetaCreate(QLOSESSION session, const MetaCreateRecord* record, QLOOBJECT* meta) {
    return Create(meta, [&] {
        if (!record) ThrowException();
        // This pointer is typed, so a plain copy does; the caller's record must be properly
        // aligned, unlike the request of QLO_MeshOperation.
        const MetaCreateRecord copy = *record;
        return ListOf(session).MetaCreate(&copy);
    });
}

} // extern "C"
