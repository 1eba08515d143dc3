// Bevelled parts: the built-in profiles, the settings properties and their
// refusals, the host's profile and its ownership, the archive image, the
// four material ids and settings handed down a group tree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/MaterialChange.h"
#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"
#include "core/cQLOdwordarray.h"
#include "core/cQLOfltarray.h"
#include "core/core_fixture.h"
#include "geometry/cBevelPart.h"
#include "geometry_fixture.h"
#include "scene/cGroup.h"

using core_test::Catch;
using core_test::Load;
using core_test::Store;
using geometry_test::MakePath;
using geometry_test::Points;
using Bytes = std::vector<uint8_t>;

namespace {

// x and z are read in step, one entry for each profile point, so both lists of a case must have
// the same length. The y coordinate has no column because the test expects 0 for every point.
struct ProfileCase {
    const char* name;
    int32_t style;
    float depth, size;
    std::vector<float> x, z;
};

// Each profile has 3n + 1 points, since neighbouring cubic segments share an end point: 4 points
// make one segment, 10 make three. Chamfer with depth 10 and size 1 climbs to (1, 1) in thirds,
// then runs along the side from z = 1 to z = 9 in three steps of 8/3, giving 3.67, 6.33 and 9, and
// returns to x = 0 at z = 10. The literals are compared exactly, so they must be the very floats
// the computation yields.
const ProfileCase kProfiles[] = {
    {"Straight", BEVEL_STRAIGHT, 4.0f, 1.0f, {0, 0, 0, 0}, {0, 1.3333334f, 2.6666667f, 4}},
    {"Chamfer",
     BEVEL_CHAMFER,
     10.0f,
     1.0f,
     {0, 0.33333334f, 0.6666667f, 1, 1, 1, 1, 0.6666667f, 0.33333334f, 0},
     {0, 0.33333334f, 0.6666667f, 1, 3.6666667f, 6.3333335f, 9, 9.333333f, 9.666667f, 10}},
    {"Rounded",
     BEVEL_ROUNDED,
     7.0f,
     2.0f,
     {0, 1, 2, 2, 2, 2, 2, 2, 1, 0},
     {0, 0, 1, 2, 3, 4, 5, 6, 7, 7}},
    {"Cove",
     BEVEL_COVE,
     7.0f,
     2.0f,
     {0, 0, 1, 2, 2, 2, 2, 1, 0, 0},
     {0, 1, 2, 2, 3, 4, 5, 5, 6, 7}},
    // A bevel larger than half the depth runs the side backwards, as computed.
    {"ChamferTooDeep",
     BEVEL_CHAMFER,
     3.0f,
     3.0f,
     {0, 1, 2, 3, 3, 3, 3, 2, 1, 0},
     {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
};

class ProfileTable : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTable, BuildsExactly) {
    const ProfileCase& c = GetParam();
    cBevelPart part(1);
    // The fields are written straight through the pointer, so none of SetProperty's checks run
    // here. Nothing is built until Update reads them.
    part.GetBevelParams()->style = c.style;
    part.GetBevelParams()->depth = c.depth;
    part.GetBevelParams()->size = c.size;
    part.Update();
    cPath* profile = part.GetProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetClosed(), 0);
    EXPECT_EQ(profile->GetPoints()->GetFormat(), 2);
    const std::vector<Vector3> points = Points(*profile->GetPoints());
    // This has to be an ASSERT, because the loop below indexes c.x and c.z by the number of points
    // the part produced.
    ASSERT_EQ(points.size(), c.x.size());
    ASSERT_EQ(profile->GetKinds()->GetSize(), static_cast<int>(c.x.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, c.x[i]) << "point " << i;
        EXPECT_EQ(points[i].y, 0.0f) << "point " << i;
        EXPECT_EQ(points[i].z, c.z[i]) << "point " << i;
        uint16_t kind = 0;
        profile->GetKinds()->GetAt(static_cast<int>(i), &kind);
        // Only the first point starts a contour. All the others, control points and segment ends
        // alike, carry the plain curve kind.
        EXPECT_EQ(kind, i == 0 ? PATH_MOVE_CURVE : PATH_CURVE) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Bevels, ProfileTable, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             // The case name becomes the test's suffix, so it must be unique in
                             // the table and hold only letters, digits or underscores, as gtest
                             // demands.
                             return std::string(info.param.name);
                         });

TEST(BevelPart, DefaultsAndKind) {
    cBevelPart part(1);
    EXPECT_EQ(part.GetKind(), kBevelPartKind);
    // The constructor sets parameters only; the profile stays null until the first Update.
    EXPECT_EQ(part.GetProfile(), nullptr);
    const BevelParams* b = part.GetBevelParams();
    EXPECT_EQ(b->depth, 4.0f);
    EXPECT_EQ(b->size, 1.0f);
    EXPECT_EQ(b->contourSegments, 4);
    EXPECT_EQ(b->profileSegments, 1);
    EXPECT_EQ(b->style, 0);
    // Each update of a built-in style makes a fresh profile.
    part.Update();
    EXPECT_NE(part.GetProfile(), nullptr);
    part.GetBevelParams()->depth = 8.0f;
    part.Update();
    // The last point of a straight profile lies at z = depth, so 8 here proves that the second
    // Update rebuilt the profile instead of keeping the one made for depth 4.
    EXPECT_EQ(Points(*part.GetProfile()->GetPoints()).back().z, 8.0f);
}

TEST(BevelPart, SingleFieldPropertiesMapToTheirFields) {
    struct Field {
        int id;
        const void* (*address)(const BevelParams&);
    };
    // The ids from 148 on do not follow the array: they run front, side, bevel, back, while
    // materialIds is stored front, back, side, bevel. Hence 149 maps to index 2, 150 to index 3
    // and 151 to index 1.
    const Field fields[] = {
        {143, [](const BevelParams& b) -> const void* { return &b.depth; }},
        {144, [](const BevelParams& b) -> const void* { return &b.size; }},
        {145, [](const BevelParams& b) -> const void* { return &b.contourSegments; }},
        {146, [](const BevelParams& b) -> const void* { return &b.profileSegments; }},
        {147, [](const BevelParams& b) -> const void* { return &b.style; }},
        {148, [](const BevelParams& b) -> const void* { return &b.materialIds[0]; }},
        {149, [](const BevelParams& b) -> const void* { return &b.materialIds[2]; }},
        {150, [](const BevelParams& b) -> const void* { return &b.materialIds[3]; }},
        {151, [](const BevelParams& b) -> const void* { return &b.materialIds[1]; }},
    };
    for (const Field& f : fields) {
        cBevelPart part(1);
        // The same four bytes go to float and integer fields alike. For depth and size they are
        // just a bit pattern, which is why the checks compare memory and not numbers.
        const int32_t value = 3; // a style, too
        ASSERT_EQ(part.SetProperty(f.id, &value, 4), kPropertyOk) << f.id;
        const BevelParams& b = *part.GetBevelParams();
        EXPECT_EQ(std::memcmp(f.address(b), &value, 4), 0) << f.id;
        // Every other field stays at its default.
        BevelParams expect;
        // Casting away const is legal here because expect itself is not const; only the shared
        // address functions return a const pointer.
        std::memcpy(const_cast<void*>(f.address(expect)), &value, 4);
        // Comparing the whole struct works because its nine four-byte fields fill the 36 bytes
        // with no padding between them.
        EXPECT_EQ(std::memcmp(&b, &expect, sizeof b), 0) << f.id;
        int32_t back = 0;
        EXPECT_EQ(part.GetProperty(f.id, &back, 4), kPropertyOk);
        EXPECT_EQ(back, value);
        // A size other than the field's own is refused on reading, even when it is smaller.
        EXPECT_EQ(part.GetProperty(f.id, &back, 2), kPropertyUnknown) << f.id;
    }
}

TEST(BevelPart, WholeRecordAndRefusedStyles) {
    cBevelPart part(1);
    BevelParams record;
    record.depth = 9.0f;
    record.style = BEVEL_COVE;
    // 36 is the size of the whole record, and the property accepts no other: the reads below try
    // one byte less, one byte more and the size of a single field.
    EXPECT_EQ(part.SetProperty(PROPERTY_BEVEL_PARAMS, &record, 36), kPropertyOk);
    EXPECT_EQ(part.GetBevelParams()->depth, 9.0f);
    for (int size : {4, 35, 37})
        EXPECT_EQ(part.GetProperty(PROPERTY_BEVEL_PARAMS, &record, size), kPropertyUnknown);

    // Valid styles run from 0 to 4, so -1 and 5 sit right at the edges. The range is checked on
    // both ways in, the single style property and the whole record.
    for (int32_t style : {-1, 5, 1000}) {
        EXPECT_EQ(part.SetProperty(PROPERTY_BEVEL_STYLE, &style, 4), kPropertyUnknown) << style;
        record.style = style;
        EXPECT_EQ(part.SetProperty(PROPERTY_BEVEL_PARAMS, &record, 36), kPropertyUnknown) << style;
    }
    // The style set before the loop survives all six refused writes.
    EXPECT_EQ(part.GetBevelParams()->style, BEVEL_COVE);
}

// Style 4 needs a path with x, z and four points or more.
TEST(BevelPart, HostProfileMustBeUsable) {
    cBevelPart part(1);
    part.GetBevelParams()->style = BEVEL_PROFILE;
    EXPECT_TRUE(Catch<cQLOException>([&] { part.Update(); }));
    // release() passes the path to the part, which owns its profile from then on. Three points are
    // one short of a single cubic segment, so Update throws just as it did with no profile at all.
    part.SetProfile(MakePath(2, {{0, 0, 0}, {1, 0, 1}, {1, 0, 2}}, {2, 3, 3}).release());
    EXPECT_TRUE(Catch<cQLOException>([&] { part.Update(); }));

    // Nine points hold two whole segments; the last three are never read as one.
    part.SetProfile(MakePath(2,
                             {{0, 0, 0},
                              {0, 0, 1},
                              {0, 0, 2},
                              {0, 0, 3},
                              {0, 0, 4},
                              {0, 0, 5},
                              {0, 0, 6},
                              {0, 0, 7},
                              {0, 0, 8}},
                             {2, 3, 3, 3, 3, 3, 3, 3, 3})
                        .release());
    // Closing the path first shows that Update opens it again, while the host's points stay as
    // they are, all nine of them.
    part.GetProfile()->SetClosed(1);
    part.Update();
    EXPECT_EQ(part.GetProfile()->GetClosed(), 0);
    EXPECT_EQ(part.GetProfile()->GetPoints()->GetCount(), 9);
    // With one chord for each curve the length can be worked out by hand: the segments are points
    // 0 to 3 and 3 to 6, each 3 long in z, so the total is 6 with two entries in the list.
    part.GetProfile()->SetCurveSegments(1);
    cQLOfltarray lengths(1);
    EXPECT_EQ(part.GetProfile()->MeasureCurves(part.GetProfile()->GetPoints(), &lengths), 6.0f);
    EXPECT_EQ(lengths.GetSize(), 2);

    // Back to a built-in style: the host's profile is the part's to delete.
    part.GetBevelParams()->style = BEVEL_STRAIGHT;
    // The count drops from 9 to 4 because the straight profile has replaced the host's path.
    part.Update();
    EXPECT_EQ(part.GetProfile()->GetPoints()->GetCount(), 4);
}

// Written, undone and redone: the replaced profile goes back to the host,
// so each write names a live path; the sanitizers see any double delete.
TEST(BevelPart, ProfileHandleWriteUndoRedo) {
    cBevelPart part(1);
    part.Update();
    // The raw pointer is kept because the part will give this path up at the first write, and the
    // test must then take it over.
    cPath* const built = part.GetProfile();
    auto hostPath = MakePath(2, {{0, 0, 0}, {1, 0, 1}, {1, 0, 2}, {0, 0, 3}}, {2, 3, 3, 3});
    cPath* const host = hostPath.get();

    cPath flat(1);
    cVertArray notAPath(2, 0);
    // The property's value is a pointer to an object, so the address of the pointer is passed. The
    // casts only bring two unrelated types into one list; the part has to find out for itself what
    // the pointer leads to.
    for (const void* wrong : {static_cast<const void*>(&flat), static_cast<const void*>(&notAPath)})
        EXPECT_EQ(part.SetProperty(PROPERTY_BEVEL_PROFILE, &wrong, sizeof wrong), kPropertyUnknown);
    int32_t word = 0;
    EXPECT_EQ(part.GetProperty(PROPERTY_BEVEL_PROFILE, &word, 4), kPropertyUnknown);

    ASSERT_EQ(part.SetProperty(PROPERTY_BEVEL_PROFILE, &host, sizeof host), kPropertyOk); // do
    // Ownership is let go only after the write has succeeded. Had the part refused the path,
    // hostPath would still delete it.
    hostPath.release();
    // The part no longer owns the profile it built, so the test must delete it. The plain pointer
    // old is kept beside it to write the same path back.
    std::unique_ptr<cPath> handedBack(built);
    cPath* old = built;
    ASSERT_EQ(part.SetProperty(PROPERTY_BEVEL_PROFILE, &old, sizeof old), kPropertyOk); // undo
    EXPECT_EQ(part.GetProfile(), built);
    // After the undo nobody owns the host's path. This write gives it back to the part and takes
    // the built one out again, so at the end each path has exactly one owner.
    ASSERT_EQ(part.SetProperty(PROPERTY_BEVEL_PROFILE, &host, sizeof host), kPropertyOk); // redo
    cPath* read = nullptr;
    EXPECT_EQ(part.GetProperty(PROPERTY_BEVEL_PROFILE, &read, sizeof read), kPropertyOk);
    EXPECT_EQ(read, host);
    // The part deletes the host's path with itself; the built one is ours.
}

TEST(BevelPart, ArchiveHoldsTheProfileForStyle4Only) {
    cBevelPart rounded(1);
    rounded.GetBevelParams()->style = BEVEL_ROUNDED;
    rounded.GetBevelParams()->depth = 6.0f;
    rounded.Update();
    // The base class is stored alone to learn how many bytes come before the part's own data. The
    // image can then be checked without fixing the size of what cPart writes.
    const Bytes partOnly = Store([&](CArchive& ar) { rounded.cPart::Serialize(ar); });
    const Bytes image = Store([&](CArchive& ar) { rounded.Serialize(ar); });
    // version 2, then the settings' version 1 and 36 bytes, nothing more
    ASSERT_EQ(image.size(), partOnly.size() + 4 + 4 + 36);
    // This is the low byte of the version number, which the archive stores first.
    EXPECT_EQ(image[partOnly.size()], 2);
    cBevelPart loaded;
    // An empty path is put in beforehand to show that loading a built-in style also removes a
    // profile the part already had.
    loaded.SetProfile(MakePath(2, {}, {}).release());
    Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.GetProfile(), nullptr);
    EXPECT_EQ(loaded.GetBevelParams()->depth, 6.0f);
    EXPECT_EQ(loaded.GetBevelParams()->style, BEVEL_ROUNDED);

