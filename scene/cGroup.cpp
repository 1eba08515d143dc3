// Groups: children and relations, matrices, boxes, the traversals of
// materials, levels of detail, texture spaces and meshes, archive image and
// VRML output. The view passes are in cGroupPasses.cpp.
#include "scene/cGroup.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/MaterialChange.h"
#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/rwl/rwl20.h"
#include "scene/HasNoRepeats.h"
#include "scene/MeshMergeHooks.h"
#include "scene/VRMLStrings.h"
#include "scene/cLight.h"
#include "scene/cPart.h"
#include "scene/cShaper.h"

// Runs a tree of placed groups by recursion: an operation deals with a group's own part and passes
// on to its children. A group's matrix takes its content into its parent's space, so boxes and
// meshes coming up are transformed by the child's matrix, while texture spaces going down gather
// the matrices on the way. The boxes are stored values: UpdateBBox must run after the content
// changes and before GetEmbeddingInfo or the VRML output reads them. Update, Purge and RemoveChild
// drop the engine nodes. Ownership runs strictly downwards, which is why adding and loading both
// check for repeats and self-reference.
IMPLEMENT_SERIAL(cGroup, cQLOobj, 100)

namespace {
// Indices into VRMLKeywordTable; they must stay in step with the order of that table, since the
// output takes its words purely by position.
constexpr int kKeyHeader = 0, kKeyLOD = 13, kKeySeparator = 33, kKeyAnchor = 36, kKeyInline = 37,
              kKeyOpen = 38, kKeyClose = 39, kKeyBracketOpen = 40, kKeyBracketClose = 41,
              kKeyRange = 52, kKeyCenter = 53, kKeyName = 107, kKeyBBoxSize = 112,
              kKeyBBoxCenter = 113;

// Every element of a loaded array must be of the class, non-null where the
// group would follow it, and listed once; none may be the group itself.
bool HoldsOnce(const cQLOobarray& array, const CRuntimeClass* type, bool allowNull,
               const cGroup* self) {
    const CObArray& objects = array.GetArray();
    for (int i = 0; i < objects.GetSize(); ++i) {
        CObject* element = objects.GetAt(i);
        if (!element) {
            if (!allowNull) return false;
            continue;
        }
        // A stream may refer back to the object being read, so the group can turn up in its own
        // array. Held there it would be its own child: traversals would not end and deletion would
        // come round to it again.
        if (element == self || !element->IsKindOf(type)) return false;
    }
    return HasNoRepeats(objects);
}

// The cast is unchecked. It relies on AddChild and AddLight taking typed pointers and on HoldsOnce
// testing the class of what was loaded; the index must already be in range.
template <class T> T* At(const cQLOobarray* array, int index) {
    return static_cast<T*>(array->GetArray().GetAt(index));
}

// A group made without arrays counts as empty, so loops bounded by this never touch the null
// array.
int Count(const cQLOobarray* array) {
    return array ? array->GetArray().GetSize() : 0;
}

Vector3 Centre(const BoundingBox& b) {
    return Vector3((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f,
                   (b.min.z + b.max.z) * 0.5f);
}
} // namespace

// Construction and destruction
cGroup::cGroup() : cGroup(0) {}

// With zero both array pointers stay null, as Serialize wants for its staging group. AddChild and
// AddLight refuse to work on such a group.
cGroup::cGroup(int createArrays) : cQLOobj(createArrays) {
    m_nKind = kGroupKind;
    m_box.SetEmpty();
    m_undeformed.SetEmpty();
    m_matrix.SetIdentity();
    m_inverse.SetIdentity();
    if (createArrays) {
        // A constructor that throws runs no destructor, so the first array is held by a smart
        // pointer until the second one exists too.
        auto children = std::make_unique<cQLOobarray>(1);
        auto lights = std::make_unique<cQLOobarray>(1);
        m_pChildren = children.release();
        m_pLights = lights.release();
    }
}

// Children are deleted first, while this group's node still exists for theirs to be detached from.
cGroup::~cGroup() {
    DeleteOwned();
    // The children took their own nodes off this one; the part's node goes with it.
    if (m_pSolidNode) {
        if (rwlNodeGetParent(m_pSolidNode)) rwlNodeDetach(m_pSolidNode);
        rwlDestroyNode(m_pSolidNode);
    }
    // ReleaseSolid keeps the matrix object for reuse by the next build, so it is destroyed here.
    if (m_pSolidMatrix) rwlDestroyMatrix(m_pSolidMatrix);
}

void cGroup::DeleteOwned() {
    for (cQLOobarray* array : {m_pChildren, m_pLights}) {
        if (!array) continue;
        CObArray& objects = array->GetArray();
        for (int i = 0; i < objects.GetSize(); ++i)
            delete objects.GetAt(i);
        // Emptied before the array itself is deleted, so an array flagged as owning its elements
        // finds none left to delete a second time.
        objects.RemoveAll();
    }
    delete m_pChildren;
    delete m_pLights;
    delete m_pShaper;
    delete m_pPart;
    delete m_pLODRanges;
    delete m_pLODLevels;
    m_pChildren = m_pLights = nullptr;
    m_pShaper = nullptr;
    m_pPart = nullptr;
    m_pLODRanges = m_pLODLevels = nullptr;
}

// Properties
void* cGroup::GetPropertyAddress(int id, int size) {
    // The base class answers first; an id it recognises never reaches the switch.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    constexpr int kPointer = static_cast<int>(sizeof(void*));
    void* pointer = nullptr;
    switch (id) {
    case PROPERTY_GROUP_PARENT:
        pointer = &m_pParent;
        break;
    case PROPERTY_GROUP_OWNER:
        pointer = &m_pOwner;
        break;
    case PROPERTY_GROUP_CHILDREN:
        pointer = &m_pChildren;
        break;
    case PROPERTY_GROUP_LIGHTS:
        pointer = &m_pLights;
        break;
    case PROPERTY_GROUP_PART:
        pointer = &m_pPart;
        break;
    case PROPERTY_GROUP_SHAPER:
        pointer = &m_pShaper;
        break;
    case PROPERTY_GROUP_LOD_RANGES:
        pointer = &m_pLODRanges;
        break;
    case PROPERTY_GROUP_LOD_LEVELS:
        pointer = &m_pLODLevels;
        break;
    case PROPERTY_GROUP_MATRIX:
        // The size must match exactly, as a guard against a caller reading or writing with the
        // wrong type: a request for the matrix with size 4 gets null, with size 64 the address.
        return size == 64 ? &m_matrix : nullptr;
    case PROPERTY_GROUP_INVERSE:
        return size == 64 ? &m_inverse : nullptr;
    case PROPERTY_GROUP_BOX:
        return size == 24 ? &m_box : nullptr;
    case PROPERTY_GROUP_UNDEFORMED:
        return size == 24 ? &m_undeformed : nullptr;
    case PROPERTY_GROUP_TRANSFORM:
        return size == 40 ? &m_transform : nullptr;
    case PROPERTY_GROUP_EXTRA:
        return size == 40 ? &m_extraTransform : nullptr;
    case PROPERTY_GROUP_HIDDEN:
        return size == 4 ? &m_bHidden : nullptr;
    case PROPERTY_GROUP_WORD37:
        return size == 4 ? &m_nWord37 : nullptr;
    case PROPERTY_GROUP_LOD:
        return size == 4 ? &m_bLOD : nullptr;
    default:
        return nullptr;
    }
    // For pointer properties the answer is the address of the member, not of the object it points
    // to. Writing through it replaces the pointer without deleting the old object.
    return size == kPointer ? pointer : nullptr;
}

// Children and relations
cGroup* cGroup::WalkUp() const {
    if (m_pParent) return m_pParent;
    return m_pOwner ? m_pOwner->GetGroup() : nullptr;
}

// The walk starts at this group, so it refuses itself as well as its ancestors, including those
// reached through an owner part. The children array must exist; AddChild tests that before
// calling.
bool cGroup::HoldsOrIsAncestor(const cGroup* candidate) const {
    for (const cGroup* g = this; g; g = g->WalkUp())
        if (g == candidate) return true;
    const CObArray& children = m_pChildren->GetArray();
    for (int i = 0; i < children.GetSize(); ++i)
        if (children.GetAt(i) == candidate) return true;
    return false;
}

// A child already held somewhere (or the internal group of a part) would be
// deleted twice, and this group or an ancestor would make a cycle.
int cGroup::AddChild(cGroup* child) {
    if (!child || !m_pChildren || child->m_pParent || child->m_pOwner || HoldsOrIsAncestor(child))
        ThrowException();
    // Added before the parent is set: if the array cannot grow, the child is still free and
    // remains the caller's.
    m_pChildren->GetArray().Add(child);
    child->m_pParent = this;
    return 0;
}

int cGroup::GetChildCount() const {
    return Count(m_pChildren);
}

cGroup* cGroup::GetChild(int index) const {
    if (index < 0 || index >= GetChildCount()) ThrowException();
    return At<cGroup>(m_pChildren, index);
}

// Hands the child back to the caller without deleting it. Later children move down: after removing
// index 1 of three, the former index 2 is found at 1. A loop that removes while counting upwards
// must allow for this.
int cGroup::RemoveChild(int index) {
    cGroup* child = GetChild(index);
    child->m_pParent = nullptr;
    m_pChildren->GetArray().RemoveAt(index);
    // The child's engine nodes were built under this group's node, so they are dropped and made
    // again wherever the child goes next.
    child->ReleaseSolid();
    return 0;
}

// Finds the child by address, not by name, and throws when this group does not hold it directly.
int cGroup::RemoveChildName(cGroup* child) {
    for (int i = 0; i < GetChildCount(); ++i)
        if (At<cGroup>(m_pChildren, i) == child) return RemoveChild(i);
    ThrowException();
}

// Ownership passes to this group, which deletes the light with its other content.
void cGroup::AddLight(cLight* light) {
    if (!light || !m_pLights) ThrowException();
    m_pLights->GetArray().Add(light);
}

void cGroup::SetLODArrays(cQLOfltarray* ranges, cQLOfltarray* levels) {
    // The comparison lets a caller pass back the current array to change just the other one,
    // without losing it.
    if (ranges != m_pLODRanges) delete m_pLODRanges;
    if (levels != m_pLODLevels) delete m_pLODLevels;
    m_pLODRanges = ranges;
    m_pLODLevels = levels;
}

// Transform
void cGroup::SetMatrix(const TransformRecord& record, int mode) {
    Matrix4 n, ninv;
    n.SetFromTransform(record);
    ninv.SetInverseFromTransform(record);
    // The products are built in locals, because the members are still being read as factors. An
    // unknown mode leaves the locals at the current values.
    Matrix4 matrix = m_matrix, inverse = m_inverse;
    switch (mode) {
    case MATRIX_REPLACE:
        matrix = n;
        inverse = ninv;
        break;
    case MATRIX_PRE:
        // The inverse of a product takes its factors in reverse order: for new N and current M,
        // the matrix becomes N x M and the inverse M' x N', where the mark means inverse.
        // MATRIX_POST mirrors this.
        n.Multiply(m_matrix, matrix);
        m_inverse.Multiply(ninv, inverse);
        break;
    case MATRIX_POST:
        m_matrix.Multiply(n, matrix);
        ninv.Multiply(m_inverse, inverse);
        break;
    default:
        break;
    }
    m_matrix = matrix;
    m_inverse = inverse;
    m_matrix.ToTransform(m_transform);
    m_inverse.ToTransform(m_inverseTransform);
    // The stored inverse is finally computed from the finished matrix; the inverse record just
    // above was taken from the composed inverse before this replaces it.
    m_matrix.Invert(m_inverse);
}

// Composes as SetMatrix does, but starts from a full matrix whose inverse has to be computed
// first, and keeps the composed inverse as the stored one.
void cGroup::Set4x4Matrix(const Matrix4& m, int mode) {
    Matrix4 minv;
    m.Invert(minv);
    Matrix4 matrix = m_matrix, inverse = m_inverse;
    switch (mode) {
    case MATRIX_REPLACE:
        matrix = m;
        inverse = minv;
        break;
    case MATRIX_PRE:
        m.Multiply(m_matrix, matrix);
        m_inverse.Multiply(minv, inverse);
        break;
    case MATRIX_POST:
        m_matrix.Multiply(m, matrix);
        minv.Multiply(m_inverse, inverse);
        break;
    default:
        break;
    }
    m_matrix = matrix;
    m_inverse = inverse;
    Matrix4 copy = m_matrix, copyInverse = m_inverse;
    copy.ToTransform(m_transform);
    copyInverse.ToTransform(m_inverseTransform);
}

void cGroup::GetEmbeddingInfo(int type, void* out) const {
    // The whole buffer is cleared, so out must have room for 64 bytes even for a 12-byte answer.
    std::memset(out, 0, kEmbeddingInfoSize);
    Matrix4 w = m_matrix, winv = m_inverse;
    // Each ancestor goes on the left of the matrix and on the right of the inverse. For group M
    // under P under G this gives G x P x M and M' x P' x G', the mark meaning inverse.
    for (const cGroup* a = WalkUp(); a; a = a->WalkUp()) {
        Matrix4 next;
        a->m_matrix.Multiply(w, next);
        w = next;
        winv.Multiply(a->m_inverse, next);
        winv = next;
    }
    switch (type) {
    case EMBED_ANGLES: {
        Vector3 angles;
        w.ToEulerAngles(angles);
        std::memcpy(out, &angles, sizeof angles);
        break;
    }
    case EMBED_TRANSFORM:
    case EMBED_INVERSE_RECORD: {
        Matrix4 copy = type == EMBED_TRANSFORM ? w : winv;
        TransformRecord record;
        copy.ToTransform(record);
        std::memcpy(out, &record, sizeof record);
        break;
    }
    case EMBED_MATRIX:
        std::memcpy(out, &w, sizeof w);
        break;
    case EMBED_INVERSE:
        std::memcpy(out, &winv, sizeof winv);
        break;
    case EMBED_BOX: {
        BoundingBox box;
        m_box.Transform(w, box);
        std::memcpy(out, &box, sizeof box);
        break;
    }
    case EMBED_CENTRE: {
        Vector3 c;
        // This is the centre of the group's own box carried through the matrix, not the centre of
        // the transformed box.
        w.TransformPoint(Centre(m_box), c);
        std::memcpy(out, &c, sizeof c);
        break;
    }
    default:
        break;
    }
}

// Maintenance
void cGroup::Update() {
    if (m_pPart) {
        // SetPart does not tell the part its group, so the link is made here, before the part
        // updates.
        m_pPart->SetGroup(this);
        m_pPart->Update();
    }
    for (int i = 0; i < GetChildCount(); ++i)
        At<cGroup>(m_pChildren, i)->Update();
    for (int i = 0; i < Count(m_pLights); ++i)
        if (cLight* light = At<cLight>(m_pLights, i)) light->Update();
    if (m_pShaper) m_pShaper->Update();
    // Comes last: the nodes describe the state before the update and are rebuilt from the new one
    // on the next build.
    ReleaseSolid();
}

// Updates just this group's own lights; those of child groups are reached through Update. Entries
// may be null, since loading accepts null lights.
void cGroup::UpdateLights() {
    for (int i = 0; i < Count(m_pLights); ++i)
        if (cLight* light = At<cLight>(m_pLights, i)) light->Update();
}

void cGroup::Purge() {
    if (m_pPart) m_pPart->Purge();
    ReleaseSolid();
    for (int i = 0; i < GetChildCount(); ++i)
        At<cGroup>(m_pChildren, i)->Purge();
}

void cGroup::UpdateBBox() {
    BoundingBox box;
    box.SetEmpty();
    if (m_pPart) box.ExtendByBox(*m_pPart->GetBBox());
    for (int i = 0; i < GetChildCount(); ++i) {
        cGroup* child = At<cGroup>(m_pChildren, i);
        // The child's box must be brought up to date before it is read, so the boxes are computed
        // from the leaves upwards.
        child->UpdateBBox();
        if (child->m_box.IsEmpty()) continue;
        BoundingBox placed;
        // A child's box is in the child's own space. With a part spanning 0 to 1 in x and a child
        // box of 0 to 1 moved by 5, the placed box is 5 to 6 and the union 0 to 6.
        child->m_box.Transform(child->m_matrix, placed);
        box.ExtendByBox(placed);
    }
    m_box = box;
    // Keeps the box before the deformer bends it; only m_box is changed below. A bent child was
    // already bent in its own call, so its deformed box is what counts here.
    m_undeformed = box;
    // An empty group has nothing to bend: its box stays empty.
    if (m_pShaper && m_pShaper->IsEnabled() && !box.IsEmpty()) m_pShaper->DeformBox(m_box);
}

void cGroup::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    if (m_pPart) m_pPart->ChangeMaterial(request, record);
    for (int i = 0; i < GetChildCount(); ++i)
        At<cGroup>(m_pChildren, i)->ChangeMaterial(request, record);
}

