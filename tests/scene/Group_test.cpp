// Groups: relations and the refusals of AddChild, matrices, boxes under
// lattices, embedding, the view passes through a view with a fixed
// projection, archive images of every version, destruction and VRML.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/core_fixture.h"
#include "scene/MeshMergeHooks.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cPart.h"
#include "scene/cShaper.h"
#include "scene_fixture.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {

Vector3 V(float x, float y, float z) {
    return Vector3(x, y, z);
}

// Takes the min corner first and the max corner second; nothing sorts them, so callers must pass
// them in that order.
BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min.Set(x0, y0, z0);
    b.max.Set(x1, y1, z1);
    return b;
}

// The record holds translation, a unit vector of factors, the rotation axis z and an angle of 0,
// so it does nothing but move. The four parts fill 40 bytes (three vectors of 12 and a float), the
// size the tests pass when they copy a record.
TransformRecord Move(float x, float y, float z) {
    return TransformRecord{V(x, y, z), V(1, 1, 1), V(0, 0, 1), 0};
}

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}
// Compared with memcmp over 64 bytes below, so a matrix that is merely close to the identity does
// not pass.
const Matrix4 kIdentity = Identity();

void ExpectNear(const Vector3& v, const Vector3& w, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, w.x, tolerance);
    EXPECT_NEAR(v.y, w.y, tolerance);
    EXPECT_NEAR(v.z, w.z, tolerance);
}

// A part with a box, counting its destructions and hit tests.
class BoxPart : public cPart {
    // The archive tests store and reload groups that hold this part, and an archive can create an
    // object only if its class is declared serial. That also requires the default constructor
    // below.
    DECLARE_SERIAL(BoxPart)
  public:
    BoxPart() = default;
    // The counter is optional and is not owned: it must outlive the part, because the destructor
    // writes to it.
    explicit BoxPart(const BoundingBox& b, int* deaths = nullptr) : cPart(1), deaths_(deaths) {
        m_bbox = b;
    }
    ~BoxPart() override {
        if (deaths_) ++*deaths_;
    }
    // Ignores the position and the matrices and gives a fixed answer. Whether a group ends up
    // listed therefore depends on the group's own box tests, and hitTests shows whether the pass
    // got as far as this part.
    int HitTest(cFilmpack*, const POINT&, const Matrix4&, const Matrix4&, cQLOobarray*) override {
        ++hitTests;
        return hitAnswer;
    }
    // Lets a test switch between a part that is hit through its box and one that decides by
    // HitTest alone; the edge mode treats the two differently.
    bool HasOwnHitTest() const override { return ownTest; }
    int hitTests = 0;
    int hitAnswer = 1;
    bool ownTest = false;

  private:
    int* deaths_ = nullptr;
};
IMPLEMENT_SERIAL(BoxPart, cPart, 100)

// A group holding a part with the box.
cGroup* WithPart(const BoundingBox& b, BoxPart** part = nullptr) {
    auto* g = new cGroup(1);
    auto* p = new BoxPart(b);
    // The group owns the part from here on and deletes it. The pointer handed back through the
    // last argument is for looking at the part and is valid only while the group lives.
    g->SetPart(p);
    if (part) *part = p;
    return g;
}

// Copies the pointers in order so a test can compare them with a plain vector. The cast is
// unchecked: the list must hold nothing but groups.
std::vector<cGroup*> Listed(const cQLOobarray& list) {
    std::vector<cGroup*> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(static_cast<cGroup*>(list.GetArray().GetAt(i)));
    return out;
}

// The size check must come first: the sizes are unsigned, so for a text shorter than the ending
// the subtraction would wrap to a huge position.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs each test in a private current folder, where inline files go.
using GroupFiles = scene_test::PrivateFolderTest;

// The size passed includes the terminating zero, so "part.wrl" is set with 9 bytes. A failed
// ASSERT in this helper leaves the helper, not the calling test.
void SetText(cQLOobj& o, int id, const char* text) {
    ASSERT_EQ(o.SetProperty(id, text, static_cast<int>(std::strlen(text)) + 1), kPropertyOk);
}

void SetInt(cQLOobj& o, int id, int32_t value) {
    ASSERT_EQ(o.SetProperty(id, &value, 4), kPropertyOk);
}

// The caller owns the new array until it is handed to SetLODArrays, after which the group does. An
// empty list gives an array without elements, which is a different case from a null array.
cQLOfltarray* Floats(std::initializer_list<float> values) {
    auto* a = new cQLOfltarray(1);
    for (float v : values)
        a->Add(&v);
    return a;
}

} // namespace

TEST(Group, NewGroupDefaults) {
    cGroup g(1);
    EXPECT_EQ(g.GetKind(), 15);
    ASSERT_NE(g.GetChildren(), nullptr);
    ASSERT_NE(g.GetLights(), nullptr);
    EXPECT_EQ(g.GetChildCount(), 0);
    EXPECT_TRUE(g.GetContentBox().IsEmpty());
    int32_t word = 0;
    EXPECT_EQ(g.GetProperty(PROPERTY_GROUP_WORD37, &word, 4), kPropertyOk);
    EXPECT_EQ(word, 1);
    Matrix4 m;
    EXPECT_EQ(g.GetProperty(PROPERTY_GROUP_MATRIX, &m, 64), kPropertyOk);
    EXPECT_EQ(std::memcmp(&m, &kIdentity, 64), 0);
    EXPECT_EQ(std::memcmp(&g.GetInverse(), &kIdentity, 64), 0);
    // The default constructor leaves out the child array that the other constructor creates.
    // Serial classes are created through it, and the arrays then come from the archive.
    cGroup dynamic;
    EXPECT_EQ(dynamic.GetChildren(), nullptr);
}

