// The mesh: construction, the arrays and their properties, counts, the
// archive image, Update, copies and the geometric helpers the other mesh
// files share.
#include "geometry/cMesh.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/Matrix4.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "scene/MeshMergeHooks.h"

// The 100 is the class schema that the archive checks. The layout inside the record has its own
// number, kMeshVersion, which Serialize writes and reads.
IMPLEMENT_SERIAL(cMesh, cPart, 100)

namespace {
// The mesh's merge hooks, registered when the module loads.
void TransformMeshVertices(cPart* mesh, const Matrix4& matrix) {
    // The cast is unchecked, so the hooks may be called only with parts that really are meshes.
    static_cast<cMesh*>(mesh)->TransformVertices(matrix);
}

void AppendWholeMesh(cPart* target, cPart* source) {
    auto* to = static_cast<cMesh*>(target);
    const auto* from = static_cast<const cMesh*>(source);
    // Bases equal to the target's present counts place the source behind what is there, and
    // AppendMesh grows the arrays to fit. Only three corners per face are carried over, so
    // quadrilaterals have to be split beforehand.
    to->AppendMesh(*from, to->GetVertexCount(), to->GetFaceCount(), from->GetVertexCount(),
                   from->GetFaceCount());
}

// The constant exists for its initializer, which hands over the two hooks during static
// initialization.
const bool kMergeHooksRegistered = [] {
    SetMeshMergeHooks({&TransformMeshVertices, &AppendWholeMesh});
    return true;
}();
} // namespace

// Construction
cMesh::cMesh() {
    // No arrays are created here; Serialize or the setters supply them.
    InitDefaults();
}

cMesh::cMesh(int vertexFormat, int faceFormat, int faceNormalFormat, int vertexCount, int faceCount)
    : cPart(1) {
    InitDefaults();
    // Tested before anything is allocated. The limit applies to vertices because face corners are
    // stored as 16-bit indices.
    if (vertexCount < 0 || faceCount < 0 || vertexCount > kMaxMeshVertices) ThrowException();
    // The destructor does not run when a constructor throws, so local owners hold the arrays until
    // all three exist. Only then are they released to the members.
    auto vertices = std::make_unique<cVertArray>(vertexFormat, vertexCount);
    auto faces = std::make_unique<cFaceArray>(faceFormat, faceCount);
    auto normals = std::make_unique<cVertArray>(faceNormalFormat, faceCount);
    m_pVertices = vertices.release();
    m_pFaces = faces.release();
    m_pFaceNormals = normals.release();
    // With this bit set all faces are triangles and GetFaceSize needs no count per face. Format 5
    // lacks the bit, so its face sizes come from the count component.
    if (faceFormat & 2) m_nVertsPerFace = 3;
    // Formats 18 (16 + 2) and 26 (16 + 8 + 2) both carry this bit, which stands for the u and v
    // channels.
    if (vertexFormat & 0x10) m_nMapping = MAPPING_GENERATOR;
}

void cMesh::InitDefaults() {
    m_nKind = kMeshKind;
    (void)kMergeHooksRegistered;
}

cMesh::~cMesh() {
    DeleteArrays();
}

void cMesh::DeleteArrays() {
    delete m_pVertices;
    delete m_pFaces;
    delete m_pFaceNormals;
    delete m_pSaved;
    // Cleared after deletion, so a second call has nothing left to delete.
    m_pVertices = nullptr;
    m_pFaces = nullptr;
    m_pFaceNormals = nullptr;
    m_pSaved = nullptr;
}

void cMesh::SetVertices(cVertArray* vertices) {
    // The mesh takes ownership of the array passed in. Without this test, setting the present
    // array again would delete it and keep a dangling pointer. SetFaces and SetFaceNormals follow
    // the same rule.
    if (vertices == m_pVertices) return;
    delete m_pVertices;
    m_pVertices = vertices;
}

void cMesh::SetFaces(cFaceArray* faces) {
    if (faces == m_pFaces) return;
    delete m_pFaces;
    m_pFaces = faces;
}

