// A mesh as VRML 1.0 text: a separator with the material, texture
// coordinates, shape hints, the coordinates and the indexed face set,
// written in place or into an inline file of its own.
#include <cmath>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "scene/VRMLStrings.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

namespace {
// Writes the mesh as VRML text, its keywords picked from VRMLKeywordTable by these indices, which
// must stay in step with the table. OutputVRML either sends the geometry straight to the given
// file or leaves a named reference with a bounding box there and sends the geometry to a second
// file. WriteVRMLGeometry does the real work in both cases. Points and texture coordinates are
// listed in vertex order, so one set of face indices serves both lists.
constexpr int kKeyHeader = 0, kKeyFaceSet = 6, kKeyCoordinate3 = 10, kKeyTexCoord2 = 20,
              kKeyShapeHints = 21, kKeySeparator = 33, kKeyInline = 37, kKeyOpen = 38,
              kKeyClose = 39, kKeyBracketOpen = 40, kKeyBracketClose = 41, kKeyPoint = 43,
              kKeyCoordIndex = 48, kKeyTexCoordIndex = 51, kKeyClockwise = 87, kKeySolid = 90,
              kKeyVertexOrdering = 93, kKeyShapeType = 94, kKeyName = 107, kKeyBBoxSize = 112,
              kKeyBBoxCenter = 113;

double D(float value) {
    return static_cast<double>(value);
}

float Clamp01(float value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}
} // namespace

void cMesh::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    CheckFaces();
    if (!m_bVRMLInline) {
        WriteVRMLGeometry(file, indent, context);
        return;
    }
    // The inline file is made in the current folder under a plain name.
    const std::string name = m_strVRMLInlineFile.GetString();
    // The name is checked before anything is written, so a refused name leaves the host file
    // without a half-written reference.
    if (!IsPlainFileName(name)) ThrowException();
    const char* const* k = VRMLKeywordTable;
    std::string line;
    const Vector3 size = m_bbox.max - m_bbox.min;
    // A box from 1 to 3 along an axis gives size 2 and centre 2.
    const Vector3 centre = (m_bbox.max + m_bbox.min) * 0.5f;
    WriteVRMLLine(file, indent, line, "%s %s\n", k[kKeyInline], k[kKeyOpen]);
    WriteVRMLLine(file, indent + 1, line, "%s %s\n", k[kKeyName], QuotedVRML(name).c_str());
    WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyBBoxSize], D(size.x),
                  D(size.y), D(size.z));
    WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyBBoxCenter], D(centre.x),
                  D(centre.y), D(centre.z));
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
    CStdioFile out(name.c_str(), CFile::modeCreate | CFile::modeWrite);
    WriteVRMLLine(&out, 0, line, "%s \n", k[kKeyHeader]);
    // The second file is a document of its own, so it starts with the header line and its
    // indentation begins again at 0.
    WriteVRMLGeometry(&out, 0, context);
    out.Close();
}

