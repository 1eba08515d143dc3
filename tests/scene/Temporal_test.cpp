// The animation holder and its segment and motor records: properties,
// ownership, archive images and the upgrades of older images.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cQLOobj.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "scene/cTemporal.h"
#include "scene/cTemporalMotor.h"
#include "scene/cTemporalSegment.h"

using core_test::Catch;
using core_test::Load;
using core_test::PutU32;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {
// Objects that note their destruction, to see who deletes what.
int g_deleted = 0;
// The destructors are virtual, so the count rises even when the delete goes through a base pointer
// such as CObject. The counter is shared by the whole test program, so a test that checks it must
// set it to zero first.
class TrackedSegment : public cTemporalSegment {
  public:
    ~TrackedSegment() override { ++g_deleted; }
};
class TrackedObject : public cQLOobj {
  public:
    TrackedObject() : cQLOobj(0) {}
    ~TrackedObject() override { ++g_deleted; }
};
class TrackedVertArray : public cVertArray {
  public:
    TrackedVertArray() : cVertArray(2, 3) {}
    ~TrackedVertArray() override { ++g_deleted; }
};
class TrackedArray : public cQLOobarray {
  public:
    TrackedArray() : cQLOobarray(0) {}
    ~TrackedArray() override { ++g_deleted; }
};
// Copies a record whose arrays may be tracked too. The motor takes over those arrays, while the
// record itself deletes nothing.
class TrackedMotor : public cTemporalMotor {
  public:
    explicit TrackedMotor(const TemporalMotorRecord& r) : cTemporalMotor(r) {}
    ~TrackedMotor() override { ++g_deleted; }
};

// Add reads the element through a pointer to it. Taking a CObject pointer by value converts a
// derived pointer first and gives it an address, so callers can pass a new expression directly.
// The array then lists that same object, not a copy.
void AddObject(cQLOobarray& array, CObject* object) {
    array.Add(&object);
}

// The word at an offset of the 700-byte image, read from the record in memory.
int32_t ImageWord(const TemporalMotorRecord& r, int offset) {
    // The ranges are tested in rising order, and each group is indexed from its own start: offset
    // 40 gives words36[1] and offset 52 gives words48[1].
    if (offset < 32) return r.words0[offset / 4];
    if (offset == 36 || offset == 40) return r.words36[(offset - 36) / 4];
    if (offset >= 48 && offset < 96) return r.words48[(offset - 48) / 4];
    if (offset == 696) return r.word696;
    // Offsets 32 and 44 are the places of the two pointers, and 96 to 695 belong to the texts, so
    // none of them has a word to return. ADD_FAILURE lets the test go on, which is why a value
    // still has to follow.
    ADD_FAILURE() << "no word at " << offset;
    return 0;
}

// The image of a fresh root object, which every record's image begins with.
Bytes RootImage() {
    // Holds only what the root's Serialize writes, without the class information that WriteObject
    // puts before an object. Tests append a version and image words, then pass the bytes straight
    // to a record's own Serialize.
    cQLOobj root(0);
    return Store([&](CArchive& ar) { root.cQLOobj::Serialize(ar); });
}

std::unique_ptr<CObject> LoadObject(const Bytes& bytes) {
    std::unique_ptr<CObject> object;
    // A null class asks for no particular type, so the caller must check the class before casting.
    // If ReadObject throws, reset never runs and the pointer stays null, so whatever was built by
    // then has to be freed on the archive's side.
    Load(bytes, [&](CArchive& ar) { object.reset(ar.ReadObject(nullptr)); });
    return object;
}
} // namespace