void cMesh::SetFaceNormals(cVertArray* normals) {
    if (normals == m_pFaceNormals) return;
    delete m_pFaceNormals;
    m_pFaceNormals = normals;
}

// Properties
int cMesh::SetProperty(int id, const void* data, int size) {
    if ((id == PROPERTY_MESH_VERTICES || id == PROPERTY_MESH_FACES ||
         id == PROPERTY_MESH_FACE_NORMALS) &&
        size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        // The data is an untyped buffer that holds a pointer; copying the bytes reads it without
        // assuming any alignment.
        std::memcpy(&object, data, sizeof object);
        const CRuntimeClass* type =
            id == PROPERTY_MESH_FACES ? RUNTIME_CLASS(cFaceArray) : RUNTIME_CLASS(cVertArray);
        // A null pointer or an object of the wrong class is refused before the base class gets to
        // store it.
        if (!object || !object->IsKindOf(type)) return kPropertyUnknown;
        // One array in two places would be deleted twice.
        const CObject* own[3] = {m_pVertices, m_pFaces, m_pFaceNormals};
        // Relies on the three property ids being consecutive, in the order of the own array above.
        const int slot = id - PROPERTY_MESH_VERTICES;
        // The slot being set is left out of the comparison, so assigning an array to the place it
        // already holds is accepted.
        for (int i = 0; i < 3; ++i)
            if (i != slot && own[i] == object) return kPropertyUnknown;
        if (id == PROPERTY_MESH_VERTICES &&
            static_cast<cVertArray*>(object)->GetCount() > kMaxMeshVertices)
            return kPropertyUnknown;
    }
    return cPart::SetProperty(id, data, size);
}

void* cMesh::GetPropertyAddress(int id, int size) {
    // The base class is asked first; the ids below are reached only when it has no field for the
    // id and size.
    if (void* field = cPart::GetPropertyAddress(id, size)) return field;
    constexpr int pointer = static_cast<int>(sizeof(void*));
    switch (id) {
    case PROPERTY_MESH_VERTICES:
        // This is the address of the member pointer, not of the array, so the size must be that of
        // a pointer.
        return size == pointer ? static_cast<void*>(&m_pVertices) : nullptr;
    case PROPERTY_MESH_FACES:
        return size == pointer ? static_cast<void*>(&m_pFaces) : nullptr;
    case PROPERTY_MESH_FACE_NORMALS:
        return size == pointer ? static_cast<void*>(&m_pFaceNormals) : nullptr;
    case PROPERTY_MESH_FLAGS:
        return size == 4 ? &m_nMeshFlags : nullptr;
    default:
        return nullptr;
    }
}

// Counts
int cMesh::GetVertexCount() const {
    // A missing array counts as empty, so the counts can be asked for before any arrays are set.
    return m_pVertices ? m_pVertices->GetCount() : 0;
}

int cMesh::GetFaceCount() const {
    return m_pFaces ? m_pFaces->GetCount() : 0;
}

void cMesh::SetCounts(int vertexCount, int faceCount) {
    // All tests come before the first resize, so a refused request leaves the three arrays as they
    // were.
    if (vertexCount < 0 || faceCount < 0 || vertexCount > kMaxMeshVertices) ThrowException();
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    m_pVertices->SetSize(vertexCount);
    m_pFaces->SetSize(faceCount);
    // Face normals are kept one per face, so they are resized together with the faces.
    m_pFaceNormals->SetSize(faceCount);
}

int cMesh::GetFaceSize(int face) const {
    // A nonzero m_nVertsPerFace holds for every face and overrides the count component. With 0
    // each face carries its own count, and without that component the size reads as 0.
    if (m_nVertsPerFace != 0) return m_nVertsPerFace;
    const cQLOwordarray* counts = m_pFaces->GetComponent(kMeshComponentCount);
    return counts ? counts->GetArray().GetAt(face) : 0;
}

bool cMesh::IsFaceValid(int face) const {
    // Each call builds a new view. To test all faces, CheckFaces builds one view and uses it
    // throughout.
    const MeshView view(*this);
    return view.IsValid(face);
}

