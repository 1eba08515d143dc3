// The base part: defaults and properties, archive images, texture mapping,
// material ids and what it hands to a high-quality render.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/core_fixture.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min.Set(x0, y0, z0);
    b.max.Set(x1, y1, z1);
    return b;
}

// Compares bits, so 0.0 and -0.0 count as different and no tolerance applies.
bool SameBytes(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// A part whose box and texture box are set through its properties.
struct MappedPart : cPart {
    // Writes the protected members directly, so the starting state does not depend on how the
    // properties check or store them.
    MappedPart(int mapping, const BoundingBox& texBox) : cPart(1) {
        m_nMapping = mapping;
        m_texBox = texBox;
    }
    void SetBox(const BoundingBox& b) { m_bbox = b; }
};

// Stands in for the render bridge and notes what it is handed.
class RecordingRender : public HQRenderTarget {
  public:
    void AddBoundedPart(cPart* part, const BoundingBox& box) override {
        // The box is copied, so the record stays valid when the part changes; the part is only
        // pointed to.
        parts.emplace_back(part, box);
    }
    // Enough for parts without geometry. Tests that build meshes need the derived class further
    // down.
    Renderer* GetRenderer() override { return nullptr; }
    // The same format for any material id: 0x2 | 0x8, position and normal.
    int32_t GetMaterialFormat(int32_t) override { return 0xA; }
    void NumberPrim(Prim*) override {}
    std::vector<std::pair<cPart*, BoundingBox>> parts;
};

} // namespace

TEST(Part, NewPartDefaults) {
    cPart part(1);
    int32_t v = 0;
    // Property ids with the value a fresh part must report.
    const std::pair<int, int32_t> words[] = {
        {PROPERTY_PART_RENDER_FLAGS, 255}, {PROPERTY_PART_TEXBOX_FOLLOWS, 1},
        {PROPERTY_PART_NORMAL_COLOUR, 1},  {PROPERTY_PART_MAPPING, 1},
        {PROPERTY_PART_MATERIAL_ID, 0},    {PROPERTY_PART_HIGHLIGHT, 0},
        {PROPERTY_PART_WRAP_U, 0},         {PROPERTY_PART_HOST56, 0},
    };
    for (const auto& w : words) {
        EXPECT_EQ(part.GetProperty(w.first, &v, 4), 0) << w.first;
        EXPECT_EQ(v, w.second) << w.first;
    }
    const Matrix4 identity = Identity();
    for (int id : {PROPERTY_PART_TEX_MATRIX, PROPERTY_PART_TEXSPACE}) {
        Matrix4 m;
        // The size is that of the whole matrix, 16 floats.
        EXPECT_EQ(part.GetProperty(id, &m, 64), 0);
        EXPECT_TRUE(SameBytes(&m, &identity, 64)) << id;
    }
    BoundingBox box;
    EXPECT_EQ(part.GetProperty(PROPERTY_PART_TEXBOX, &box, 24), 0);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(part.GetBBox()->IsEmpty());
    // These two ids are refused in both directions, not merely read-only.
    for (int id : {43, 44}) {
        EXPECT_EQ(part.GetProperty(id, &v, 4), kPropertyUnknown) << id;
        EXPECT_EQ(part.SetProperty(id, &v, 4), kPropertyUnknown) << id;
    }
    // Wrong sizes are refused; the group link is pointer-sized.
    EXPECT_EQ(part.GetProperty(PROPERTY_PART_TEXBOX, &box, 4), kPropertyUnknown);
    EXPECT_EQ(part.GetProperty(PROPERTY_PART_MAPPING, &v, 2), kPropertyUnknown);
    // An address that points at nothing: it is only stored and compared, never followed.
    void* group = reinterpret_cast<void*>(0x1234);
    // The size is 8 on 64-bit builds, so the usual 4 would cut the pointer short.
    EXPECT_EQ(part.SetProperty(PROPERTY_PART_GROUP, &group, int(sizeof group)), 0);
    EXPECT_EQ(reinterpret_cast<void*>(part.GetGroup()), group);
    EXPECT_EQ(part.GetKind(), 0); // subclasses give the kind
    // The class is registered by name, which archives need to create it.
    EXPECT_NE(CRuntimeClass::FromName("cPart"), nullptr);
}

