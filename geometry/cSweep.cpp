// The swept surface: properties, the archive image, VRML, the path samples,
// the sample frames, and the tube and capped builds of Update.
#include "geometry/cSweep.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/BoundingBox.h"
#include "core/VertInterpolation.h"
#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/SurfaceBuild.h"

// Carries the profile along a spline through the path points and skins the result. Update first
// decides whether the input is usable and whether the path closes, then runs BuildTube or
// BuildCapped. Both take s + 1 samples of the spline, let PlaceRing set the profile into a frame
// at each one and let WriteSideFaces join the points; these two must agree on the vertex layout.
// BuildCapped also fills the space before the sides with a start and an end cap, placed with the
// same samples and frames so that the rims meet.
IMPLEMENT_SERIAL(cSweep, cMesh, 100)

namespace {
constexpr int kSweepVertexFormat = 18; // x, y, z, u, v
constexpr int kSweepFaceFormat = 5;    // corner count and four indices
constexpr int kSweepFaceNormalFormat = 8;

bool HasChannels(const cVertArray& array, int count) {
    for (int c = 0; c < count; ++c)
        if (!array.GetChannel(c)) return false;
    return true;
}

Vector3 Normalized(const Vector3& v, const Vector3& fallback) {
    // Written as a negated test so that a NaN length takes the fallback as well as a zero one.
    if (!(v.LengthSquared() > 0.0f)) return fallback;
    Vector3 n = v;
    n.Normalize();
    return n;
}

// Profile x runs along n and profile y along b, so the placed point stays in the plane through the
// origin across the tangent.
Vector3 Place(const SweepFrameAxes& f, const Vector3& origin, float px, float py) {
    return origin + f.b * py + f.n * px;
}
} // namespace

// Builds the axes at sample current from its neighbours. The tangent is the chord from previous to
// next, n is perpendicular to the plane of the bend, and b completes the set. Coinciding or
// collinear samples leave nothing to normalize, so fixed directions stand in.
SweepFrameAxes SweepFrame(const std::vector<Vector3>& q, int next, int current, int previous) {
    SweepFrameAxes f;
    f.t = Normalized(q[next] - q[previous], Vector3(1.0f, 0.0f, 0.0f));
    Vector3 cross;
    (q[next] - q[current]).Cross(q[current] - q[previous], cross);
    if (cross.LengthSquared() > 0.0f) {
        f.n = Normalized(cross, Vector3(0.0f, 1.0f, 0.0f));
    } else {
        // A straight stretch: up, made perpendicular to the tangent.
        const Vector3 up(0.0f, 1.0f, 0.0f);
        // Subtracting the tangent's share of up leaves the part across it: a level path keeps n =
        // (0, 1, 0). For a vertical path nothing is left, and the x axis is taken instead.
        f.n = Normalized(up - f.t * f.t.Dot(up), Vector3(1.0f, 0.0f, 0.0f));
    }
    f.t.Cross(f.n, f.b);
    Vector3 tb;
    f.t.Cross(f.b, tb);
    if (f.n.Dot(tb) > 0.0f) f.n = f.n * -1.0f;
    return f;
}

cSweep::cSweep() {
    m_nKind = kSweepKind;
}

cSweep::cSweep(int steps)
    : cMesh(kSweepVertexFormat, kSweepFaceFormat, kSweepFaceNormalFormat, 0, 0), m_nSteps(steps) {
    m_nKind = kSweepKind;
    m_nMapping = MAPPING_GENERATOR;
    SetGeometryStored(false);
    // Both arrays exist before either is released, so if the second allocation throws, the first
    // is still freed; the destructor would not run for a half-built object.
    auto profile = std::make_unique<cVertArray>(1, 0);
    auto path = std::make_unique<cVertArray>(2, 0);
    m_pProfile = profile.release();
    m_pPath = path.release();
}

cSweep::~cSweep() {
    delete m_pProfile;
    delete m_pPath;
}

