// The base part: defaults, properties, archive image, texture mapping,
// material ids and the hand-over to the high-quality render.
#include "scene/cPart.h"

#include <cmath>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "image/cZEB_Exception.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"

// Supplies the state and default behaviour that geometry classes build on: boxes, a material id, a
// texture mapping and the link to the holding group. Texture coordinates pass through three steps:
// SetTextureSpace fixes the space and, if need be, the box; ComputeTexCoord maps a point by the
// mapping type; TransformTexCoord applies the texture matrix and wrapping. Material requests reach
// ChangeMaterialId, which replaces, collects or restores an id. For the high-quality render,
// SubmitHQ registers the part and remembers its lattice group, and ComposeShaperChain can merge
// the deformers between the two groups into one lattice.
IMPLEMENT_SERIAL(cPart, cQLOobj, 100)

namespace {
constexpr float kPi = 3.14159265358979f;

// Rounding can push a cosine slightly past 1 or -1, where acos would return NaN; 1.0000001 becomes
// 1.
float Clamp1(float v) {
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

// Where a box face's strip starts in the strip layout of the box mapping.
constexpr float kStripOffset[6] = {0.5f, 0.0f, 0.333333f, 0.666666f, 0.833333f, 0.166666f};
} // namespace

// Construction
cPart::cPart() : cQLOobj(0) {
    SetDefaults();
}

// Sets the same defaults as the constructor without arguments; the two differ in the value handed
// to the base.
cPart::cPart(int) : cQLOobj(1) {
    SetDefaults();
}

// Covers the members that need a call to reach their starting state; the plain numbers and
// pointers get theirs in the class declaration.
void cPart::SetDefaults() {
    m_bbox.SetEmpty();
    m_texBox.SetEmpty();
    m_texSpace.SetIdentity();
    m_texMatrix.SetIdentity();
}

// The two group pointers are copied as pointers, so the copy names the same holding group as the
// original until SetGroup is called.
cPart::cPart(const cPart& other)
    : cQLOobj(other), m_bbox(other.m_bbox), m_bHighlight(other.m_bHighlight),
      m_pGroup(other.m_pGroup), m_nMaterialId(other.m_nMaterialId),
      m_nRenderFlags(other.m_nRenderFlags), m_nHost56(other.m_nHost56), m_texBox(other.m_texBox),
      m_bTexBoxFollows(other.m_bTexBoxFollows), m_texSpace(other.m_texSpace),
      m_texMatrix(other.m_texMatrix), m_nMapping(other.m_nMapping), m_bWrapU(other.m_bWrapU),
      m_bWrapV(other.m_bWrapV), m_nHost55(other.m_nHost55), m_bNormalColour(other.m_bNormalColour),
      m_pLatticeGroup(other.m_pLatticeGroup), m_nLOD(other.m_nLOD) {}

// The holding group and lattice group are not owned, so there is nothing to delete.
cPart::~cPart() = default;

// Properties: the base's first, then the part's fixed-size fields.
void* cPart::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_PART_TEX_MATRIX:
        return size == 64 ? &m_texMatrix : nullptr;
    case PROPERTY_PART_TEXSPACE:
        return size == 64 ? &m_texSpace : nullptr;
    case PROPERTY_PART_TEXBOX:
        return size == 24 ? &m_texBox : nullptr;
    case PROPERTY_PART_GROUP:
        return size == static_cast<int>(sizeof m_pGroup) ? &m_pGroup : nullptr;
    default:
        break;
    }
    // The remaining properties are all four bytes wide, so one size test serves them. The
    // matrices, the texture box and the group pointer have their own sizes and were dealt with
    // above.
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_PART_HIGHLIGHT:
        return &m_bHighlight;
    case PROPERTY_PART_MATERIAL_ID:
        return &m_nMaterialId;
    case PROPERTY_PART_RENDER_FLAGS:
        return &m_nRenderFlags;
    case PROPERTY_PART_NORMAL_COLOUR:
        return &m_bNormalColour;
    case PROPERTY_PART_TEXBOX_FOLLOWS:
        return &m_bTexBoxFollows;
    case PROPERTY_PART_MAPPING:
        return &m_nMapping;
    case PROPERTY_PART_WRAP_U:
        return &m_bWrapU;
    case PROPERTY_PART_WRAP_V:
        return &m_bWrapV;
    case PROPERTY_PART_HOST55:
        return &m_nHost55;
    case PROPERTY_PART_HOST56:
        return &m_nHost56;
    default:
        return nullptr;
    }
}