TEST(Part, UpdateCopiesTheBoxWhileTheTextureBoxFollows) {
    MappedPart part(MAPPING_PLANAR, Box(5, 5, 5, 6, 6, 6));
    part.SetBox(Box(0, 0, 0, 1, 2, 3));
    // Update overwrites the texture box given at construction, whose z ended at 6, with the part's
    // own box.
    part.Update();
    BoundingBox texBox;
    part.GetProperty(PROPERTY_PART_TEXBOX, &texBox, 24);
    EXPECT_EQ(texBox.max.z, 3.0f);
    const int32_t off = 0;
    part.SetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &off, 4);
    part.SetBox(Box(0, 0, 0, 9, 9, 9));
    // With following off, the texture box keeps the 3 from before although the part now reaches 9.
    part.Update();
    part.GetProperty(PROPERTY_PART_TEXBOX, &texBox, 24);
    EXPECT_EQ(texBox.max.z, 3.0f);
}

TEST(Part, TextureSpaceKeepsScaleAndTranslationOnly) {
    Matrix4 m;
    // A quarter turn about z moves the scale into elements 1 and 4, so the diagonal alone would
    // not show it.
    m.SetRotation(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    for (int i : {0, 1, 4, 5})
        m.m[i] *= 2.0f; // scale 2 in x and y
    // Elements 3, 7 and 11 hold the translation.
    m.m[3] = 7.0f;
    m.m[7] = 8.0f;
    m.m[11] = 9.0f;

    cPart follows(1);
    follows.SetTextureSpace(Box(0, 0, 0, 1, 1, 1), m);
    Matrix4 space;
    follows.GetProperty(PROPERTY_PART_TEXSPACE, &space, 64);
    const Matrix4 identity = Identity();
    // While the texture box follows the part, the given matrix is ignored.
    EXPECT_TRUE(SameBytes(&space, &identity, 64));

    cPart own(1);
    const int32_t off = 0;
    own.SetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &off, 4);
    own.SetTextureSpace(Box(0, 0, 0, 1, 1, 1), m);
    own.GetProperty(PROPERTY_PART_TEXSPACE, &space, 64);
    // The scale is recovered from the rotated matrix as 2, 2 and 1 and placed on the diagonal.
    EXPECT_NEAR(space.m[0], 2.0f, 1e-6f);
    EXPECT_NEAR(space.m[5], 2.0f, 1e-6f);
    EXPECT_NEAR(space.m[10], 1.0f, 1e-6f);
    // This element held the rotated scale in the input; 0 shows that the rotation is gone.
    EXPECT_EQ(space.m[1], 0.0f);
    EXPECT_EQ(space.m[3], 7.0f);
    EXPECT_EQ(space.m[11], 9.0f);
    BoundingBox texBox;
    own.GetProperty(PROPERTY_PART_TEXBOX, &texBox, 24);
    EXPECT_EQ(texBox.max.x, 1.0f); // an empty texture box takes the given one
}