// Every refusal raises the model's exception and leaves both groups as they were.
TEST(Group, AddChildRefusesWhatWouldBeDeletedTwiceOrCycle) {
    // Groups that get added to another are made with new because the holder deletes them; those at
    // the top of a tree live on the stack.
    cGroup root(1);
    auto* parent = new cGroup(1);
    auto* child = new cGroup(1);
    root.AddChild(parent);
    parent->AddChild(child);
    cGroup other(1);
    auto* othersChild = new cGroup(1);
    other.AddChild(othersChild);
    // Each candidate is offered to the same parent, which sits in the middle of the chain root,
    // parent, child. Adding root there would close a loop, and adding child again would list it
    // twice.
    struct Case {
        const char* name;
        cGroup* candidate;
    } const cases[] = {
        {"a child it already holds", child}, {"a child of another group", othersChild},
        {"the group itself", parent},        {"its parent", &root},
        {"a null child", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Catch<cQLOException>([&] { parent->AddChild(c.candidate); }), nullptr);
        EXPECT_EQ(parent->GetChildCount(), 1);
        EXPECT_EQ(parent->GetChild(0), child);
        // The links are checked on both sides: an AddChild that set the candidate's parent before
        // refusing it would leave the counts right but these pointers wrong.
        EXPECT_EQ(child->GetParent(), parent);
        EXPECT_EQ(othersChild->GetParent(), &other);
        EXPECT_EQ(parent->GetParent(), &root);
    }
    // A removed child may be added again, here or elsewhere.
    EXPECT_EQ(other.RemoveChildName(othersChild), 0);
    EXPECT_EQ(othersChild->GetParent(), nullptr);
    // The result is a status and not the new index: it is 0 although the group lands at index 1,
    // behind child.
    EXPECT_EQ(parent->AddChild(othersChild), 0);
    EXPECT_EQ(parent->GetChild(1), othersChild);
}

TEST(Group, ChildIndicesOutsideTheArrayAreRefused) {
    cGroup g(1);
    g.AddChild(new cGroup(1));
    // With one child the sole valid index is 0, so these are one below, one past the end and far
    // outside.
    for (int index : {-1, 1, 100}) {
        SCOPED_TRACE(index);
        EXPECT_NE(Catch<cQLOException>([&] { g.GetChild(index); }), nullptr);
        EXPECT_NE(Catch<cQLOException>([&] { g.RemoveChild(index); }), nullptr);
        EXPECT_EQ(g.GetChildCount(), 1);
    }
    cGroup stranger(1);
    // Removal by pointer is refused too when the group is not among the children.
    EXPECT_NE(Catch<cQLOException>([&] { g.RemoveChildName(&stranger); }), nullptr);
    // Removing a child unlinks it but does not delete it, so the caller has to take it over. The
    // pointer is fetched first because it can't be reached through the group afterwards.
    std::unique_ptr<cGroup> removed(g.GetChild(0));
    EXPECT_EQ(g.RemoveChild(0), 0);
    EXPECT_EQ(removed->GetParent(), nullptr);
    EXPECT_EQ(g.GetChildCount(), 0);
}

TEST(Group, SetMatrixComposesByMode) {
    const float tx = 3, ty = 5;
    cGroup g(1);
    // Translations commute, so this first part checks that the two moves add up to (3, 5, 0) and
    // that the matrix, both records and the inverse stay in step. It says nothing yet about the
    // order of composition.
    g.SetMatrix(Move(0, ty, 0), MATRIX_REPLACE);
    g.SetMatrix(Move(tx, 0, 0), MATRIX_PRE);
    Vector3 p;
    g.GetMatrix().TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(tx, ty, 0));
    ExpectNear(g.GetTransformRecord().translation, V(tx, ty, 0));
    ExpectNear(g.GetInverseRecord().translation, V(-tx, -ty, 0));
    g.GetInverse().TransformPoint(V(tx, ty, 0), p);
    ExpectNear(p, V(0, 0, 0));

    // Pre- and post-composition differ once a rotation is involved.
    const TransformRecord turn{V(0, 0, 0), V(1, 1, 1), V(0, 0, 1), 1.5707964f};
    cGroup pre(1), post(1);
    for (cGroup* h : {&pre, &post})
        h->SetMatrix(Move(1, 0, 0), MATRIX_REPLACE);
    pre.SetMatrix(turn, MATRIX_PRE);   // turn x move
    post.SetMatrix(turn, MATRIX_POST); // move x turn
    // The origin is first moved to (1, 0, 0) and then turned a quarter about z, which takes it to
    // (0, 1, 0). In the other order the turn leaves the origin where it is and the move alone
    // counts, giving (1, 0, 0).
    pre.GetMatrix().TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(0, 1, 0));
    post.GetMatrix().TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(1, 0, 0));
    // An unknown mode leaves the matrix as it was.
    post.SetMatrix(Move(9, 9, 9), 7);
    post.GetMatrix().TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(1, 0, 0));
}

// A shear does not fit into a transform record of translation, factors, axis and angle, so the
// matrix must be kept as given and not rebuilt from such a record; hence the comparison byte by
// byte.
TEST(Group, Set4x4MatrixKeepsShear) {
    cGroup g(1);
    Matrix4 shear;
    shear.SetShear(0.5f, 0, 0);
    g.Set4x4Matrix(shear, MATRIX_REPLACE);
    EXPECT_EQ(std::memcmp(&g.GetMatrix(), &shear, 64), 0);
    Vector3 p;
    // The shear adds half of y to x, taking (0, 1, 0) to (0.5, 1, 0). The inverse must lead back,
    // so it has to be computed from the sheared matrix as well.
    g.GetInverse().TransformPoint(V(0.5f, 1, 0), p);
    ExpectNear(p, V(0, 1, 0));
    Matrix4 singular;
    // A factor of 0 flattens x, which leaves the matrix without an inverse. Since a group keeps
    // both, setting it is refused.
    singular.SetScale(0, 1, 1);
    EXPECT_NE(Catch<cQLOMathException>([&] { g.Set4x4Matrix(singular, MATRIX_REPLACE); }), nullptr);
}

TEST(Group, BoundingBoxesOfPartsAndChildren) {
    cGroup root(1);
    root.SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1)));
    cGroup* moved = WithPart(Box(0, 0, 0, 1, 1, 1));
    moved->SetMatrix(Move(10, 0, 0), MATRIX_REPLACE);
    root.AddChild(moved);
    root.AddChild(new cGroup(1)); // an empty child adds nothing
    // One call on the root is enough: the child's box was never updated on its own. The child's
    // box [0, 1] moves to [10, 11] along x and is joined with the root part's [0, 1], giving a
    // maximum of (11, 1, 1).
    root.UpdateBBox();
    ExpectNear(root.GetContentBox().min, V(0, 0, 0));
    ExpectNear(root.GetContentBox().max, V(11, 1, 1));
    // Without a lattice the undeformed box equals the content box.
    ExpectNear(root.GetUndeformedBox().max, V(11, 1, 1));
}

