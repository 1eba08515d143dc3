// The surface of revolution: properties, the archive image, VRML, and the
// four builds of Update (closed or open profile, full or partial turn).
#include "geometry/cSOR.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/SurfaceBuild.h"

// Turns the profile about the y axis: profile point j becomes a row of s + 1 vertices, and
// neighbouring rows are joined by triangles. Update picks the case from the profile's ends and the
// angle, then WriteRows and WriteSides fill the arrays, both relying on the layout first + j (s +
// 1) + l for step l. On a partial turn BuildCaps must run before them, because the two caps take
// the front of the vertex and face arrays and its counts give the offsets of the rest.
// cMesh::Update runs last, on finished or emptied arrays.
IMPLEMENT_SERIAL(cSOR, cMesh, 100)

namespace {
constexpr int kSORVertexFormat = 18; // x, y, z, u, v
constexpr int kSORFaceFormat = 5;    // corner count and four indices
constexpr int kSORFaceNormalFormat = 8;
constexpr double kTwoPi = 6.28318530717958;

bool HasXY(const cVertArray& array) {
    return array.GetChannel(0) && array.GetChannel(1);
}
} // namespace

cSOR::cSOR() {
    m_nKind = kSORKind;
}

cSOR::cSOR(int segments, int angleBits)
    : cMesh(kSORVertexFormat, kSORFaceFormat, kSORFaceNormalFormat, 0, 0),
      m_nSegments(static_cast<uint32_t>(segments)) {
    m_nKind = kSORKind;
    // The angle arrives as the raw bits of a float, so the bytes are copied, not converted:
    // 0x40490FDB becomes about 3.14159, where a cast would give over a billion.
    std::memcpy(&m_fAngle, &angleBits, sizeof m_fAngle);
    m_nMapping = MAPPING_GENERATOR;
    SetGeometryStored(false);
    // An empty array, not null, because Update reads through this pointer without testing it.
    m_pProfile = std::make_unique<cVertArray>(1, 0).release();
}

cSOR::~cSOR() {
    delete m_pProfile;
}

// Properties
int cSOR::SetProperty(int id, const void* data, int size) {
    // A bad profile is refused before the base sees it. An array already held here is refused too,
    // since two owning pointers to one array would free it twice. Other ids and sizes pass
    // straight to the base.
    if (id == PROPERTY_SOR_PROFILE && size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        if (!object || !object->IsKindOf(RUNTIME_CLASS(cVertArray)) || object == m_pProfile ||
            object == m_pVertices || object == m_pFaceNormals ||
            !HasXY(*static_cast<cVertArray*>(object)))
            return kPropertyUnknown;
    }
    return cMesh::SetProperty(id, data, size);
}

void* cSOR::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_SOR_PROFILE:
        return size == static_cast<int>(sizeof(void*)) ? static_cast<void*>(&m_pProfile) : nullptr;
    case PROPERTY_SOR_SEGMENTS:
        return size == 4 ? &m_nSegments : nullptr;
    case PROPERTY_SOR_ANGLE:
        return size == 4 ? &m_fAngle : nullptr;
    default:
        return nullptr;
    }
}

// Archive image: the mesh's (formats only), then version, profile,
// segments and angle. Loading does not rebuild the geometry.
void cSOR::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSORVersion;
        ar.WriteObject(m_pProfile);
        ar << static_cast<int32_t>(m_nSegments) << m_fAngle;
        return;
    }
    int32_t version = 0, segments = 0;
    float angle = 0.0f;
    ar >> version;
    // The values are read into locals before these members change, so an archive exception here
    // frees the new profile and leaves the old profile, segments and angle in place.
    std::unique_ptr<cVertArray> profile(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    ar >> segments >> angle;
    if (!profile) profile = std::make_unique<cVertArray>(1, 0);
    delete m_pProfile;
    m_pProfile = profile.release();
    m_nSegments = static_cast<uint32_t>(segments);
    m_fAngle = angle;
}

void cSOR::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    std::string line;
    WriteVRMLLine(file, indent, line, "# SOR begin \n");
    cMesh::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# SOR end \n");
}

cPart* cSOR::CreateMesh() {
    // The unique_ptr frees the copy if its Update throws.
    std::unique_ptr<cPart> copy(cMesh::CreateMesh());
    copy->Update();
    return copy.release();
}

// Builds
void cSOR::WriteRows(int first, bool full, double angle) {
    const int n = m_pProfile->GetCount();
    const int s = static_cast<int>(m_nSegments);
    for (int j = 0; j < n; ++j) {
        const float x = m_pProfile->GetValue(0, j), y = m_pProfile->GetValue(1, j);
        // Runs from 1 at the first profile point to 0 at the last. Update guarantees at least two
        // points, so the divisor is not zero.
        const float v = 1.0f - static_cast<float>(j) / static_cast<float>(n - 1);
        for (int l = 0; l <= s; ++l) {
            // A full turn uses exactly two pi instead of the stored angle, so the last column
            // lands on the first up to rounding. That column is kept as separate vertices because
            // its u is 1 where the first has 0.
            const double a = full ? l * kTwoPi / s : l * angle / s;
            // With first 0 and s = 4, point 2 at step 3 is vertex 2 * 5 + 3 = 13.
            const int k = first + j * (s + 1) + l;
            m_pVertices->SetPoint(
                k, Vector3(std::cos(a) * x, static_cast<double>(y), std::sin(a) * x));
            m_pVertices->SetUV(k, static_cast<float>(l) / static_cast<float>(s), v);
        }
    }
}