TEST(Part, TextureCoordinatesByMappingType) {
    const BoundingBox unit = Box(0, 0, 0, 1, 1, 1);
    struct Case {
        const char* name;
        int mapping;
        Vector3 point, direction;
        float u, v;
    };
    // For the max x face, the ray leaves at x = 1 with z = 0.75 as u and y = 0.25 as v. For the
    // cylinder around z, the point lies in +y from the centre, a quarter turn, so u is 0.25 and v
    // is its z of 0.25.
    const Case cases[] = {
        {"none", MAPPING_NONE, {0.3f, 0.3f, 0.3f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
        {"box: centre looking down z",
         MAPPING_BOX,
         {0.5f, 0.5f, 0.5f},
         {0.0f, 0.0f, -1.0f},
         0.5f,
         0.5f},
        {"box strips: face 0's strip",
         MAPPING_BOX_STRIPS,
         {0.5f, 0.5f, 0.5f},
         {0.0f, 0.0f, -1.0f},
         0.5f,
         0.5f / 6.0f + 0.5f},
        {"box: max x face", MAPPING_BOX, {0.5f, 0.25f, 0.75f}, {1.0f, 0.0f, 0.0f}, 0.75f, 0.25f},
        // Faces 0 and 3 are equally far; face 0 gives u near 1 where face 3 would give 0.
        {"box: a tie keeps the earlier face",
         MAPPING_BOX,
         {0.5f, 0.5f, 0.5f},
         {1.0f, 0.0f, -1.0f},
         1.0f,
         0.5f},
        {"box: min y face", MAPPING_BOX, {0.25f, 0.5f, 0.25f}, {0.0f, -1.0f, 0.0f}, 0.25f, 0.75f},
        {"spherical: top pole",
         MAPPING_SPHERICAL,
         {0.5f, 1.0f, 0.5f},
         {0.0f, 0.0f, 1.0f},
         0.0f,
         1.0f},
        {"spherical: on the equator, +x",
         MAPPING_SPHERICAL,
         {1.0f, 0.5f, 0.5f},
         {0.0f, 0.0f, 1.0f},
         0.0f,
         0.5f},
        {"spherical: -z half",
         MAPPING_SPHERICAL,
         {0.5f, 0.5f, 0.0f},
         {0.0f, 0.0f, 1.0f},
         0.75f,
         0.5f},
        {"cylindrical", MAPPING_CYLINDRICAL, {0.5f, 1.0f, 0.25f}, {0.0f, 0.0f, 1.0f}, 0.25f, 0.25f},
        {"planar", MAPPING_PLANAR, {0.25f, 0.75f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.25f, 0.75f},
        {"grid types keep the start",
         MAPPING_GRID_UNIFORM,
         {0.5f, 0.5f, 0.5f},
         {0.0f, 0.0f, 1.0f},
         1.0f,
         0.0f},
        {"generator's own keeps the start",
         MAPPING_GENERATOR,
         {0.5f, 0.5f, 0.5f},
         {0.0f, 0.0f, 1.0f},
         1.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappedPart part(c.mapping, unit);
        // Values that no case expects, so an output left unwritten fails. The start kept by the
        // grid types is therefore the function's own 1 and 0, not the caller's values.
        float u = -9, v = -9;
        part.ComputeTexCoord(c.point, c.direction, u, v);
        EXPECT_NEAR(u, c.u, 1e-6f);
        EXPECT_NEAR(v, c.v, 1e-6f);
    }
    MappedPart strips(MAPPING_BOX_STRIPS, unit);
    float u = 0, v = 0;
    strips.ComputeTexCoord({0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, -1.0f}, u, v);
    // Exact where the loop allows a tolerance: the six strips are scaled by multiplying with 1/6,
    // and face 0's strip starts at 0.5.
    EXPECT_EQ(v, 0.5f * (1.0f / 6.0f) + 0.5f);
}

TEST(Part, TexCoordTransformWrapsKeepingTheSign) {
    cPart part(1);
    Matrix4 shift;
    // Without wrapping, u becomes 0.5 - 1.75 = -1.25 and v becomes 0.25 + 2.5 = 2.75.
    shift.SetTranslation(-1.75f, 2.5f, 0.0f);
    part.SetProperty(PROPERTY_PART_TEX_MATRIX, &shift, 64);
    float u = 0.5f, v = 0.25f;
    part.TransformTexCoord(u, v);
    EXPECT_EQ(u, -1.25f);
    EXPECT_EQ(v, 2.75f);
    const int32_t on = 1;
    part.SetProperty(PROPERTY_PART_WRAP_U, &on, 4);
    part.SetProperty(PROPERTY_PART_WRAP_V, &on, 4);
    // The transform works in place, so both inputs have to be set again.
    u = 0.5f, v = 0.25f;
    part.TransformTexCoord(u, v);
    // Wrapping drops the whole part and keeps the sign: -1.25 becomes -0.25, not 0.75 as rounding
    // down would give.
    EXPECT_EQ(u, -0.25f);
    EXPECT_EQ(v, 0.75f);
}

TEST(Part, CollectingIdsKeepsThemSortedAsUnsignedWithoutRepeats) {
    cQLOdwordarray ids(0);
    MaterialChange collect(kMaterialCollect, 0, 0);
    // The array is borrowed; it must outlive the calls that fill it.
    collect.ids = &ids;
    // 5 comes twice, and the largest value is -1 as a signed id. Sorted as signed it would come
    // first.
    for (uint32_t id : {5u, 3u, 5u, 4294967295u, 4u}) {
        cPart part(1);
        const int32_t value = static_cast<int32_t>(id);
        part.SetProperty(PROPERTY_PART_MATERIAL_ID, &value, 4);
        // Collecting needs no record, so null is passed.
        part.ChangeMaterial(collect, nullptr);
    }
    const CDWordArray& got = ids.GetArray();
    ASSERT_EQ(got.GetSize(), 4);
    EXPECT_EQ(got.GetAt(0), 3u);
    EXPECT_EQ(got.GetAt(1), 4u);
    EXPECT_EQ(got.GetAt(2), 5u);
    EXPECT_EQ(got.GetAt(3), 4294967295u);
}

TEST(Part, ReplaceAndRestoreMaterialIds) {
    auto make = [](int32_t id) {
        auto p = std::make_unique<cPart>(1);
        p->SetProperty(PROPERTY_PART_MATERIAL_ID, &id, 4);
        return p;
    };
    std::vector<std::unique_ptr<cPart>> parts;
    for (int32_t id : {7, 2, 7})
        parts.push_back(make(id));

    cMaterialRecord record;
    // The record notes the id of every part it meets, matched or not: the count below is 3
    // although just two ids were 7. Restoring depends on that.
    for (auto& p : parts)
        p->ChangeMaterial(MaterialChange(kMaterialReplace, 7, 9), &record);
    EXPECT_EQ(parts[0]->GetMaterialId(), 9);
    EXPECT_EQ(parts[1]->GetMaterialId(), 2);
    EXPECT_EQ(parts[2]->GetMaterialId(), 9);
    EXPECT_EQ(record.GetIdCount(), 3);

    // An old id of -1 matches any id, so 9, 2 and 9 all become 4. With no record, the earlier ids
    // are not noted.
    for (auto& p : parts)
        p->ChangeMaterial(MaterialChange(kMaterialReplace, -1, 4), nullptr);
    for (auto& p : parts)
        EXPECT_EQ(p->GetMaterialId(), 4);

    // Reading starts again at the first noted id. The parts must then be visited in the order in
    // which they were recorded, since the record holds ids and no parts.
    record.Rewind();
    for (auto& p : parts)
        p->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(parts[0]->GetMaterialId(), 7);
    EXPECT_EQ(parts[1]->GetMaterialId(), 2);
    EXPECT_EQ(parts[2]->GetMaterialId(), 7);

    // A restore without a record, or past its last id, changes nothing.
    EXPECT_NE(Catch<cQLOException>([&] {
                  parts[0]->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), nullptr);
              }),
              nullptr);
    // The three restores above used up the record, so a fourth read has nothing left.
    EXPECT_NE(Catch<cQLOException>([&] {
                  parts[1]->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
              }),
              nullptr);
    EXPECT_EQ(parts[0]->GetMaterialId(), 7);
    EXPECT_EQ(parts[1]->GetMaterialId(), 2);
    // Other codes change nothing.
    parts[1]->ChangeMaterial(MaterialChange(5, -1, 8), &record);
    EXPECT_EQ(parts[1]->GetMaterialId(), 2);
}

namespace {
// A part with every archived field away from its default.
void SetAll(cPart& p) {
    const int32_t words[][2] = {
        {PROPERTY_PART_HIGHLIGHT, 1},      {PROPERTY_PART_MATERIAL_ID, 6},
        {PROPERTY_PART_RENDER_FLAGS, 3},   {PROPERTY_PART_HOST56, 56},
        {PROPERTY_PART_MAPPING, 7},        {PROPERTY_PART_HOST55, 55},
        {PROPERTY_PART_TEXBOX_FOLLOWS, 0}, {PROPERTY_PART_WRAP_U, 1},
        {PROPERTY_PART_WRAP_V, 1},         {PROPERTY_PART_NORMAL_COLOUR, 0}};
    // ASSERT leaves only this function, so a refused property is reported and the calling test
    // goes on.
    for (const auto& w : words)
        ASSERT_EQ(p.SetProperty(w[0], &w[1], 4), 0);
    const BoundingBox texBox = Box(1, 2, 3, 4, 5, 6);
    p.SetProperty(PROPERTY_PART_TEXBOX, &texBox, 24);
    Matrix4 m;
    m.SetTranslation(1, 2, 3);
    p.SetProperty(PROPERTY_PART_TEX_MATRIX, &m, 64);
}
} // namespace

TEST(Part, ArchiveImageRoundTripsAndVersion1Follows) {
    cPart a(1);
    SetAll(a);
    const Bytes image = Store([&](CArchive& ar) { a.Serialize(ar); });
    cPart b;
    Load(image, [&](CArchive& ar) { b.Serialize(ar); });
    // Storing the copy again and comparing images covers all the stored fields at once.
    EXPECT_EQ(Store([&](CArchive& ar) { b.Serialize(ar); }), image);
    int32_t follows = -1;
    b.GetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, 4);
    EXPECT_EQ(follows, 0);

    // Version 1: the same image without the follows word.
    cQLOobj base(1);
    const size_t baseSize = Store([&](CArchive& ar) { base.Serialize(ar); }).size();
    Bytes old = image;
    // The version word comes right after the base image, and its lowest byte is enough for 1.
    old[baseSize] = 1;
    // Past the base image come the 4-byte version and 72 bytes of fields ahead of the follows
    // word.
    const size_t followsAt = baseSize + 4 + 24 + 16 + 24 + 8;
    old.erase(old.begin() + followsAt, old.begin() + followsAt + 4);
    cPart c;
    Load(old, [&](CArchive& ar) { c.Serialize(ar); });
    c.GetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, 4);
    // The stored part had 0 here. An image without the word must load as 1, the default.
    EXPECT_EQ(follows, 1);
    int32_t wrapV = 0, mapping = 0;
    c.GetProperty(PROPERTY_PART_WRAP_V, &wrapV, 4);
    c.GetProperty(PROPERTY_PART_MAPPING, &mapping, 4);
    // If the loader still expected the missing word, the fields behind it would be read four bytes
    // off.
    EXPECT_EQ(wrapV, 1);
    EXPECT_EQ(mapping, 7);
    // An image cut short raises the archive exception.
    Bytes cut(image.begin(), image.end() - 10);
    cPart d;
    // Ten bytes are missing at the end, so the loader runs out in the middle of the fields.
    EXPECT_NE(Catch<CArchiveException>([&] { Load(cut, [&](CArchive& ar) { d.Serialize(ar); }); }),
              nullptr);
}