// Properties
int cSweep::SetProperty(int id, const void* data, int size) {
    // The path needs a z channel, the profile just x and y. Arrays this object already holds are
    // refused, also one offered for the other role, because the destructor deletes both pointers.
    if ((id == PROPERTY_SWEEP_PROFILE || id == PROPERTY_SWEEP_PATH) &&
        size == static_cast<int>(sizeof(void*))) {
        CObject* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        const int channels = id == PROPERTY_SWEEP_PATH ? 3 : 2;
        if (!object || !object->IsKindOf(RUNTIME_CLASS(cVertArray)) || object == m_pProfile ||
            object == m_pPath || object == m_pVertices || object == m_pFaceNormals ||
            !HasChannels(*static_cast<cVertArray*>(object), channels))
            return kPropertyUnknown;
    }
    return cMesh::SetProperty(id, data, size);
}

void* cSweep::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    constexpr int pointer = static_cast<int>(sizeof(void*));
    switch (id) {
    case PROPERTY_SWEEP_PROFILE:
        return size == pointer ? static_cast<void*>(&m_pProfile) : nullptr;
    case PROPERTY_SWEEP_PATH:
        return size == pointer ? static_cast<void*>(&m_pPath) : nullptr;
    case PROPERTY_SWEEP_STEPS:
        return size == 4 ? &m_nSteps : nullptr;
    default:
        return nullptr;
    }
}

// Archive image: the mesh's (formats only), then version, profile, path
// and steps.
void cSweep::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSweepVersion;
        ar.WriteObject(m_pProfile);
        ar.WriteObject(m_pPath);
        ar << m_nSteps;
        return;
    }
    int32_t version = 0, steps = 0;
    ar >> version;
    // The read order must match the write order above. The new arrays stay in local owners until
    // the last read succeeds, so an exception frees them and keeps the old ones.
    std::unique_ptr<cVertArray> profile(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    std::unique_ptr<cVertArray> path(
        static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray))));
    ar >> steps;
    // A null array in the archive becomes an empty one, with x and y for the profile and z as well
    // for the path.
    if (!profile) profile = std::make_unique<cVertArray>(1, 0);
    if (!path) path = std::make_unique<cVertArray>(2, 0);
    delete m_pProfile;
    delete m_pPath;
    m_pProfile = profile.release();
    m_pPath = path.release();
    m_nSteps = steps;
}

void cSweep::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    std::string line;
    WriteVRMLLine(file, indent, line, "# swept surface begin\n");
    cMesh::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# swept surface end\n");
}

cPart* cSweep::CreateMesh() {
    std::unique_ptr<cPart> copy(cMesh::CreateMesh());
    copy->Update();
    return copy.release();
}

// Builds
void cSweep::EstimateBox() {
    m_bbox.SetEmpty();
    const int n = m_pProfile->GetCount(), paths = m_pPath->GetCount();
    if (n == 0 || paths == 0) return;
    BoundingBox profile;
    profile.SetEmpty();
    for (int i = 0; i < n; ++i)
        profile.ExtendByPoint(
            Vector3(m_pProfile->GetValue(0, i), m_pProfile->GetValue(1, i), 0.0f));
    // The profile's greatest reach from its origin stands in for its missing depth. A profile from
    // (-1, -2) to (3, 1) gives r = 3, so path points at z 0 and 10 give a box from z -3 to 13.
    const float r = std::max({-profile.min.x, profile.max.x, -profile.min.y, profile.max.y});
    profile.min.z = -r;
    profile.max.z = r;
    for (int i = 0; i < paths; ++i) {
        Vector3 at;
        m_pPath->GetPoint(i, at);
        BoundingBox moved = profile;
        moved.min += at;
        moved.max += at;
        m_bbox.ExtendByBox(moved);
    }
}

// The path spline (tension and bias 0) at the times m / s, built once: the
// points a type-2 interpolation of the path gives at each of those times.
std::vector<Vector3> cSweep::TakeSamples() const {
    return SamplePath(m_pPath, 0.0f, 0.0f, m_nSteps);
}

