// The sphere: parameters, the archive image, and the geometry built by
// subdividing the base octahedron, shaping, scaling and welding.
#include "geometry/cSphere.h"

#include <cmath>
#include <cstring>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/FlatHashIndex.h"
#include "geometry/GeneratedSurface.h"
#include "geometry/WeldPositions.h"

// Builds the sphere as shared points plus three point indices per triangle, then turns those into
// mesh vertices and faces. GenerateIndexed subdivides a unit octahedron, bends the points by the
// exponents and scales them by the radii, in that order. Update then gives each corner its own
// vertex when facets are kept, or else welds equal positions and renumbers the corners.
// TriangleCount predicts the face count without building anything, so its level clamp and step
// count must stay in line with GenerateIndexed. The parameters alone determine the geometry, so
// loading restores just those and Update has to follow.
IMPLEMENT_SERIAL(cSphere, cMesh, 100)

namespace {

const Vector3 kX{1.0f, 0.0f, 0.0f}, kNX{-1.0f, 0.0f, 0.0f}, kY{0.0f, 1.0f, 0.0f},
    kNY{0.0f, -1.0f, 0.0f}, kZ{0.0f, 0.0f, 1.0f}, kNZ{0.0f, 0.0f, -1.0f};
// The corner that opens the seam: just below (1, 0, 0).
const Vector3 kSeam{1.0f, 0.0f, -0.015625f};

// The corners of every face run clockwise seen from outside, here and in the seam table.
// Subdivision and Update keep that order, so a new or edited face must follow it.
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
    // Pushing the midpoint back to length 1 is what rounds the octahedron: (1, 0, 0) and (0, 1, 0)
    // average to (0.5, 0.5, 0), which becomes about (0.707, 0.707, 0).
    Vector3 m = (a + b) * 0.5f;
    const float length = m.Length();
    if (length > 0.0f) m = Vector3(m.x / length, m.y / length, m.z / length);
    return m;
}

// An exact comparison is enough, because equal base corners are copies of the same constant. A
// tolerance could merge the seam corner with its close neighbour (1, 0, 0) and shut the seam.
bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct EdgeHash {
    uint64_t operator()(uint64_t key) const { return key; }
};

float Shape(float c, float e) {
    // Exponents below 0.001, zero and negative ones included, push the coordinate fully to one
    // side. A coordinate of exactly 0 goes to -1.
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
    // Both alias ids give access to the integer field the base object keeps under PROPERTY_INT2;
    // they have no storage here.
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
    // Version 1 ends after the level, version 2 adds the faceted flag and version 3 the seam flag.
    // Flags an older archive lacks load as 0. The members change after the last read, so a failed
    // load leaves these parameters as they were.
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
    // Levels 0 and 1 both mean the bare base shape, and each level above multiplies the triangles
    // by four: level 3 without the seam gives 8 << 4 = 128.
    const uint32_t steps = level > 1 ? (level > kSphereMaxLevel ? kSphereMaxLevel : level) - 1 : 0;
    return base << (2 * steps);
}

cSphere::IndexedCorners cSphere::GenerateIndexed() const {
    IndexedCorners out;
    const Vector3* base = m_bSeam ? &kSeamOctahedron[0][0] : &kOctahedron[0][0];
    // Eight or ten triangles of three corners, walked as one flat run.
    const int baseCorners = m_bSeam ? 30 : 24;
    // The base corners, each distinct position once.
    for (int c = 0; c < baseCorners; ++c) {
        // A linear search will do, as there are 6 distinct positions, or 7 with the seam.
        uint32_t at = 0;
        while (at < out.points.size() && !SameBits(out.points[at], base[c]))
            ++at;
        if (at == out.points.size()) out.points.push_back(base[c]);
        out.corners.push_back(at);
    }
    // Each step replaces every triangle by four; a midpoint is made once per
    // edge (it is the same from either triangle).
    const uint32_t level = m_nLevel > kSphereMaxLevel ? kSphereMaxLevel : m_nLevel;
    for (uint32_t step = 1; step < level; ++step) {
        const size_t triangles = out.corners.size() / 3;
        // Three lookups per triangle is an upper bound on the insertions. In these closed shapes
        // each edge belongs to two triangles, so 3 / 2 new points per triangle appear: 8 triangles
        // and 6 points become 32 triangles and 18 points.
        FlatHashIndex<uint64_t, uint32_t, EdgeHash> edges(3 * triangles);
        out.points.reserve(out.points.size() + 3 * triangles / 2 + 3);
        const auto midpoint = [&](uint32_t a, uint32_t b) {
            // The smaller index goes in the high half, so edge (7, 3) and edge (3, 7) give one
            // key.
            const uint64_t key = a < b ? (uint64_t{a} << 32 | b) : (uint64_t{b} << 32 | a);
            // The value offered is the index the midpoint will have if the edge is new, so the
            // point has to be appended before the next lookup.
            const auto made = edges.Insert(key, static_cast<uint32_t>(out.points.size()));
            if (made.second) {
                const Vector3 m = Midpoint(out.points[a], out.points[b]);
                out.points.push_back(m);
            }
            return *made.first;
        };
        std::vector<uint32_t> finer;
        finer.reserve(out.corners.size() * 4);
        for (size_t t = 0; t < out.corners.size(); t += 3) {
            const uint32_t a = out.corners[t], b = out.corners[t + 1], c = out.corners[t + 2];
            const uint32_t ab = midpoint(a, b), ac = midpoint(a, c), bc = midpoint(b, c);
            // Three corner triangles and the middle one, each listed in the direction of a, b, c
            // so that the winding survives.
            const uint32_t four[12] = {a, ab, ac, ab, b, bc, ac, ab, bc, ac, bc, c};
            finer.insert(finer.end(), four, four + 12);
        }
        out.corners.swap(finer);
    }
    // Shaping works on unit sphere coordinates, so it comes after the last subdivision and before
    // the radii. With all exponents 1 it is skipped and the points stay as they are.
    const bool shaped = !(m_exponents.x == 1.0f && m_exponents.y == 1.0f && m_exponents.z == 1.0f);
    for (Vector3& p : out.points) {
        if (shaped)
            p = Vector3(Shape(p.x, m_exponents.x), Shape(p.y, m_exponents.y),
                        Shape(p.z, m_exponents.z));
        p = Vector3(p.x * m_radii.x, p.y * m_radii.y, p.z * m_radii.z);
    }
    return out;
}