TEST(Part, CopyMappingToTakesTheMappingSetUpOnly) {
    MappedPart from(MAPPING_PLANAR, Box(0, 0, 0, 1, 1, 1));
    SetAll(from);
    from.SetBox(Box(0, 0, 0, 2, 2, 2));
    // Starts with another mapping and texture box, so that the copied values cannot match by
    // chance.
    MappedPart to(MAPPING_NONE, Box(9, 9, 9, 9, 9, 9));
    from.CopyMappingTo(&to);
    for (int id : {PROPERTY_PART_MATERIAL_ID, PROPERTY_PART_RENDER_FLAGS, PROPERTY_PART_HOST56,
                   PROPERTY_PART_TEXBOX_FOLLOWS, PROPERTY_PART_MAPPING, PROPERTY_PART_WRAP_U,
                   PROPERTY_PART_WRAP_V, PROPERTY_PART_HOST55, PROPERTY_PART_NORMAL_COLOUR}) {
        int32_t a = 0, b = 0;
        from.GetProperty(id, &a, 4);
        to.GetProperty(id, &b, 4);
        EXPECT_EQ(a, b) << id;
    }
    for (int id : {PROPERTY_PART_TEX_MATRIX, PROPERTY_PART_TEXSPACE}) {
        Matrix4 a, b;
        from.GetProperty(id, &a, 64);
        to.GetProperty(id, &b, 64);
        EXPECT_TRUE(SameBytes(&a, &b, 64)) << id;
    }
    BoundingBox a, b;
    from.GetProperty(PROPERTY_PART_TEXBOX, &a, 24);
    to.GetProperty(PROPERTY_PART_TEXBOX, &b, 24);
    EXPECT_TRUE(SameBytes(&a, &b, 24));
    EXPECT_TRUE(to.GetBBox()->IsEmpty()); // the box stays the target's own
    // The source has its highlight on, but that is not part of the mapping set-up.
    EXPECT_EQ(to.GetHighlight(), 0);
}