TEST(Group, LatticeOnTheGridKeepsTheBoxAndAMovedOneBendsIt) {
    cGroup g(1);
    g.SetPart(new BoxPart(Box(0, 0, 0, 2, 2, 2)));
    auto* shaper = new cShaper(1);
    g.SetShaper(shaper);
    // The first update comes while the lattice is not yet marked valid, so it is laid over the
    // part's box as a regular grid, and such a grid bends nothing.
    g.UpdateBBox();
    ExpectNear(g.GetContentBox().min, V(0, 0, 0));
    ExpectNear(g.GetContentBox().max, V(2, 2, 2));
    // Marked valid, an edited lattice stays as edited.
    SetInt(*shaper, PROPERTY_SHAPER_VALID, 1);
    // The edit must follow both the first update, which sets up the grid, and the valid mark,
    // without which the next update would fit the grid again and lose the moved point.
    shaper->SetDeformedPoint(63, V(4, 4, 4));
    g.UpdateBBox();
    ExpectNear(g.GetContentBox().max, V(4, 4, 4));
    // The undeformed box still describes the part itself, so it stays at 2 while the content box
    // follows the moved point to 4.
    ExpectNear(g.GetUndeformedBox().max, V(2, 2, 2));
    // Disabled, it is ignored.
    int32_t settings[19] = {0};
    // Point 63 is still at (4, 4, 4) here; the box returns to 2 because the zeroed settings take
    // the lattice out of the calculation, not because the edit is undone.
    shaper->SetProperty(PROPERTY_SHAPER_SETTINGS, settings, sizeof settings);
    g.UpdateBBox();
    ExpectNear(g.GetContentBox().max, V(2, 2, 2));
}

TEST(Group, EmbeddingWalksUpThroughOwnerParts) {
    cGroup top(1);
    // Each level moves along an axis of its own, x here, y in middle and z in the internal group,
    // so a level left out of the walk shows as a zero in the result (1, 2, 3).
    top.SetMatrix(Move(1, 0, 0), MATRIX_REPLACE);
    auto* middle = new cGroup(1);
    middle->SetMatrix(Move(0, 2, 0), MATRIX_REPLACE);
    top.AddChild(middle);
    // The internal group of a composite part that middle holds.
    auto* composite = new BoxPart(Box(0, 0, 0, 1, 1, 1));
    middle->SetPart(composite);
    // Update tells composite which group holds it. Without that link the walk up from the internal
    // group would end at composite, as it does for the loose part at the end of this test.
    middle->Update();
    cGroup internal(1);
    internal.SetOwner(composite);
    internal.SetMatrix(Move(0, 0, 3), MATRIX_REPLACE);
    // One buffer takes each kind of answer: 64 bytes for a matrix, 40 for a record. The results
    // are copied out with memcpy instead of being read through a cast pointer.
    alignas(16) unsigned char out[kEmbeddingInfoSize];
    internal.GetEmbeddingInfo(EMBED_MATRIX, out);
    Matrix4 w;
    std::memcpy(&w, out, 64);
    Vector3 p;
    w.TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(1, 2, 3));
    internal.GetEmbeddingInfo(EMBED_INVERSE, out);
    std::memcpy(&w, out, 64);
    w.TransformPoint(V(1, 2, 3), p);
    ExpectNear(p, V(0, 0, 0));
    internal.GetEmbeddingInfo(EMBED_TRANSFORM, out);
    TransformRecord record;
    std::memcpy(&record, out, 40);
    ExpectNear(record.translation, V(1, 2, 3));
    // An unknown type answers zeros.
    std::memset(out, 0xAB, sizeof out);
    // The buffer was filled with 0xAB beforehand, so the zeros must have been written by this
    // call, and over the full size of the buffer.
    internal.GetEmbeddingInfo(99, out);
    for (unsigned char byte : out)
        ASSERT_EQ(byte, 0);
    // The walk stops at an owner part that has no holding group yet.
    BoxPart loose(Box(0, 0, 0, 1, 1, 1));
    cGroup orphan(1);
    orphan.SetOwner(&loose);
    // With no group above to contribute, the answer is the orphan's own matrix, still the
    // identity.
    orphan.GetEmbeddingInfo(EMBED_MATRIX, out);
    EXPECT_EQ(std::memcmp(out, &kIdentity, 64), 0);
}

TEST(Group, UpdateGivesPartsTheirGroupAndPurgeReachesChildren) {
    cGroup g(1);
    BoxPart* part = nullptr;
    cGroup* child = WithPart(Box(0, 0, 0, 1, 1, 1), &part);
    g.AddChild(child);
    // SetPart alone does not set the back link; it is there only after Update has run down from
    // the top.
    EXPECT_EQ(part->GetGroup(), nullptr);
    g.Update();
    EXPECT_EQ(part->GetGroup(), child);
    g.Purge(); // nothing built: nothing to drop, and no fault
    // Set on the parent, the level is passed down to the part of the child.
    g.SetLOD(3);
    EXPECT_EQ(part->GetLOD(), 3);
}