void cMesh::WriteVRMLGeometry(CStdioFile* file, int a, cQLOobj* context) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    // A context of another class counts as no scene: material and texture coordinates are then
    // left out, but the shape is still written.
    const cScene* scene = context && context->IsKindOf(RUNTIME_CLASS(cScene))
                              ? static_cast<const cScene*>(context)
                              : nullptr;
    cMaterial* material = scene ? scene->GetMaterial(m_nMaterialId) : nullptr;
    WriteVRMLLine(file, a, line, "%s %s\n", k[kKeySeparator], k[kKeyOpen]);
    if (material) material->OutputVRML(file, a + 1, context);

    const int vertices = GetVertexCount();
    // Every vertex has coordinates or none has: the mapping rule is the mesh's.
    bool textured = false;
    if (material && (material->GetFlags() & 0x10) && vertices > 0) {
        const TemporaryNormals temporary(*this);
        // Mappings that compute their coordinates read the vertex normal, so normals made just now
        // must be filled before the first lookup.
        if (temporary.Made()) ComputeVertexNormals();
        float u = 0.0f, v = 0.0f;
        // Vertex 0 answers for the whole mesh, and the result also decides below whether texture
        // indices are written.
        textured = GetVertexTexCoord(0, u, v);
        if (textured) {
            WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyTexCoord2], k[kKeyOpen]);
            WriteVRMLLine(file, a + 2, line, "%s %s\n", k[kKeyPoint], k[kKeyBracketOpen]);
            for (int i = 0; i < vertices; ++i) {
                // Entry i must belong to vertex i, as the face indices count on it;
                // GetVertexTexCoord fails on mesh-wide conditions alone, so once vertex 0 has
                // passed no entry drops out.
                if (!GetVertexTexCoord(i, u, v)) continue;
                // Values are clamped before v is flipped: u 1.3 and v 0.25 come out as 1.000 and
                // 0.750.
                WriteVRMLLine(file, a + 2, line, "%.3f %.3f,\n", D(Clamp01(u)),
                              D(1.0f - Clamp01(v)));
            }
            WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyBracketClose]);
            WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyClose]);
        }
    }

    WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyShapeHints], k[kKeyOpen]);
    // Ordering and shape type are fixed values, not derived from the faces.
    WriteVRMLLine(file, a + 2, line, "%s %s \n", k[kKeyVertexOrdering], k[kKeyClockwise]);
    WriteVRMLLine(file, a + 2, line, "%s %s \n", k[kKeyShapeType], k[kKeySolid]);
    WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyClose]);

    WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyCoordinate3], k[kKeyOpen]);
    WriteVRMLLine(file, a + 2, line, "%s %s\n", k[kKeyPoint], k[kKeyBracketOpen]);
    const PositionChannels p(*m_pVertices);
    for (int i = 0; i < vertices; ++i)
        WriteVRMLLine(file, a + 2, line, "%.3f %.3f %.3f,\n", D(p.x[i]), D(p.y[i]), D(p.z[i]));
    WriteVRMLLine(file, a + 2, line, "%s\n", k[kKeyBracketClose]);
    WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyClose]);

    // Faces 0, s, 2s, ... with the step the level of detail gives.
    const MeshView mv(*this);
    const double lod = static_cast<double>(static_cast<uint32_t>(m_nLOD));
    // With 101 faces, a level of 0 gives step 1 and keeps every face, 50 gives step 51 and keeps
    // faces 0 and 51, and 100 gives step 101 and keeps face 0 alone.
    const double step = std::floor(lod * (mv.faceCount - 1) * 0.01 + 1.0);
    // The range is tested on the double before the cast, since a huge level could exceed the
    // integer range. A step beyond the face count becomes faceCount + 1, which still writes face
    // 0.
    const int64_t s = step < 1.0            ? 1
                      : step > mv.faceCount ? mv.faceCount + 1
                                            : static_cast<int64_t>(step);
    // The indent applies to the keyword line; the rows stay at a + 2. Each row ends its face with
    // -1, and corners go out unshifted because VRML indices count from 0.
    const auto writeIndices = [&](int keyword, int indent) {
        WriteVRMLLine(file, indent, line, "%s %s\n", k[keyword], k[kKeyBracketOpen]);
        for (int64_t f64 = 0; f64 < mv.faceCount; f64 += s) {
            const int f = static_cast<int>(f64);
            const uint16_t* const* c = mv.corner;
            if (mv.Size(f) == 4)
                WriteVRMLLine(file, a + 2, line, "%d, %d, %d, %d, -1,\n", c[0][f], c[1][f], c[2][f],
                              c[3][f]);
            else
                WriteVRMLLine(file, a + 2, line, "%d, %d, %d, -1,\n", c[0][f], c[1][f], c[2][f]);
        }
        WriteVRMLLine(file, a + 2, line, "%s\n", k[kKeyBracketClose]);
    };
    WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyFaceSet], k[kKeyOpen]);
    writeIndices(kKeyCoordIndex, a + 2);
    // The texture coordinates follow the corners of the same faces.
    if (textured) writeIndices(kKeyTexCoordIndex, a + 1);
    WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyClose]);
    WriteVRMLLine(file, a, line, "%s\n", k[kKeyClose]);
}