TEST(Part, SubmitHQHandsItsBoxToTheRender) {
    MappedPart part(MAPPING_NONE, Box(0, 0, 0, 1, 1, 1));
    part.SetBox(Box(-1, -2, -3, 1, 2, 3));
    RecordingRender render;
    // The base part does not need the null arguments; without a lattice group it hands over its
    // own box.
    part.SubmitHQ(nullptr, nullptr, &render, nullptr);
    ASSERT_EQ(render.parts.size(), 1u);
    EXPECT_EQ(render.parts[0].first, &part);
    EXPECT_EQ(render.parts[0].second.min.y, -2.0f);
    EXPECT_EQ(render.parts[0].second.max.z, 3.0f);
    EXPECT_EQ(part.GetLatticeGroup(), nullptr);
    part.EmitHQ(&render); // a part without geometry makes no primitives
    EXPECT_EQ(render.parts.size(), 1u);
}

// Under a lattice the part is bounded by the lattice group's content box,
// which covers wherever the lattice bends it.
TEST(Part, SubmitHQUnderALatticeHandsTheLatticeGroupsBox) {
    cGroup lattice(1);
    // Allocated with new, unlike the group on the stack, because the groups take over their parts
    // and children.
    auto* part = new MappedPart(MAPPING_NONE, Box(0, 0, 0, 1, 1, 1));
    part->SetBox(Box(0, 0, 0, 1, 1, 1));
    lattice.SetPart(part);
    auto* far = new MappedPart(MAPPING_NONE, Box(0, 0, 0, 1, 1, 1));
    far->SetBox(Box(5, 5, 5, 9, 9, 9));
    auto* child = new cGroup(1);
    child->SetPart(far);
    lattice.AddChild(child);
    // Has to follow the last change to parts, boxes and children, as the content box is computed
    // here.
    lattice.UpdateBBox();
    RecordingRender render;
    part->SubmitHQ(nullptr, &lattice, &render, &lattice);
    ASSERT_EQ(render.parts.size(), 1u);
    // The near part ends at 1; 9 can only come from the far part in the child group.
    EXPECT_EQ(render.parts[0].second.max.x, 9.0f);
    // Submitting also stores the lattice group in the part for later use.
    EXPECT_EQ(part->GetLatticeGroup(), &lattice);
}