// Material changes and texture spaces reach every part of the subtree, in
// order, depth first.
TEST(Group, MaterialChangesAndTextureSpacesReachTheSubtree) {
    cGroup g(1);
    BoxPart *top = nullptr, *deep = nullptr;
    g.SetPart(top = new BoxPart(Box(0, 0, 0, 1, 1, 1)));
    cGroup* child = WithPart(Box(0, 0, 0, 1, 1, 1), &deep);
    child->SetMatrix(Move(0, 0, 4), MATRIX_REPLACE);
    g.AddChild(child);
    // The top part keeps id 0, so the two parts differ and the restore below has to give each its
    // own value back.
    SetInt(*deep, PROPERTY_PART_MATERIAL_ID, 7);
    cQLOdwordarray ids(1);
    // In collect mode the parts are left unchanged and their ids go to the array set here, which
    // gives 2 entries: 0 and 7.
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &ids;
    g.ChangeMaterial(collect, nullptr);
    ASSERT_EQ(ids.GetSize(), 2);
    cMaterialRecord record;
    // The old id of -1 matches both 0 and 7, so both parts become 3. The record takes the former
    // ids during the walk, and the restore reads them back in the same order, so the tree must not
    // change in between.
    g.ChangeMaterial(MaterialChange(kMaterialReplace, -1, 3), &record);
    EXPECT_EQ(top->GetMaterialId(), 3);
    EXPECT_EQ(deep->GetMaterialId(), 3);
    g.ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(top->GetMaterialId(), 0);
    EXPECT_EQ(deep->GetMaterialId(), 7);

    // Texture spaces follow the accumulated placement of each part.
    for (BoxPart* part : {top, deep})
        SetInt(*part, PROPERTY_PART_TEXBOX_FOLLOWS, 0);
    g.SetMatrix(Move(1, 0, 0), MATRIX_REPLACE);
    g.PushTextureSpace(Box(0, 0, 0, 1, 1, 1), Identity());
    Matrix4 deepSpace, topSpace;
    deep->GetProperty(PROPERTY_PART_TEXSPACE, &deepSpace, 64);
    top->GetProperty(PROPERTY_PART_TEXSPACE, &topSpace, 64);
    // Elements 3 and 11 are the x and z translation. The top part has the root's move of 1 alone;
    // the deep part has that and its group's 4 in z. These small whole numbers are exact in a
    // float, so no tolerance is needed.
    EXPECT_EQ(topSpace.m[3], 1.0f);
    EXPECT_EQ(topSpace.m[11], 0.0f);
    EXPECT_EQ(deepSpace.m[3], 1.0f);
    EXPECT_EQ(deepSpace.m[11], 4.0f);
}

TEST(Group, MeshOfASubtreeWithoutMeshesIsNull) {
    cGroup g(1);
    // BoxPart does not override CreateMesh, so neither part contributes and there is nothing to
    // merge.
    g.SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1)));
    g.AddChild(WithPart(Box(0, 0, 0, 1, 1, 1)));
    EXPECT_EQ(g.CreateMesh(), nullptr);
}

// A part that gives a mesh: a copy of itself, which the stand-in mesh
// hooks below move and append by its box.
class MeshPart : public BoxPart {
  public:
    explicit MeshPart(const BoundingBox& b) : BoxPart(b) {}
    // Returns a new part that the caller owns. As it is a copy, moving the mesh changes nothing in
    // this part's own box, and CreateMesh can be called again with the same result.
    cPart* CreateMesh() override { return new BoxPart(*GetBBox()); }
};

struct StandInMeshHooks {
    // The hooks are global, so the ones in place are saved here and put back by the destructor,
    // even when a failed ASSERT leaves the test early. Both replacements work on boxes alone,
    // which makes the merge easy to check.
    StandInMeshHooks() {
        saved = GetMeshMergeHooks();
        SetMeshMergeHooks({[](cPart* mesh, const Matrix4& m) {
                               BoundingBox moved;
                               // The result goes into a second box first, so the source is not
                               // overwritten while it is being transformed.
                               mesh->GetBBox()->Transform(m, moved);
                               *mesh->GetBBox() = moved;
                           },
                           [](cPart* target, cPart* source) {
                               target->GetBBox()->ExtendByBox(*source->GetBBox());
                           }});
    }
    ~StandInMeshHooks() { SetMeshMergeHooks(saved); }
    MeshMergeHooks saved;
};

TEST(Group, MeshOfASubtreeMovesAndAppendsTheChildrensMeshes) {
    // It needs a name: a temporary would be destroyed at the end of the line and take the hooks
    // with it.
    const StandInMeshHooks hooks;
    cGroup g(1);
    g.SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1))); // gives no mesh
    auto* first = new cGroup(1);
    first->SetPart(new MeshPart(Box(0, 0, 0, 1, 1, 1)));
    first->SetMatrix(Move(5, 0, 0), MATRIX_REPLACE);
    g.AddChild(first);
    std::unique_ptr<cPart> one(g.CreateMesh());
    ASSERT_NE(one, nullptr);
    ExpectNear(one->GetBBox()->min, V(5, 0, 0)); // the child's mesh, moved
    auto* second = new cGroup(1);
    second->SetPart(new MeshPart(Box(0, 0, 0, 1, 1, 1)));
    second->SetMatrix(Move(0, 7, 0), MATRIX_REPLACE);
    g.AddChild(second);
    std::unique_ptr<cPart> both(g.CreateMesh());
    ASSERT_NE(both, nullptr);
    // The first mesh covers x 5 to 6 and y 0 to 1, the second x 0 to 1 and y 7 to 8. Joined they
    // run from (0, 0, 0) to (6, 8, 1). The first still starts at 5, so the earlier call did not
    // move its part.
    ExpectNear(both->GetBBox()->min, V(0, 0, 0));
    ExpectNear(both->GetBBox()->max, V(6, 8, 1));
}

TEST(Group, DestructionDeletesEverythingItOwnsOnce) {
    int deaths = 0;
    {
        // The inner scope ends the root before the count is read. The counter stands outside it
        // because the parts write to it while they are deleted.
        cGroup root(1);
        root.SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1), &deaths));
        auto* child = new cGroup(1);
        child->SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1), &deaths));
        child->AddChild(new cGroup(1));
        root.AddChild(child);
        root.AddLight(new cLight());
        root.SetShaper(new cShaper(1));
        root.SetLODArrays(Floats({10}), Floats({1}));
    }
    EXPECT_EQ(deaths, 2); // the sanitizer build checks the rest is freed once
}