void cPart::Update() {
    // Copies the bounding box as it stands now, so a change to the geometry must refresh m_bbox
    // before this runs.
    if (m_bTexBoxFollows) m_texBox = m_bbox;
}

// Archive image after the base's: version 2; version 1 has no
// texture-box-follows word and reads as following.
void cPart::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        // The reading branch takes the fields in this same order. The texture-space matrix, the
        // groups and the level of detail are not stored; SetTextureSpace works the first one out
        // again from a group matrix.
        ar << kPartVersion << m_bbox << m_bHighlight << m_nMaterialId << m_nRenderFlags << m_nHost56
           << m_texBox << m_nMapping << m_nHost55 << m_bTexBoxFollows << m_bWrapU << m_bWrapV
           << m_bNormalColour;
        for (float f : m_texMatrix.m)
            ar << f;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_bbox >> m_bHighlight >> m_nMaterialId >> m_nRenderFlags >> m_nHost56 >>
        m_texBox >> m_nMapping >> m_nHost55;
    // The word sits in the middle of the record, so the version must be tested here, before the
    // wrap flags are read, or the rest would be read out of step.
    if (version >= 2)
        ar >> m_bTexBoxFollows;
    else
        m_bTexBoxFollows = 1;
    ar >> m_bWrapU >> m_bWrapV >> m_bNormalColour;
    for (float& f : m_texMatrix.m)
        ar >> f;
}

CArchive& operator>>(CArchive& ar, cPart*& part) {
    // ReadObject is given the cPart class to check against, which is what the static_cast relies
    // on.
    part = static_cast<cPart*>(ar.ReadObject(RUNTIME_CLASS(cPart)));
    return ar;
}

// The operations of parts
void cPart::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4&) {
    view->DrawBox(m_bbox, &matrix);
}

int cPart::HitTest(cFilmpack*, const POINT&, const Matrix4&, const Matrix4&, cQLOobarray*) {
    return 1;
}

void cPart::DrawBounds(cFilmpack*, const Matrix4&, const Matrix4*, int, int) {}

void cPart::DrawBoundsCulled(cFilmpack*, const Matrix4&, const Matrix4*, int, int) {}

cQLOobj* cPart::Simplify() {
    return nullptr;
}

void cPart::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    ChangeMaterialId(request, record, m_nMaterialId);
}

BoundingBox* cPart::GetBBox() {
    // Hands out the part's own box, not a copy. A change made through the pointer reaches the
    // texture box at the next Update, if that box follows.
    return &m_bbox;
}

void cPart::SetLOD(int level) {
    m_nLOD = level;
}

cPart* cPart::CreateMesh() {
    return nullptr;
}

RwlNodeRec* cPart::BuildSolid(cScene*, cGroup*) {
    return nullptr;
}

void cPart::ReleaseSolid() {}

void cPart::UpdateSolid(RwlNodeRec*, cScene*, int, cGroup*) {}

void cPart::EmitHQ(HQRenderTarget*) {}

void cPart::SubmitHQ(cScene*, cGroup*, HQRenderTarget* render, cGroup* latticeGroup) {
    // Under a lattice the part is bounded by the lattice group's content box.
    const BoundingBox box = latticeGroup ? latticeGroup->GetContentBox() : m_bbox;
    // EmitHQ has no lattice parameter, so the group is kept in the member for it. Each submission
    // overwrites the last, and null clears it.
    m_pLatticeGroup = latticeGroup;
    render->AddBoundedPart(this, box);
}