void cMesh::CheckArrays() const {
    if (!MeshView(*this).usable) ThrowException();
}

void cMesh::CheckFaces() const {
    const MeshView view(*this);
    if (!view.usable) ThrowException();
    // Face normals are written only into the normal channels.
    if (m_pFaceNormals->GetChannel(kMeshChannelNormal) &&
        m_pFaceNormals->GetCount() < view.faceCount)
        ThrowException();
    // Run this before code that follows corner indices: FaceCentre and ComputeFaceNormal do not
    // test them.
    if (!view.AllValid()) ThrowException();
}

int cMesh::GetTriangleCount() const {
    const int faces = GetFaceCount();
    if (m_nVertsPerFace == 3) return faces;
    if (m_nVertsPerFace == 4) return 2 * faces;
    int triangles = 0;
    for (int f = 0; f < faces; ++f)
        triangles += GetFaceSize(f) == 3 ? 1 : 2;
    return triangles;
}

// Archive image
void cMesh::Serialize(CArchive& ar) {
    cPart::Serialize(ar);
    if (ar.IsStoring()) {
        // Version and flag come first because the reader needs both to know whether arrays or only
        // their formats follow.
        ar << kMeshVersion << m_bGeometryStored;
        if (m_bGeometryStored) {
            ar.WriteObject(m_pVertices);
            ar.WriteObject(m_pFaces);
        } else {
            // Only the formats are kept, with 0 for a missing array; on loading, empty arrays are
            // made from them.
            ar << static_cast<int32_t>(m_pVertices ? m_pVertices->GetFormat() : 0)
               << static_cast<int32_t>(m_pFaces ? m_pFaces->GetFormat() : 0);
        }
        // The two 16-bit casts fix the stored width and must match the uint16_t variables used for
        // reading. Of the face normals only the format is saved.
        ar << m_nMeshFlags << m_nVertsPerFace << static_cast<int16_t>(m_bOneNormal)
           << static_cast<int16_t>(m_nReserved)
           << static_cast<int32_t>(m_pFaceNormals ? m_pFaceNormals->GetFormat() : 0);
        return;
    }
    // Images older than version 2 have no flag, so stored starts at 1 and their arrays are read.
    int32_t version = 0, stored = 1;
    ar >> version;
    if (version >= 2) ar >> stored;
    // Everything is read into locals first. If the archive throws midway, the mesh still has its
    // previous arrays and settings.
    std::unique_ptr<cVertArray> vertices;
    std::unique_ptr<cFaceArray> faces;
    // Before version 3 the arrays are present whatever the flag says; only from version 3 on can
    // formats take their place.
    if (stored || version < 3) {
        vertices.reset(static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
        faces.reset(static_cast<cFaceArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cFaceArray))));
    } else {
        int32_t vertexFormat = 0, faceFormat = 0;
        ar >> vertexFormat >> faceFormat;
        vertices = std::make_unique<cVertArray>(vertexFormat, 0);
        faces = std::make_unique<cFaceArray>(faceFormat, 0);
    }
    // A null object in the archive becomes an empty array of format 0, so a loaded mesh has all
    // its arrays.
    if (!vertices) vertices = std::make_unique<cVertArray>(0, 0);
    if (!faces) faces = std::make_unique<cFaceArray>(0, 0);
    if (vertices->GetCount() > kMaxMeshVertices)
        CArchiveException::Throw(CArchiveException::badSchema);
    int32_t flags = 0, perFace = 0, normalFormat = 0;
    uint16_t oneNormal = 0, reserved = 0;
    ar >> flags >> perFace >> oneNormal >> reserved >> normalFormat;
    // Sized to one normal per face but not computed; Update fills them in.
    auto normals = std::make_unique<cVertArray>(normalFormat, faces->GetCount());
    // From here on the values read replace the old ones, and each setter deletes the array it
    // replaces.
    SetVertices(vertices.release());
    SetFaces(faces.release());
    SetFaceNormals(normals.release());
    delete m_pSaved;
    m_pSaved = nullptr;
    m_bGeometryStored = stored;
    m_nMeshFlags = flags;
    m_nVertsPerFace = perFace;
    m_bOneNormal = oneNormal;
    m_nReserved = reserved;
}