void cGroup::SetLOD(int level) {
    if (m_pPart) m_pPart->SetLOD(level);
    for (int i = 0; i < GetChildCount(); ++i)
        if (cGroup* child = At<cGroup>(m_pChildren, i)) child->SetLOD(level);
}

// The result is in this group's own space: the children's matrices are applied, this group's is
// not, so a caller placing it in the parent must do that. The smart pointers free partial results
// when something throws.
cPart* cGroup::CreateMesh() {
    std::unique_ptr<cPart> result(m_pPart ? m_pPart->CreateMesh() : nullptr);
    const MeshMergeHooks& hooks = GetMeshMergeHooks();
    for (int i = 0; i < GetChildCount(); ++i) {
        cGroup* child = At<cGroup>(m_pChildren, i);
        std::unique_ptr<cPart> mesh(child->CreateMesh());
        if (!mesh) continue;
        // The hooks are needed only once a child yields a mesh; a group with just a part works
        // without them.
        if (!hooks.transformVertices) ThrowException();
        hooks.transformVertices(mesh.get(), child->m_matrix);
        // The first child mesh becomes the result when there is no part mesh, so joining is needed
        // only from the second mesh onwards.
        if (!result) {
            result = std::move(mesh);
            continue;
        }
        if (!hooks.appendMesh) ThrowException();
        // The child mesh is freed at the end of this pass, so the hook must not keep a pointer
        // into it.
        hooks.appendMesh(result.get(), mesh.get());
    }
    return result.release();
}