    cBevelPart host(1);
    host.GetBevelParams()->style = BEVEL_PROFILE;
    host.SetProfile(
        MakePath(2, {{0, 0, 0}, {2, 0, 1}, {2, 0, 2}, {0, 0, 3}}, {2, 3, 3, 3}).release());
    const Bytes withProfile = Store([&](CArchive& ar) { ar.WriteObject(&host); });
    CObject* raw = nullptr;
    Load(withProfile, [&](CArchive& ar) { raw = ar.ReadObject(RUNTIME_CLASS(cBevelPart)); });
    // ReadObject creates the object and leaves it to the caller, so the unique_ptr takes it at
    // once.
    std::unique_ptr<cBevelPart> back(static_cast<cBevelPart*>(raw));
    ASSERT_NE(back->GetProfile(), nullptr);
    EXPECT_EQ(Points(*back->GetProfile()->GetPoints())[1].x, 2.0f);
    // There is no expectation here because Update throws for an unusable profile, and an exception
    // fails the test by itself.
    back->Update();

    // A non-path where the profile belongs, and a style out of range.
    const Bytes wrongObject = Store([&](CArchive& ar) {
        host.cPart::Serialize(ar);
        // The image follows the order of a stored part: base data, version, settings, then the
        // profile object. Only the class of that last object differs from a valid image, so
        // nothing else can cause the refusal.
        ar << int32_t{2} << *host.GetBevelParams();
        cVertArray points(2, 4);
        ar.WriteObject(&points);
    });
    cBevelPart target(1);
    EXPECT_TRUE(Catch<CArchiveException>(
        [&] { Load(wrongObject, [&](CArchive& ar) { target.Serialize(ar); }); }));
    BevelParams bad;
    bad.style = 7;
    const Bytes badStyle = Store([&](CArchive& ar) {
        host.cPart::Serialize(ar);
        ar << int32_t{2} << bad;
    });
    EXPECT_TRUE(Catch<CArchiveException>(
        [&] { Load(badStyle, [&](CArchive& ar) { target.Serialize(ar); }); }));
    // The two images carry style 4 and style 7. After both refused loads neither is left in the
    // part, which still has its default.
    EXPECT_EQ(target.GetBevelParams()->style, BEVEL_STRAIGHT);
}

