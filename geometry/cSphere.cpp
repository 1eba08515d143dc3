// The sphere: parameters, the archive image, and the geometry built by
// subdividing the base octahedron, shaping, scaling and welding.
#include "geometry/cSphere.h"

#include <cmath>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/GeneratedSurface.h"
#include "geometry/WeldPositions.h"

IMPLEMENT_SERIAL(cSphere, cMesh, 100)

namespace {

const Vector3 kX{1.0f, 0.0f, 0.0f}, kNX{-1.0f, 0.0f, 0.0f}, kY{0.0f, 1.0f, 0.0f},
    kNY{0.0f, -1.0f, 0.0f}, kZ{0.0f, 0.0f, 1.0f}, kNZ{0.0f, 0.0f, -1.0f};
// The corner that opens the seam: just below (1, 0, 0).
const Vector3 kSeam{1.0f, 0.0f, -0.015625f};

const Vector3 kOctahedron[8][3] = {
    {kX, kZ, kY},  {kY, kZ, kNX},  {kNX, kZ, kNY},  {kNY, kZ, kX},
    {kX, kY, kNZ}, {kY, kNX, kNZ}, {kNX, kNY, kNZ}, {kNY, kX, kNZ},
};
// The octahedron with the lower faces at +x opened along the seam.
const Vector3 kSeamOctahedron[10][3] = {
    {kX, kZ, kY},   {kY, kZ, kNX},   {kNX, kZ, kNY},    {kNY, kZ, kX},   {kSeam, kY, kNZ},
    {kY, kNX, kNZ}, {kNX, kNY, kNZ}, {kNY, kSeam, kNZ}, {kSeam, kX, kY}, {kSeam, kNY, kX},
};

// (a + b) x 0.5 on the unit sphere; the same for (b, a). A zero vector stays zero.
Vector3 Midpoint(const Vector3& a, const Vector3& b) {
    Vector3 m = (a + b) * 0.5f;
    const float length = m.Length();
    if (length > 0.0f) m = Vector3(m.x / length, m.y / length, m.z / length);
    return m;
}

float Shape(float c, float e) {
    if (e < 0.001f) return c > 0.0f ? 1.0f : -1.0f;
    return SignedPower(c, e);
}

} // namespace

cSphere::cSphere() {
    m_nKind = kSphereKind;
}

cSphere::cSphere(const Vector3& radii) : cMesh(2, 2, 8, 0, 0), m_radii(radii) {
    m_nKind = kSphereKind;
    SetGeometryStored(false);
    m_nMapping = MAPPING_SPHERICAL;
}

void* cSphere::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_SPHERE_RADII:
        return size == 12 ? &m_radii : nullptr;
    case PROPERTY_SPHERE_EXPONENTS:
        return size == 12 ? &m_exponents : nullptr;
    case PROPERTY_SPHERE_LEVEL:
        return size == 4 ? &m_nLevel : nullptr;
    case PROPERTY_SPHERE_KEEP_FACETED:
        return size == 4 ? &m_bKeepFaceted : nullptr;
    case PROPERTY_SPHERE_SEAM:
        return size == 4 ? &m_bSeam : nullptr;
    case PROPERTY_SPHERE_ALIAS_A:
    case PROPERTY_SPHERE_ALIAS_B:
        return cQLOobj::GetPropertyAddress(PROPERTY_INT2, size);
    default:
        return nullptr;
    }
}

void cSphere::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSphereVersion << m_radii.x << m_radii.y << m_radii.z << m_exponents.x
           << m_exponents.y << m_exponents.z << m_nLevel << m_bKeepFaceted << m_bSeam;
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kSphereVersion)
        CArchiveException::Throw(CArchiveException::badSchema);
    Vector3 radii, exponents;
    uint32_t level = 0;
    int32_t keep = 0, seam = 0;
    ar >> radii.x >> radii.y >> radii.z >> exponents.x >> exponents.y >> exponents.z >> level;
    if (version >= 2) ar >> keep;
    if (version >= 3) ar >> seam;
    m_radii = radii;
    m_exponents = exponents;
    m_nLevel = level;
    m_bKeepFaceted = keep;
    m_bSeam = seam;
}