// Material ids
void cPart::InsertMaterialId(cQLOdwordarray* ids, int32_t id) {
    CDWordArray& array = ids->GetArray();
    const uint32_t value = static_cast<uint32_t>(id);
    const int count = array.GetSize();
    for (int i = 0; i < count; ++i) {
        const uint32_t present = array.GetAt(i);
        if (present == value) return;
        if (present > value) {
            array.InsertAt(i, value);
            return;
        }
    }
    array.Add(value);
}

void cPart::RemapMaterialId(const MaterialChange& request, int32_t& id) {
    // An old id of -1 matches any id. With old 3 and new 7, an id of 3 becomes 7 and an id of 4
    // stays.
    if (request.oldId == -1 || request.oldId == id) id = request.newId;
}

void cPart::ChangeMaterialId(const MaterialChange& request, cMaterialRecord* record, int32_t& id) {
    switch (request.code) {
    case kMaterialReplace:
        // The id is recorded before the change, and even when the request does not match it, so
        // the record gains one entry per id visited. Restoring takes entries back one per id, so
        // it must visit the ids in the same order as the replacement did.
        if (record) record->AddId(id);
        RemapMaterialId(request, id);
        break;
    case kMaterialCollect:
        // Collecting leaves the id alone and merges it into the request's sorted list.
        InsertMaterialId(request.ids, id);
        break;
    case kMaterialRestore:
        // Restoring cannot work without a record, whereas replacing accepts null and then keeps no
        // history.
        id = RequireMaterialRecord(record).NextId();
        break;
    default:
        break;
    }
}

