// Extrusions: contours, bounds, the generated data and internal group, the
// drawing of contours and the requests that go through the group.
#include "geometry/cExtrusion.h"

#include <memory>
#include <string>

#include "core/DeleteAllObjects.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/ExtrusionHoles.h"
#include "geometry/ExtrusionParts.h"
#include "geometry/cPath.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "scene/HQRenderTarget.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"

// Keeps an owned list of 2D contours and derives everything else from it on demand. Update
// refreshes the bounds and throws away the derived data; BuildGroup recreates it at the first
// request for a mesh, a node, high-quality output or VRML, and later requests reuse the group.
// Drawing and picking bypass the group and run over the contours, moving each one to the front and
// back depth in turn. Contour or parameter changes therefore need an Update before they show in an
// existing group.
IMPLEMENT_SERIAL(cExtrusion, cBevelPart, 100)

namespace {
constexpr int kContourFormat = 1; // x, y
// Gives even a flat outline a box with some thickness in z, from -0.000001 to 0.000001.
constexpr float kFlatHalfDepth = 1e-6f;

// Deletes an object array together with its elements.
struct ArrayWithElements {
    // The elements go first, since they can only be reached through the array.
    void operator()(cQLOobarray* array) const {
        if (!array) return;
        DeleteAllObjects(array->GetArray());
        delete array;
    }
};
using OwnedArray = std::unique_ptr<cQLOobarray, ArrayWithElements>;

// Clearing the caller's pointer lets the drop functions run repeatedly, or before anything was
// built.
void DeleteArray(cQLOobarray*& array) {
    ArrayWithElements()(array);
    array = nullptr;
}

template <class T> void DeleteOne(T*& object) {
    delete object;
    object = nullptr;
}

void SetPathBox(cPath& path, const BoundingBox& box) {
    path.SetBBox(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
}
} // namespace

// Construction
cExtrusion::cExtrusion() {
    m_nKind = kExtrusionKind;
    m_nMapping = MAPPING_GRID_CHORD;
}

cExtrusion::cExtrusion(int contours) : cBevelPart(1) {
    m_nKind = kExtrusionKind;
    m_nMapping = MAPPING_GRID_CHORD;
    // The array stays in a local owner until it is complete, because the destructor does not run
    // when a constructor throws. Each path likewise has its own owner until Add has returned, so a
    // failure at any step frees everything made so far.
    OwnedArray array(new cQLOobarray(1));
    for (int i = 0; i < contours; ++i) {
        std::unique_ptr<cPath> path(new cPath(kContourFormat));
        CObject* element = path.get();
        array->Add(&element);
        path.release();
    }
    m_pContours = array.release();
}

cExtrusion::~cExtrusion() {
    DeleteContours();
    DropGenerated();
    DeleteInternalGroup();
}

void cExtrusion::DeleteContours() {
    DeleteArray(m_pContours);
}

void cExtrusion::SetContours(cQLOobarray* contours) {
    // Without this test, handing back the current array would delete it and then keep the dangling
    // pointer. The generated data is not touched here and describes the old contours until the
    // next Update.
    if (contours == m_pContours) return;
    DeleteContours();
    m_pContours = contours;
}

cQLOobarray* cExtrusion::ReleaseContours() {
    // From here on the caller has to delete both the array and its contours.
    cQLOobarray* contours = m_pContours;
    m_pContours = nullptr;
    return contours;
}

// Object arrays are deleted with their elements, the plain word and float arrays on their own.
// Update, loading and a failed build all come through here.
void cExtrusion::DropGenerated() {
    DeleteArray(m_pPolylines);
    DeleteArray(m_pChains);
    DeleteOne(m_pHoles);
    DeleteOne(m_pOrientations);
    DeleteArray(m_pContourLengths);
    DeleteOne(m_pProfileLengths);
}

void cExtrusion::DeleteInternalGroup() {
    DeleteOne(m_pInternalGroup);
}

// Contours
int cExtrusion::ContourCount() const {
    if (!m_pContours) return 0;
    const CObArray& array = m_pContours->GetArray();
    int n = 0;
    // The null check ends the count, not just skips an element: contours A, B, null, C count as 2.
    while (n < array.GetSize() && array.GetAt(n))
        ++n;
    return n;
}

cPath* cExtrusion::ContourAt(int i) const {
    // Needs an index below ContourCount, which guarantees the array and a non-null element. Only
    // the element's class is still open, and it is checked before the cast.
    CObject* element = m_pContours->GetArray().GetAt(i);
    if (!element->IsKindOf(RUNTIME_CLASS(cPath))) ThrowException();
    return static_cast<cPath*>(element);
}

// Properties
int cExtrusion::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_EXTRUSION_CONTOURS && size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        // The value is a pointer in raw bytes, copied out because data need not be aligned for
        // one. It must be null or point to a live object, since its class is queried. Only the
        // type check happens here; the base class handles the request itself.
        std::memcpy(&object, data, sizeof object);
        if (object && !object->IsKindOf(RUNTIME_CLASS(cQLOobarray))) return kPropertyUnknown;
    }
    return cBevelPart::SetProperty(id, data, size);
}