// Construction and properties
TEST(TemporalTest, NewHolderHasAnEmptyArrayAndFlagOne) {
    cTemporal holder(1);
    int32_t flag = 0, kind = 0;
    EXPECT_EQ(holder.GetProperty(PROPERTY_TEMPORAL_FLAG, &flag, 4), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(holder.GetProperty(PROPERTY_KIND, &kind, 4), 0);
    EXPECT_EQ(kind, 12);
    cQLOobarray* records = nullptr;
    EXPECT_EQ(holder.GetProperty(PROPERTY_TEMPORAL_RECORDS, &records, sizeof(void*)), 0);
    ASSERT_NE(records, nullptr);
    // The property hands out the holder's own array, not a copy, so what is added through it is
    // added to the holder.
    EXPECT_EQ(records, holder.GetRecords());
    EXPECT_EQ(records->GetSize(), 0);

    // Creation by name leaves the array to the archive.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("cTemporal"));
    ASSERT_NE(made, nullptr);
    auto* named = static_cast<cTemporal*>(made.get());
    // Code that meets a holder made this way must allow for a null array until it has been loaded,
    // although the flag already has its starting value.
    EXPECT_EQ(named->GetRecords(), nullptr);
    EXPECT_EQ(named->GetFlag(), 1);
}

TEST(TemporalTest, RecordsStartZeroAndKeepWhatTheyAreGiven) {
    cTemporalSegment blank;
    cTemporalMotor blankMotor;
    EXPECT_EQ(blank.GetKind(), 13);
    EXPECT_EQ(blankMotor.GetKind(), 14);
    for (int32_t w : blank.GetRecord().words)
        EXPECT_EQ(w, 0);
    EXPECT_EQ(blankMotor.GetRecord().objects, nullptr);
    EXPECT_EQ(blankMotor.GetRecord().text96[0], '\0');

    TemporalSegmentRecord s;
    // Word 18 is the last of the 19, so a copy that stopped short would lose it. The motor below
    // is checked in the same way through word696, the last word of its image.
    s.words[18] = 77;
    cTemporalSegment segment(s);
    TemporalSegmentRecord back;
    EXPECT_EQ(segment.GetProperty(PROPERTY_SEGMENT_RECORD, &back, sizeof back), 0);
    EXPECT_EQ(back.words[18], 77);

    TemporalMotorRecord m;
    m.word696 = -3;
    std::strcpy(m.text396, "motor");
    cTemporalMotor motor(m);
    TemporalMotorRecord mb;
    EXPECT_EQ(motor.GetProperty(PROPERTY_MOTOR_RECORD, &mb, sizeof mb), 0);
    EXPECT_EQ(mb.word696, -3);
    EXPECT_STREQ(mb.text396, "motor");
}

TEST(TemporalTest, RecordSizesOtherThanTheirOwnAreNotAnswered) {
    cTemporal holder(1);
    cTemporalSegment segment;
    cTemporalMotor motor;
    std::vector<uint8_t> buffer(1024);
    const int motorSize = static_cast<int>(sizeof(TemporalMotorRecord));
    // The array property is as large as a pointer in this build. Its wrong-size case therefore
    // asks for 8 bytes where pointers take 4, and for 4 bytes elsewhere.
    const int pointer = static_cast<int>(sizeof(void*));
    struct Case {
        cQLOobj* object;
        int id, size, status;
    } cases[] = {
        {&segment, PROPERTY_SEGMENT_RECORD, 76, 0},
        {&segment, PROPERTY_SEGMENT_RECORD, 75, -9},
        {&segment, PROPERTY_SEGMENT_RECORD, 77, -9},
        {&segment, PROPERTY_SEGMENT_RECORD, 0, -9},
        {&segment, PROPERTY_MOTOR_RECORD, motorSize, -9},
        {&motor, PROPERTY_MOTOR_RECORD, motorSize, 0},
        // The stored image's 700 bytes are not the record in memory, which
        // holds two pointers.
        {&motor, PROPERTY_MOTOR_RECORD, 700, -9},
        {&motor, PROPERTY_MOTOR_RECORD, 76, -9},
        {&motor, PROPERTY_MOTOR_RECORD, motorSize + 1, -9},
        {&motor, PROPERTY_SEGMENT_RECORD, 76, -9},
        {&holder, PROPERTY_TEMPORAL_RECORDS, pointer, 0},
        {&holder, PROPERTY_TEMPORAL_RECORDS, pointer == 4 ? 8 : 4, -9},
        {&holder, PROPERTY_TEMPORAL_FLAG, 4, 0},
        {&holder, PROPERTY_TEMPORAL_FLAG, 8, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " size " << c.size);
        // An accepted read leaves the object's own value in the buffer, so the write below puts
        // back what was already there. For the motor that includes two null pointers, so no
        // ownership changes.
        EXPECT_EQ(c.object->GetProperty(c.id, buffer.data(), c.size), c.status);
        // Writing a pointer would hand over ownership.
        if (c.id != PROPERTY_TEMPORAL_RECORDS) {
            EXPECT_EQ(c.object->SetProperty(c.id, buffer.data(), c.size), c.status);
        }
    }
}

TEST(TemporalTest, NoDuplicates) {
    cTemporal holder(1);
    cTemporalSegment segment;
    cTemporalMotor motor;
    // Callers of Duplicate must be ready for null from these three classes.
    EXPECT_EQ(holder.Duplicate(), nullptr);
    EXPECT_EQ(segment.Duplicate(), nullptr);
    EXPECT_EQ(motor.Duplicate(), nullptr);
}

// Ownership
TEST(TemporalTest, DestroyingAHolderDeletesItsRecordsAndTheMotorsObjects) {
    g_deleted = 0;
    {
        // The inner scope ends the holder's life before the final count is read.
        auto holder = std::make_unique<cTemporal>(1);
        TemporalMotorRecord r;
        auto* objects = new TrackedArray;
        AddObject(*objects, new TrackedObject);
        AddObject(*objects, new TrackedObject);
        // An array that also owns its elements must not delete them twice.
        const int32_t owns = 1;
        objects->SetProperty(PROPERTY_OWNS_ELEMENTS, &owns, 4);
        // From here the record only carries the two pointers. The motor built from it below
        // becomes their owner, and the holder in turn owns the motor.
        r.objects = objects;
        r.vertices = new TrackedVertArray;
        AddObject(*holder->GetRecords(), new TrackedSegment);
        AddObject(*holder->GetRecords(), new TrackedMotor(r));
        AddObject(*holder->GetRecords(), new TrackedSegment);
        // Filling the arrays and copying the record into the motor must not delete anything; the
        // deletions come only with the holder.
        EXPECT_EQ(g_deleted, 0);
    }
    // Two segments, the motor, its array, the array's two objects, the vertex array.
    EXPECT_EQ(g_deleted, 7);
}

TEST(TemporalTest, ARecordWrittenToAMotorHandsOverItsObjects) {
    g_deleted = 0;
    {
        cTemporalMotor motor;
        TemporalMotorRecord r;
        r.objects = new TrackedArray;
        r.vertices = new TrackedVertArray;
        EXPECT_EQ(motor.SetProperty(PROPERTY_MOTOR_RECORD, &r, sizeof r), 0);
        // The motor keeps the very pointer it was given, so the caller must not delete the arrays
        // after the write.
        EXPECT_EQ(motor.GetRecord().objects, r.objects);
    }
    // The two are the object array and the vertex array. The motor is a plain cTemporalMotor and
    // does not count itself.
    EXPECT_EQ(g_deleted, 2);
}

// Archive images
TEST(TemporalTest, MotorImageIs700BytesWithZeroWordsForThePointers) {
    // Each group gets values of its own, so a misplaced word can be recognised: words0[7] is 0x107
    // and must appear at 7 * 4 = 28, and words48[11] is 0x30B at 48 + 44 = 92. The values 0x24,
    // 0x28 and 0x2B8 are the offsets 36, 40 and 696 themselves.
    TemporalMotorRecord r;
    for (int i = 0; i < 8; ++i)
        r.words0[i] = 0x100 + i;
    r.words36[0] = 0x24;
    r.words36[1] = 0x28;
    for (int i = 0; i < 12; ++i)
        r.words48[i] = 0x300 + i;
    std::strcpy(r.text96, "first");
    std::strcpy(r.text396, "second");
    r.word696 = 0x2B8;
    // These may be locals because no motor is built from the record, so nobody takes them over.
    // Both pointers are set, which makes the zeros at 32 and 44 meaningful: an address written
    // there would show.
    cQLOobarray objects(0);
    cVertArray vertices(2, 1);
    r.objects = &objects;
    r.vertices = &vertices;
    const Bytes image = Store([&](CArchive& ar) { WriteMotorImage(ar, r); });
    // The sum is 32 bytes of words, 4 for a pointer, 8 of words, 4 for a pointer, 48 of words, two
    // texts of 300 and a last word of 4. Neither a root image nor a version comes before it.
    ASSERT_EQ(image.size(), 700u);
    auto word = [&](int offset) {
        uint32_t v;
        std::memcpy(&v, image.data() + offset, 4); // little-endian host
        return v;
    };
    EXPECT_EQ(word(0), 0x100u);
    EXPECT_EQ(word(28), 0x107u);
    EXPECT_EQ(word(32), 0u);
    EXPECT_EQ(word(36), 0x24u);
    EXPECT_EQ(word(44), 0u);
    EXPECT_EQ(word(48), 0x300u);
    EXPECT_EQ(word(92), 0x30Bu);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 96), "first");
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 396), "second");
    EXPECT_EQ(word(696), 0x2B8u);
}

