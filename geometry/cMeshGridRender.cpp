// What a grid mesh hands to the renderers: grid texture coordinates (uniform
// or by chord length), seam-smoothed normals, the high-quality triangle list
// and the real-time node with the grid's engine coordinates.
#include <cmath>
#include <memory>
#include <vector>

#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMeshGrid.h"
#include "platform/rwl/rwl20.h"

// Computes texture coordinates and normals per grid vertex and writes them over what the plain
// mesh hands to a renderer. For high-quality output, EmitHQ deforms the mesh if a lattice applies
// and emits one triangle list; FinishHQVertices then patches the vertex records, taking
// coordinates from UniformCoordinates or ChordCoordinates and normals from SeamSmoothedNormal.
// BuildSolid instead lets cMesh build the real-time node and sets its coordinates afterwards. All
// of this relies on record or node vertices being in grid index order, row by row.
void cMeshGrid::UniformCoordinates(std::vector<float>& u, std::vector<float>& v) const {
    u.clear();
    v.clear();
    if (!HoldsGrid()) return;
    const float du = 1.0f / static_cast<float>(m_nRows), dv = 1.0f / static_cast<float>(m_nColumns);
    float ui = 0.0f;
    for (uint32_t i = 0; i <= m_nRows; ++i, ui += du) {
        float vj = 0.0f;
        for (uint32_t j = 0; j <= m_nColumns; ++j, vj += dv) {
            // TransformTexCoord changes its arguments in place, so it gets copies; passing ui and
            // vj themselves would feed the transform into the next step.
            float a = ui, b = vj;
            TransformTexCoord(a, b);
            u.push_back(a);
            v.push_back(b);
        }
    }
}

// Works in two passes: the first sums distances, u down each column and v along each row, and the
// second divides them by the column's or row's total length. A column with gaps of 1 and 3 has the
// sums 0, 1, 4 and the fractions 0, 0.25, 1, stored as 1, 0.75, 0 when the texture transform
// changes nothing.
void cMeshGrid::ChordCoordinates(const float* positions, size_t stride, std::vector<float>& u,
                                 std::vector<float>& v) const {
    u.clear();
    v.clear();
    if (!HoldsGrid()) return;
    const int rows = static_cast<int>(m_nRows), columns = static_cast<int>(m_nColumns);
    const int width = columns + 1, count = (rows + 1) * width;
    const auto distance = [&](int a, int b) {
        const float* p = positions + stride * static_cast<size_t>(a);
        const float* q = positions + stride * static_cast<size_t>(b);
        const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    u.assign(static_cast<size_t>(count), 0.0f);
    v.assign(static_cast<size_t>(count), 0.0f);
    for (int i = 0; i <= rows; ++i) {
        // In row 0 the previous vertex is the vertex itself, so the distance is 0 and u starts at
        // 0.
        const int previous = i > 0 ? i - 1 : 0;
        for (int j = 0; j <= columns; ++j) {
            const int at = i * width + j;
            u[at] = u[previous * width + j] + distance(at, previous * width + j);
            v[at] = j > 0 ? v[at - 1] + distance(at, at - 1) : 0.0f;
        }
    }
    // The last row holds each column's full length. It is copied because the loop below overwrites
    // u in place, the last row included.
    std::vector<float> uTotal(u.end() - width, u.end());
    for (int i = 0; i <= rows; ++i) {
        const float vTotal = v[i * width + columns];
        for (int j = 0; j <= columns; ++j) {
            const int at = i * width + j;
            // A column or row collapsed to a point, such as the pole of a sphere, has no length to
            // divide by; even steps by index take its place.
            float a = uTotal[j] < 0.000001f ? static_cast<float>(i) / static_cast<float>(rows)
                                            : u[at] / uTotal[j];
            float b = vTotal < 0.000001f ? static_cast<float>(j) / static_cast<float>(columns)
                                         : v[at] / vTotal;
            TransformTexCoord(a, b);
            // The flip comes after the texture transform, so the transform sees the unflipped
            // fraction.
            u[at] = 1.0f - a;
            v[at] = b;
        }
    }
}

bool cMeshGrid::SeamSmoothedNormal(int i, int j, Vector3& out) const {
    const int rows = static_cast<int>(m_nRows), columns = static_cast<int>(m_nColumns);
    if (rows <= 0 || columns <= 0 || !m_pFaceNormals ||
        !m_pFaceNormals->GetChannel(kMeshChannelNormal))
        return false;
    Vector3 sum;
    int taken = 0;
    // The faces around vertex (i, j) are (i, j), (i - 1, j), (i, j - 1) and (i - 1, j - 1); at an
    // open border those outside the grid are skipped.
    for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj) {
            int fi = i - di, fj = j - dj;
            if (fi < 0 || fi >= rows) {
                if (!m_bWrapRows) continue;
                // The remainder of a negative number is negative in C++, hence the added rows.
                // With 4 rows, vertex row 0 reaches face row -1, which becomes 3, and vertex row 4
                // reaches face row 4, which becomes 0. Both seam rows thus average the same faces
                // and get equal normals, which hides the seam.
                fi = ((fi % rows) + rows) % rows;
            }
            if (fj < 0 || fj >= columns) {
                if (!m_bWrapColumns) continue;
                fj = ((fj % columns) + columns) % columns;
            }
            const int face = fi * columns + fj;
            if (face >= m_pFaceNormals->GetCount()) continue;
            Vector3 n;
            m_pFaceNormals->GetNormal(face, n);
            sum += n;
            ++taken;
        }
    if (taken == 0) return false;
    out = sum * (1.0f / static_cast<float>(taken));
    out.Normalize();
    return true;
}