void cGroup::PushTextureSpace(const BoundingBox& box, const Matrix4& matrix) {
    Matrix4 m;
    // The matrix passed in covers the levels above; this group's own is multiplied in here, so a
    // caller must not include it. The box goes down unchanged.
    matrix.Multiply(m_matrix, m);
    if (m_pPart) m_pPart->SetTextureSpace(box, m);
    for (int i = 0; i < GetChildCount(); ++i)
        At<cGroup>(m_pChildren, i)->PushTextureSpace(box, m);
}

// Archive image. What is read is staged in a group of its own and swapped in
// at the end, so that a refused stream leaves this group as it was and every
// object read is deleted once.
void cGroup::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        // The version leads the image and the order of the fields below is the format: the reading
        // half must match it, and a new field needs a higher version and a test when reading.
        ar << kGroupVersion;
        ar.WriteObject(m_pChildren);
        ar.WriteObject(m_pLights);
        ar << m_box << m_transform << m_inverseTransform << m_extraTransform << m_matrix
           << m_inverse << m_bHidden << m_nWord37;
        ar.WriteObject(m_pPart);
        ar.WriteObject(m_pShaper);
        ar << m_bLOD;
        ar.WriteObject(m_pLODRanges);
        ar.WriteObject(m_pLODLevels);
        return;
    }
    int32_t version = 0;
    ar >> version;
    // Its destructor frees whatever was read if any later step throws, and its defaults stand in
    // for fields an older image lacks.
    cGroup staged(0);
    auto readArray = [&](cQLOobarray*& field, const CRuntimeClass* type, bool allowNull) {
        std::unique_ptr<cQLOobarray> array(
            static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
        // Until this check passes, the smart pointer still holds the array, so a refusal never
        // lets the group delete elements that are repeated or of the wrong class.
        if (array && !HoldsOnce(*array, type, allowNull, this))
            CArchiveException::Throw(CArchiveException::badIndex);
        // The group deletes the elements whatever the array's flag says; on
        // a refusal it keeps (and deletes) just the ones it took.
        field = array.release();
        // The array is put in the staged group before it takes its elements, so that group cleans
        // up if the taking fails.
        if (field && !field->OwnsElements()) field->TakeElements(ar);
    };
    // Children may not be null because traversals use them untested; lights may, because their
    // loops test each entry.
    readArray(staged.m_pChildren, RUNTIME_CLASS(cGroup), false);
    readArray(staged.m_pLights, RUNTIME_CLASS(cLight), true);
    ar >> staged.m_box >> staged.m_transform >> staged.m_inverseTransform;
    // A version 1 image has neither this record nor the level-of-detail fields, a version 2 image
    // lacks only the latter.
    if (version >= 2) ar >> staged.m_extraTransform;
    ar >> staged.m_matrix >> staged.m_inverse >> staged.m_bHidden >> staged.m_nWord37;
    staged.m_pPart = static_cast<cPart*>(ar.ReadOwnedObject(RUNTIME_CLASS(cPart)));
    staged.m_pShaper = static_cast<cShaper*>(ar.ReadOwnedObject(RUNTIME_CLASS(cShaper)));
    if (version >= 3) {
        ar >> staged.m_bLOD;
        staged.m_pLODRanges =
            static_cast<cQLOfltarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOfltarray)));
        staged.m_pLODLevels =
            static_cast<cQLOfltarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOfltarray)));
    }
    // Swap every archived field; the old ones go with the staged group.
    std::swap(m_pChildren, staged.m_pChildren);
    std::swap(m_pLights, staged.m_pLights);
    std::swap(m_pPart, staged.m_pPart);
    std::swap(m_pShaper, staged.m_pShaper);
    std::swap(m_pLODRanges, staged.m_pLODRanges);
    std::swap(m_pLODLevels, staged.m_pLODLevels);
    // These own nothing, so copying is enough. The undeformed box is not part of the image;
    // UpdateBBox computes it.
    m_box = staged.m_box;
    m_transform = staged.m_transform;
    m_inverseTransform = staged.m_inverseTransform;
    m_extraTransform = staged.m_extraTransform;
    m_matrix = staged.m_matrix;
    m_inverse = staged.m_inverse;
    m_bHidden = staged.m_bHidden;
    m_nWord37 = staged.m_nWord37;
    m_bLOD = staged.m_bLOD;
    // Links upwards are not archived, so they are restored once the objects are in their final
    // holder.
    if (m_pPart) m_pPart->SetGroup(this);
    for (int i = 0; i < GetChildCount(); ++i)
        At<cGroup>(m_pChildren, i)->m_pParent = this;
}