TEST(TemporalTest, HolderRoundTripsWithItsOwnerThroughTheStream) {
    cQLOobj owner(0);
    // On the heap because the owner takes the holder over when its property is set below.
    auto* holder = new cTemporal(1);
    const int32_t flag = 5;
    holder->SetProperty(PROPERTY_TEMPORAL_FLAG, &flag, 4);
    TemporalSegmentRecord s;
    for (int i = 0; i < 19; ++i)
        s.words[i] = i * 3;
    TemporalMotorRecord m;
    // The last word of each group is filled, so a group read one word short would be noticed. Most
    // of the values are the word's offset in the image, as 36 + 4 = 40 and 48 + 44 = 92.
    m.words0[7] = 7;
    m.words36[1] = 40;
    m.words48[11] = 92;
    std::strcpy(m.text96, "walk");
    std::strcpy(m.text396, "cycle");
    m.word696 = 696;
    m.objects = new cQLOobarray(0);
    // The motor's array lists a segment of its own. Sharing one with the holder's array would give
    // it two owners, and such a stream is refused on loading.
    AddObject(*m.objects, new cTemporalSegment(s));
    m.vertices = new cVertArray(2, 4);
    m.vertices->SetPoint(3, Vector3(1.0f, 2.0f, 3.0f));
    AddObject(*holder->GetRecords(), new cTemporalSegment(s));
    AddObject(*holder->GetRecords(), new cTemporalMotor(m));
    // The property's value is the pointer, so its address is passed along with the size of a
    // pointer.
    owner.SetProperty(PROPERTY_TEMPORAL, &holder, sizeof holder);

    std::unique_ptr<CObject> back =
        LoadObject(Store([&](CArchive& ar) { ar.WriteObject(&owner); }));
    auto* loaded = static_cast<cQLOobj*>(back.get());
    ASSERT_NE(loaded->GetTemporal(), nullptr);
    // The class is compared exactly before the cast below, because the static_cast checks nothing
    // at run time.
    ASSERT_EQ(loaded->GetTemporal()->GetRuntimeClass(), RUNTIME_CLASS(cTemporal));
    auto* h = static_cast<cTemporal*>(loaded->GetTemporal());
    EXPECT_EQ(h->GetFlag(), 5);
    ASSERT_NE(h->GetRecords(), nullptr);
    ASSERT_EQ(h->GetRecords()->GetSize(), 2);
    const CObArray& records = h->GetRecords()->GetArray();
    ASSERT_TRUE(records.GetAt(0)->IsKindOf(RUNTIME_CLASS(cTemporalSegment)));
    ASSERT_TRUE(records.GetAt(1)->IsKindOf(RUNTIME_CLASS(cTemporalMotor)));
    const auto* seg = static_cast<const cTemporalSegment*>(records.GetAt(0));
    // The record is 19 words of 4 bytes, 76 in all, with no padding, so comparing raw memory is
    // exact.
    EXPECT_EQ(std::memcmp(&seg->GetRecord(), &s, sizeof s), 0);
    const TemporalMotorRecord& mb =
        static_cast<const cTemporalMotor*>(records.GetAt(1))->GetRecord();
    EXPECT_EQ(mb.words0[7], 7);
    EXPECT_EQ(mb.words36[1], 40);
    EXPECT_EQ(mb.words48[11], 92);
    EXPECT_STREQ(mb.text96, "walk");
    EXPECT_STREQ(mb.text396, "cycle");
    EXPECT_EQ(mb.word696, 696);
    ASSERT_NE(mb.objects, nullptr);
    ASSERT_EQ(mb.objects->GetSize(), 1);
    EXPECT_TRUE(mb.objects->GetArray().GetAt(0)->IsKindOf(RUNTIME_CLASS(cTemporalSegment)));
    ASSERT_NE(mb.vertices, nullptr);
    EXPECT_EQ(mb.vertices->GetCount(), 4);
    // The component comes first and the point second: component 2 of point 3 is the z of (1, 2,
    // 3).
    EXPECT_EQ(mb.vertices->GetValue(2, 3), 3.0f);
}