CArchive& operator>>(CArchive& ar, cMesh*& mesh) {
    mesh = static_cast<cMesh*>(ar.ReadObject(RUNTIME_CLASS(cMesh)));
    return ar;
}

// Update
void cMesh::Update() {
    if (!m_pFaceNormals) ThrowException();
    const int faces = GetFaceCount();
    // Must come before CheckFaces, which raises when a normal channel is shorter than the face
    // count.
    if (m_pFaceNormals->GetCount() != faces) m_pFaceNormals->SetSize(faces);
    CheckFaces();
    const int vertices = GetVertexCount();
    m_bbox.SetEmpty();
    if (vertices == 0) {
        // A mesh without vertices gets half extents of 1 instead of keeping the empty box.
        m_bbox.SetHalfExtents(Vector3(1.0f));
    } else {
        const PositionChannels p(*m_pVertices);
        for (int i = 0; i < vertices; ++i)
            m_bbox.ExtendByPoint(Vector3(p.x[i], p.y[i], p.z[i]));
    }
    // When the bulk computation returns false, the normals are worked out face by face instead.
    // Without a normal channel both are skipped.
    if (m_pFaceNormals->GetChannel(kMeshChannelNormal) && !ComputeFaceNormalsChecked(*this))
        for (int f = 0; f < faces; ++f)
            ComputeFaceNormal(f);
    // Called last, so the base class sees the finished box and normals.
    cPart::Update();
}

// Copies
void cMesh::CopyMeshSettingsTo(cMesh& other) const {
    other.m_nMeshFlags = m_nMeshFlags;
    other.m_bOneNormal = m_bOneNormal;
    other.m_singleNormal = m_singleNormal;
    other.m_nReserved = m_nReserved;
    // Has to travel with the faces: the constructor derives it from the format alone, which says
    // nothing about a mesh whose setting was changed later.
    other.m_nVertsPerFace = m_nVertsPerFace;
}

cQLOobj* cMesh::Duplicate() {
    // Raises for unusable arrays before they are dereferenced below.
    CheckArrays();
    auto copy = std::make_unique<cMesh>(m_pVertices->GetFormat(), m_pFaces->GetFormat(),
                                        m_pFaceNormals->GetFormat(), m_pVertices->GetCount(),
                                        m_pFaces->GetCount());
    copy->m_pVertices->CopyFrom(*m_pVertices);
    copy->m_pFaces->CopyFrom(*m_pFaces);
    copy->m_pFaceNormals->CopyFrom(*m_pFaceNormals);
    // The face normals follow the face count, however long the source's were.
    copy->m_pFaceNormals->SetSize(copy->m_pFaces->GetCount());
    CopyMeshSettingsTo(*copy);
    // A copy is a plain mesh: whatever it is saved as must keep its geometry.
    copy->m_bGeometryStored = 1;
    return copy.release();
}

cPart* cMesh::CreateMesh() {
    // The qualified call bypasses any override of Duplicate, so the copy is a plain cMesh and the
    // cast holds.
    std::unique_ptr<cMesh> copy(static_cast<cMesh*>(cMesh::Duplicate()));
    // Works on the copy, so this mesh keeps its quadrilaterals.
    copy->Triangulate();
    return copy.release();
}

// Geometry helpers
void cMesh::TransformVertices(const Matrix4& matrix) {
    CheckArrays();
    const int count = GetVertexCount();
    // Left before the channels are fetched, as empty arrays may have no storage.
    if (count == 0) return;
    // The channels point into the vertex array, so the loop changes it in place. Normals and
    // bounding box are not touched; Update brings the face normals and the box up to date.
    const PositionChannels p(*m_pVertices);
    for (int i = 0; i < count; ++i) {
        Vector3 out;
        TransformAffine(matrix, Vector3(p.x[i], p.y[i], p.z[i]), out);
        p.x[i] = out.x;
        p.y[i] = out.y;
        p.z[i] = out.z;
    }
}