// Texture mapping
void cPart::ComputeTexCoord(const Vector3& point, const Vector3& direction, float& u,
                            float& v) const {
    // These values stand when nothing below sets others: for the grid and generator mappings,
    // which have no case here, and for a box mapping that finds no face.
    u = 1.0f;
    v = 0.0f;
    Vector3 p;
    m_texSpace.TransformPoint(point, p);
    const Vector3& lo = m_texBox.min;
    const Vector3& hi = m_texBox.max;
    const Vector3 s(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    const Vector3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    switch (m_nMapping) {
    case MAPPING_NONE:
        u = v = 0.0f;
        break;
    case MAPPING_SPHERICAL: {
        Vector3 q(p.x - c.x, p.y - c.y, p.z - c.z);
        // Closer than 0.001 to the centre there is no usable direction, so +x is taken in place of
        // normalising a nearly zero vector.
        if (q.x * q.x + q.y * q.y + q.z * q.z < 1e-6f)
            q.Set(1.0f, 0.0f, 0.0f);
        else
            q.Normalize();
        // The angle is measured from +y, so v is 1 at the top, 0.5 at the equator and 0 at the
        // bottom.
        const float phi = std::acos(Clamp1(q.y));
        v = 1.0f - phi / kPi;
        // At the poles sin(phi) is close to zero and would spoil the division below, so u is fixed
        // at 0.
        if (v < 1e-6f || v > 0.999999f) {
            u = 0.0f;
        } else {
            // acos covers half a turn, and the sign of z picks the half. For the direction (0, 0,
            // -1), v is 0.5, a is 0.25 and u becomes 0.75.
            const float a = std::acos(Clamp1(q.x / std::sin(phi))) / (2.0f * kPi);
            u = q.z < 0.0f ? 1.0f - a : a;
        }
        break;
    }
    case MAPPING_BOX:
    case MAPPING_BOX_STRIPS: {
        Vector3 d = direction;
        d.Normalize();
        // Faces in the order they are tried; the earlier keeps a tie.
        struct Candidate {
            int face;
            float bound, from, along;
        };
        // Each entry carries its face number because the order of trial is not the numeric order:
        // 3 comes before 2. The number selects the formula and strip offset later.
        const Candidate candidates[6] = {
            {0, lo.z, p.z, d.z}, {1, hi.z, p.z, d.z}, {3, hi.x, p.x, d.x},
            {2, lo.x, p.x, d.x}, {4, hi.y, p.y, d.y}, {5, lo.y, p.y, d.y},
        };
        float best = 1000000.0f;
        int face = -1;
        for (const Candidate& k : candidates) {
            // A ray parallel to a face's plane cannot meet it, and the division below would be by
            // zero.
            if (k.along == 0.0f) continue;
            const float t = (k.bound - k.from) / k.along;
            // Takes the nearest plane that is not behind the point. In a box from 0 to 1 on each
            // axis, from the middle along (0, 0, -1), face 0 has t 0.5 and face 1 has t -0.5, so
            // face 0 wins and the hit is (0.5, 0.5, 0).
            if (t >= 0.0f && t < best) {
                best = t;
                face = k.face;
            }
        }
        if (face < 0) break; // no face ahead of the point: nothing defined
        const Vector3 h(p.x + best * d.x, p.y + best * d.y, p.z + best * d.z);
        // The hit as fractions of the box along each axis; every face uses the two that vary
        // across it.
        const float fx = (h.x - lo.x) / s.x, fy = (h.y - lo.y) / s.y, fz = (h.z - lo.z) / s.z;
        // Opposite faces run one coordinate in opposite directions. At fx 0.25, face 0 gives u
        // 0.25 and face 1 gives 0.75.
        switch (face) {
        case 0:
            u = fx, v = fy;
            break;
        case 1:
            u = 1.0f - fx, v = fy;
            break;
        case 2:
            u = 1.0f - fz, v = fy;
            break;
        case 3:
            u = fz, v = fy;
            break;
        case 4:
            u = fx, v = fz;
            break;
        default:
            u = fx, v = 1.0f - fz;
            break;
        }
        // Squeezes v into the face's own sixth of the image. On face 0, a v of 0.5 becomes 0.0833
        // + 0.5, about 0.583.
        if (m_nMapping == MAPPING_BOX_STRIPS) v = v * (1.0f / 6.0f) + kStripOffset[face];
        break;
    }
    case MAPPING_CYLINDRICAL: {
        // The cylinder's axis is z through the box centre; z is zeroed before normalising so that
        // height does not affect the angle.
        Vector3 q(p.x - c.x, p.y - c.y, 0.0f);
        q.Normalize();
        const float a = std::acos(Clamp1(q.x)) / (2.0f * kPi);
        // The sign of y picks the half turn that acos leaves open: the direction (0, 1) gives u
        // 0.25 and (0, -1) gives 0.75.
        u = q.y > 0.0f ? a : 1.0f - a;
        v = (p.z - lo.z) / s.z;
        break;
    }
    case MAPPING_PLANAR:
        u = (p.x - lo.x) / s.x;
        v = (p.y - lo.y) / s.y;
        break;
    default:
        break;
    }
}

void cPart::TransformTexCoord(float& u, float& v) const {
    Vector3 out;
    // The pair is treated as a point with z 0, so the matrix's translation shifts the texture as
    // well as its scale and rotation.
    m_texMatrix.TransformPoint(Vector3(u, v, 0.0f), out);
    u = out.x;
    v = out.y;
    // Wrapping follows the matrix so that a scale repeats the texture: u 0.75 scaled by 3 is 2.25,
    // which wraps to 0.25.
    if (m_bWrapU) u = static_cast<float>(std::fmod(u, 1.0));
    if (m_bWrapV) v = static_cast<float>(std::fmod(v, 1.0));
}

// The scale and translation of the accumulated matrix, without its rotation.
void cPart::SetTextureSpace(const BoundingBox& box, const Matrix4& matrix) {
    m_texSpace.SetIdentity();
    // A texture box that follows is a copy of the part's own bounding box, so points need no
    // conversion and the identity stays.
    if (m_bTexBoxFollows) return;
    // The box is taken once, while the texture box is still empty; later calls keep it, so the
    // mapping stays put when the part's box changes.
    if (m_texBox.IsEmpty()) m_texBox = box;
    const float* m = matrix.m;
    // The length of a column of the 3x3 block is the scale along that axis, because a rotation
    // does not change lengths. A quarter turn with scale 2 has a first column such as (0, 2, 0),
    // which gives 2.
    m_texSpace.m[0] = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
    m_texSpace.m[5] = std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]);
    m_texSpace.m[10] = std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10]);
    m_texSpace.m[3] = m[3];
    m_texSpace.m[7] = m[7];
    m_texSpace.m[11] = m[11];
}