TEST(Part, BaseOperationsAnswerNothing) {
    cPart part(1);
    EXPECT_EQ(part.Simplify(), nullptr);
    EXPECT_EQ(part.CreateMesh(), nullptr);
    EXPECT_EQ(part.BuildSolid(nullptr, nullptr), nullptr);
    EXPECT_EQ(part.Duplicate(), nullptr);
    const Matrix4 m = Identity();
    // The base answers 1 even with null arguments, so a result other than 0 is no sign of a found
    // hit.
    EXPECT_EQ(part.HitTest(nullptr, POINT{0, 0}, m, m, nullptr), 1);
    part.SetLOD(3);
    EXPECT_EQ(part.GetLOD(), 3);
}

TEST(HQVertexChannels, ChannelsMapInOrderOfPresence) {
    struct Case {
        const char* name;
        int32_t mask;
        std::vector<std::pair<int, int>> present; // channel, place
        int32_t floats, layout;
    };
    // Each attribute takes the next free places. Mask 0x1 | 0x10 | 0x80 gives two floats of
    // position at 0, two of uv at 2 and four of colour at 4, making 8.
    const Case cases[] = {
        {"position and normal", 0x2 | 0x8, {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 5}}, 6, 1},
        {"2-D position, uv and colour",
         0x1 | 0x10 | 0x80,
         {{0, 0}, {1, 1}, {7, 2}, {8, 3}, {18, 4}, {21, 7}},
         8,
         2 | 0x20},
        {"normalised position and tangent frame",
         0x2 | 0x20 | 0x40,
         {{9, 3}, {12, 6}, {17, 11}},
         12,
         4 | 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left unset on purpose of the check: the mapper itself has to write -1 for absent
        // channels.
        int32_t map[kVertexChannelCount];
        int32_t floats = -1, layout = -1;
        MapVertexChannels(map, c.mask, floats, layout);
        EXPECT_EQ(floats, c.floats);
        EXPECT_EQ(layout, c.layout);
        for (const auto& p : c.present)
            EXPECT_EQ(map[p.first], p.second) << "channel " << p.first;
        // Channels 3 and 22 belong to none of the three masks.
        EXPECT_EQ(map[3], -1);
        EXPECT_EQ(map[22], -1);
    }
}

