// What a mesh hands to the high-quality renderer when its lazy object is
// expanded: one triangle list inside a spatial-subdivision grid, or one
// polygon per face when the faces carry different material ids.
#include <cstring>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "image/cZEB_Exception.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/ObjectHeader.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"

namespace {
// A renderer status other than 0 raises the render exception; the host's
// abort raises nothing but still ends the emission (true).
bool Failed(ZvStatus status) {
    if (status == 0) return false;
    ThrowRenderError(status);
    return true;
}

// Private data not yet taken over by a primitive.
struct PendingData {
    PendingData(LibContext* c, int32_t id) : context(c), classId(id) {}
    ~PendingData() {
        if (data) freePrimData(context, classId, data);
    }
    PendingData(const PendingData&) = delete;
    PendingData& operator=(const PendingData&) = delete;
    void* Release() {
        void* held = data;
        data = nullptr;
        return held;
    }
    LibContext* context;
    int32_t classId;
    void* data = nullptr;
};

// A primitive no holder has taken yet: destroyed unless handed on.
struct PendingPrim {
    PendingPrim() = default;
    ~PendingPrim() {
        if (prim) {
            takeObject(&prim->header);
            releaseObject(&prim->header);
        }
    }
    PendingPrim(const PendingPrim&) = delete;
    PendingPrim& operator=(const PendingPrim&) = delete;
    Prim* prim = nullptr;
};

// Makes a primitive of the class around the data; false after an abort.
bool MakePrim(PendingData& data, PendingPrim& out) {
    if (Failed(createPrim(data.context, &out.prim, data.data, data.classId))) return false;
    data.Release();
    return true;
}

// The records FillHQVertex writes for a vertex format that asks for no more
// than positions and normals, with the channels looked up once for a whole
// pass over the vertices: entry k writes record[slot[k]] =
// source[k][step[k] * vertex] (step 0 for the single normal, or the zero
// normal of a mesh without normal channels), the entries in FillHQVertex's
// order. usable is
// false when the format asks for more or the mesh lacks a position or
// normal channel; FillHQVertex then fills the records.
class PlainVertexFill {
  public:
    PlainVertexFill(const cMesh& mesh, int32_t format, const int32_t (&map)[30]) {
        if (format & (0x10 | 0x20 | 0x80)) return;
        const cVertArray& vertices = *mesh.GetVertices();
        const PositionChannels p(vertices);
        if (!p.x) return;
        const float* normal[3] = {m_constant, m_constant + 1, m_constant + 2};
        int normalStep = 0;
        if (mesh.HasSingleNormal()) {
            const Vector3& n = mesh.GetSingleNormal();
            m_constant[0] = n.x;
            m_constant[1] = n.y;
            m_constant[2] = n.z;
        } else if (vertices.GetChannel(kMeshChannelNormal)) {
            for (int c = 0; c < 3; ++c) {
                const cQLOfltarray* channel = vertices.GetChannel(kMeshChannelNormal + c);
                if (!channel) return;
                normal[c] = channel->GetArray().GetData();
            }
            normalStep = 1;
        }
        const float* const position[3] = {p.x, p.y, p.z};
        for (int c = 0; c < 3; ++c)
            Add(map[c], position[c], 1);
        for (int c = 0; c < 3; ++c)
            Add(map[kMeshChannelNormal + c], normal[c], normalStep);
        m_usable = true;
    }
    // The sources may point into the object itself.
    PlainVertexFill(const PlainVertexFill&) = delete;
    PlainVertexFill& operator=(const PlainVertexFill&) = delete;
    bool Usable() const { return m_usable; }
    // Whether Fill writes every float of a record of the stride (the map
    // places channels apart), so that nothing needs zeroing first.
    bool Covers(size_t stride) const { return static_cast<size_t>(m_count) == stride; }
    // The records of vertices 0 to count - 1, stride floats apart.
    void FillAll(float* records, size_t stride, int count) const {
        if (m_count == 6 && stride == 6 && Straight()) {
            // Positions then normals in slots 0 to 5, one value a vertex each.
            for (int i = 0; i < count; ++i, records += 6)
                for (int k = 0; k < 6; ++k)
                    records[k] = m_source[k][i];
            return;
        }
        for (int i = 0; i < count; ++i, records += stride)
            for (int k = 0; k < m_count; ++k)
                records[m_slot[k]] = m_source[k][m_step[k] * i];
    }