// The side vertices from first on: ring of profile point e at sample m is
// vertex first + e (s + 1) + m. A closed path's end samples both take the
// first sample's place and the frame across the closing point.
void cSweep::PlaceRing(const std::vector<Vector3>& q, int first, bool tube) {
    const int n = m_pProfile->GetCount(), s = m_nSteps;
    for (int m = 0; m <= s; ++m) {
        SweepFrameAxes frame;
        Vector3 origin;
        // At the closing point the neighbours are sample 1 and sample s - 1. Using q[0] for both
        // ends makes the first and last rings identical, whatever rounding the last sample
        // carries.
        if (tube && (m == 0 || m == s)) {
            frame = SweepFrame(q, 1, 0, s - 1);
            origin = q[0];
        } else if (m == 0) {
            // An open end has no neighbour beyond it, so it borrows the frame of the nearest inner
            // sample and keeps its own position. This is one reason Update asks for at least 2
            // steps.
            frame = SweepFrame(q, 2, 1, 0);
            origin = q[0];
        } else if (m == s) {
            frame = SweepFrame(q, s, s - 1, s - 2);
            origin = q[static_cast<size_t>(s)];
        } else {
            frame = SweepFrame(q, m + 1, m, m - 1);
            origin = q[static_cast<size_t>(m)];
        }
        for (int e = 0; e < n; ++e) {
            // With s = 10, profile point 2 at sample 3 is vertex first + 2 * 11 + 3 = first + 25.
            const int k = first + e * (s + 1) + m;
            m_pVertices->SetPoint(
                k, Place(frame, origin, m_pProfile->GetValue(0, e), m_pProfile->GetValue(1, e)));
            // The u coordinate follows the path and v falls from 1 to 0 across the profile. The
            // last ring of a tube repeats the first ring's positions but has u = 1, so it needs
            // its own vertices.
            m_pVertices->SetUV(k, static_cast<float>(m) / static_cast<float>(s),
                               1.0f - static_cast<float>(e) / static_cast<float>(n - 1));
        }
    }
}

void cSweep::WriteSideFaces(int firstVertex, int firstFace) {
    const int n = m_pProfile->GetCount(), s = m_nSteps;
    // The winding follows the profile's direction (negative zero counts as 0).
    const bool positive = !(ShoelaceSum(*m_pProfile, false) < 0.0);
    // There is no band from the last profile point back to the first, so a closed outline has to
    // repeat its first point.
    for (int e = 0; e + 1 < n; ++e)
        WriteStrip(*m_pFaces, firstFace + 2 * s * e, firstVertex + e * (s + 1),
                   firstVertex + (e + 1) * (s + 1), s, positive);
}

void cSweep::BuildTube() {
    const int n = m_pProfile->GetCount(), s = m_nSteps;
    // Multiplied in 64 bits so that the check sees the true count. With s = 10 and n = 5 the tube
    // has 55 vertices and 80 faces.
    const int vertices = CheckedVertexCount((static_cast<int64_t>(s) + 1) * n);
    SetCounts(vertices, 2 * s * (n - 1));
    PlaceRing(TakeSamples(), 0, true);
    WriteSideFaces(0, 0);
}