TEST(TemporalTest, VersionOneSegmentLoadsWithTheRestZero) {
    Bytes bytes = RootImage();
    // The version follows the root part, and the image words follow the version. Here they are 1
    // to 7, so word i must load as i + 1 for i below 7, and the other twelve as zero.
    PutU32(bytes, 1);
    for (uint32_t i = 1; i <= 7; ++i)
        PutU32(bytes, i);
    cTemporalSegment segment;
    Load(bytes, [&](CArchive& ar) { segment.Serialize(ar); });
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(segment.GetRecord().words[i], i < 7 ? i + 1 : 0) << "word " << i;
}

TEST(TemporalTest, OlderMotorImagesMoveToThePresentLayout) {
    // Every old word holds its own offset + 1, so each new word shows where it came from.
    struct Case {
        // The size is that of the old image in bytes. A version 1 image has 56 / 4 = 14 words, of
        // which those at 16, 20 and 32 go nowhere. Version 2 has 19 and loses those at 28 and 40.
        int version, size;
        std::vector<std::pair<int, int>> moved; // new offset, old offset
    } cases[] = {
        {1,
         56,
         {{0, 0},
          {4, 4},
          {16, 8},
          {20, 12},
          {36, 24},
          {40, 28},
          {48, 36},
          {52, 40},
          {56, 44},
          {60, 48},
          {64, 52}}},
        {2,
         76,
         {{0, 0},
          {4, 4},
          {8, 8},
          {16, 12},
          {20, 16},
          {24, 20},
          {28, 24},
          {36, 32},
          {40, 36},
          {48, 44},
          {52, 48},
          {56, 52},
          {60, 56},
          {64, 60},
          {68, 64},
          {72, 68},
          {76, 72}}},
        {3, 300, {{696, 296}}}, // and words 0 to 92 in place, added below
    };
    // Offsets 32 and 44 are left out because the new layout has pointers there. The stream still
    // holds 33 and 45 at these places, and neither may reach the record.
    for (int offset = 0; offset < 96; offset += 4)
        if (offset != 32 && offset != 44) cases[2].moved.push_back({offset, offset});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes bytes = RootImage();
        PutU32(bytes, static_cast<uint32_t>(c.version));
        // In version 1, for example, old offset 24 holds 25, and that value must turn up at new
        // offset 36.
        for (int offset = 0; offset < c.size; offset += 4)
            PutU32(bytes, static_cast<uint32_t>(offset + 1));
        if (c.version == 3) {
            // Texts of 100 bytes at 96 and 196.
            const size_t image = bytes.size() - static_cast<size_t>(c.size);
            // Clears the offset values from both texts, bytes 96 to 295. The word at 296 keeps its
            // 297, which must arrive at offset 696.
            std::memset(bytes.data() + image + 96, 0, 200);
            std::memcpy(bytes.data() + image + 96, "run", 4);
            // Fills all but the last byte of the second text. The zero left at 295 ends it, so the
            // longest text that fits is tested, and it must move from 196 to 396 whole.
            std::memset(bytes.data() + image + 196, 'x', 99);
        }
        PutU32(bytes, 0); // no object array
        PutU32(bytes, 0); // no vertex array
        cTemporalMotor motor;
        Load(bytes, [&](CArchive& ar) { motor.Serialize(ar); });
        const TemporalMotorRecord& r = motor.GetRecord();
        // Every word not moved is zero, the pointers included.
        std::vector<int> expected(700 / 4, 0);
        // Indexed by the new offset in words, so old word 296 of version 3 is expected at 696 / 4
        // = 174 with the value 297. Entries that no pair names stay zero.
        for (const auto& [to, from] : c.moved)
            expected[static_cast<size_t>(to / 4)] = from + 1;
        for (int offset = 0; offset < 96; offset += 4) {
            // ImageWord has no answer for the pointers; they are checked by themselves below.
            if (offset == 32 || offset == 44) continue;
            EXPECT_EQ(ImageWord(r, offset), expected[static_cast<size_t>(offset / 4)])
                << "offset " << offset;
        }
        EXPECT_EQ(ImageWord(r, 696), expected[696 / 4]);
        EXPECT_EQ(r.objects, nullptr);
        EXPECT_EQ(r.vertices, nullptr);
        if (c.version == 3) {
            EXPECT_STREQ(r.text96, "run");
            EXPECT_EQ(std::strlen(r.text396), 99u);
        } else {
            EXPECT_EQ(r.text96[0], '\0');
            EXPECT_EQ(r.text396[0], '\0');
        }
    }
}