// The other part keeps its bounding box, holding group, lattice group, highlight and level of
// detail.
void cPart::CopyMappingTo(cPart* other) const {
    other->m_nMaterialId = m_nMaterialId;
    other->m_nRenderFlags = m_nRenderFlags;
    other->m_nHost56 = m_nHost56;
    other->m_bTexBoxFollows = m_bTexBoxFollows;
    other->m_texBox = m_texBox;
    other->m_texSpace = m_texSpace;
    other->m_texMatrix = m_texMatrix;
    other->m_nMapping = m_nMapping;
    other->m_bWrapU = m_bWrapU;
    other->m_bWrapV = m_bWrapV;
    other->m_nHost55 = m_nHost55;
    other->m_bNormalColour = m_bNormalColour;
}

// High-quality primitives
MeshData* cPart::NewHQTriangleList(HQRenderTarget* render, int32_t materialId, int32_t (&map)[30],
                                   int32_t& format, int32_t triangles, int32_t vertices) {
    Renderer* renderer = render->GetRenderer();
    format = render->GetMaterialFormat(materialId);
    int32_t floats = 0, layout = 0;
    // Must come before the shape is filled in, since it supplies the floats per vertex that size
    // the vertex block.
    MapVertexChannels(map, format, floats, layout);
    LibContext* context = nullptr;
    ZvStatus status = getLibContext(renderer, &context);
    if (status != 0) {
        // ThrowRenderError can return after the host's abort, so null has to be returned here and
        // callers must test for it.
        ThrowRenderError(status);
        return nullptr;
    }
    // The last number is the index count, three per triangle: 12 triangles need 36.
    MeshDataShape shape{vertices, triangles, static_cast<int16_t>(floats), 3 * triangles};
    void* data = nullptr;
    status = createPrimData(context, PRIM_TRIMESH, &shape, &data);
    if (status != 0) {
        ThrowRenderError(status);
        return nullptr;
    }
    auto* mesh = static_cast<MeshData*>(data);
    mesh->vertexCount = vertices;
    mesh->triangleCount = triangles;
    mesh->layout = static_cast<int16_t>(layout);
    mesh->polyFlags = 0;
    mesh->floatsPerVertex = static_cast<int16_t>(floats);
    mesh->attribute = static_cast<int16_t>(materialId);
    return mesh;
}

void cPart::ComposeShaperChain(cGroup* latticeGroup, cShaper* output) {
    if (!latticeGroup || !latticeGroup->GetShaper()) ThrowException();
    // The groups from the holding group up to (not including) the lattice group.
    std::vector<cGroup*> chain;
    cGroup* g = m_pGroup;
    // Lists groups from the holding group upwards. If the holding group is the lattice group
    // itself, the list is empty and the result is a plain copy of its lattice.
    for (; g && g != latticeGroup; g = g->WalkUp())
        chain.push_back(g);
    // The walk ran off the top, so the lattice group is not above this part.
    if (!g) ThrowException();
    cShaper scratch(1);
    output->CopyLattice(latticeGroup->GetShaper());
    // Runs from the group just below the lattice group down to the holding group. For a part in A,
    // inside B, inside the lattice group, the list is A, B and B is handled first, so output
    // already covers a group's parent when that group's turn comes.
    for (size_t i = chain.size(); i-- > 0;) {
        cGroup* group = chain[i];
        cShaper* own = group->GetShaper();
        // A group without an enabled deformer still places its contents, so a lattice made from
        // its box and matrix stands in for it.
        if (own && own->IsEnabled())
            own->TransformLatticeInto(group->GetMatrix(), &scratch);
        else
            scratch.SetFromBox(group->GetMatrix(), group->GetUndeformedBox());
        // The parent exists for every group in the list, because the walk stopped at the lattice
        // group above them. The result lands in scratch and is copied back for the next group
        // down.
        output->DeformLattice(&scratch, group->WalkUp()->GetUndeformedBox());
        output->CopyLattice(&scratch);
    }
}