  private:
    bool Straight() const {
        for (int k = 0; k < m_count; ++k)
            if (m_slot[k] != k || m_step[k] != 1) return false;
        return true;
    }
    void Add(int32_t slot, const float* source, int step) {
        if (slot < 0) return;
        m_slot[m_count] = slot;
        m_source[m_count] = source;
        m_step[m_count] = step;
        ++m_count;
    }

    bool m_usable = false;
    int m_count = 0;
    int32_t m_slot[6] = {};
    const float* m_source[6] = {};
    int m_step[6] = {};
    float m_constant[3] = {0.0f, 0.0f, 0.0f};
};

float Normalised(float value, float low, float high) {
    const float extent = high - low;
    return extent != 0.0f ? (value - low) / extent : 0.0f;
}
} // namespace

void cMesh::FillHQVertex(int vertex, float* record, int32_t format,
                         const int32_t (&map)[30]) const {
    const PositionChannels p(*m_pVertices);
    const auto put = [&](int channel, float value) {
        if (map[channel] >= 0) record[map[channel]] = value;
    };
    const float x = p.x[vertex], y = p.y[vertex], z = p.z[vertex];
    put(0, x);
    put(1, y);
    put(2, z);
    const Vector3 n = GetVertexNormal(vertex);
    put(kMeshChannelNormal, n.x);
    put(kMeshChannelNormal + 1, n.y);
    put(kMeshChannelNormal + 2, n.z);
    if (format & 0x10) {
        float u = 0.0f, v = 0.0f;
        if (GetVertexTexCoord(vertex, u, v)) {
            put(kMeshChannelU, u);
            put(kMeshChannelU + 1, v);
        }
    }
    if (format & 0x20) {
        put(kMeshChannelNormPos, Normalised(x, m_bbox.min.x, m_bbox.max.x));
        put(kMeshChannelNormPos + 1, Normalised(y, m_bbox.min.y, m_bbox.max.y));
        put(kMeshChannelNormPos + 2, Normalised(z, m_bbox.min.z, m_bbox.max.z));
    }
    if (format & 0x80) {
        float colour[4];
        if ((m_pVertices->GetFormat() & 0x80) && m_pVertices->GetChannel(kMeshChannelColour + 3)) {
            for (int k = 0; k < 4; ++k)
                colour[k] = m_pVertices->GetValue(kMeshChannelColour + k, vertex);
        } else if (m_bNormalColour) {
            colour[0] = (n.x + 1.0f) * 0.5f;
            colour[1] = (n.y + 1.0f) * 0.5f;
            colour[2] = (n.z + 1.0f) * 0.5f;
            colour[3] = 1.0f;
        } else {
            const float grey = static_cast<float>(vertex) * 0.003921569f;
            colour[0] = colour[1] = colour[2] = grey;
            colour[3] = 1.0f;
        }
        for (int k = 0; k < 4; ++k)
            put(kMeshChannelColour + k, colour[k]);
    }
}

void cMesh::EmitHQ(HQRenderTarget* render) {
    if (GetFaceCount() == 0) return;
    CheckFaces();
    // Positions and normals come back however the emission ends.
    const RestoreOnExit restore(*this);
    if (m_pLatticeGroup) DeformByShaperChain();
    int32_t material = m_nMaterialId;
    if (const cQLOwordarray* ids = m_pFaces->GetComponent(kMeshComponentMaterial)) {
        const uint16_t* id = ids->GetArray().GetData();
        material = id[0];
        for (int f = 1; f < ids->GetSize(); ++f)
            if (id[f] != id[0]) {
                EmitHQPolygons(render);
                return;
            }
    }
    EmitHQTriangleList(render, material);
}

