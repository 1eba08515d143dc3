// The action list's operations on typed, vertex and face arrays. Typed-array
// edits are recorded while recording is on; vertex and face arrays are only
// forwarded.
#include "api/cActionList.h"
#include "api/cArrayAddAction.h"
#include "api/cArrayInsertAtAction.h"
#include "api/cArrayRemoveAtAction.h"
#include "api/cArraySetAtAction.h"
#include "core/FaceQuad.h"
#include "core/FaceTri.h"
#include "core/Vector3.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOarray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"

namespace {
// index < limit, or index <= limit when the end itself is allowed.
void RequireIndex(int index, int limit, bool endAllowed = false) {
    // With limit 5, indexes 0 to 4 pass, 5 passes only when endAllowed is set, and -1 and 6 throw
    // either way.
    if (index < 0 || index > limit || (index == limit && !endAllowed)) ThrowException();
}

// Checks components 1 to last, each against its own size, and throws when one is absent or too
// short. Component 0 is optional and left to the callers. This runs before any write, so a refused
// face changes nothing.
void RequireComponents(const cFaceArray& faces, int last, int index) {
    for (int i = 1; i <= last; ++i) {
        const cQLOwordarray* component = faces.GetComponent(i);
        if (!component) ThrowException();
        RequireIndex(index, component->GetSize());
    }
}
} // namespace

void cActionList::ArraySetSize(cQLOarray* array, int count) {
    // A resize has no action that could undo it, so while recording it is refused before the array
    // is touched.
    if (m_bRecording) CNotSupportedException::Throw();
    array->SetSize(count);
}

void cActionList::ArrayAdd(cQLOarray* array, const void* value) {
    if (!m_bRecording) {
        array->Add(value);
        return;
    }
    // AddAction only stores the action and never calls Redo, so the edit itself has to come from
    // the action's constructor. The same holds for the other recorded edits below.
    AddAction(std::make_unique<cArrayAddAction>(array, value));
}

void cActionList::ArraySetAt(cQLOarray* array, int index, const void* value) {
    // Checked ahead of the branch, so both modes refuse the same indexes. It also comes before
    // AddAction, which drops the undone steps: a refused call keeps them.
    RequireIndex(index, array->GetSize());
    if (!m_bRecording) {
        array->SetAt(index, value);
        return;
    }
    AddAction(std::make_unique<cArraySetAtAction>(array, index, value));
}

void cActionList::ArrayInsertAt(cQLOarray* array, int index, const void* value) {
    // The end is a valid place to insert: in an array of 3, index 3 appends and 4 throws.
    RequireIndex(index, array->GetSize(), true);
    if (!m_bRecording) {
        array->InsertAt(index, value);
        return;
    }
    AddAction(std::make_unique<cArrayInsertAtAction>(array, index, value));
}

void cActionList::ArrayRemoveAt(cQLOarray* array, int index) {
    // An empty array refuses every index, since the limit is then 0.
    RequireIndex(index, array->GetSize());
    if (!m_bRecording) {
        array->RemoveAt(index);
        return;
    }
    AddAction(std::make_unique<cArrayRemoveAtAction>(array, index));
}

void cActionList::ArrayRemoveAll(cQLOarray* array) {
    if (m_bRecording) CNotSupportedException::Throw();
    array->RemoveAll();
}

void cActionList::VertexArraySetComponents(cVertArray* array, int mask) {
    array->SetFormat(mask);
}

int cActionList::VertexArraySetSize(cVertArray* array, int count) {
    return array->SetSize(count);
}

void cActionList::VertexArraySetPt(cVertArray* array, int index, const Vector3& point) {
    // All three channels must exist and reach the index before SetPoint runs, so a point is never
    // written in part.
    for (int i = 0; i < 3; ++i) {
        const cQLOfltarray* channel = array->GetChannel(i);
        if (!channel) ThrowException();
        RequireIndex(index, channel->GetSize());
    }
    array->SetPoint(index, point);
}

void cActionList::FaceArraySetComponents(cFaceArray* array, int mask) {
    array->SetFormat(mask);
}

int cActionList::FaceArraySetSize(cFaceArray* array, int count) {
    return array->SetSize(count);
}

// Component 0, when present, takes the vertices-per-face value.
void cActionList::FaceArraySetQuad(cFaceArray* array, int index, int verticesPerFace,
                                   const FaceQuad& quad) {
    RequireComponents(*array, 4, index);
    const cQLOwordarray* counts = array->GetComponent(0);
    // Tested before SetQuad, so a count component that is too short refuses the face while its
    // corners are still unchanged.
    if (counts) RequireIndex(index, counts->GetSize());
    array->SetQuad(index, quad);
    // The cast keeps the low 16 bits: 4 stays 4, but 65540 would also be stored as 4.
    if (counts) array->SetValue(0, index, static_cast<uint16_t>(verticesPerFace));
}

void cActionList::FaceArraySetTri(cFaceArray* array, int index, const FaceTri& tri) {
    // A triangle needs only components 1 to 3; a component 4 is neither required nor checked here.
    RequireComponents(*array, 3, index);
    const cQLOwordarray* counts = array->GetComponent(0);
    if (counts) RequireIndex(index, counts->GetSize());
    array->SetTri(index, tri);
    if (counts) array->SetValue(0, index, 3);
}