// The view passes, through a view whose projection is fixed: screen =
// 100 x (x, y) / z. A part box at depth 10 to 11 spans screen [0, 100].
class GroupPasses : public testing::Test {
  protected:
    void SetUp() override {
        // With these values a point (10, 10) at depth 10 lands on screen (100, 100), and at depth
        // 11 on about (90.9, 90.9).
        view.SetProjection(100, 100, 0, 0);
        root = std::make_unique<cGroup>(1);
        root->SetMatrix(Move(0, 0, 10), MATRIX_REPLACE);
        a = WithPart(Box(0, 0, 0, 10, 10, 1), &partA);
        // Moved by (5, 5), this box covers 50 to 60 on the screen at its near face and about 45.5
        // to 54.5 at its far face.
        b = WithPart(Box(0, 0, 0, 1, 1, 1), &partB);
        b->SetMatrix(Move(5, 5, 0), MATRIX_REPLACE); // inside a's box on the screen
        a->AddChild(b);
        root->AddChild(a);
        // The update comes last, once the tree and its matrices are complete, so that the boxes
        // the passes use cover the final placement.
        root->UpdateBBox();
    }
    // Clears the lattice stack before each pass so that nothing from an earlier one remains. With
    // a list the pass gathers the groups it hits and returns 0; with a null list it returns 1 for
    // a hit.
    int Hit(int mode, int x, int y, cQLOobarray* list) {
        SetInt(view, PROPERTY_VIEW_HIT_MODE, mode);
        view.ClearShapers();
        return root->HitTest(&view, POINT{x, y}, Identity(), Identity(), list);
    }
    scene_test::RecordingView view;
    std::unique_ptr<cGroup> root;
    cGroup* a = nullptr;
    cGroup* b = nullptr;
    BoxPart* partA = nullptr;
    BoxPart* partB = nullptr;
};

TEST_F(GroupPasses, AreaModeListsEachHitGroupOnce) {
    cQLOobarray list(1);
    // The point lies in b's near face (50 to 60) and so in a's box too. The parent comes before
    // its child, and the root is not listed as it holds no part.
    EXPECT_EQ(Hit(HIT_AREA, 53, 53, &list), 0);
    EXPECT_EQ(Listed(list), (std::vector<cGroup*>{a, b}));
    EXPECT_EQ(Hit(HIT_AREA, 53, 53, nullptr), 1);
}

TEST_F(GroupPasses, AreaModeSkipsTheChildrenOfAMissedGroup) {
    // b's box is set outside a's, so only a visit of b would find it.
    b->SetMatrix(Move(50, 50, 0), MATRIX_REPLACE);
    cQLOobarray list(1);
    // The near face of b now covers 500 to 510. The boxes are deliberately not updated after the
    // move: an update would stretch a's box over b and the pass would go down to it.
    EXPECT_EQ(Hit(HIT_AREA, 505, 505, &list), 0);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(partB->hitTests, 0);
}

TEST_F(GroupPasses, EdgeModeVisitsChildrenOfAMissedGroup) {
    cQLOobarray list(1);
    // Inside a's projected box but away from its edges; on b's edge.
    EXPECT_EQ(Hit(HIT_EDGES, 55, 57, &list), 0);
    // The edge through b's corner (6, 6) runs from (60, 60) at depth 10 to about (54.5, 54.5) at
    // depth 11 and passes some 1.4 units from (55, 57). The edges of a are far from there.
    EXPECT_EQ(Listed(list), (std::vector<cGroup*>{b}));
    EXPECT_EQ(partA->hitTests, 1); // a's part was asked, and is hit only with its box
    EXPECT_EQ(Hit(HIT_EDGES, 55, 57, nullptr), 1);
    // A part with a test of its own is hit by that test alone.
    list.RemoveAll();
    partA->ownTest = true;
    // The point is inside a's outline, away from its edges and outside b. The group is listed
    // merely because its part answers 1.
    EXPECT_EQ(Hit(HIT_EDGES, 30, 30, &list), 0);
    EXPECT_EQ(Listed(list), (std::vector<cGroup*>{a}));
}

TEST_F(GroupPasses, HiddenGroupsAreNeitherHitNorDrawn) {
    a->SetHidden(true);
    cQLOobarray list(1);
    // Not even b is listed, although it is not hidden itself: a hidden group takes its whole
    // subtree out of the pass.
    for (int mode : {HIT_AREA, HIT_EDGES}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Hit(mode, 53, 53, &list), 0);
        EXPECT_EQ(list.GetSize(), 0);
    }
    SetInt(view, PROPERTY_VIEW_BOUNDS_FLAG, 1);
    root->DrawBounds(&view, Identity(), nullptr, 1, 1);
    EXPECT_EQ(view.GetSegments().size(), 12u); // the root's box alone
    view.ClearSegments();
    // The wireframe pass draws the boxes of parts, and the root has none, so with a hidden nothing
    // is left to draw.
    root->DrawWire(&view, Identity(), Identity(), 1);
    EXPECT_TRUE(view.GetSegments().empty());
}

TEST_F(GroupPasses, TheStartingGroupsBoxNeedsTheBoundsFlag) {
    root->DrawBounds(&view, Identity(), nullptr, 1, 1);
    // A box is drawn as 12 segments, so two boxes give 24, and the root's own makes it 36 below.
    EXPECT_EQ(view.GetSegments().size(), 24u); // a and b, not the root
    view.ClearSegments();
    SetInt(view, PROPERTY_VIEW_BOUNDS_FLAG, 1);
    root->DrawBounds(&view, Identity(), nullptr, 1, 1);
    EXPECT_EQ(view.GetSegments().size(), 36u);
    // The parts' boxes in the wireframe pass, in view space.
    view.ClearSegments();
    root->DrawWire(&view, Identity(), Identity(), 1);
    ASSERT_EQ(view.GetSegments().size(), 24u);
    // Segments 0 to 11 belong to a, so 12 is the first of b. Its corner (0, 0, 0) is moved by b's
    // (5, 5, 0) and the root's (0, 0, 10).
    ExpectNear(view.GetSegments()[12].from, V(5, 5, 10)); // b's first corner
}

// Straight ahead of the eye the culled pass draws a box's near face; a box
// off to the side also shows the faces turned towards the eye, without
// drawing a shared edge twice.
TEST_F(GroupPasses, CulledBoundsDrawTheFacesTowardsTheEye) {
    SetInt(view, PROPERTY_VIEW_BOUNDS_FLAG, 1);
    // The eye is at the origin. The x-min and y-min planes of root and a pass through it and are
    // seen edge-on, so they don't count as turned towards it; those of b lie at 5 and do. Its
    // x-min face shares one edge with the near face, its y-min face one with each of the two.
    root->DrawBoundsCulled(&view, Identity(), nullptr, 1, 1);
    // root and a: the near face (4 each); b at x, y >= 5: near face 4, its
    // x-min face 3 more and its y-min face 2 more.
    EXPECT_EQ(view.GetSegments().size(), 4u + 4u + 9u);
}