Vector3 cMesh::FaceCentre(int face) const {
    const int corners = GetFaceSize(face);
    Vector3 sum;
    for (int c = 0; c < corners; ++c) {
        Vector3 p;
        // Corner indices start at component 1, hence 1 + c.
        m_pVertices->GetPoint(m_pFaces->GetValue(1 + c, face), p);
        sum += p;
    }
    // Guards the division for a face whose size reads as 0.
    return corners > 0 ? sum * (1.0f / static_cast<float>(corners)) : sum;
}

Vector3 cMesh::ComputeFaceNormal(int face) {
    Vector3 p0, p1, p2;
    // Only the first three corners are used, so for a quadrilateral the fourth has no influence.
    // Corners (0,0,0), (1,0,0), (0,1,0) give edges (1,0,0) and (-1,1,0) and the normal (0,0,1);
    // swapping two corners turns it round.
    m_pVertices->GetPoint(m_pFaces->GetValue(1, face), p0);
    m_pVertices->GetPoint(m_pFaces->GetValue(2, face), p1);
    m_pVertices->GetPoint(m_pFaces->GetValue(3, face), p2);
    Vector3 n;
    (p1 - p0).Cross(p2 - p1, n);
    n.Normalize();
    // The normal is stored only if there is a channel for it, but it is returned either way.
    if (m_pFaceNormals->GetChannel(kMeshChannelNormal)) m_pFaceNormals->SetNormal(face, n);
    return n;
}

void cMesh::ComputeVertexNormals() {
    // A mesh without room for vertex normals is no error here, nor is an empty one below; a
    // malformed face does raise.
    if (!m_pVertices || !m_pVertices->GetChannel(kMeshChannelNormal)) return;
    const int vertices = GetVertexCount(), faces = GetFaceCount();
    if (vertices == 0 || faces == 0) return;
    // Comes before the computation, so a bad face raises before any normal is written.
    CheckFaces();
    ComputeVertexNormalsChecked(*this);
}

void cMesh::Triangulate() {
    if (m_nVertsPerFace == 3) return;
    CheckFaces();
    const int faces = GetFaceCount();
    int quads = 0;
    for (int f = 0; f < faces; ++f)
        if (GetFaceSize(f) == 4) ++quads;
    if (quads > 0) {
        // Sizes are read before the face array grows (new faces read 0).
        std::unique_ptr<bool[]> isQuad(new bool[static_cast<size_t>(faces)]);
        for (int f = 0; f < faces; ++f)
            isQuad[static_cast<size_t>(f)] = GetFaceSize(f) == 4;
        // The arrays grow once, by one face per quadrilateral. With three faces of which 0 and 2
        // are quadrilaterals there are five afterwards: the second half of face 0 becomes face 3,
        // that of face 2 becomes face 4.
        m_pFaces->SetSize(faces + quads);
        // This makes room only; the normals of the added faces are not computed until Update.
        if (m_pFaceNormals->GetChannel(kMeshChannelNormal)) m_pFaceNormals->SetSize(faces + quads);
        int next = faces;
        for (int f = 0; f < faces; ++f) {
            if (!isQuad[static_cast<size_t>(f)]) continue;
            // A quadrilateral a, b, c, d is cut along a-c. The face keeps a, b, c in place, and a,
            // c, d goes to the end with the same direction of turn.
            const uint16_t a = m_pFaces->GetValue(1, f), c = m_pFaces->GetValue(3, f),
                           d = m_pFaces->GetValue(4, f);
            m_pFaces->SetValue(1, next, a);
            m_pFaces->SetValue(2, next, c);
            m_pFaces->SetValue(3, next, d);
            // The second triangle keeps the quad's material and user components.
            for (int k = kMeshComponentMaterial; k < kFaceComponentCount; ++k)
                if (m_pFaces->GetComponent(k))
                    m_pFaces->SetValue(k, next, m_pFaces->GetValue(k, f));
            // Where sizes are stored per face, both halves must now say 3.
            if (m_pFaces->GetComponent(kMeshComponentCount)) {
                m_pFaces->SetValue(kMeshComponentCount, f, 3);
                m_pFaces->SetValue(kMeshComponentCount, next, 3);
            }
            ++next;
        }
    }
    // Clearing the lowest bit turns format 5 into 4, which still passes AppendMesh's test for
    // corner indices.
    if (m_pFaces->GetFormat() & 1) m_pFaces->SetFormat(m_pFaces->GetFormat() & ~1);
    // Set last, because GetFaceSize would otherwise report 3 for the quadrilaterals while they are
    // being looked for.
    m_nVertsPerFace = 3;
}