void* cExtrusion::GetPropertyAddress(int id, int size) {
    if (void* field = cBevelPart::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_EXTRUSION_CONTOURS:
        // Yields the address of the pointer member, not of the array, so a write through it swaps
        // arrays without the deletion that SetContours does.
        return size == static_cast<int>(sizeof m_pContours) ? &m_pContours : nullptr;
    case PROPERTY_EXTRUSION_WORD:
        return size == 4 ? &m_nWord : nullptr;
    case PROPERTY_EXTRUSION_SOLID:
        return size == 4 ? &m_bSolid : nullptr;
    default:
        return nullptr;
    }
}

// Bounds: the union of the contours' control-point boxes, padded in x and y
// by how far the bevel stands out and spanning the depth in z. Contours
// without points add nothing.
void cExtrusion::UpdateBounds() {
    m_bbox.SetEmpty();
    float pad = 0.0f;
    if (cPath* profile = GetProfile()) {
        BoundingBox box;
        profile->ComputeBBox(box);
        // The pad is the profile's largest x with a margin: a profile reaching 0.5 gives 0.55 for
        // the straight style and 1.0 for the others. Without a profile, or with an empty one, it
        // stays 0.
        if (!box.IsEmpty())
            pad = box.max.x * (GetBevelParams()->style == BEVEL_STRAIGHT ? 1.1f : 2.0f);
    }
    const BevelParams& bevel = *GetBevelParams();
    const int n = ContourCount();
    for (int i = 0; i < n; ++i) {
        cPath* contour = ContourAt(i);
        contour->SetCurveSegments(bevel.contourSegments);
        contour->Update();
        contour->SetZ(0.0f);
        BoundingBox box;
        contour->ComputeBBox(box);
        // Padding an empty box would make it look like a real one and stretch the union.
        if (box.IsEmpty()) continue;
        box.min.x -= pad;
        box.min.y -= pad;
        box.max.x += pad;
        box.max.y += pad;
        box.min.z = -kFlatHalfDepth;
        box.max.z = m_bSolid ? bevel.depth + kFlatHalfDepth : kFlatHalfDepth;
        m_bbox.ExtendByBox(box);
    }
}

void cExtrusion::Update() {
    // The bevelled part goes first because UpdateBounds reads the profile, and the bounds come
    // before cPart::Update so that it runs with the new box. The cap counts return to 0, meaning
    // unknown, so the next build does not use those of the old contours.
    cBevelPart::Update();
    DropGenerated();
    UpdateBounds();
    cPart::Update();
    DeleteInternalGroup();
    SetCapCounts(0, 0);
}

void cExtrusion::SetLOD(int level) {
    cPart::SetLOD(level);
    if (m_pInternalGroup) m_pInternalGroup->SetLOD(level);
}

// The generated data: per contour a polyline, a control-point chain and the
// hole and orientation words.
void cExtrusion::BuildGenerated(int n) {
    // Each array goes straight into its member, because BuildGroup catches a failure and drops
    // whatever exists by then. Entry i of the polylines and of the chains belongs to contour i.
    // The two length arrays are only created here and stay empty.
    m_pPolylines = new cQLOobarray(1);
    m_pChains = new cQLOobarray(1);
    m_pHoles = new cQLOwordarray(1);
    m_pOrientations = new cQLOwordarray(1);
    m_pContourLengths = new cQLOobarray(1);
    m_pProfileLengths = new cQLOfltarray(1);
    const int segments = GetBevelParams()->contourSegments;
    for (int i = 0; i < n; ++i) {
        cPath* contour = ContourAt(i);
        contour->SetZ(0.0f);
        // Applied again so that a segment count set since the last Update counts in this build.
        contour->SetCurveSegments(segments);
        std::unique_ptr<cVertArray> polyline(new cVertArray(kContourFormat, 0));
        contour->Flatten(polyline.get(), nullptr);
        CObject* element = polyline.get();
        m_pPolylines->Add(&element);
        polyline.release();
        std::unique_ptr<cVertArray> chain(new cVertArray(kContourFormat, 0));
        contour->GetCubicControlPoints(chain.get(), nullptr);
        element = chain.get();
        m_pChains->Add(&element);
        chain.release();
    }
    // Both classifications read the flattened outlines of all contours, so they have to wait until
    // the loop is done.
    ClassifyHoles(*m_pPolylines, *m_pHoles, ExtrusionNudgeSource());
    ClassifyOrientations(*m_pPolylines, *m_pOrientations);
}

cGroup* cExtrusion::BuildGroup() {
    // An existing group is returned as it is, and without a contour array the result is null. An
    // array with no contours still gets a group.
    if (m_pInternalGroup || !m_pContours) return m_pInternalGroup;
    try {
        const int n = ContourCount();
        // The group is stored before it is filled, so the handler below can delete it.
        m_pInternalGroup = new cGroup(1);
        m_pInternalGroup->SetOwner(this);
        BuildGenerated(n);
        AddGeneratedParts(*this, n);
    } catch (...) {
        // Both must go: a half-filled group left in the member would be returned as finished by
        // the next call.
        DropGenerated();
        DeleteInternalGroup();
        throw;
    }
    return m_pInternalGroup;
}