int64_t cSphere::TriangleCount(uint32_t level, bool seam) {
    const int64_t base = seam ? 10 : 8;
    const uint32_t steps = level > 1 ? (level > kSphereMaxLevel ? kSphereMaxLevel : level) - 1 : 0;
    return base << (2 * steps);
}

std::vector<Vector3> cSphere::GenerateCorners() const {
    std::vector<Vector3> corners;
    if (m_bSeam)
        corners.assign(&kSeamOctahedron[0][0], &kSeamOctahedron[0][0] + 30);
    else
        corners.assign(&kOctahedron[0][0], &kOctahedron[0][0] + 24);
    const uint32_t level = m_nLevel > kSphereMaxLevel ? kSphereMaxLevel : m_nLevel;
    for (uint32_t step = 1; step < level; ++step) {
        std::vector<Vector3> finer;
        finer.reserve(corners.size() * 4);
        for (size_t t = 0; t < corners.size(); t += 3) {
            const Vector3 &a = corners[t], &b = corners[t + 1], &c = corners[t + 2];
            const Vector3 ab = Midpoint(a, b), ac = Midpoint(a, c), bc = Midpoint(b, c);
            const Vector3 four[12] = {a, ab, ac, ab, b, bc, ac, ab, bc, ac, bc, c};
            finer.insert(finer.end(), four, four + 12);
        }
        corners.swap(finer);
    }
    const bool shaped = !(m_exponents.x == 1.0f && m_exponents.y == 1.0f && m_exponents.z == 1.0f);
    for (Vector3& p : corners) {
        if (shaped)
            p = Vector3(Shape(p.x, m_exponents.x), Shape(p.y, m_exponents.y),
                        Shape(p.z, m_exponents.z));
        p = Vector3(p.x * m_radii.x, p.y * m_radii.y, p.z * m_radii.z);
    }
    return corners;
}

void cSphere::Update() {
    if (m_nLevel > kSphereMaxLevel) m_nLevel = kSphereMaxLevel;
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    const int64_t triangles = TriangleCount(m_nLevel, m_bSeam != 0);
    const int64_t corners = 3 * triangles;
    if (m_bKeepFaceted && corners > kMaxMeshVertices) {
        SetCounts(0, 0);
        ThrowException();
    }
    const std::vector<Vector3> points = GenerateCorners();
    const int n = static_cast<int>(points.size());
    WeldMap weld;
    if (m_bKeepFaceted) {
        weld.remap.resize(points.size());
        weld.first.resize(points.size());
        for (int i = 0; i < n; ++i)
            weld.first[i] = weld.remap[i] = i;
    } else {
        // The weld of a mesh, over the final positions of all the corners.
        std::vector<float> xyz(3 * points.size());
        for (int i = 0; i < n; ++i) {
            xyz[i] = points[i].x;
            xyz[n + i] = points[i].y;
            xyz[2 * n + i] = points[i].z;
        }
        const float* channel[3] = {xyz.data(), xyz.data() + n, xyz.data() + 2 * n};
        weld = WeldPositions(channel, n);
        if (weld.first.size() > static_cast<size_t>(kMaxMeshVertices)) {
            SetCounts(0, 0);
            ThrowException();
        }
    }
    const int vertices = static_cast<int>(weld.first.size());
    SetVerticesPerFace(3);
    SetCounts(vertices, static_cast<int>(triangles));
    for (int r = 0; r < vertices; ++r)
        m_pVertices->SetPoint(r, points[weld.first[r]]);
    for (int k = 0; k < static_cast<int>(triangles); ++k) {
        FaceTri tri;
        tri.Set(static_cast<uint16_t>(weld.remap[3 * k]),
                static_cast<uint16_t>(weld.remap[3 * k + 1]),
                static_cast<uint16_t>(weld.remap[3 * k + 2]));
        m_pFaces->SetTri(k, tri);
    }
    cMesh::Update();
}

void cSphere::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    OutputCommentedVRML(*this, file, indent, context, "# sphere begin\n", "# sphere end\n");
}

cPart* cSphere::CreateMesh() {
    return CreateUpdatedMesh(*this);
}