TEST(BevelPart, MaterialIdsFrontSideBackBevel) {
    cBevelPart part(1);
    int32_t* ids = part.GetBevelParams()->materialIds; // front, back, side, bevel
    // The values are chosen to show the order in which ids are visited: front, side, back, bevel.
    // That order reads 10, 20, 30, 40, although the array holds 10, 30, 20, 40.
    ids[0] = 10, ids[1] = 30, ids[2] = 20, ids[3] = 40;
    cMaterialRecord record;
    // -1 as the id to replace matches every id, and the record receives the old values in visiting
    // order.
    part.ChangeMaterial(MaterialChange(kMaterialReplace, -1, 7), &record);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ids[i], 7);
    EXPECT_EQ(part.GetMaterialId(), 0); // the part's own id is not touched
    ASSERT_EQ(record.GetIdCount(), 4);
    const int saved[4] = {10, 20, 30, 40};
    for (int expected : saved)
        EXPECT_EQ(record.NextId(), expected);

    // Reading the four ids above moved the record to its end, so it must be rewound before the
    // restore reads them again in the same order: 20 goes to ids[2] and 30 to ids[1].
    record.Rewind();
    part.ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &record);
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 30);
    EXPECT_EQ(ids[2], 20);
    EXPECT_EQ(ids[3], 40);

    // With a specific id only its matches change, and the record may be null when no undo is
    // wanted.
    part.ChangeMaterial(MaterialChange(kMaterialReplace, 20, 5), nullptr);
    EXPECT_EQ(ids[2], 5);
    EXPECT_EQ(ids[0], 10);

    cQLOdwordarray list(1);
    const uint32_t present = 30;
    // The list already holds 30, which the part uses too. The part's 10, 30, 5 and 40 are merged
    // in, sorted and without a second 30.
    list.GetArray().Add(present);
    MaterialChange collect(kMaterialCollect, 0, 0);
    collect.ids = &list;
    part.ChangeMaterial(collect, nullptr);
    const std::vector<uint32_t> expect = {5, 10, 30, 40};
    ASSERT_EQ(list.GetArray().GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetArray().GetAt(i), expect[i]);
}

