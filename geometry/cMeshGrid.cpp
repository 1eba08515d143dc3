// The grid mesh: construction, properties, the archive image, the grid's
// quads, its mesh copy and its VRML.
#include "geometry/cMeshGrid.h"

#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/GeneratedSurface.h"

// Joins a rectangular array of vertices, placed beforehand by a subclass, into quads and exports
// the result with grid texture coordinates. HoldsGrid is the gate: Update, CreateMesh and
// OutputGridVRML do their grid work only when the vertex count matches the rows and columns, and
// otherwise empty the mesh or fall back on plain cMesh behaviour. The vertices must therefore be
// in place before Update, which builds the faces and then lets cMesh finish the box and normals.
IMPLEMENT_SERIAL(cMeshGrid, cMesh, 100)

namespace {
// Channels 7 and 8 of a vertex array for the time of one VRML output: made
// (with the format's texture bit) when missing, their old values and the
// format put back afterwards.
class TemporaryGridChannels {
  public:
    explicit TemporaryGridChannels(cVertArray& v) : m_v(v), m_format(v.GetFormat()) {
        // The copies are taken before SetFormat or AddChannel touches the array, so the destructor
        // has the caller's values to put back.
        for (int c = 0; c < 2; ++c)
            if (const cQLOfltarray* ch = v.GetChannel(kMeshChannelU + c)) {
                m_had[c] = true;
                const int n = ch->GetSize();
                m_saved[c].assign(ch->GetArray().GetData(), ch->GetArray().GetData() + n);
            }
        if (!(m_format & 0x10)) v.SetFormat(m_format | 0x10);
        for (int c = 0; c < 2; ++c)
            if (!v.GetChannel(kMeshChannelU + c)) v.AddChannel(kMeshChannelU + c);
    }
    ~TemporaryGridChannels() {
        // The format goes back first because the loop below works on whatever channels the array
        // has after that: one that was absent before is removed, one that was present is added
        // again if missing and then refilled.
        if (m_v.GetFormat() != m_format) m_v.SetFormat(m_format);
        for (int c = 0; c < 2; ++c) {
            if (!m_had[c]) {
                m_v.RemoveChannel(kMeshChannelU + c);
                continue;
            }
            if (!m_v.GetChannel(kMeshChannelU + c)) m_v.AddChannel(kMeshChannelU + c);
            const int n = static_cast<int>(m_saved[c].size());
            for (int i = 0; i < n && i < m_v.GetCount(); ++i)
                m_v.SetValue(kMeshChannelU + c, i, m_saved[c][i]);
        }
    }
    TemporaryGridChannels(const TemporaryGridChannels&) = delete;
    TemporaryGridChannels& operator=(const TemporaryGridChannels&) = delete;

  private:
    cVertArray& m_v;
    int m_format;
    bool m_had[2] = {false, false};
    std::vector<float> m_saved[2];
};
} // namespace

cMeshGrid::cMeshGrid() {
    m_nKind = kMeshGridKind;
}

cMeshGrid::cMeshGrid(int vertexFormat, int faceFormat, int faceNormalFormat)
    : cMesh(vertexFormat, faceFormat, faceNormalFormat, 0, 0) {
    m_nKind = kMeshGridKind;
    m_nMapping = MAPPING_GRID_CHORD;
    SetGeometryStored(false);
}

void* cMeshGrid::GetPropertyAddress(int id, int size) {
    if (void* field = cMesh::GetPropertyAddress(id, size)) return field;
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_GRID_ROWS:
        return &m_nRows;
    case PROPERTY_GRID_COLUMNS:
        return &m_nColumns;
    case PROPERTY_GRID_WRAP_ROWS:
        return &m_bWrapRows;
    case PROPERTY_GRID_WRAP_COLUMNS:
        return &m_bWrapColumns;
    default:
        return nullptr;
    }
}

void cMeshGrid::Serialize(CArchive& ar) {
    cMesh::Serialize(ar);
    if (ar.IsStoring())
        ar << m_nRows << m_nColumns << m_bSmooth << m_bWrapRows << m_bWrapColumns;
    else
        ar >> m_nRows >> m_nColumns >> m_bSmooth >> m_bWrapRows >> m_bWrapColumns;
}