void cSweep::BuildCapped() {
    const int n = m_pProfile->GetCount(), s = m_nSteps;
    const int64_t sideVertices = (static_cast<int64_t>(s) + 1) * n;
    // The sides alone are checked first, so a count that is already too large stops the build
    // before the profile is triangulated.
    CheckedVertexCount(sideVertices);
    int vc = 0, fc = 0;
    // Fills the front of the arrays with the flat cap. SetCounts then has to keep those entries
    // while it makes room for the second cap and the sides: a cap of 4 vertices and 2 faces, with
    // s = 10 and n = 5, makes 63 vertices and 84 faces.
    TriangulateProfile(*this, *m_pProfile, vc, fc);
    SetCounts(CheckedVertexCount(sideVertices + 2 * static_cast<int64_t>(vc)),
              2 * s * (n - 1) + 2 * fc);
    FillCapTexCoords(*m_pVertices, 0, vc, vc, false);
    const std::vector<Vector3> q = TakeSamples();

    // Start cap, keeping the profile coordinates in the copies.
    const SweepFrameAxes start = SweepFrame(q, 2, 1, 0);
    for (int i = 0; i < vc; ++i) {
        Vector3 p;
        m_pVertices->GetPoint(i, p);
        // The flat point must be copied before the next line overwrites it, because the end cap is
        // later placed from this copy.
        m_pVertices->SetPoint(i + vc, Vector3(p.x, p.y, 0.0f));
        m_pVertices->SetPoint(i, Place(start, q[0], p.x, p.y));
    }
    const bool pathNegative = ShoelaceSum(*m_pPath, true) < 0.0;
    if (pathNegative)
        for (int k = 0; k < fc; ++k)
            ReverseFace(*m_pFaces, k, m_pFaces->GetValue(0, k));

    // End cap: the copies placed at the last sample, faces opposite the start's.
    const SweepFrameAxes end = SweepFrame(q, s, s - 1, s - 2);
    for (int i = vc; i < 2 * vc; ++i) {
        Vector3 p;
        m_pVertices->GetPoint(i, p);
        m_pVertices->SetPoint(i, Place(end, q[static_cast<size_t>(s)], p.x, p.y));
    }
    for (int k = 0; k < fc; ++k) {
        // The corner count carries over and the indices move up by vc, to the second set of cap
        // vertices: with vc = 8, corner 1 becomes 9.
        const int corners = m_pFaces->GetValue(0, k);
        m_pFaces->SetValue(0, fc + k, static_cast<uint16_t>(corners));
        for (int i = 1; i <= corners; ++i)
            m_pFaces->SetValue(i, fc + k, static_cast<uint16_t>(m_pFaces->GetValue(i, k) + vc));
        if (!pathNegative) ReverseFace(*m_pFaces, fc + k, corners);
    }
    // Takes the samples the caps were placed with. The side vertices follow both caps and repeat
    // the rim positions, since their texture coordinates differ.
    PlaceRing(q, 2 * vc, false);
    WriteSideFaces(2 * vc, 2 * fc);
}

void cSweep::Update() {
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals || !m_pProfile || !m_pPath) ThrowException();
    // The channels are tested before the counts. Two profile points keep the divisor in PlaceRing
    // above zero, and 2 steps give the end frames their three samples. Unusable input gives an
    // empty mesh, not an exception, and skips the box estimate.
    const bool usable = HasChannels(*m_pProfile, 2) && HasChannels(*m_pPath, 3) &&
                        m_pProfile->GetCount() >= 2 && m_pPath->GetCount() >= 2 && m_nSteps >= 2;
    if (usable) EstimateBox();
    ClearSingleNormal();
    // A path whose ends meet needs no caps, so all its faces are triangles. Otherwise the value 0
    // goes with faces of differing corner counts.
    const bool tube = usable && EndsMeet(*m_pPath, true);
    m_nVertsPerFace = tube ? 3 : 0;
    try {
        if (!usable)
            SetCounts(0, 0);
        else if (tube)
            BuildTube();
        else
            BuildCapped();
    } catch (...) {
        SetCounts(0, 0);
        throw;
    }
    // Grid mappings read the generator's coordinates for this update only.
    const int32_t mapping = m_nMapping;
    if (mapping == MAPPING_GRID_UNIFORM || mapping == MAPPING_GRID_CHORD)
        m_nMapping = MAPPING_GENERATOR;
    try {
        cMesh::Update();
    } catch (...) {
        // The mapping is a lasting setting and was swapped just for the base update, so it is
        // restored here as well as on the normal way out.
        m_nMapping = mapping;
        throw;
    }
    m_nMapping = mapping;
}
