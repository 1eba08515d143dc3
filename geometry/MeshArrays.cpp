// Direct views of mesh storage and the vertex-normal pass over them.
#include "geometry/MeshArrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/cMesh.h"

namespace {
float* ChannelData(const cVertArray& array, int channel) {
    cQLOfltarray* values = array.GetChannel(channel);
    return values ? values->GetArray().GetData() : nullptr;
}

// Vector3::Normalize on three floats, inline for the per-face and
// per-vertex passes: a zero vector becomes the unit diagonal.
inline void NormalizeInPlace(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length <= 0.0f) {
        x = y = z = 0.57735f;
        return;
    }
    x /= length;
    y /= length;
    z /= length;
}

// The unit normal of the face through corners a, b and d, as
// cMesh::ComputeFaceNormal has it: (b - a) x (d - b), normalised.
inline void FaceNormal(const PositionChannels& p, unsigned a, unsigned b, unsigned d, float& x,
                       float& y, float& z) {
    // Using d - b in place of d - a gives the same cross product. Corners (0,0,0), (1,0,0),
    // (0,1,0) give (0,0,1), so counterclockwise corners face the viewer.
    const float e1x = p.x[b] - p.x[a], e1y = p.y[b] - p.y[a], e1z = p.z[b] - p.z[a];
    const float e2x = p.x[d] - p.x[b], e2y = p.y[d] - p.y[b], e2z = p.z[d] - p.z[b];
    x = e1y * e2z - e1z * e2y;
    y = e1z * e2x - e1x * e2z;
    z = e1x * e2y - e1y * e2x;
    NormalizeInPlace(x, y, z);
}

// Every present channel of the array holds the same number of values.
bool ChannelsAgree(const cVertArray& array) {
    const int count = array.GetCount();
    for (int i = 0; i < kVertChannelCount; ++i)
        if (const cQLOfltarray* c = array.GetChannel(i))
            if (c->GetSize() != count) return false;
    return true;
}
} // namespace

PositionChannels::PositionChannels(const cVertArray& vertices)
    : x(ChannelData(vertices, 0)), y(ChannelData(vertices, 1)), z(ChannelData(vertices, 2)) {
    // All three or none, so callers need to test only x.
    if (!x || !y || !z) x = y = z = nullptr;
}

// Each early return leaves usable false. The counts may already be filled in by then, so usable
// has to be tested before anything else in the view is relied on.
MeshView::MeshView(const cMesh& mesh) {
    const cVertArray* vertices = mesh.GetVertices();
    const cFaceArray* faces = mesh.GetFaces();
    const cVertArray* normals = mesh.GetFaceNormals();
    if (!vertices || !faces || !normals) return;
    vertexCount = vertices->GetCount();
    faceCount = faces->GetCount();
    perFace = mesh.GetVerticesPerFace();
    if (!ChannelsAgree(*vertices) || !ChannelsAgree(*normals)) return;
    for (int i = 0; i < kFaceComponentCount; ++i)
        if (const cQLOwordarray* c = faces->GetComponent(i))
            if (c->GetSize() != faceCount) return;
    if (vertexCount > 0 && !PositionChannels(*vertices).x) return;
    // Meshes with more vertices than the limit are refused as well, although their arrays may
    // agree.
    if (vertexCount > kMaxMeshVertices) return;
    if (const cQLOwordarray* c = faces->GetComponent(0)) counts = c->GetArray().GetData();
    for (int k = 0; k < 4; ++k)
        if (const cQLOwordarray* c = faces->GetComponent(1 + k))
            corner[k] = c->GetArray().GetData();
    // Set last, once every check has passed and the pointers are in place.
    usable = true;
}

bool MeshView::IsValid(int face) const {
    // The range test has to come before Size, which may read the count stored for this face.
    if (!usable || face < 0 || face >= faceCount) return false;
    const int n = Size(face);
    if (n != 3 && n != 4) return false;
    // Only the corners the face uses are checked; the fourth index of a triangle may hold
    // anything.
    for (int k = 0; k < n; ++k)
        if (!corner[k] || corner[k][face] >= vertexCount) return false;
    return true;
}

bool MeshView::AllValid() const {
    if (!usable) return false;
    // Without a fixed corner count of 3 or 4, each face is checked by its own size.
    if (perFace != 3 && perFace != 4) {
        for (int f = 0; f < faceCount; ++f)
            if (!IsValid(f)) return false;
        return true;
    }
    // A fixed corner count: each corner's highest index against the count,
    // in one straight pass over its array.
    for (int k = 0; k < perFace && faceCount > 0; ++k) {
        if (!corner[k]) return false;
        uint16_t highest = 0;
        for (int f = 0; f < faceCount; ++f)
            highest = std::max(highest, corner[k][f]);
        if (highest >= vertexCount) return false;
    }
    return true;
}