CArchive& operator>>(CArchive& ar, cGroup*& group) {
    group = static_cast<cGroup*>(ar.ReadObject(RUNTIME_CLASS(cGroup)));
    return ar;
}

// VRML output
void cGroup::OutputContent(CStdioFile* file, int indent, cQLOobj* context, bool withLevel,
                           int level) {
    if (m_pPart) {
        // Set immediately before writing, so the part gives out the geometry of the chosen level.
        // For a child, SetLOD reaches its whole subtree before it is written.
        if (withLevel) m_pPart->SetLOD(level);
        m_pPart->OutputVRML(file, indent, context);
    }
    for (int i = 0; i < GetChildCount(); ++i) {
        cGroup* child = At<cGroup>(m_pChildren, i);
        if (withLevel) child->SetLOD(level);
        child->OutputVRML(file, indent, context);
    }
}

// Writes a reference with the box into the current file, then the content into a file of its own.
// The matrix and lights stay with the caller's file and are not repeated. The name must already
// have passed the check in OutputVRML.
void cGroup::OutputInline(CStdioFile* file, int indent, const CString& name, cQLOobj* context,
                          bool withLevel, int level) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    // A box from 0 to 2 along an axis is written as size 2 and centre 1.
    const Vector3 size = m_box.max - m_box.min;
    const Vector3 centre = Centre(m_box);
    WriteVRMLLine(file, indent, line, "%s %s\n", k[kKeyInline], k[kKeyOpen]);
    WriteVRMLLine(file, indent + 1, line, "%s %s\n", k[kKeyName],
                  QuotedVRML(name.GetString()).c_str());
    WriteVRMLLine(file, indent + 1, line, "%s %1.3f %1.3f %1.3f\n", k[kKeyBBoxSize],
                  static_cast<double>(size.x), static_cast<double>(size.y),
                  static_cast<double>(size.z));
    WriteVRMLLine(file, indent + 1, line, "%s %1.3f %1.3f %1.3f\n", k[kKeyBBoxCenter],
                  static_cast<double>(centre.x), static_cast<double>(centre.y),
                  static_cast<double>(centre.z));
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
    // Creating truncates an existing file of that name. Nested groups with inline files of their
    // own open theirs while this one is still open.
    CStdioFile out(name.GetString(), CFile::modeCreate | CFile::modeWrite);
    WriteVRMLLine(&out, 0, line, "%s\n", k[kKeyHeader]);
    WriteVRMLLine(&out, 0, line, "%s %s\n", k[kKeySeparator], k[kKeyOpen]);
    OutputContent(&out, 0, context, withLevel, level);
    WriteVRMLLine(&out, 0, line, "%s \n", k[kKeyClose]);
    out.Close();
}