void cMeshGrid::Purge() {
    // A mesh created for loading has no arrays yet. Rows and columns keep their values, so
    // HoldsGrid stays false until the vertices are placed again.
    if (m_pVertices && m_pFaces && m_pFaceNormals) SetCounts(0, 0);
}

bool cMeshGrid::HoldsGrid() const {
    if (m_nRows == 0 || m_nColumns == 0) return false;
    // Widening to 64 bits before the + 1 keeps it from wrapping: 4294967295 rows would otherwise
    // count as 0 points in that direction.
    const int64_t points = CountProduct(int64_t{m_nRows} + 1, int64_t{m_nColumns} + 1);
    return points <= kMaxMeshVertices && GetVertexCount() == points;
}

void cMeshGrid::Update() {
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    SetVerticesPerFace(4);
    // Without its points (no rows or columns, or arrays no subclass has
    // sized) the grid is empty.
    if (!HoldsGrid()) {
        // Vertices that do not match the grid are dropped too, not just the faces, so
        // cMesh::Update sees an empty mesh.
        SetCounts(0, 0);
        cMesh::Update();
        return;
    }
    const int columns = static_cast<int>(m_nColumns), rows = static_cast<int>(m_nRows);
    EnsureFormats(*this, 0, 4);
    m_pFaces->SetSize(rows * columns);
    const bool counted = m_pFaces->GetComponent(kMeshComponentCount) != nullptr;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // A row has one more vertex than it has faces, hence the two multipliers. With 2 rows
            // and 3 columns, face (1, 2) is f = 1 * 3 + 2 = 5 and a = 1 * 4 + 2 = 6, giving the
            // corners 6, 10, 11 and 7.
            const int f = i * columns + j;
            const auto a = static_cast<uint16_t>(i * (columns + 1) + j);
            m_pFaces->SetQuad(f, FaceQuad{a, static_cast<uint16_t>(a + columns + 1),
                                          static_cast<uint16_t>(a + columns + 2),
                                          static_cast<uint16_t>(a + 1)});
            if (counted) m_pFaces->SetValue(kMeshComponentCount, f, 4);
        }
    cMesh::Update();
}

cPart* cMeshGrid::CreateMesh() {
    std::unique_ptr<cPart> made(cMesh::CreateMesh());
    auto* copy = static_cast<cMesh*>(made.get());
    if (HoldsGrid()) {
        cVertArray* v = copy->GetVertices();
        v->SetFormat(v->GetFormat() | 0x10);
        std::vector<float> u, w;
        UniformCoordinates(u, w);
        // Triangulating adds faces but no vertices, so coordinate i still belongs to vertex i of
        // the copy.
        for (size_t i = 0; i < u.size(); ++i)
            v->SetUV(static_cast<int>(i), u[i], w[i]);
        // The coordinates are the copy's own.
        int32_t mapping = MAPPING_GENERATOR;
        copy->SetProperty(PROPERTY_PART_MAPPING, &mapping, 4);
    }
    copy->Update();
    return made.release();
}

void cMeshGrid::OutputGridVRML(CStdioFile* file, int indent, cQLOobj* context) {
    if (!m_pVertices || !HoldsGrid()) {
        cMesh::OutputVRML(file, indent, context);
        return;
    }
    // Must outlive the cMesh::OutputVRML call below, which is to find the coordinates in the
    // array; the old channels come back on return, or when an exception leaves the function.
    const TemporaryGridChannels channels(*m_pVertices);
    const float rows = static_cast<float>(m_nRows), columns = static_cast<float>(m_nColumns);
    // Plain fractions, without the part's texture transform. With 4 rows and 2 columns, vertex (1,
    // 1) is index 1 * 3 + 1 = 4 and gets (0.25, 0.5).
    for (uint32_t i = 0; i <= m_nRows; ++i)
        for (uint32_t j = 0; j <= m_nColumns; ++j)
            m_pVertices->SetUV(static_cast<int>(i * (m_nColumns + 1) + j),
                               static_cast<float>(i) / rows, static_cast<float>(j) / columns);
    cMesh::OutputVRML(file, indent, context);
}

void cMeshGrid::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    OutputGridVRML(file, indent, context);
}