bool ComputeFaceNormalsChecked(cMesh& mesh) {
    cVertArray& faceNormals = *mesh.GetFaceNormals();
    float* fx = ChannelData(faceNormals, kMeshChannelNormal);
    float* fy = ChannelData(faceNormals, kMeshChannelNormal + 1);
    float* fz = ChannelData(faceNormals, kMeshChannelNormal + 2);
    const MeshView view(mesh);
    if (!fx || !fy || !fz || !view.usable) return false;
    const PositionChannels p(*mesh.GetVertices());
    const uint16_t* const* c = view.corner;
    // The corner indices are used unchecked, so the faces must have been validated before. A quad
    // takes its normal from its first three corners.
    for (int f = 0; f < view.faceCount; ++f)
        FaceNormal(p, c[0][f], c[1][f], c[2][f], fx[f], fy[f], fz[f]);
    return true;
}

// Adds each face's unit normal to all its corners, then averages and normalises, so small and
// large faces weigh the same. The normal channels are written without a test for null, and neither
// the view nor the indices are checked here; the caller must have made sure of them.
void ComputeVertexNormalsChecked(cMesh& mesh) {
    const MeshView view(mesh);
    cVertArray& vertices = *mesh.GetVertices();
    const PositionChannels p(vertices);
    float* nx = ChannelData(vertices, kMeshChannelNormal);
    float* ny = ChannelData(vertices, kMeshChannelNormal + 1);
    float* nz = ChannelData(vertices, kMeshChannelNormal + 2);
    const int n = view.vertexCount;
    std::fill(nx, nx + n, 0.0f);
    std::fill(ny, ny + n, 0.0f);
    std::fill(nz, nz + n, 0.0f);
    // 32-bit use counts: a vertex shared by more than 65,535 faces still averages.
    std::vector<uint32_t> uses(static_cast<size_t>(n), 0);
    cVertArray& faceNormals = *mesh.GetFaceNormals();
    float* fx = ChannelData(faceNormals, kMeshChannelNormal);
    float* fy = ChannelData(faceNormals, kMeshChannelNormal + 1);
    float* fz = ChannelData(faceNormals, kMeshChannelNormal + 2);
    // From here on fx alone tells whether face normals are stored: if any of the three channels is
    // missing, none is written, but the vertex normals are still computed.
    if (!fy || !fz) fx = nullptr;
    const uint16_t* const* c = view.corner;
    for (int f = 0; f < view.faceCount; ++f) {
        float x, y, z;
        FaceNormal(p, c[0][f], c[1][f], c[2][f], x, y, z);
        if (fx) {
            fx[f] = x;
            fy[f] = y;
            fz[f] = z;
        }
        const int corners = view.Size(f);
        for (int k = 0; k < corners; ++k) {
            const unsigned v = c[k][f];
            nx[v] += x;
            ny[v] += y;
            nz[v] += z;
            ++uses[v];
        }
    }
    for (int v = 0; v < n; ++v) {
        // A vertex that no face uses keeps the zero normal from the fill; normalising it would
        // turn it into the unit diagonal.
        if (uses[static_cast<size_t>(v)] == 0) continue;
        const float scale = 1.0f / static_cast<float>(uses[static_cast<size_t>(v)]);
        nx[v] *= scale;
        ny[v] *= scale;
        nz[v] *= scale;
        // Faces along x and y average to (0.5, 0.5, 0) and end as about (0.707, 0.707, 0).
        // Opposite faces that cancel out end as the unit diagonal.
        NormalizeInPlace(nx[v], ny[v], nz[v]);
    }
}

// The vertex array is remembered from the mesh at this moment, so it must stay alive until the
// scope ends.
TemporaryNormals::TemporaryNormals(cMesh& mesh) : m_vertices(mesh.GetVertices()) {
    if (!m_vertices || (m_vertices->GetFormat() & 8) || mesh.HasSingleNormal()) return;
    for (int ch = kMeshChannelNormal; ch < kMeshChannelNormal + 3; ++ch)
        m_vertices->AddChannel(ch);
    m_made = true;
}

TemporaryNormals::~TemporaryNormals() {
    // Channels that were there before are left alone; only those added by the constructor are
    // removed.
    if (!m_made) return;
    for (int ch = kMeshChannelNormal; ch < kMeshChannelNormal + 3; ++ch)
        m_vertices->RemoveChannel(ch);
}

// Works through a reference, so the mesh must outlive this object.
RestoreOnExit::~RestoreOnExit() {
    m_mesh.RestoreVertices();
}

float SolidTexCoord(float value, float scale) {
    value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    // The sign of the scale is dropped: 0.25 with scale -8 gives 2, while 1.5 with scale 40 is
    // first clamped to 1 and then held at 32.
    const float scaled = value * std::fabs(scale);
    return scaled > 32.0f ? 32.0f : scaled;
}
