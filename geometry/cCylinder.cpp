// The cylinder: parameters, the archive image and the geometry (caps first,
// then the side rows ring by ring).
#include "geometry/cCylinder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/GeneratedSurface.h"

// Turns a handful of parameters into an indexed triangle mesh. Update does the work: it checks the
// size, computes one cross-section of S + 1 points, and scales that section by a radius for the
// cap rims and for every side row. Property writes and loading change only the parameters, so the
// geometry follows at the next Update. The vertex order is fixed as cap centres, cap rims and then
// side rows, and the face indices are computed from it.
IMPLEMENT_SERIAL(cCylinder, cMesh, 100)

namespace {
// Update raises smaller radii, including 0 and negative ones, to this value in local copies. A
// cone tip therefore stays a tiny ring with the same vertex layout, and the stored parameter is
// unchanged.
constexpr float kMinRadius = 0.00001f;
constexpr float kMinExponent = 0.00001f;

// The index must lie below the count given to SetCounts, which Update calls before its first
// vertex.
void PutVertex(cVertArray& v, int index, float x, float y, float z, float tu, float tv) {
    v.SetPoint(index, Vector3(x, y, z));
    v.SetUV(index, tu, tv);
}
} // namespace

cCylinder::cCylinder() {
    m_nKind = kCylinderKind;
}

// The leading 18 and 2 are the same format values, 2 | 0x10 and 2, that Update passes to
// EnsureFormats.
cCylinder::cCylinder(const Vector3& size)
    : cMesh(18, 2, 8, 0, 0), m_topRadius(size.x), m_bottomRadius(size.y), m_height(size.z) {
    m_nKind = kCylinderKind;
    SetGeometryStored(false);
    m_nMapping = MAPPING_GENERATOR;
}

// The base class is asked first, so an id it answers never reaches the switch. The caller gets the
// field itself: a value written through it is neither checked nor followed by a rebuild here, and
// Update applies the limits later.
void* cCylinder::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_CYLINDER_SEGMENTS:
        return &m_nSegments;
    case PROPERTY_CYLINDER_RINGS:
        return &m_nRings;
    case PROPERTY_CYLINDER_TOP_RADIUS:
        return &m_topRadius;
    case PROPERTY_CYLINDER_BOTTOM_RADIUS:
        return &m_bottomRadius;
    case PROPERTY_CYLINDER_HEIGHT:
        return &m_height;
    case PROPERTY_CYLINDER_SECTION_EXPONENT:
        return &m_sectionExponent;
    case PROPERTY_CYLINDER_LOBE_EXPONENT:
        return &m_lobeExponent;
    case PROPERTY_CYLINDER_CAPS:
        return &m_bCaps;
    case PROPERTY_CYLINDER_LOBES:
        return &m_nLobes;
    case PROPERTY_CYLINDER_LOBE_AMPLITUDE:
        return &m_lobeAmplitude;
    default:
        return nullptr;
    }
}

void cCylinder::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kCylinderVersion << m_nSegments << m_nRings << m_topRadius << m_bottomRadius
           << m_height << m_sectionExponent << m_lobeExponent << m_bCaps << m_nLobes
           << m_lobeAmplitude;
        return;
    }
    int32_t version = 0;
    // The order must mirror the storing branch exactly. The version is read to keep the stream in
    // step, but no field depends on it.
    ar >> version >> m_nSegments >> m_nRings >> m_topRadius >> m_bottomRadius >> m_height >>
        m_sectionExponent >> m_lobeExponent >> m_bCaps >> m_nLobes >> m_lobeAmplitude;
}