void cSOR::WriteSides(int first, int face, bool closed, bool positive) {
    const int n = m_pProfile->GetCount();
    const int s = static_cast<int>(m_nSegments);
    const int e = s + 1;
    if (closed) {
        // A closed profile has n - 1 bands of 2 s triangles, hence the step of the face index.
        for (int j = 0; j + 1 < n; ++j, face += 2 * s)
            WriteStrip(*m_pFaces, face, first + j * e, first + (j + 1) * e, s, positive);
        return;
    }
    // Fans around the two poles, then the strips between the inner rows.
    const int pole = first, lastPole = first + (n - 1) * e, lastRow = first + (n - 2) * e;
    for (int l = 0; l < s; ++l) {
        const int a = first + e + l;
        if (positive)
            WriteTriangle(*m_pFaces, face++, pole, a, a + 1);
        else
            WriteTriangle(*m_pFaces, face++, pole, a + 1, a);
    }
    // The corner order is the mirror of the first fan's, because this pole lies on the other side
    // of its row.
    for (int l = 0; l < s; ++l) {
        const int a = lastRow + l;
        if (positive)
            WriteTriangle(*m_pFaces, face++, lastPole, a + 1, a);
        else
            WriteTriangle(*m_pFaces, face++, lastPole, a, a + 1);
    }
    // With n = 3 both fans share the one inner row and this loop does not run. In general the
    // faces add up to 2 s + 2 s (n - 3) = 2 s (n - 2), the number Update reserves.
    for (int j = 1; j + 2 < n; ++j, face += 2 * s)
        WriteStrip(*m_pFaces, face, first + j * e, first + (j + 1) * e, s, positive);
}

void cSOR::BuildCaps(int& capVertices, int& capFaces) {
    TriangulateProfile(*this, *m_pProfile, capVertices, capFaces);
}

void cSOR::Update() {
    ClearSingleNormal();
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    const int n = HasXY(*m_pProfile) ? m_pProfile->GetCount() : 0;
    const bool closed = n >= 2 && EndsMeet(*m_pProfile, false);
    const bool full = static_cast<double>(m_fAngle) >= kSORFullTurn;
    // Widened so that the products below are formed in 64 bits and checked before they are
    // narrowed to int.
    const int64_t s = m_nSegments;
    try {
        if (s == 0 || n < (closed ? 2 : 3)) {
            m_nVertsPerFace = 3;
            SetCounts(0, 0);
        } else {
            // Rows of every profile point, then faces between them.
            const int64_t rowVertices = static_cast<int64_t>(n) * (s + 1);
            const int64_t sideFaces = 2 * s * (closed ? n - 1 : n - 2);
            CheckedVertexCount(rowVertices);
            // The sign of the signed area tells the profile's direction and so the winding of the
            // sides; a zero area counts as positive.
            const bool positive = ShoelaceSum(*m_pProfile, !closed) >= 0.0;
            if (full) {
                m_nVertsPerFace = 3;
                SetCounts(static_cast<int>(rowVertices), static_cast<int>(sideFaces));
                WriteRows(0, true, 0.0);
                WriteSides(0, 0, closed, positive);
            } else {
                // Zero here because faces now differ in corner count; the loops below read it from
                // channel 0 of each face.
                m_nVertsPerFace = 0;
                int c = 0, f = 0;
                // Writes the start cap from vertex 0 and face 0 on. The SetCounts that follows
                // must enlarge the arrays around it, since the loops below read the cap back.
                BuildCaps(c, f);
                SetCounts(CheckedVertexCount(rowVertices + 2 * static_cast<int64_t>(c)),
                          static_cast<int>(2 * (f + sideFaces / 2)));
                // The end cap: the start cap turned by the angle, faces reversed.
                const double a = m_fAngle;
                for (int k = 0; k < c; ++k) {
                    Vector3 p;
                    m_pVertices->GetPoint(k, p);
                    // The same formula as WriteRows at its last step, so the cap's rim meets the
                    // last column: at a quarter turn (2, 1) goes to about (0, 1, 2).
                    m_pVertices->SetPoint(
                        c + k,
                        Vector3(std::cos(a) * p.x, static_cast<double>(p.y), std::sin(a) * p.x));
                }
                for (int k = 0; k < f; ++k) {
                    const int corners = m_pFaces->GetValue(0, k);
                    m_pFaces->SetValue(0, f + k, static_cast<uint16_t>(corners));
                    for (int i = 1; i <= corners; ++i)
                        m_pFaces->SetValue(i, f + k,
                                           static_cast<uint16_t>(m_pFaces->GetValue(i, k) + c));
                    ReverseFace(*m_pFaces, f + k, corners);
                }
                FillCapTexCoords(*m_pVertices, 0, c, c, true);
                // The rows start after both caps and repeat the rim positions, because sides and
                // caps carry different texture coordinates.
                WriteRows(2 * c, false, a);
                WriteSides(2 * c, 2 * f, closed, positive);
            }
        }
    } catch (...) {
        // Empties the mesh so that no partly written faces remain after a failed build.
        SetCounts(0, 0);
        throw;
    }
    cMesh::Update();
}