void cMeshGrid::FinishHQVertices(float* records, size_t stride, int count, int32_t format,
                                 const int32_t (&map)[30]) const {
    // Record r is taken to be grid vertex r, so a list of another length is left as it came.
    if (!HoldsGrid() || count != GetVertexCount()) return;
    // A negative map entry means the record has no place for that channel. Mappings other than the
    // two grid ones keep the coordinates already in the records.
    if ((format & 0x10) && map[kMeshChannelU] >= 0 && map[kMeshChannelU + 1] >= 0 &&
        (m_nMapping == MAPPING_GRID_UNIFORM || m_nMapping == MAPPING_GRID_CHORD) && map[0] >= 0 &&
        map[1] >= 0 && map[2] >= 0) {
        std::vector<float> u, v;
        if (m_nMapping == MAPPING_GRID_UNIFORM) {
            UniformCoordinates(u, v);
        } else {
            // The positions of the records, which a lattice may have moved.
            std::vector<float> xyz(3 * static_cast<size_t>(count));
            for (int r = 0; r < count; ++r)
                for (int a = 0; a < 3; ++a)
                    xyz[3 * static_cast<size_t>(r) + a] =
                        records[stride * static_cast<size_t>(r) + map[a]];
            ChordCoordinates(xyz.data(), 3, u, v);
        }
        for (int r = 0; r < count; ++r) {
            records[stride * static_cast<size_t>(r) + map[kMeshChannelU]] = u[r];
            records[stride * static_cast<size_t>(r) + map[kMeshChannelU + 1]] = v[r];
        }
    }
    const int n = map[kMeshChannelNormal], ny = map[kMeshChannelNormal + 1],
              nz = map[kMeshChannelNormal + 2];
    // A grid open in both directions has no seam to hide and keeps the normals it was given.
    if (m_bSmooth && (m_bWrapRows || m_bWrapColumns) && n >= 0 && ny >= 0 && nz >= 0) {
        const int width = static_cast<int>(m_nColumns) + 1;
        for (int r = 0; r < count; ++r) {
            Vector3 normal;
            if (!SeamSmoothedNormal(r / width, r % width, normal)) continue;
            float* record = records + stride * static_cast<size_t>(r);
            record[n] = normal.x;
            record[ny] = normal.y;
            record[nz] = normal.z;
        }
    }
}

void cMeshGrid::EmitHQ(HQRenderTarget* render) {
    if (GetFaceCount() == 0) return;
    CheckFaces();
    // Declared before the deformation so that the undeformed vertices also come back when a later
    // step raises an exception.
    const RestoreOnExit restore(*this);
    if (m_pLatticeGroup) DeformByShaperChain();
    EmitHQTriangleList(render, m_nMaterialId);
}

RwlNodeRec* cMeshGrid::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    RwlNodeRec* node = cMesh::BuildSolid(scene, latticeGroup);
    if (!node || !HoldsGrid()) return node;
    const float rows = static_cast<float>(m_nRows), columns = static_cast<float>(m_nColumns);
    // Node vertices are numbered from 1, so vertex (i, j) has the number i (columns + 1) + j + 1.
    // With 4 rows and 2 columns, vertex (1, 1) is number 5 and gets (0.75, 0.5).
    int32_t number = 1;
    for (uint32_t i = 0; i <= m_nRows; ++i)
        for (uint32_t j = 0; j <= m_nColumns; ++j)
            rwlNodeSetVertexUV(node, number++, 1.0f - static_cast<float>(i) / rows,
                               1.0f - static_cast<float>(j) / columns);
    return node;
}