void cMesh::EmitHQTriangleList(HQRenderTarget* render, int32_t materialId) {
    Renderer* renderer = render->GetRenderer();
    int32_t map[30];
    int32_t format = 0;
    const int vertices = GetVertexCount();
    MeshData* mesh =
        NewHQTriangleList(render, materialId, map, format, GetTriangleCount(), vertices);
    if (!mesh) return;
    LibContext* context = nullptr;
    if (Failed(getLibContext(renderer, &context))) return;
    PendingData data(context, PRIM_TRIMESH);
    data.data = mesh;

    const MeshView mv(*this);
    int32_t* index = mesh->indices;
    const uint16_t* const* c = mv.corner;
    if (mv.perFace == 3) {
        // All triangles: the corner arrays side by side.
        for (int f = 0; f < mv.faceCount; ++f, index += 3) {
            index[0] = c[0][f];
            index[1] = c[1][f];
            index[2] = c[2][f];
        }
    } else {
        for (int f = 0; f < mv.faceCount; ++f) {
            if (mv.Size(f) == 4) {
                const int32_t t[6] = {c[0][f], c[1][f], c[3][f], c[1][f], c[2][f], c[3][f]};
                std::memcpy(index, t, sizeof t);
                index += 6;
            } else {
                const int32_t t[3] = {c[0][f], c[1][f], c[2][f]};
                std::memcpy(index, t, sizeof t);
                index += 3;
            }
        }
    }
    {
        const TemporaryNormals temporary(*this);
        if (temporary.Made() || IsDeformed()) ComputeVertexNormals();
        const size_t stride = static_cast<size_t>(mesh->floatsPerVertex);
        const PlainVertexFill plain(*this, format, map);
        if (!plain.Usable() || !plain.Covers(stride))
            std::memset(mesh->vertices, 0, sizeof(float) * stride * static_cast<size_t>(vertices));
        if (plain.Usable())
            plain.FillAll(mesh->vertices, stride, vertices);
        else
            for (int i = 0; i < vertices; ++i)
                FillHQVertex(i, mesh->vertices + stride * static_cast<size_t>(i), format, map);
        FinishHQVertices(mesh->vertices, stride, vertices, format, map);
    }

    PendingPrim list;
    if (!MakePrim(data, list)) return;
    SetPrimShadowFlags(this, list.prim);
    render->NumberPrim(list.prim);
    PendingData gridData(context, PRIM_GRID);
    if (Failed(createPrimData(context, PRIM_GRID, nullptr, &gridData.data))) return;
    PendingPrim grid;
    if (!MakePrim(gridData, grid)) return;
    // The grid holds the list from here on.
    Prim* const child = list.prim;
    list.prim = nullptr;
    takeObject(&child->header);
    const ZvStatus added = grid.prim->primClass->addChild(renderer, grid.prim, child);
    releaseObject(&child->header);
    if (Failed(added)) return;
    float box[6];
    if (Failed(getPrimBox(grid.prim, 0, box))) return;
    Prim* const handed = grid.prim;
    grid.prim = nullptr;
    takeObject(&handed->header);
    const ZvStatus status = renderer->addPrim(renderer, handed, box);
    releaseObject(&handed->header);
    Failed(status);
}

void cMesh::EmitHQPolygons(HQRenderTarget* render) {
    Renderer* renderer = render->GetRenderer();
    LibContext* context = nullptr;
    if (Failed(getLibContext(renderer, &context))) return;
    const TemporaryNormals temporary(*this);
    if (temporary.Made() || IsDeformed()) ComputeVertexNormals();
    const MeshView mv(*this);
    const uint16_t* ids = m_pFaces->GetComponent(kMeshComponentMaterial)->GetArray().GetData();
    for (int f = 0; f < mv.faceCount; ++f) {
        const int32_t format = render->GetMaterialFormat(ids[f]);
        int32_t map[30];
        int32_t floats = 0, layout = 0;
        MapVertexChannels(map, format, floats, layout);
        const int n = mv.Size(f);
        PolyDataShape shape{static_cast<int16_t>(n), static_cast<int16_t>(floats)};
        PendingData data(context, PRIM_POLYGON);
        if (Failed(createPrimData(context, PRIM_POLYGON, &shape, &data.data))) return;
        auto* polygon = static_cast<PolyData*>(data.data);
        polygon->vertexCount = static_cast<int16_t>(n);
        polygon->layout = static_cast<int16_t>(layout);
        polygon->floatsPerVertex = static_cast<int16_t>(floats);
        polygon->attribute = static_cast<int16_t>(ids[f]);
        polygon->polyFlags = 0;
        const size_t stride = static_cast<size_t>(floats);
        std::memset(polygon->vertices, 0, sizeof(float) * stride * static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            FillHQVertex(mv.corner[k][f], polygon->vertices + stride * static_cast<size_t>(k),
                         format, map);
        PendingPrim prim;
        if (!MakePrim(data, prim)) return;
        SetPrimShadowFlags(this, prim.prim);
        Prim* const handed = prim.prim;
        prim.prim = nullptr;
        takeObject(&handed->header);
        const ZvStatus status = renderer->addPrim(renderer, handed, nullptr);
        releaseObject(&handed->header);
        if (Failed(status)) return;
    }
}