TEST_F(GroupPasses, ALatticePushesOneEntryPerGroupBelowIt) {
    a->SetShaper(new cShaper(1));
    // The update lays the new lattice over a's box; without it the lattice would not match the
    // contents that the passes bend.
    root->UpdateBBox();
    SetInt(view, PROPERTY_VIEW_BOUNDS_FLAG, 1);
    view.ClearShapers();
    root->DrawBounds(&view, Identity(), nullptr, 1, 1);
    EXPECT_EQ(view.GetShaperDepth(), 0); // every push popped
    // a draws its box, b (below the lattice) the lattice: 36 segments.
    EXPECT_EQ(view.GetSegments().size(), 12u + 12u + 36u);
    // The identity lattice over a puts b's corners where its box is.
    cQLOobarray list(1);
    EXPECT_EQ(Hit(HIT_AREA, 53, 53, &list), 0);
    EXPECT_EQ(Listed(list), (std::vector<cGroup*>{a, b}));
    // The search begins above the group asked, so a group's own lattice is not its answer: a gets
    // null and b gets a.
    EXPECT_EQ(a->FindLatticeGroup(), nullptr);
    EXPECT_EQ(b->FindLatticeGroup(), a);
}

// Each group below a lattice takes one stack entry: a chain deeper than the
// stack is refused, and every entry taken is given back.
TEST(GroupStack, APushPastTheStackDepthIsRefused) {
    cGroup root(1);
    root.SetShaper(new cShaper(1));
    cGroup* g = &root;
    // Builds a single line of groups, each the child of the one before. The root's lattice applies
    // to the whole line, so the number of entries in use grows with each step down.
    for (int i = 0; i < kShaperStackDepth; ++i) {
        auto* next = WithPart(Box(0, 0, 0, 1, 1, 1));
        g->AddChild(next);
        g = next;
    }
    root.UpdateBBox();
    scene_test::RecordingView view;
    EXPECT_NE(Catch<cQLOException>([&] { root.DrawWire(&view, Identity(), Identity(), 1); }),
              nullptr);
    // The exception leaves from deep inside the recursion, so the entries must be given back while
    // it passes up through the levels, not just on a normal return.
    EXPECT_EQ(view.GetShaperDepth(), 0);
    EXPECT_EQ(view.GetTopShaper(), nullptr);
}

TEST(GroupStack, LatticeChainStartsAPassBelowALatticeGroup) {
    cGroup root(1);
    root.SetShaper(new cShaper(1));
    cGroup* mid = WithPart(Box(0, 0, 0, 1, 1, 1));
    cGroup* leaf = WithPart(Box(0, 0, 0, 1, 1, 1));
    root.AddChild(mid);
    mid->AddChild(leaf);
    root.UpdateBBox();
    scene_test::RecordingView view;
    // Prepares the stack for a pass that starts at leaf as if it had come down from root. An entry
    // is made for mid as well, although it has no lattice of its own, because it lies below one.
    leaf->PushLatticeChain(&view, Identity(), &root);
    EXPECT_EQ(view.GetShaperDepth(), 2); // root and mid
    cGroup stranger(1);
    // The last argument has to be a group above the starting one; the walk up from leaf does not
    // meet stranger.
    EXPECT_NE(Catch<cQLOException>([&] { leaf->PushLatticeChain(&view, Identity(), &stranger); }),
              nullptr);
}

// Archive images

TEST(GroupArchive, RoundTripKeepsTheTreeAndRelinksIt) {
    cGroup source(1);
    source.SetMatrix(Move(1, 2, 3), MATRIX_REPLACE);
    source.SetPart(new BoxPart(Box(0, 0, 0, 1, 1, 1)));
    cGroup* child = WithPart(Box(0, 0, 0, 2, 2, 2));
    source.AddChild(child);
    source.AddLight(new cLight());
    source.SetShaper(new cShaper(1));
    source.SetLODArrays(Floats({10, 20}), Floats({2}));
    source.SetLODOn(true);
    SetInt(source, PROPERTY_GROUP_HIDDEN, 1);
    source.UpdateBBox();
    // WriteObject stores the class along with the contents, so the extraction below can create the
    // group itself.
    const Bytes image = Store([&](CArchive& ar) { ar.WriteObject(&source); });
    cGroup* loaded = nullptr;
    Load(image, [&](CArchive& ar) { ar >> loaded; });
    // Takes ownership before the first ASSERT, which would otherwise leave the test without
    // freeing the loaded tree.
    std::unique_ptr<cGroup> owned(loaded);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChildCount(), 1);
    // The links to the parent and to the holding group must be in place right after loading: no
    // Update is called here.
    EXPECT_EQ(loaded->GetChild(0)->GetParent(), loaded);
    ASSERT_NE(loaded->GetPart(), nullptr);
    EXPECT_EQ(loaded->GetPart()->GetGroup(), loaded);
    EXPECT_NE(loaded->GetShaper(), nullptr);
    EXPECT_EQ(loaded->GetLights()->GetSize(), 1);
    EXPECT_FALSE(loaded->IsVisible());
    ExpectNear(loaded->GetContentBox().max, V(2, 2, 2));
    Vector3 p;
    loaded->GetMatrix().TransformPoint(V(0, 0, 0), p);
    ExpectNear(p, V(1, 2, 3));
    int32_t lod = 0;
    loaded->GetProperty(PROPERTY_GROUP_LOD, &lod, 4);
    EXPECT_EQ(lod, 1);
}