TEST(TemporalTest, VersionTwoMotorDropsItsOldWords28And40) {
    Bytes bytes = RootImage();
    PutU32(bytes, 2);
    // The two dropped words carry a marker and the others carry 1, so the marker in any present
    // word shows that a dropped word was moved.
    for (int offset = 0; offset < 76; offset += 4)
        PutU32(bytes, offset == 28 || offset == 40 ? 0xDEAD : 1);
    PutU32(bytes, 0);
    PutU32(bytes, 0);
    cTemporalMotor motor;
    Load(bytes, [&](CArchive& ar) { motor.Serialize(ar); });
    const TemporalMotorRecord& r = motor.GetRecord();
    // Present word 12 has no source in version 2, so it must be zero and not the 1 that fills its
    // neighbours.
    EXPECT_EQ(ImageWord(r, 12), 0);
    EXPECT_EQ(r.objects, nullptr);
    EXPECT_EQ(r.vertices, nullptr);
    for (int offset = 0; offset < 96; offset += 4)
        if (offset != 32 && offset != 44) {
            EXPECT_NE(ImageWord(r, offset), 0xDEAD);
        }
}

// Images that cannot be read
TEST(TemporalTest, UnknownVersionsAndShortImagesAreArchiveErrors) {
    // A whole segment image is 19 words and a whole motor image 175. The short cases stop at 10
    // and 100 words, and the version 1 motor at 13 of its 14, one word before the end.
    struct Case {
        const char* what;
        bool motor;
        uint32_t version;
        int words; // words of image that follow
    } cases[] = {
        {"segment version 0", false, 0, 19}, {"segment version 3", false, 3, 19},
        {"segment cut short", false, 2, 10}, {"motor version 0", true, 0, 175},
        {"motor version 5", true, 5, 175},   {"motor cut short", true, 4, 100},
        {"motor v1 cut short", true, 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = RootImage();
        PutU32(bytes, c.version);
        for (int i = 0; i < c.words; ++i)
            PutU32(bytes, 0);
        std::unique_ptr<cQLOobj> object;
        if (c.motor)
            object = std::make_unique<cTemporalMotor>();
        else
            object = std::make_unique<cTemporalSegment>();
        // The object exists before the load, so the unique_ptr destroys it after the exception.
        // This also exercises the destructor on a record whose load was broken off.
        Catch<CArchiveException>(
            [&] { Load(bytes, [&](CArchive& ar) { object->Serialize(ar); }); });
    }
}

TEST(TemporalTest, LoadedArraysThatWouldBeDeletedTwiceAreRefused) {
    // The streams are made from objects of the test, which are taken apart
    // again before they go: none of them owns what the arrays list.
    cTemporalSegment shared;
    cQLOobj stranger(0);
    cTemporal twice(1);
    // The archive stores an object once and refers back to it afterwards, so the loaded array
    // would list one segment twice, and the holder would delete it twice.
    AddObject(*twice.GetRecords(), &shared);
    AddObject(*twice.GetRecords(), &shared);

    // An owner whose holder lists the owner itself.
    cQLOobj owner(0);
    // The owner takes this holder over, so it is on the heap. Once loaded, such a pair would
    // delete each other: the owner its holder, and the holder the owner it lists.
    cTemporal* cycle = new cTemporal(1);
    AddObject(*cycle->GetRecords(), &owner);
    owner.SetProperty(PROPERTY_TEMPORAL, &cycle, sizeof cycle);

    cQLOobarray doubled(0), selfList(0);
    AddObject(doubled, &stranger);
    AddObject(doubled, &stranger);
    TemporalMotorRecord r;
    r.objects = &doubled;
    cTemporalMotor motorTwice(r);
    // The record can be used again because the first motor has its own copy of the pointers and
    // still refers to doubled.
    r.objects = &selfList;
    cTemporalMotor motorSelf(r);
    // The motor has to exist before it can be listed, so its array is filled after construction.
    // The motor sees the addition because it holds a pointer to the array.
    AddObject(selfList, &motorSelf);

    struct Case {
        const char* what;
        CObject* object;
    } cases[] = {{"holder lists a segment twice", &twice},
                 {"holder lists its owner", &owner},
                 {"motor lists an object twice", &motorTwice},
                 {"motor lists itself", &motorSelf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Storing accepts these object graphs; only loading refuses them.
        const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(c.object); });
        Catch<CArchiveException>([&] { LoadObject(bytes); });
    }
    // The arrays list locals, which their holders would delete on destruction, so they are emptied
    // first.
    twice.GetRecords()->RemoveAll();
    cycle->GetRecords()->RemoveAll();
    TemporalMotorRecord none;
    // Null pointers take the place of those to the local arrays, so the motor's destructor finds
    // nothing to delete. This relies on the write dropping the old pointers without deleting what
    // they point to.
    motorTwice.SetProperty(PROPERTY_MOTOR_RECORD, &none, sizeof none);
    motorSelf.SetProperty(PROPERTY_MOTOR_RECORD, &none, sizeof none);
}

