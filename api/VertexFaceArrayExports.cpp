// The vertex-array and face-array exports. Edits pass through the session's
// action list and are never recorded; queries call the array directly. The
// channel and component handles handed out stay owned by their array.
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/FaceQuad.h"
#include "core/FaceTri.h"
#include "core/InterpolationRequest.h"
#include "core/Vector3.h"
#include "core/cFaceArray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "quilo20.h"

namespace {
// Only the creators and the edits need the session, for its action list; the queries leave that
// parameter unnamed and unused.
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}
} // namespace

extern "C" {

int32_t QLO_VertexArrayCreate(QLOSESSION session, int32_t mask, QLOOBJECT* array) {
    return ExportFrame([&] {
        // The creation finishes before the host's variable is written, so a failure that throws
        // leaves the old value there.
        cQLOobj* made = ListOf(session).VertexArrayCreate(mask);
        *array = ToHandle(made);
    });
}

int32_t QLO_VertexArraySetComponents(QLOSESSION session, QLOOBJECT array, int32_t mask) {
    return ExportFrame(
        [&] { ListOf(session).VertexArraySetComponents(FromHandle<cVertArray>(array), mask); });
}

int32_t QLO_VertexArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count) {
    return ExportFrame(
        [&] { ListOf(session).VertexArraySetSize(FromHandle<cVertArray>(array), count); });
}

int32_t QLO_VertexArrayGetSize(QLOSESSION, QLOOBJECT array, int32_t* count) {
    return ExportFrame([&] { *count = FromHandle<cVertArray>(array)->GetCount(); });
}

int32_t QLO_VertexArrayGetComponent(QLOSESSION, QLOOBJECT array, int32_t channel,
                                    QLOOBJECT* component) {
    // GetChannel can answer null, which is what VertexArraySetPt tests for; this export passes the
    // answer on without a test of its own.
    return ExportFrame(
        [&] { *component = ToHandle(FromHandle<cVertArray>(array)->GetChannel(channel)); });
}

int32_t QLO_VertexArraySetPt(QLOSESSION session, QLOOBJECT array, int32_t index,
                             const float* point) {
    return ExportFrame([&] {
        // Reads exactly three floats. The action list then throws unless channels 0 to 2 exist and
        // are longer than the index, so components and size must be set before any point.
        const Vector3 p(point[0], point[1], point[2]);
        ListOf(session).VertexArraySetPt(FromHandle<cVertArray>(array), index, p);
    });
}

int32_t QLO_VertexArrayInterpolate(QLOSESSION, QLOOBJECT keys, QLOOBJECT keyTimes,
                                   const void* request, QLOOBJECT output) {
    return ExportFrame([&] {
        InterpolationRequest copy;
        // The request arrives as an untyped pointer. Copying its bytes into a local record makes
        // the call independent of the host's alignment, but the host must supply at least
        // sizeof(InterpolationRequest) readable bytes in that layout.
        std::memcpy(&copy, request, sizeof copy);
        // The keys are the object called. The key times are a vertex array too, so the compiler
        // cannot tell them from the output if the two are swapped.
        FromHandle<cVertArray>(keys)->Interpolate(copy, FromHandle<cVertArray>(keyTimes),
                                                  FromHandle<cVertArray>(output));
    });
}

int32_t QLO_FaceArrayCreate(QLOSESSION session, int32_t mask, QLOOBJECT* array) {
    return ExportFrame([&] {
        cQLOobj* made = ListOf(session).FaceArrayCreate(mask);
        *array = ToHandle(made);
    });
}

int32_t QLO_FaceArraySetComponents(QLOSESSION session, QLOOBJECT array, int32_t mask) {
    return ExportFrame(
        [&] { ListOf(session).FaceArraySetComponents(FromHandle<cFaceArray>(array), mask); });
}

int32_t QLO_FaceArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count) {
    return ExportFrame(
        [&] { ListOf(session).FaceArraySetSize(FromHandle<cFaceArray>(array), count); });
}

int32_t QLO_FaceArrayGetComponent(QLOSESSION, QLOOBJECT array, int32_t index,
                                  QLOOBJECT* component) {
    // Component 0 holds the vertices-per-face values and the corner components start at 1, as the
    // action list's face setters use them. An index the mask left out can give null.
    return ExportFrame(
        [&] { *component = ToHandle(FromHandle<cFaceArray>(array)->GetComponent(index)); });
}

int32_t QLO_FaceArraySetQuad(QLOSESSION session, QLOOBJECT array, int32_t face,
                             int32_t verticesPerFace, const uint16_t* quad) {
    return ExportFrame([&] {
        FaceQuad q;
        // Four indices are read whatever verticesPerFace says, so the host must pass four even for
        // a face declared with 3. The count is stored separately, in component 0, and only when
        // the array has that component.
        q.Set(quad[0], quad[1], quad[2], quad[3]);
        ListOf(session).FaceArraySetQuad(FromHandle<cFaceArray>(array), face, verticesPerFace, q);
    });
}

int32_t QLO_FaceArraySetTri(QLOSESSION session, QLOOBJECT array, int32_t face,
                            const uint16_t* tri) {
    return ExportFrame([&] {
        FaceTri t;
        // Reads three indices and needs no count from the host: the action list writes 3 into
        // component 0 when it is present.
        t.Set(tri[0], tri[1], tri[2]);
        ListOf(session).FaceArraySetTri(FromHandle<cFaceArray>(array), face, t);
    });
}

} // extern "C"
