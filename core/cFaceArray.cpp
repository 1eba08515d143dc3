/*
 * Holds face data as a table of parallel 16-bit arrays, where a bit mask decides which of the
 * slots are filled. Creation, format changes and archiving go through shared member-table helpers,
 * all driven by one layout record. The face count has no field of its own: it is read from the
 * first filled slot, so resizing has to reach every filled slot to keep the arrays in step.
 * Creation, loading and destruction clear the table through the same deletion path, which nulls
 * each slot and can therefore run again on a table already emptied.
 */
#include "core/cFaceArray.h"

#include <algorithm>

#include "core/MemberTable.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/TryScope.h"

IMPLEMENT_SERIAL(cFaceArray, cQLOobj, 100)

namespace {
constexpr int32_t kFaceKind = 7;
constexpr int32_t kFaceVersion = 1;

// Slots 1 to 3 carry 6, that is 2 | 4, because triangles and quads share corners A, B and C; slot
// 4 carries only 4, the extra corner D of a quad. Format 2 thus fills slots 1 to 3 and format 4
// fills slots 1 to 4.
constexpr int32_t kComponentMasks[kFaceComponentCount] = {
    1, 6, 6, 6, 4, 0, 0, 0, 0, 0, 8, 0x10000, 0x20000, 0x40000, 0x80000};

std::unique_ptr<cQLOwordarray> NewComponent(int count) {
    auto component = std::make_unique<cQLOwordarray>(0);
    if (count) component->SetSize(count);
    return component;
}

constexpr MemberTableLayout kComponentTable = {
    kFaceVersion, kFaceComponentCount, kComponentMasks, RUNTIME_CLASS(cQLOwordarray),
    [](int count) -> std::unique_ptr<cQLOarray> { return NewComponent(count); }};
} // namespace

const int32_t* GetFaceComponentMasks() {
    return kComponentMasks;
}

// Construction and destruction
cFaceArray::cFaceArray(int create) : cQLOobj(0) {
    m_nKind = kFaceKind;
    if (create) m_components.SetSize(kFaceComponentCount);
}
cFaceArray::cFaceArray(int mask, int count) : cQLOobj(0) {
    m_nKind = kFaceKind;
    CreateComponents(mask, count);
}
cFaceArray::~cFaceArray() {
    DeleteComponents();
}

// Component table
void cFaceArray::CreateComponents(int mask, int count) {
    DeleteComponents();
    m_nFormat = mask;
    m_components.SetSize(kFaceComponentCount);
    // The table has just been emptied, so 0 is passed as the present mask and each slot the new
    // mask selects counts as one to create.
    TryWithCleanup([&] { ChangeTableMembers(m_components, kComponentTable, 0, mask, count); },
                   [&] { DeleteComponents(); });
}
void cFaceArray::DeleteComponents() {
    for (int i = 0; i < m_components.GetSize(); ++i)
        RemoveComponent(i);
}
void cFaceArray::SetFormat(int mask) {
    // New components take the face count from before the change.
    const int count = GetCount();
    // An object made with create 0 has a table without slots; they must exist before components
    // can be placed in them.
    if (m_components.GetSize() < kFaceComponentCount) m_components.SetSize(kFaceComponentCount);
    TryWithCleanup(
        [&] { ChangeTableMembers(m_components, kComponentTable, m_nFormat, mask, count); },
        [&] { DeleteComponents(); });
    // Stored only once the change has succeeded, since the helper needs the old mask to tell which
    // slots differ.
    m_nFormat = mask;
}
void cFaceArray::RemoveComponent(int i) {
    // The old component is destroyed when this pointer leaves scope, after the slot is null, so
    // the table never points at a deleted object and a second call deletes nothing.
    std::unique_ptr<CObject> owned(m_components.GetAt(i));
    m_components.SetAt(i, nullptr);
}
cQLOwordarray* cFaceArray::GetComponent(int i) const {
    // The range test also covers a table without slots, which answers null for every index.
    if (i < 0 || i >= m_components.GetSize()) return nullptr;
    return static_cast<cQLOwordarray*>(m_components.GetAt(i));
}
// One component can speak for the rest because all are kept at the same length. With format 8
// alone, slots 0 to 9 are null and the count comes from slot 10.
int cFaceArray::GetCount() const {
    for (int i = 0; i < m_components.GetSize(); ++i)
        if (const cQLOwordarray* component = GetComponent(i)) return component->GetSize();
    return 0;
}
// With no component present there is nothing to hold the count, so GetCount still answers 0
// afterwards.
int cFaceArray::SetSize(int count) {
    for (int i = 0; i < m_components.GetSize(); ++i)
        if (cQLOwordarray* component = GetComponent(i)) component->SetSize(count);
    return 1;
}