// Older images stop earlier: version 2 has no level of detail, version 1
// also no extra transform record. A hand-made image of each version.
TEST(GroupArchive, OlderVersionsRead) {
    for (int32_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        // The cQLOobj fields of a plain group, then the group's fields as
        // the version has them.
        cGroup plain(1);
        // The target starts with values in the fields that older versions lack. If reading merely
        // skipped those fields, the 7s and the arrays would survive and show up below.
        cGroup target(1);
        const TransformRecord extra = Move(7, 7, 7);
        target.SetProperty(PROPERTY_GROUP_EXTRA, &extra, 40);
        target.SetLODOn(true);
        target.SetLODArrays(Floats({1}), Floats({1}));
        const Bytes image = Store([&](CArchive& ar) {
            // The qualified call writes the base class fields alone; a virtual call would write a
            // whole group in the current format.
            plain.cQLOobj::Serialize(ar);
            ar << version;
            ar.WriteObject(plain.GetChildren());
            ar.WriteObject(plain.GetLights());
            ar << plain.GetContentBox() << plain.GetTransformRecord() << plain.GetInverseRecord();
            // Written only from version 2 on and different from the target's (7, 7, 7), so the
            // result tells a value that was read from one that was left over.
            if (version >= 2) ar << Move(4, 5, 6);
            ar << plain.GetMatrix() << plain.GetInverse() << int32_t{0} << int32_t{1};
            ar.WriteObject(nullptr);
            ar.WriteObject(nullptr);
            if (version >= 3) {
                ar << int32_t{1};
                // The archive takes the contents, not the array, so this one is freed here once it
                // has been written.
                std::unique_ptr<cQLOfltarray> ranges(Floats({10}));
                ar.WriteObject(ranges.get());
                ar.WriteObject(nullptr);
            }
        });
        // The image has no class information in front because the group was not written with
        // WriteObject; it is therefore read by calling Serialize on an existing group.
        Load(image, [&](CArchive& ar) { target.Serialize(ar); });
        TransformRecord got;
        target.GetProperty(PROPERTY_GROUP_EXTRA, &got, 40);
        // For version 1 the missing record is reset to no translation instead of keeping what the
        // target had.
        ExpectNear(got.translation, version >= 2 ? V(4, 5, 6) : V(0, 0, 0));
        int32_t lod = -1;
        cQLOfltarray* ranges = nullptr;
        target.GetProperty(PROPERTY_GROUP_LOD, &lod, 4);
        // This property hands out the pointer itself. The array still belongs to the group, so it
        // is not deleted here.
        target.GetProperty(PROPERTY_GROUP_LOD_RANGES, &ranges, sizeof ranges);
        EXPECT_EQ(lod, version >= 3 ? 1 : 0);
        EXPECT_EQ(ranges != nullptr, version >= 3);
    }
}