// Drawing and picking of the contours themselves. Under an active lattice
// each contour is bounded, for the call, by the undeformed box of the group
// that holds the extrusion (or the extrusion's own box without one), so the
// lattice bends all contours alike.
template <class Pass> int cExtrusion::ContourPass(cFilmpack* view, Pass pass) {
    // Runs pass once per contour and depth and stops at the first non-zero result.
    if (!m_pContours) return 0;
    const bool lattice = view->GetTopShaper() != nullptr;
    const BoundingBox latticeBox = m_pGroup ? m_pGroup->GetUndeformedBox() : m_bbox;
    const CObArray& array = m_pContours->GetArray();
    for (int i = 0; i < array.GetSize(); ++i) {
        CObject* element = array.GetAt(i);
        // A null or foreign element ends the drawing quietly, where ContourAt would raise an
        // exception during a build.
        if (!element || !element->IsKindOf(RUNTIME_CLASS(cPath))) break;
        cPath* contour = static_cast<cPath*>(element);
        int hit = 0;
        for (int face = 0; face < (m_bSolid ? 2 : 1) && !hit; ++face) {
            contour->SetZ(face == 0 ? 0.0f : GetBevelParams()->depth);
            contour->Update(); // the polyline at this z; the box is the control-point box
            // Update has just computed the contour's own box, so the lattice box can only be put
            // in place after it. The box is copied by value because SetPathBox overwrites the
            // original, and it is restored as soon as the pass returns.
            const BoundingBox kept = *contour->GetBBox();
            if (lattice) SetPathBox(*contour, latticeBox);
            hit = pass(contour);
            if (lattice) SetPathBox(*contour, kept);
        }
        // Comes before the return so that a hit on the back face does not leave the contour at the
        // depth.
        contour->SetZ(0.0f);
        if (hit) return 1;
    }
    return 0;
}

void cExtrusion::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) {
    ContourPass(view, [&](cPath* contour) {
        contour->DrawWire(view, matrix, normalMatrix);
        // Returning 0 keeps the pass going, so every contour is drawn at every depth.
        return 0;
    });
}

int cExtrusion::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                        const Matrix4& normalMatrix, cQLOobarray*) {
    return ContourPass(view, [&](cPath* contour) {
        return contour->HitTest(view, point, matrix, normalMatrix, nullptr);
    });
}

// Requests through the internal group
cPart* cExtrusion::CreateMesh() {
    cGroup* group = BuildGroup();
    return group ? group->CreateMesh() : nullptr;
}

RwlNodeRec* cExtrusion::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    // A count above zero implies a contour array, so BuildGroup cannot return null below. The
    // group's box is refreshed on each request because the group may come from an earlier one.
    if (ContourCount() == 0) return nullptr;
    cGroup* group = BuildGroup();
    group->UpdateBBox();
    return BuildGroupSolid(*group, scene, latticeGroup, 0);
}

void cExtrusion::SubmitHQ(cScene*, cGroup*, HQRenderTarget* render, cGroup* latticeGroup) {
    // Only the array is tested, which is enough for a non-null group; an array without contours
    // still submits its group.
    if (!m_pContours) return;
    cGroup* group = BuildGroup();
    group->UpdateBBox();
    render->SubmitGroup(group, latticeGroup);
}

void cExtrusion::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    // Without contours nothing is written, not even the begin and end comments.
    if (ContourCount() == 0) return;
    cGroup* group = BuildGroup();
    group->UpdateBBox();
    std::string line;
    WriteVRMLLine(file, indent, line, "# extrusion part group begin\n");
    group->OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# extrusion part group end\n");
}

// Archive image: after the bevelled part, version 2, the stored word, the
// contour array as an object and the solid flag (from version 2 on; older
// images keep 1). The generated data waits for the next build.
void cExtrusion::Serialize(CArchive& ar) {
    cBevelPart::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kExtrusionVersion << m_nWord;
        ar.WriteObject(m_pContours);
        ar << m_bSolid;
        return;
    }
    // The fields are read into locals and a local owner, so an exception part way leaves the
    // current contours, word and solid flag in place and frees a newly read array.
    int32_t version = 0, word = 0, solid = 1;
    ar >> version >> word;
    OwnedArray contours(static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
    if (contours && !contours->OwnsElements()) contours->TakeElements(ar);
    // Version 1 images hold no flag, and reading one anyway would consume four bytes of whatever
    // follows in the archive.
    if (version >= 2) ar >> solid;
    m_nWord = word;
    m_bSolid = solid;
    // Deletes the previous contours. The generated data and the group described those, so they are
    // dropped as well, and the next request builds from the loaded ones.
    SetContours(contours.release());
    DropGenerated();
    DeleteInternalGroup();
    SetCapCounts(0, 0);
}

CArchive& operator>>(CArchive& ar, cExtrusion*& extrusion) {
    // The cast relies on the class handed to ReadObject.
    extrusion = static_cast<cExtrusion*>(ar.ReadObject(RUNTIME_CLASS(cExtrusion)));
    return ar;
}