// A part of another class stays untouched even with kind 24; the groups
// below it are still visited.
TEST(BevelPart, PropagateBevelDownTheTree) {
    cBevelPart source(1);
    BevelParams* s = source.GetBevelParams();
    s->depth = 0.5f;
    s->size = 0.25f;
    s->style = BEVEL_PROFILE;
    s->materialIds[0] = 9;

    // The tree is a chain: root holds top, its child middle holds plain, and the child of middle,
    // bottom, holds deep. Reaching deep therefore means passing a group whose part is skipped.
    cGroup root(1);
    auto* top = new cBevelPart(1);
    root.SetPart(top);
    auto* middle = new cGroup(1);
    root.AddChild(middle);
    auto* plain = new cPart(1);
    const int32_t kind = 24;
    ASSERT_EQ(plain->SetProperty(PROPERTY_KIND, &kind, 4), kPropertyOk);
    middle->SetPart(plain);
    auto* bottom = new cGroup(1);
    middle->AddChild(bottom);
    auto* deep = new cBevelPart(1);
    const int32_t otherKind = 3; // found by class, not by the writable kind
    deep->SetProperty(PROPERTY_KIND, &otherKind, 4);
    bottom->SetPart(deep);
    cPath* const kept =
        MakePath(2, {{0, 0, 0}, {1, 0, 1}, {1, 0, 2}, {0, 0, 3}}, {2, 3, 3, 3}).release();
    deep->SetProfile(kept);

    BevelParams mask;
    // A nonzero mask field means that the setting is copied. A new BevelParams has nonzero
    // defaults such as depth 4 and size 1, so it must be cleared first or those would be copied as
    // well.
    mask.Fill(0);
    mask.size = 1.0f; // depth 0: the targets keep theirs
    mask.style = 1;
    mask.materialIds[0] = 1;
    // Style 4 is handed down even though the source has no profile to go with it. The targets'
    // profiles are then left alone: top still has none and deep keeps its own.
    source.PropagateBevel(&root, mask); // the source has no profile yet
    for (cBevelPart* target : {top, deep}) {
        EXPECT_EQ(target->GetBevelParams()->depth, 4.0f);
        EXPECT_EQ(target->GetBevelParams()->size, 0.25f);
        EXPECT_EQ(target->GetBevelParams()->style, BEVEL_PROFILE);
        EXPECT_EQ(target->GetBevelParams()->materialIds[0], 9);
    }
    EXPECT_EQ(top->GetProfile(), nullptr);
    EXPECT_EQ(deep->GetProfile(), kept);

    source.SetProfile(
        MakePath(2, {{0, 0, 0}, {3, 0, 1}, {3, 0, 2}, {0, 0, 3}}, {2, 3, 3, 3}).release());
    source.PropagateBevel(&root, mask);
    for (cBevelPart* target : {top, deep}) {
        ASSERT_NE(target->GetProfile(), nullptr);
        // Each target gets its own copy. Every part deletes its profile, so a shared pointer would
        // be deleted more than once.
        EXPECT_NE(target->GetProfile(), source.GetProfile());
        EXPECT_EQ(Points(*target->GetProfile()->GetPoints())[1].x, 3.0f);
    }
    EXPECT_EQ(plain->GetKind(), 24);
}

} // namespace