// A holder or motor deletes what its array lists whatever the array's flag
// says, so it takes those objects from the archive: a failed load deletes
// each of them once (the sanitizer build reports a leak or a second delete),
// and one that an owning array also lists is refused.
TEST(TemporalTest, FailedLoadsDeleteWhatHoldersAndMotorsListOnce) {
    const int32_t on = 1, off = 0;
    cTemporalSegment segment;
    cQLOobj stranger(0);
    cTemporal holder(1);
    AddObject(*holder.GetRecords(), &segment);
    cQLOobarray listed(0);
    AddObject(listed, &stranger);
    TemporalMotorRecord r;
    r.objects = &listed;
    cTemporalMotor motor(r);
    cQLOobarray ownsHolder(0), ownsMotor(0);
    // The segment goes in before the holder, so on loading the array already lists it when the
    // holder's array refers to the same object. The motor's pair below is built in the same order.
    AddObject(ownsHolder, &segment);
    AddObject(ownsHolder, &holder);
    AddObject(ownsMotor, &stranger);
    AddObject(ownsMotor, &motor);
    ownsHolder.SetProperty(PROPERTY_OWNS_ELEMENTS, &on, 4);
    ownsMotor.SetProperty(PROPERTY_OWNS_ELEMENTS, &on, 4);

    struct Case {
        const char* what;
        CObject* object;
        // Taking 4 bytes off removes the holder's flag or the motor's null vertex array, each the
        // last item in its stream. By then the listed objects have been read, which is the state
        // in which a failure has to clean them up.
        size_t cut; // bytes taken off the end of the stream
        int cause;
    } cases[] = {
        {"holder cut before its flag", &holder, 4, CArchiveException::endOfFile},
        {"motor cut before its vertex array", &motor, 4, CArchiveException::endOfFile},
        {"holder lists a segment an array owns", &ownsHolder, 0, CArchiveException::badIndex},
        {"motor lists an object an array owns", &ownsMotor, 0, CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(c.object); });
        bytes.resize(bytes.size() - c.cut);
        auto failure = Catch<CArchiveException>([&] { LoadObject(bytes); });
        // Stops here if nothing was thrown, because the cause is read through the result on the
        // next line.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->m_cause, c.cause);
    }
    // The elements are locals, so the arrays must give up ownership before they are destroyed.
    ownsHolder.SetProperty(PROPERTY_OWNS_ELEMENTS, &off, 4);
    ownsMotor.SetProperty(PROPERTY_OWNS_ELEMENTS, &off, 4);
    // Clearing a flag is not enough for the holder and the motor, which delete what they list
    // regardless of it. The holder's array is emptied and the motor's pointer replaced by null.
    holder.GetRecords()->RemoveAll();
    TemporalMotorRecord none;
    motor.SetProperty(PROPERTY_MOTOR_RECORD, &none, sizeof none);
}