void cMesh::AppendMesh(const cMesh& source, int vertexBase, int faceBase, int vertexCount,
                       int faceCount) {
    // Copies the leading vertices and faces of the source to the given bases, overwriting what is
    // there or extending the arrays. The tests come before the first write, so a refused call
    // changes nothing.
    if (vertexBase < 0 || faceBase < 0 || vertexCount < 0 || faceCount < 0) ThrowException();
    if (vertexCount > source.GetVertexCount() || faceCount > source.GetFaceCount())
        ThrowException();
    // Added in 64 bits, so a large base cannot overflow and slip under the limit.
    if (static_cast<int64_t>(vertexBase) + vertexCount > kMaxMeshVertices) ThrowException();
    CheckArrays();
    source.CheckArrays();
    // The target must have components for corner indices, or the faces could not be stored.
    if (faceCount > 0 && !(m_pFaces->GetFormat() & 6)) ThrowException();
    // The copied corners must name copied vertices, so the result stays well formed.
    for (int i = 0; i < faceCount; ++i)
        for (int c = 1; c <= 3; ++c)
            if (!source.m_pFaces->GetComponent(c) ||
                source.m_pFaces->GetValue(c, i) >= static_cast<uint16_t>(vertexCount))
                ThrowException();
    // The arrays only grow here. A target made at its final size, as in
    // cExtrusionSide::Tessellate, is filled without resizing.
    if (GetVertexCount() < vertexBase + vertexCount) m_pVertices->SetSize(vertexBase + vertexCount);
    if (GetFaceCount() < faceBase + faceCount) {
        m_pFaces->SetSize(faceBase + faceCount);
        m_pFaceNormals->SetSize(faceBase + faceCount);
    }
    for (int ch = 0; ch < kVertChannelCount; ++ch) {
        cQLOfltarray* to = m_pVertices->GetChannel(ch);
        if (!to) continue;
        // Taken after the resize, which may move the storage.
        float* out = to->GetArray().GetData() + vertexBase;
        const cQLOfltarray* from = source.m_pVertices->GetChannel(ch);
        if (vertexCount == 0) continue; // an empty source may have no storage at all
        // The target's format decides: a channel the source lacks is filled with 0, and one that
        // only the source has is dropped.
        if (from)
            std::memcpy(out, from->GetArray().GetData(),
                        sizeof(float) * static_cast<size_t>(vertexCount));
        else
            std::fill(out, out + vertexCount, 0.0f);
    }
    // Corners are shifted to where their vertices now lie: 0, 1, 2 appended at vertex base 100
    // become 100, 101, 102. Face normals are not copied, so the caller runs Update afterwards if
    // it needs them.
    for (int i = 0; i < faceCount; ++i)
        for (int c = 1; c <= 3; ++c)
            m_pFaces->SetValue(c, faceBase + i,
                               static_cast<uint16_t>(source.m_pFaces->GetValue(c, i) + vertexBase));
    if (m_pFaces->GetComponent(kMeshComponentCount))
        for (int i = 0; i < faceCount; ++i)
            m_pFaces->SetValue(kMeshComponentCount, faceBase + i, 3);
}

void TransformAffine(const Matrix4& m, const Vector3& p, Vector3& out) {
    // The elements are taken row by row, with the translation in 3, 7 and 11; the last row is
    // ignored, so there is no perspective division. An identity matrix with element 3 set to 5
    // takes (1, 2, 3) to (6, 2, 3).
    const float* e = m.m;
    out.Set(e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3],
            e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
            e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11]);
}