void cGroup::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    // A level of detail needs its ranges and a first level; without them the
    // content is written plainly.
    const bool lod = m_bLOD && m_pLODRanges && m_pLODLevels && m_pLODLevels->GetSize() > 0;
    int level = 0;
    if (lod) {
        // Levels are stored as floats and the cast drops any fraction. Only the first level is
        // written, whatever the number of entries.
        float first = 0.0f;
        m_pLODLevels->GetAt(0, &first);
        level = static_cast<int>(first);
    }
    // The inline file's name, checked before anything is written.
    CString inlineName;
    if (m_bVRMLInline && !m_strVRMLInlineFile.IsEmpty()) {
        std::string name = m_strVRMLInlineFile.GetString();
        if (!IsPlainFileName(name)) ThrowException();
        if (lod) {
            // The level goes before the extension: "car.wrl" at level 2 becomes "car2.wrl". A name
            // without the extension gains it, and anything after its first occurrence is dropped.
            const size_t at = name.find(".wrl");
            if (at != std::string::npos) name.erase(at);
            char digits[16];
            std::snprintf(digits, sizeof digits, "%1d", level);
            name += digits;
            name += ".wrl";
            // Checked again because the name has just been rebuilt.
            if (!IsPlainFileName(name)) ThrowException();
        }
        inlineName = name.c_str();
    }

    // The indent of the separator: one deeper inside an anchor, and back at its starting value for
    // the closing comment.
    int a = indent;
    WriteVRMLLine(file, a, line, "# group start %d\n", a);
    if (m_bVRMLAnchor) {
        WriteVRMLLine(file, a, line, "%s %s \n", k[kKeyAnchor], k[kKeyOpen]);
        ++a;
        WriteVRMLLine(file, a, line, "%s %s \n", k[kKeyName],
                      QuotedVRML(m_strVRMLAnchor.GetString()).c_str());
    }
    WriteVRMLLine(file, a, line, "%s %s\n", k[kKeySeparator], k[kKeyOpen]);
    // The matrix comes first inside the separator, since in VRML a transform acts on what follows
    // it; the lights and content are thus placed by it, and the separator ends its effect.
    m_matrix.WriteVRML(file, a + 1);
    for (int i = 0; i < Count(m_pLights); ++i)
        if (cLight* light = At<cLight>(m_pLights, i)) light->OutputVRML(file, a + 1, nullptr);

    if (lod) {
        WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyLOD], k[kKeyOpen]);
        WriteVRMLLine(file, a + 2, line, "%s %s \n", k[kKeyRange], k[kKeyBracketOpen]);
        // One value per line with a trailing comma: ranges 10 and 50 give two lines between the
        // brackets.
        for (int i = 0; i < m_pLODRanges->GetSize(); ++i) {
            float value = 0.0f;
            m_pLODRanges->GetAt(i, &value);
            WriteVRMLLine(file, a + 3, line, "%f, \n", static_cast<double>(value));
        }
        WriteVRMLLine(file, a + 2, line, "%s\n", k[kKeyBracketClose]);
        const Vector3 c = Centre(m_box);
        WriteVRMLLine(file, a + 2, line, "%s %1.3f %1.3f %1.3f\n", k[kKeyCenter],
                      static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z));
        // With inlining on but no file name, neither branch runs and the node is closed without
        // content; the same holds without levels of detail below.
        if (!m_bVRMLInline)
            OutputContent(file, a + 1, context, true, level);
        else if (!inlineName.IsEmpty())
            OutputInline(file, a + 1, inlineName, context, true, level);
        WriteVRMLLine(file, a + 1, line, "%s \n", k[kKeyClose]);
    } else if (!m_bVRMLInline) {
        OutputContent(file, a + 1, context, false, 0);
    } else if (!inlineName.IsEmpty()) {
        OutputInline(file, a + 1, inlineName, context, false, 0);
    }

    WriteVRMLLine(file, a, line, "%s\n", k[kKeyClose]);
    // Nodes close in the reverse order of opening: the separator first, then the anchor at the
    // outer indent.
    if (m_bVRMLAnchor) {
        --a;
        WriteVRMLLine(file, a, line, "%s\n", k[kKeyClose]);
    }
    WriteVRMLLine(file, a, line, "# group end %d\n", a);
}
