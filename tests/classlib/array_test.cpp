/*
 * Checks the array classes for words, double words, objects and plain pointers: how edits change
 * size and contents, what growth does to the storage, which arguments are refused, and the
 * archived form. Most comparisons go through items, which copies an array into a vector of ints so
 * that arrays of different element types can be checked alike. The archive tests store into a
 * memory file, rewind it and load in the same order. Object and pointer arrays do not own what
 * they hold, so whoever fills or loads one looks after the elements.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib_fixture.h"

namespace {
// The cast can turn large double words negative, which does no harm where both sides of a
// comparison come through here.
template <class A> std::vector<int> items(const A& a) {
    std::vector<int> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(static_cast<int>(a.GetAt(i)));
    return v;
}
} // namespace

// Each case starts afresh from 1, 2, 3. Writing beyond the end fills the gap with zeros: inserting
// 4 at index 5 makes the size 6, with zeros at 3 and 4. The second argument of SetSize is the
// growth step and does not change the size.
TEST(Arrays, EditsGiveTheExpectedElements) {
    struct Case {
        const char* what;
        void (*edit)(CDWordArray&);
        std::vector<int> expected;
    } const cases[] = {
        {"add", [](CDWordArray& a) { EXPECT_EQ(a.Add(9), 3); }, {1, 2, 3, 9}},
        {"insert inside", [](CDWordArray& a) { a.InsertAt(1, 7, 2); }, {1, 7, 7, 2, 3}},
        {"insert at the end", [](CDWordArray& a) { a.InsertAt(3, 8); }, {1, 2, 3, 8}},
        {"insert past the end", [](CDWordArray& a) { a.InsertAt(5, 4); }, {1, 2, 3, 0, 0, 4}},
        {"remove n", [](CDWordArray& a) { a.RemoveAt(0, 2); }, {3}},
        {"remove one", [](CDWordArray& a) { a.RemoveAt(1); }, {1, 3}},
        {"set at", [](CDWordArray& a) { a.SetAt(2, 5); }, {1, 2, 5}},
        {"element at", [](CDWordArray& a) { a.ElementAt(0) += 10; }, {11, 2, 3}},
        {"grow by set size", [](CDWordArray& a) { a.SetSize(5, 10); }, {1, 2, 3, 0, 0}},
        {"shrink by set size", [](CDWordArray& a) { a.SetSize(1); }, {1}},
        {"set at grow", [](CDWordArray& a) { a.SetAtGrow(4, 6); }, {1, 2, 3, 0, 6}},
        {"remove all", [](CDWordArray& a) { a.RemoveAll(); }, {}},
    };
    for (const Case& c : cases) {
        CDWordArray a;
        a.Add(1);
        a.Add(2);
        a.Add(3);
        c.edit(a);
        EXPECT_EQ(items(a), c.expected) << c.what;
    }
}

TEST(Arrays, GrowthStepKeepsTheBlockWhileWithinIt) {
    CWordArray a;
    a.SetSize(0, 100);
    // The first element makes the array allocate, so there is a block to remember. The 99 that
    // follow bring the size to 100, exactly the step, and may not move it.
    a.Add(1);
    const uint16_t* block = a.GetData();
    for (int i = 0; i < 99; ++i)
        a.Add(static_cast<uint16_t>(i));
    EXPECT_EQ(a.GetData(), block);
    EXPECT_EQ(a.GetSize(), 100);
}

TEST(Arrays, PointerArraysHoldWithoutOwning) {
    // A local object: an array that deleted its elements would fail here.
    CTestNode node(1);
    CObArray objects;
    objects.Add(&node);
    objects.InsertAt(0, nullptr);
    EXPECT_EQ(objects.GetAt(1), &node);
    EXPECT_EQ(objects[0], nullptr);
    int x = 0;
    CPtrArray pointers;
    pointers.SetSize(2);
    pointers.SetAt(1, &x);
    EXPECT_EQ(pointers.GetAt(0), nullptr);
    EXPECT_EQ(pointers.GetData()[1], &x);
}

// A refused call must leave the array as it was, hence the size of 0 after both.
TEST(Arrays, NegativeSizesAndCountsAreRefused) {
    CDWordArray a;
    EXPECT_NE(TryScope([&] { a.SetSize(-1); }), nullptr);
    EXPECT_NE(TryScope([&] { a.InsertAt(0, 1, -2); }), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(Arrays, WordArrayArchiveFormRoundTrips) {
    CWordArray words;
    for (uint16_t w : {1, 0xFFFF, 0x1234})
        words.Add(w);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 512);
        // Called directly, Serialize writes the count and the elements with no class tag: 3 as two
        // bytes, then two bytes for each word.
        words.Serialize(ar);
    }
    const std::vector<uint8_t> expected = {3, 0, 1, 0, 0xFF, 0xFF, 0x34, 0x12};
    EXPECT_EQ(std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength()), expected);

    file.SeekToBegin();
    CWordArray back;
    // Loading has to replace this element, not append to it.
    back.Add(77);
    {
        CArchive ar(&file, CArchive::load, 512);
        back.Serialize(ar);
    }
    EXPECT_EQ(items(back), items(words));

    // A count beyond the data ends at the data.
    for (std::vector<uint8_t> corrupt :
         {std::vector<uint8_t>{0xFE, 0xFF, 1, 0},
          std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        CMemFile input(corrupt.data(), static_cast<unsigned>(corrupt.size()));
        CArchive ar(&input, CArchive::load, 512);
        CExceptionPtr e = TryScope([&] { back.Serialize(ar); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<CArchiveException*>(e.get())->m_cause, CArchiveException::endOfFile);
    }
}

// Around the count's escape: the 16-bit count holds up to 65534, then 0xFFFF
// and 32 bits follow.
TEST(Arrays, LongArraysRoundTripWithTheCountEscape) {
    for (int count : {65534, 65535, 70000}) {
        SCOPED_TRACE(count);
        CWordArray words;
        CDWordArray dwords;
        CObArray objects; // null elements: two bytes each
        for (int i = 0; i < count; ++i) {
            words.Add(static_cast<uint16_t>(i * 3));
            // Repeats the low half of i in both halves, so 0x1234 becomes 0x12341234; past 65535
            // the product wraps in 32 bits, which is defined for unsigned values.
            dwords.Add(static_cast<uint32_t>(i) * 0x10001u);
        }
        objects.SetSize(count);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store, 512);
            words.Serialize(ar);
            dwords.Serialize(ar);
            ar << &objects;
            ar.Close();
        }
        // Three counts, 2 + 4 + 2 bytes an element, and the object array's
        // class description (tag, schema, name length, "CObArray").
        const size_t countBytes = count < 0xFFFF ? 2 : 6;
        // The 14 is 2 + 2 + 2 and the eight letters of the name. For 65534 elements the sum is 6 +
        // 524272 + 14 = 524292; for 70000 it is 18 + 560000 + 14 = 560032.
        EXPECT_EQ(file.GetLength(), 3 * countBytes + 8u * size_t(count) + 14);
        file.SeekToBegin();
        CWordArray backWords;
        CDWordArray backDwords;
        CArchive ar(&file, CArchive::load, 512);
        backWords.Serialize(ar);
        backDwords.Serialize(ar);
        // This array was stored with the operator and so has a class description, which ReadObject
        // expects; the two before it were stored bare and are loaded with Serialize.
        std::unique_ptr<CObject> backObjects(ar.ReadObject(RUNTIME_CLASS(CObArray)));
        EXPECT_EQ(items(backWords), items(words));
        EXPECT_EQ(items(backDwords), items(dwords));
        EXPECT_EQ(static_cast<CObArray*>(backObjects.get())->GetSize(), count);
    }
}