// A child array holding something other than groups, the group itself or
// one child twice would be followed or deleted wrongly: refused, and the
// group keeps what it had.
TEST(GroupArchive, RefusesChildArraysItCannotOwn) {
    cGroup plain(1);
    cLight notAGroup;
    cGroup twice(1);
    struct Case {
        const char* name;
        std::vector<CObject*> children;
    } const cases[] = {
        {"a light among the children", {&notAGroup}},
        {"a null child", {nullptr}},
        {"one child twice", {&twice, &twice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQLOobarray children(1);
        for (CObject* o : c.children)
            children.GetArray().Add(o);
        const Bytes image = Store([&](CArchive& ar) {
            plain.cQLOobj::Serialize(ar);
            ar << kGroupVersion;
            ar.WriteObject(&children);
        });
        // Empties the array before it goes out of scope, as it refers to objects on the stack that
        // it must not own.
        children.GetArray().RemoveAll();
        cGroup target(1);
        cGroup* kept = new cGroup(1);
        target.AddChild(kept);
        EXPECT_NE(Catch<CArchiveException>(
                      [&] { Load(image, [&](CArchive& ar) { target.Serialize(ar); }); }),
                  nullptr);
        // Comparing the pointer shows that the original child is still there, and not another one
        // in its place: the array read is checked before it replaces the old one.
        ASSERT_EQ(target.GetChildCount(), 1);
        EXPECT_EQ(target.GetChild(0), kept);
    }
}

// VRML output
TEST_F(GroupFiles, LevelOfDetailWritesRangesAndALevel) {
    cGroup g(1);
    BoxPart* part = nullptr;
    cGroup* child = WithPart(Box(0, 0, 0, 2, 2, 2), &part);
    g.AddChild(child);
    g.UpdateBBox();
    g.SetLODArrays(Floats({10, 20}), Floats({2, 1}));
    g.SetLODOn(true);
    const std::string text = scene_test::VRMLText(g, 0);
    // The centre is the middle of the content box: from 0 to 2 on each axis gives 1. Both ranges
    // are written in the order they were set.
    EXPECT_NE(text.find("\tLOD  { \n\t\trange  [  \n\t\t\t10.000000, \n\t\t\t20.000000, \n\t\t] \n"
                        "\t\tcenter  1.000 1.000 1.000\n"),
              std::string::npos)
        << text;
    // The first entry of the levels array, 2, has been applied to the child's part. The later
    // entry, 1, has not overridden it.
    EXPECT_EQ(part->GetLOD(), 2);
    EXPECT_TRUE(EndsWith(text, "\t# group end 1\n\t}  \n} \n# group end 0\n")) << text;
}

TEST_F(GroupFiles, LevelOfDetailWithoutLevelsWritesThePlainContent) {
    struct Case {
        const char* name;
        cQLOfltarray* ranges;
        cQLOfltarray* levels;
    };
    const Case cases[] = {
        {"no arrays", nullptr, nullptr},
        {"no levels", Floats({10}), nullptr},
        {"an empty levels array", Floats({10}), Floats({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cGroup g(1);
        g.AddChild(new cGroup(1));
        // The group takes over the arrays and deletes them, so each row of the table can be used
        // for one group only.
        g.SetLODArrays(c.ranges, c.levels);
        g.SetLODOn(true);
        const std::string text = scene_test::VRMLText(g, 0);
        EXPECT_EQ(text.find("LOD"), std::string::npos) << text;
        // The child stands one tab deep, directly in its parent, as it would without any level of
        // detail.
        EXPECT_NE(text.find("\t# group start 1\n"), std::string::npos) << text;
    }
}

TEST_F(GroupFiles, InlineWithLevelNamesTheFileByTheLevel) {
    cGroup g(1);
    g.AddChild(WithPart(Box(0, 0, 0, 2, 4, 6)));
    g.UpdateBBox();
    g.SetLODArrays(Floats({10}), Floats({2}));
    g.SetLODOn(true);
    SetInt(g, PROPERTY_VRML_INLINE, 1);
    SetText(g, PROPERTY_VRML_INLINE_FILE, "part.wrl");
    const std::string text = scene_test::VRMLText(g, 0);
    // The level goes between the name and its extension: "part.wrl" with level 2 becomes
    // "part2.wrl". The box of 2 by 4 by 6 from the origin gives the centre (1, 2, 3), written for
    // the level node and again for the inline node.
    EXPECT_NE(text.find("\t\tcenter  1.000 2.000 3.000\n\tWWWInline  { \n\t\tname  \"part2.wrl\"\n"
                        "\t\tbboxSize  2.000 4.000 6.000\n\t\tbboxCenter  1.000 2.000 3.000\n"
                        "\t} \n\t}  \n} \n"),
              std::string::npos)
        << text;
    ASSERT_TRUE(Exists("part2.wrl"));
    EXPECT_FALSE(Exists("part.wrl"));
    const std::string file = scene_test::ReadText(folder_ + "/part2.wrl");
    // The inlined file is a document of its own, with its own header and with group numbers
    // starting again at 0. Searching backwards from position 0 matches only at the very start of
    // the text.
    EXPECT_EQ(file.rfind("#VRML V1.0 ascii\n\n\nSeparator  { \n# group start 0\n", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), "}  \n");
}

TEST_F(GroupFiles, InlineWithAnEmptyNameWritesNoContent) {
    cGroup g(1);
    g.AddChild(WithPart(Box(0, 0, 0, 1, 1, 1)));
    g.AddLight(new cLight());
    SetInt(g, PROPERTY_VRML_INLINE, 1);
    const std::string text = scene_test::VRMLText(g, 0);
    std::string expected = "# group start 0\nSeparator  { \n";
    {
        // An empty group has the same identity matrix, so its output supplies the matrix node and
        // the test does not depend on how numbers are formatted.
        cGroup probe(1);
        const std::string matrix = scene_test::VRMLText(probe, 0);
        // The matrix node as the probe writes it, between its Separator and close.
        const size_t from = matrix.find("\tMatrixTransform");
        const size_t to = matrix.find("} \n# group end");
        expected += matrix.substr(from, to - from);
    }
    expected += "} \n# group end 0\n";
    EXPECT_EQ(text, expected); // the light switched off writes nothing
}

TEST_F(GroupFiles, InlineNamesMustBePlainFileNames) {
    for (const char* name : {"../part.wrl", "sub/part.wrl", "/tmp/part.wrl", "..", "a\\b.wrl"}) {
        SCOPED_TRACE(name);
        cGroup g(1);
        SetInt(g, PROPERTY_VRML_INLINE, 1);
        SetText(g, PROPERTY_VRML_INLINE_FILE, name);
        // A writable array, because mkstemp replaces the trailing X characters in place. It is set
        // up afresh for each name.
        char path[] = "/tmp/quilo-group-out-XXXXXX";
        ::close(::mkstemp(path));
        {
            CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
            EXPECT_NE(Catch<cQLOException>([&] { g.OutputVRML(&file, 0, nullptr); }), nullptr);
            // Closed before reading, so that text still held in a buffer would reach the file and
            // be noticed.
            file.Close();
        }
        // The name must be checked before the first line is written; otherwise the file would hold
        // the start of a group that was never finished.
        EXPECT_EQ(scene_test::ReadText(path), "");
        ::remove(path);
    }
}

TEST_F(GroupFiles, AnchorTextIsAQuotedString) {
    cGroup g(1);
    SetInt(g, PROPERTY_VRML_ANCHOR_FLAG, 1);
    SetText(g, PROPERTY_VRML_ANCHOR, "http://x/a \"b\"");
    const std::string text = scene_test::VRMLText(g, 0);
    // The quotes inside the text are written with a backslash so they don't end the string early.
    // The anchor node encloses the group's Separator, which is why that sits one tab deeper.
    EXPECT_EQ(text.rfind("# group start 0\nWWWAnchor  {  \n\tname  \"http://x/a \\\"b\\\"\" \n"
                         "\tSeparator  { \n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(EndsWith(text, "\t} \n} \n# group end 0\n")) << text;
}

#ifdef QUILO_VRML_READER
TEST_F(GroupFiles, TheVRMLOfASmallSceneReadsInAnIndependentReader) {
    cGroup root(1);
    // The light is given a type so that it appears in the output as a point light; a default one
    // is switched off and writes nothing.
    LightRecord rec;
    rec.SetInt(light_field::kType, LIGHT_LOCAL);
    root.AddLight(new cLight(rec));
    auto* cameraGroup = new cGroup(1);
    cameraGroup->SetPart(new cCamera(1));
    root.AddChild(cameraGroup);
    auto* lod = new cGroup(1);
    lod->AddChild(WithPart(Box(0, 0, 0, 1, 1, 1)));
    lod->SetLODArrays(Floats({10, 20}), Floats({1}));
    lod->SetLODOn(true);
    root.AddChild(lod);
    auto* inlined = new cGroup(1);
    inlined->AddChild(new cGroup(1));
    SetInt(*inlined, PROPERTY_VRML_INLINE, 1);
    SetText(*inlined, PROPERTY_VRML_INLINE_FILE, "inner.wrl");
    root.AddChild(inlined);
    root.SetMatrix(Move(1, 2, 3), MATRIX_REPLACE);
    root.UpdateBBox();
    const std::string path = folder_ + "/scene.wrl";
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // OutputVRML writes nodes and no header, so the main file gets its header here. The
        // inlined file receives one from the group that writes it.
        file.WriteString("#VRML V1.0 ascii\n\n");
        root.OutputVRML(&file, 0, nullptr);
        file.Close();
    }
    bool ok = false;
    const std::string nodes = scene_test::ReadBack(path, ok);
    EXPECT_TRUE(ok) << scene_test::ReadText(path);
    // The list leaves out the outermost Separator and then follows the tree depth first: the
    // light, the camera's group, the group with levels and its child, and last the inlined group,
    // whose content is in the other file.
    EXPECT_EQ(nodes, "MatrixTransform\nPointLight\n"
                     "Separator\nMatrixTransform\nPerspectiveCamera\n"
                     "Separator\nMatrixTransform\nLOD\nSeparator\nMatrixTransform\n"
                     "Separator\nMatrixTransform\nWWWInline\n")
        << scene_test::ReadText(path);
    // The name was set without a folder, so the file lands in the current one, which is the test's
    // private folder.
    const std::string inner = scene_test::ReadBack(folder_ + "/inner.wrl", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(inner, "Separator\nMatrixTransform\n");
}
#else
// Keeps the test's name in the report as skipped when there is no reader, instead of letting it
// disappear from the run.
TEST(Group, TheVRMLOfASmallSceneReadsInAnIndependentReader) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif
