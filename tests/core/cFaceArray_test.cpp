/*
 * Checks how a face array's format mask decides which component arrays exist, and how the faces in
 * them survive format changes, copying and archiving. The helpers list the components present and
 * pass an array through a stored byte image and back. The archive test first proves a full round
 * trip, then damages that image or stores unsuitable objects and expects each load to throw an
 * archive exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "core_fixture.h"

namespace {
// A null component counts as absent. The indices come out in ascending order, so results can be
// compared directly with a literal list.
std::vector<int> PresentComponents(const cFaceArray& a) {
    std::vector<int> present;
    for (int i = 0; i < kFaceComponentCount; ++i)
        if (a.GetComponent(i)) present.push_back(i);
    return present;
}
std::vector<uint8_t> StoreObject(const CObject& o) {
    return core_test::Store([&](CArchive& ar) { ar.WriteObject(&o); });
}
// Reading through the archive yields a raw pointer that the caller must own, so it goes straight
// into a unique_ptr. If the read throws, the exception passes through and nothing is returned.
std::unique_ptr<cFaceArray> LoadFaceArray(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<cFaceArray> back;
    core_test::Load(bytes, [&](CArchive& ar) {
        cFaceArray* loaded = nullptr;
        ar >> loaded;
        back.reset(loaded);
    });
    return back;
}
} // namespace

TEST(cFaceArray, FormatMaskSelectsComponents) {
    struct Case {
        int mask;
        std::vector<int> components;
    } cases[] = {
        {0, {}},
        {1, {0}},
        {2, {1, 2, 3}},
        {4, {1, 2, 3, 4}},
        {5, {0, 1, 2, 3, 4}},
        {8, {10}},
        {0x10008, {10, 11}},
        {0x20000, {12}},
        {0x40000, {13}},
        {0x80000, {14}},
        {0xFFFFFFF, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14}}, // never 5 to 9
    };
    // Mask bits combine as a union: 5 is 1 + 4, which gives component 0 plus 1 to 4, and 0x10008
    // adds component 11 to the 10 that bit 8 selects.
    for (const Case& c : cases) {
        cFaceArray a(c.mask, 2);
        EXPECT_EQ(PresentComponents(a), c.components) << std::hex << c.mask;
        // The face count comes from the components, so mask 0 reports 0 faces although 2 were
        // requested.
        EXPECT_EQ(a.GetCount(), c.components.empty() ? 0 : 2);
        // The mask table must tell the same story as the constructor: a component is present
        // exactly when its table entry shares a bit with the format.
        std::vector<int> byTable;
        for (int i = 0; i < kFaceComponentCount; ++i)
            if (c.mask & GetFaceComponentMasks()[i]) byTable.push_back(i);
        EXPECT_EQ(byTable, c.components) << std::hex << c.mask;
    }
    EXPECT_EQ(cFaceArray(1).GetKind(), 7);
}

TEST(cFaceArray, FormatChangesAndAccessors) {
    cFaceArray a(2, 3);
    for (int f = 0; f < 3; ++f) {
        FaceTri tri;
        a.SetTri(f, tri.Set(uint16_t(f), uint16_t(f + 1), uint16_t(f + 2)));
    }
    // Going from 2 to 4 keeps components 1 to 3 with their values and adds component 4 filled with
    // zeros. Face 2 was set to (2, 3, 4), so its quad reads a = 2, c = 4 and d = 0.
    a.SetFormat(4);
    EXPECT_EQ(PresentComponents(a), std::vector<int>({1, 2, 3, 4}));
    FaceQuad quad;
    a.GetQuad(2, quad);
    EXPECT_EQ(quad.a, 2);
    EXPECT_EQ(quad.c, 4);
    EXPECT_EQ(quad.d, 0);
    a.SetQuad(0, FaceQuad().Set(9, 8, 7, 65535));
    // 65535 is the largest 16-bit index and must come back unsigned, not as -1.
    EXPECT_EQ(a.GetValue(4, 0), 65535);

    // Components that replace the old ones keep the face count; the property
    // performs the same change.
    const int32_t mask = 9;
    // 9 is 1 + 8, so components 0 and 10 take over from 1 to 4. The last argument is the size of
    // the mask in bytes.
    ASSERT_EQ(a.SetProperty(PROPERTY_FACE_FORMAT, &mask, 4), kPropertyOk);
    EXPECT_EQ(PresentComponents(a), std::vector<int>({0, 10}));
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetFormat(), 9);
    a.SetValue(10, 2, 4);
    EXPECT_EQ(a.GetValue(10, 2), 4);

    // Deleting the components keeps the mask.
    a.DeleteComponents();
    EXPECT_EQ(a.GetFormat(), 9);
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(cFaceArray, CopyFrom) {
    // More faces than 16 bits count are copied whole.
    cFaceArray big(2, 70000), bigCopy(2, 0);
    for (int f = 0; f < 70000; ++f)
        big.SetValue(3, f, uint16_t(f));
    // The target starts with no faces and has to grow. A count cut to 16 bits would leave only
    // 70000 - 65536 = 4464 of them.
    bigCopy.CopyFrom(big);
    ASSERT_EQ(bigCopy.GetCount(), 70000);
    EXPECT_EQ(bigCopy.GetValue(3, 69999), uint16_t(69999));

    // A larger array keeps its size; the first faces come from the source.
    cFaceArray source(8, 10), target(8, 12);
    // 500 lies outside the source values 0 to 9, so a face the copy did not touch can be
    // recognised.
    for (int f = 0; f < 12; ++f)
        target.SetValue(10, f, 500);
    for (int f = 0; f < 10; ++f)
        source.SetValue(10, f, uint16_t(f));
    target.CopyFrom(source);
    ASSERT_EQ(target.GetCount(), 12);
    for (int f = 0; f < 10; ++f)
        EXPECT_EQ(target.GetValue(10, f), f);
    EXPECT_EQ(target.GetValue(10, 11), 500);
}

TEST(cFaceArray, ArchiveRoundTripsAndRefusesMalformedImages) {
    cFaceArray a(0x1000D, 4); // components 0 to 4, 10, 11
    // Each value encodes its place, for example 1003 for component 10, face 3, so swapped
    // components or faces would show up.
    for (int c : PresentComponents(a))
        for (int f = 0; f < 4; ++f)
            a.SetValue(c, f, uint16_t(c * 100 + f));
    const std::vector<uint8_t> image = StoreObject(a);
    const std::unique_ptr<cFaceArray> back = LoadFaceArray(image);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFormat(), 0x1000D);
    EXPECT_EQ(PresentComponents(*back), PresentComponents(a));
    for (int c : PresentComponents(a))
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(back->GetValue(c, f), a.GetValue(c, f));

    // Three consecutive 32-bit values mark the spot to patch: the component count is at offset 4
    // and the mask at offset 8. Searching for them avoids depending on the length of the class
    // information stored ahead.
    std::vector<uint8_t> header;
    core_test::PutU32(header, 1);
    core_test::PutU32(header, 15);
    core_test::PutU32(header, 0x1000D);
    const auto at = std::search(image.begin(), image.end(), header.begin(), header.end());
    ASSERT_NE(at, image.end());
    const size_t pos = static_cast<size_t>(at - image.begin());
    std::vector<uint8_t> count16 = image;
    count16[pos + 4] = 16;
    std::vector<uint8_t> otherMask = image;
    // Only the lowest byte changes, turning 0x1000D into 0x10005, which drops bit 8.
    otherMask[pos + 8] = 0x05; // no material id, yet component 10 is stored
    cFaceArray ragged(2, 3);
    // Resizing one component directly bypasses the array, leaving 5 entries here against 3 in its
    // neighbours.
    ragged.GetComponent(2)->SetSize(5);
    // A vertex array's float channel where a word component belongs.
    cVertArray vertices(1, 2);
    // A component of another array class: the word array's class name becomes
    // that of the float array.
    std::vector<uint8_t> otherClass;
    {
        const std::string from = "cQLOwordarray", to = "cQLOfltarray";
        const auto name = std::search(image.begin(), image.end(), from.begin(), from.end());
        ASSERT_NE(name, image.end());
        // The four bytes before the name hold its length, so they are dropped too and written
        // anew: 12 characters in place of 13. The rest of the image follows unchanged.
        otherClass.assign(image.begin(), name - 4);
        core_test::PutU32(otherClass, static_cast<uint32_t>(to.size()));
        otherClass.insert(otherClass.end(), to.begin(), to.end());
        otherClass.insert(otherClass.end(), name + static_cast<long>(from.size()), image.end());
    }
    // Three bytes fewer end the image partway through the stored data.
    const std::vector<uint8_t> truncated(image.begin(), image.end() - 3);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"count 16", count16},
                 {"mask disagrees", otherMask},
                 {"ragged components", StoreObject(ragged)},
                 {"a vertex array", StoreObject(vertices)},
                 {"float array as a component", otherClass},
                 {"truncated", truncated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core_test::Catch<CArchiveException>([&] { LoadFaceArray(c.bytes); });
    }
}