void cCylinder::Update() {
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    EnsureFormats(*this, 2 | 0x10, 2);
    SetVerticesPerFace(3);
    ClearSingleNormal();
    const uint32_t S = m_nSegments, R = m_nRings;
    const bool caps = m_bCaps != 0;
    // Both counts are divisors further down, so zero has to leave before the section and the rows
    // are computed.
    if (S == 0 || R == 0) {
        SetCounts(0, 0);
        cMesh::Update();
        return;
    }
    // The 64-bit type is needed because S + 1 could wrap in 32 bits. With S = 16, R = 1 and caps,
    // a row has 17 points, the caps take 36 and the sides 34, which makes 70 vertices and 2 * 16 *
    // (1 + 1) = 64 faces.
    const int64_t rowLength = static_cast<int64_t>(S) + 1;
    const int64_t capVertices = caps ? 2 * static_cast<int64_t>(S) + 4 : 0;
    const int64_t vertices = CountProduct(rowLength, int64_t{R} + 1);
    // The cap share is subtracted from the limit instead of being added to the product, so the
    // comparison cannot overflow. The limit also keeps every index within the 16 bits that putFace
    // casts to.
    if (vertices > kMaxMeshVertices - capVertices) ThrowException();
    // Fewer than 65,536 vertices keep S and R small, so the faces fit.
    const int64_t faces = 2 * int64_t{S} * (int64_t{R} + (caps ? 1 : 0));
    SetCounts(static_cast<int>(vertices + capVertices), static_cast<int>(faces));

    const float rt = std::max(m_topRadius, kMinRadius);
    const float rb = std::max(m_bottomRadius, kMinRadius);
    const float ea = std::max(m_sectionExponent, kMinExponent);
    const float eb = std::max(m_lobeExponent, kMinExponent);
    const float h = m_height, top = h / 2.0f;

    // The section: the superellipse times the lobe factor, clamped.
    std::vector<float> cx(rowLength), sz(rowLength);
    // The section is computed once in units of the radius, so caps and rows meet at the same
    // points. An amplitude of 0 makes m equal to 1, which switches the lobes off. The clamp keeps
    // each coordinate within twice the radius, and the double product for q avoids a 32-bit wrap
    // of lobes times k.
    for (uint32_t k = 0; k <= S; ++k) {
        const float t = static_cast<float>(k) * 6.2831855f / static_cast<float>(S);
        const double q = static_cast<double>(m_nLobes) * k * 6.28318530717958 / S;
        const float m = 1.0f + m_lobeAmplitude * SignedPower(static_cast<float>(std::sin(q)), eb);
        cx[k] = std::clamp(SignedPower(std::cos(t), ea) * m, -2.0f, 2.0f);
        sz[k] = std::clamp(SignedPower(std::sin(t), ea) * m, -2.0f, 2.0f);
    }

    cVertArray& v = *m_pVertices;
    int face = 0;
    const auto putFace = [&](int64_t a, int64_t b, int64_t c) {
        FaceTri tri;
        m_pFaces->SetTri(face++, tri.Set(static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                         static_cast<uint16_t>(c)));
    };
    // Vertices 0 and 1 are the centres; rim points alternate, top at even and bottom at odd
    // indices. The rims are separate from the side rows because their texture coordinates map the
    // disc: the centre is 0.5, and a section value of -1 gives 0 and 1 gives 1.
    if (caps) {
        PutVertex(v, 0, 0.0f, top, 0.0f, 0.5f, 0.5f);
        PutVertex(v, 1, 0.0f, -top, 0.0f, 0.5f, 0.5f);
        for (uint32_t k = 0; k <= S; ++k) {
            const float tu = (cx[k] + 1.0f) * 0.5f, tv = (sz[k] + 1.0f) * 0.5f;
            PutVertex(v, 2 + 2 * k, cx[k] * rt, top, sz[k] * rt, tu, tv);
            PutVertex(v, 3 + 2 * k, cx[k] * rb, -top, sz[k] * rb, tu, tv);
        }
        // The two caps wind in opposite directions so that they face away from each other. The
        // last segment needs no wrap-around: for S = 16, k = 15 reaches vertex 34, the repeated
        // first rim point.
        for (int64_t k = 0; k < S; ++k) {
            putFace(0, 2 * k + 4, 2 * k + 2);
            putFace(1, 2 * k + 3, 2 * k + 5);
        }
    }
    const int64_t base = capVertices;
    for (uint32_t k = 0; k <= S; ++k)
        PutVertex(v, static_cast<int>(base + k), cx[k] * rt, top, sz[k] * rt,
                  static_cast<float>(k) / static_cast<float>(S), 1.0f);
    // The last row takes -top, rb and 0 directly rather than through the interpolation, so
    // rounding cannot open a gap to the bottom rim. With h = 1 and R = 4, row 1 lies at y = 0.25
    // with v = 0.75.
    for (uint32_t i = 1; i <= R; ++i) {
        const bool last = i == R;
        const float share = static_cast<float>(i) / static_cast<float>(R);
        const float y = last ? -top : top - static_cast<float>(i) * h / static_cast<float>(R);
        const float r = last ? rb : rt + static_cast<float>(i) * (rb - rt) / static_cast<float>(R);
        const float tv = last ? 0.0f : 1.0f - share;
        const int64_t row = base + i * rowLength;
        for (uint32_t k = 0; k <= S; ++k)
            PutVertex(v, static_cast<int>(row + k), cx[k] * r, y, sz[k] * r,
                      static_cast<float>(k) / static_cast<float>(S), tv);
        // p is the start of the row above, already written. For S = 16 with caps, the first square
        // has p = 36 and row = 53 and gives the triangles (36, 37, 54) and (36, 54, 53), which
        // share the diagonal 36 to 54.
        const int64_t p = row - rowLength;
        for (int64_t k = 0; k < S; ++k) {
            putFace(p + k, p + k + 1, p + k + S + 2);
            putFace(p + k, p + k + S + 2, p + k + S + 1);
        }
    }
    cMesh::Update();
}

void cCylinder::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    OutputCommentedVRML(*this, file, indent, context, "#cylinder begin\n", "#cylinder end\n");
}

cPart* cCylinder::CreateMesh() {
    return CreateUpdatedMesh(*this);
}