TEST(HQVertexChannels, ClearRendererFlagsLeaveShadowWorkOut) {
    struct Case {
        int32_t flags, prim;
    };
    // Each of the low three bits allows one kind of shadow work, and a clear bit sets the matching
    // PRIM_NO flag. 5 lacks bit 2, so shadow volumes go; 6 lacks bit 1, the depth map; 3 lacks bit
    // 4, the rays.
    const Case cases[] = {
        {255, 0},
        {0, PRIM_NO_DEPTH_MAP | PRIM_NO_SHADOW_VOLUME | PRIM_NO_SHADOW_RAYS},
        {5, PRIM_NO_SHADOW_VOLUME},
        {6, PRIM_NO_DEPTH_MAP},
        {3, PRIM_NO_SHADOW_RAYS},
    };
    for (const Case& c : cases) {
        cPart part(1);
        part.SetProperty(PROPERTY_PART_RENDER_FLAGS, &c.flags, 4);
        Prim prim{};
        // A bit set beforehand must survive, so the flags are added and not assigned.
        prim.flags = 0x1;
        EXPECT_EQ(SetPrimShadowFlags(&part, &prim), c.flags);
        EXPECT_EQ(prim.flags, 0x1 | c.prim) << c.flags;
    }
}

namespace {
// A render over a real library context, whose renderer record names it.
class ContextRender : public RecordingRender {
  public:
    ContextRender() {
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(createLibContext(&context, nullptr), 0);
        renderer.globals.libContext = context;
    }
    // Whatever was allocated through the context must be freed before the render goes out of
    // scope.
    ~ContextRender() override { destroyLibContext(context); }
    Renderer* GetRenderer() override { return &renderer; }
    LibContext* context = nullptr;
    Renderer renderer{};
};
} // namespace

TEST(Part, TriangleListsTakeTheMaterialsVertexFormat) {
    ContextRender render; // format 0xA: position and normal
    int32_t map[30];
    int32_t format = 0;
    // The arguments after the format are the triangle count and then the vertex count; 7 ends up
    // as the mesh's attribute.
    MeshData* mesh = cPart::NewHQTriangleList(&render, 7, map, format, 2, 4);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(format, 0xA);
    // Channel 4 is the first float of the normal and follows the three of the position. Channel 7,
    // the first of uv, is absent.
    EXPECT_EQ(map[4], 3);
    EXPECT_EQ(map[7], -1);
    EXPECT_EQ(mesh->vertexCount, 4);
    EXPECT_EQ(mesh->triangleCount, 2);
    EXPECT_EQ(mesh->layout, 1);
    EXPECT_EQ(mesh->polyFlags, 0);
    EXPECT_EQ(mesh->floatsPerVertex, 6);
    EXPECT_EQ(mesh->attribute, 7);
    EXPECT_EQ(mesh->indexCount, 6);
    ASSERT_NE(mesh->indices, nullptr);
    ASSERT_NE(mesh->vertices, nullptr);
    // Writes the last float, 4 vertices of 6 floats giving index 23, and below it the last of the
    // 2 x 3 indices.
    mesh->vertices[4 * 6 - 1] = 1.0f; // the blocks have the sizes asked for
    mesh->indices[5] = 3;
    // Freed through the same context, which is still alive here.
    EXPECT_EQ(freePrimData(render.context, PRIM_TRIMESH, mesh), 0);
}