// Accessors
uint16_t cFaceArray::GetValue(int component, int face) const {
    return Component(component)[face];
}
void cFaceArray::SetValue(int component, int face, uint16_t value) {
    Component(component)[face] = value;
}
// Works for quads as well, giving their first three corners.
void cFaceArray::GetTri(int face, FaceTri& out) const {
    out.Set(Component(1)[face], Component(2)[face], Component(3)[face]);
}
void cFaceArray::SetTri(int face, const FaceTri& tri) {
    Component(1)[face] = tri.a;
    Component(2)[face] = tri.b;
    Component(3)[face] = tri.c;
}
// Slot 4 is filled only when the format has bit 4, so the caller must know that the faces are
// quads.
void cFaceArray::GetQuad(int face, FaceQuad& out) const {
    out.Set(Component(1)[face], Component(2)[face], Component(3)[face], Component(4)[face]);
}
void cFaceArray::SetQuad(int face, const FaceQuad& quad) {
    Component(1)[face] = quad.a;
    Component(2)[face] = quad.b;
    Component(3)[face] = quad.c;
    Component(4)[face] = quad.d;
}

// Copy
void cFaceArray::CopyFrom(const cFaceArray& source) {
    const int count = source.GetCount();
    // The array is never shrunk: with 10 faces here and 4 in the source, faces 4 to 9 keep their
    // values.
    if (GetCount() < count) SetSize(count);
    for (int i = 0; i < m_components.GetSize(); ++i) {
        cQLOwordarray* to = GetComponent(i);
        const cQLOwordarray* from = source.GetComponent(i);
        if (!to || !from || count == 0) continue;
        std::copy(from->GetArray().GetData(), from->GetArray().GetData() + count,
                  to->GetArray().GetData());
    }
}

// Properties
int cFaceArray::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_FACE_FORMAT && size == static_cast<int>(sizeof(m_nFormat))) {
        int32_t mask;
        // The value goes through a local and SetFormat, not straight into the field, so that the
        // components change along with the mask.
        CopyPropertyIn(&mask, data, size);
        SetFormat(mask);
        return kPropertyOk;
    }
    return cQLOobj::SetProperty(id, data, size);
}
void* cFaceArray::GetPropertyAddress(int id, int size) {
    // The base class is asked first, so an id it answers takes precedence.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_FACE_FORMAT && size == static_cast<int>(sizeof(m_nFormat)))
        return &m_nFormat;
    return nullptr;
}

// Archive image: version, component count, mask, then each component as an
// object. Loading refuses what the vertex array's loader refuses: a count
// other than 15, another class, disagreement with the mask or the face count,
// and a component stored before.
void cFaceArray::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        StoreMemberTable(ar, kComponentTable, m_nFormat, m_components);
        return;
    }
    // The header is read before the old components go, so an exception raised by it leaves them in
    // place.
    const int32_t mask = LoadMemberTableHeader(ar, kComponentTable);
    DeleteComponents();
    m_components.SetSize(kFaceComponentCount);
    TryWithCleanup([&] { LoadMemberTableMembers(ar, kComponentTable, mask, m_components); },
                   [&] {
                       DeleteComponents();
                       // The mask is cleared too, so that after a failed load it agrees with the
                       // empty table.
                       m_nFormat = 0;
                   });
    m_nFormat = mask;
}

CArchive& operator>>(CArchive& ar, cFaceArray*& array) {
    array = static_cast<cFaceArray*>(ar.ReadObject(RUNTIME_CLASS(cFaceArray)));
    return ar;
}