std::vector<Vector3> cSphere::GenerateCorners() const {
    const IndexedCorners indexed = GenerateIndexed();
    std::vector<Vector3> corners;
    corners.reserve(indexed.corners.size());
    for (uint32_t c : indexed.corners)
        corners.push_back(indexed.points[c]);
    return corners;
}

void cSphere::Update() {
    if (m_nLevel > kSphereMaxLevel) m_nLevel = kSphereMaxLevel;
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    EnsureFormats(*this, 2, 2);
    const int64_t triangles = TriangleCount(m_nLevel, m_bSeam != 0);
    const int64_t corners = 3 * triangles;
    // With facets kept, the vertex count is the corner count, so an oversized sphere is refused
    // before any points are generated. The welded count is known only later and is checked there.
    if (m_bKeepFaceted && corners > kMaxMeshVertices) {
        SetCounts(0, 0);
        ThrowException();
    }
    const IndexedCorners indexed = GenerateIndexed();
    const int n = static_cast<int>(indexed.corners.size());
    // The vertex of each corner and the corner of each vertex.
    std::vector<int32_t> vertexOf(static_cast<size_t>(n));
    std::vector<uint32_t> pointOf;
    if (m_bKeepFaceted) {
        pointOf = indexed.corners;
        for (int c = 0; c < n; ++c)
            vertexOf[c] = c;
    } else {
        bool finite = true;
        for (const Vector3& p : indexed.points)
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        // The weld over all corners equals the weld over the first corner at
        // each point (the others repeat its exact position) with the buckets
        // of all corners, unless a position is not finite (those never join).
        std::vector<int32_t> slot(finite ? indexed.points.size() : 0, -1);
        std::vector<uint32_t> order; // points in order of their first corner, or every corner
        // Corners reach their vertex in two stages: slotOf leads to an entry of order, and the
        // weld's remap leads from there to the vertex. At level 1 without the seam, 24 corners
        // shrink to 6 entries.
        std::vector<int32_t> slotOf(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            const uint32_t point = indexed.corners[c];
            if (finite && slot[point] >= 0) {
                slotOf[c] = slot[point];
                continue;
            }
            slotOf[c] = static_cast<int32_t>(order.size());
            if (finite) slot[point] = slotOf[c];
            order.push_back(point);
        }
        const int m = static_cast<int>(order.size());
        // The weld takes one array per axis, so the buffer holds all x, then all y, then all z.
        std::vector<float> xyz(3 * order.size());
        for (int i = 0; i < m; ++i) {
            const Vector3& p = indexed.points[order[i]];
            xyz[i] = p.x;
            xyz[m + i] = p.y;
            xyz[2 * m + i] = p.z;
        }
        const float* channel[3] = {xyz.data(), xyz.data() + m, xyz.data() + 2 * m};
        // The size argument is derived from all n corners, not the m entries passed in, so that
        // the result matches a weld over every corner. For 24 corners it is 405.
        const WeldMap weld = WeldPositions(channel, m, 3 * static_cast<uint32_t>(n) + 333);
        // Must come before the faces are written, because their indices are cast to 16 bits. The
        // mesh is emptied before the exception leaves.
        if (weld.first.size() > static_cast<size_t>(kMaxMeshVertices)) {
            SetCounts(0, 0);
            ThrowException();
        }
        for (int32_t first : weld.first)
            pointOf.push_back(order[first]);
        for (int c = 0; c < n; ++c)
            vertexOf[c] = weld.remap[slotOf[c]];
    }
    const int vertices = static_cast<int>(pointOf.size());
    SetVerticesPerFace(3);
    SetCounts(vertices, static_cast<int>(triangles));
    for (int r = 0; r < vertices; ++r)
        m_pVertices->SetPoint(r, indexed.points[pointOf[r]]);
    for (int k = 0; k < static_cast<int>(triangles); ++k) {
        FaceTri tri;
        tri.Set(static_cast<uint16_t>(vertexOf[3 * k]), static_cast<uint16_t>(vertexOf[3 * k + 1]),
                static_cast<uint16_t>(vertexOf[3 * k + 2]));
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
