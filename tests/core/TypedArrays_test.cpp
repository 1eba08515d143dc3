/*
 * Checks the typed arrays through the interface they share, in which elements go in and out by
 * untyped address, so what is passed must match the array's element width. The element tests work
 * on arrays in memory, while the archive tests send an array through RoundTrip, which stores it
 * into a byte vector and loads a second object to compare with the first. cCounted elements report
 * their destruction through a counter, which shows whether the object array deletes what it holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/cQLOdwordarray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cQLOstringarray.h"
#include "core/cQLOwordarray.h"
#include "core_fixture.h"

namespace {
// Stores one object and loads it back as the required class.
template <class T> std::unique_ptr<T> RoundTrip(const CObject& object) {
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(&object); });
    std::unique_ptr<T> back;
    core_test::Load(bytes, [&](CArchive& ar) {
        // The class asked for is the saved object's own, so the static_cast holds as long as T is
        // that class or a base of it. The object made by ReadObject then belongs to back.
        back.reset(static_cast<T*>(ar.ReadObject(object.GetRuntimeClass())));
    });
    return back;
}

// Counts its destruction, to see who deletes elements.
class cCounted : public cQLOobj {
  public:
    explicit cCounted(int* deaths) : cQLOobj(0), m_deaths(deaths) {}
    // The counter belongs to the test and must outlive the elements, because this writes through
    // the pointer.
    ~cCounted() override { ++*m_deaths; }

  private:
    int* m_deaths;
};

int32_t IntProperty(cQLOobj& o, int id) {
    // None of the callers expects -1, so a call that reports success without writing still fails
    // their comparison. The 4 passed below is the size of v in bytes.
    int32_t v = -1;
    EXPECT_EQ(o.GetProperty(id, &v, 4), kPropertyOk) << id;
    return v;
}
} // namespace

TEST(TypedArrays, KindsElementSizesAndClassNames) {
    cQLOobarray ob(0);
    cQLOfltarray flt(0);
    cQLOdwordarray dw(0);
    cQLOwordarray w(0);
    cQLOstringarray str(0);
    struct Case {
        cQLOarray* array;
        int kind;
        // Strings give 0 because their texts differ in length; GetDataSize answers per element
        // instead.
        int elementSize;
        const char* name;
    } cases[] = {{&ob, 1, int(sizeof(void*)), "cQLOobarray"},
                 {&flt, 2, 4, "cQLOfltarray"},
                 {&dw, 3, 4, "cQLOdwordarray"},
                 {&w, 4, 2, "cQLOwordarray"},
                 {&str, 5, 0, "cQLOstringarray"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.array->GetKind(), c.kind);
        EXPECT_EQ(c.array->GetElementSize(), c.elementSize);
        EXPECT_EQ(IntProperty(*c.array, PROPERTY_ELEMENT_SIZE), c.elementSize);
        EXPECT_STREQ(c.array->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(c.array->GetRuntimeClass()->m_wSchema, 100u);
        // All five arrays answer Duplicate with null, so a caller has to test the result.
        EXPECT_EQ(c.array->Duplicate(), nullptr);
        EXPECT_EQ(c.array->GetSize(), 0);
    }
    // The owns-elements flag is only the object array's.
    EXPECT_EQ(IntProperty(ob, PROPERTY_OWNS_ELEMENTS), 0);
    int32_t v = 0;
    // An array without this property reports the id as unknown instead of answering 0, so the
    // return code has to be looked at.
    EXPECT_EQ(flt.GetProperty(PROPERTY_OWNS_ELEMENTS, &v, 4), kPropertyUnknown);
    cQLOarray base(0);
    EXPECT_EQ(base.GetSize(), 0);
    EXPECT_EQ(base.GetDataSize(0), 0);
}

// The element operations of the fixed-size arrays, one shape for all.
template <class Array, class T> void CheckElementOperations() {
    Array a(0);
    // The constants are of type T so that their addresses point at exactly one element's bytes.
    const T one = T(1), two = T(2), three = T(3);
    a.Add(&one);
    a.Add(&two);
    a.InsertAt(1, &three); // 1 3 2
    a.InsertAt(5, &one);   // 1 3 2 0 0 1
    a.RemoveAt(0);         // 3 2 0 0 1
    a.SetAt(2, &three);    // 3 2 3 0 1
    const T expected[] = {T(3), T(2), T(3), T(0), T(1)};
    ASSERT_EQ(a.GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        // 99 is none of the expected values, so a GetAt that wrote nothing would show.
        T out = T(99);
        a.GetAt(i, &out);
        EXPECT_EQ(out, expected[i]) << i;
        EXPECT_EQ(a.GetDataSize(i), int(sizeof(T)));
    }
    // Growing from 5 to 7 elements must zero the new tail, which index 6 stands for.
    a.SetSize(7);
    T out = T(99);
    a.GetAt(6, &out);
    EXPECT_EQ(out, T(0));
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(TypedArrays, ElementOperations) {
    CheckElementOperations<cQLOfltarray, float>();
    CheckElementOperations<cQLOdwordarray, uint32_t>();
    CheckElementOperations<cQLOwordarray, uint16_t>();
}

TEST(TypedArrays, ObjectArrayKeepsOrDeletesByItsFlag) {
    int deaths = 0;
    {
        cQLOobarray keeps(0);
        auto* a = new cCounted(&deaths);
        auto* b = new cCounted(&deaths);
        // The elements are pointers, so the call takes the address of the pointer and not of the
        // object.
        keeps.Add(&a);
        keeps.InsertAt(0, &b);
        CObject* out = nullptr;
        // The insert at 0 put b in front and moved a to index 1.
        keeps.GetAt(1, &out);
        EXPECT_EQ(out, a);
        keeps.RemoveAt(0); // never deletes
        // The array now holds a and two null entries.
        keeps.SetSize(3);
        EXPECT_EQ(deaths, 0);
        // The array still lists a when it is deleted here. That works because the ownership flag
        // is off, so the array's destructor leaves its pointers alone.
        delete a;
        delete b;
    }
    EXPECT_EQ(deaths, 2);

    deaths = 0;
    {
        cQLOobarray owns(0);
        const int32_t on = 1;
        ASSERT_EQ(owns.SetProperty(PROPERTY_OWNS_ELEMENTS, &on, 4), kPropertyOk);
        for (int i = 0; i < 3; ++i) {
            CObject* element = new cCounted(&deaths);
            owns.Add(&element);
        }
        // The owning array must pass over a null entry when it deletes: four entries, but three
        // deaths.
        CObject* none = nullptr;
        owns.Add(&none);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 3);
}

TEST(TypedArrays, ObjectArrayArchive) {
    cQLOobarray array(0);
    CObject* elements[3] = {new cQLOfltarray(0), nullptr, new cQLOwordarray(0)};
    for (CObject*& e : elements)
        array.Add(&e);
    // With the flag on, the array frees its two elements at the end of the test. The flag is also
    // saved, so the loaded array frees its own copies.
    const int32_t on = 1;
    array.SetProperty(PROPERTY_OWNS_ELEMENTS, &on, 4);

    std::unique_ptr<cQLOobarray> back = RoundTrip<cQLOobarray>(array);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetSize(), 3);
    EXPECT_TRUE(back->OwnsElements());
    EXPECT_EQ(back->GetElementSize(), int(sizeof(void*)));
    EXPECT_TRUE(back->GetArray().GetAt(0)->IsKindOf(RUNTIME_CLASS(cQLOfltarray)));
    EXPECT_EQ(back->GetArray().GetAt(1), nullptr);
    EXPECT_TRUE(back->GetArray().GetAt(2)->IsKindOf(RUNTIME_CLASS(cQLOwordarray)));
}

TEST(TypedArrays, StringArrayTexts) {
    cQLOstringarray s(0);
    s.Add("abc");
    s.Add(nullptr);
    s.InsertAt(4, "far"); // grows: abc, none, none, none, far
    EXPECT_EQ(s.GetSize(), 5);
    // The size counts the terminating NUL, so "abc" takes 4 bytes, while an element without text
    // takes 0.
    EXPECT_EQ(s.GetDataSize(0), 4);
    EXPECT_EQ(s.GetDataSize(1), 0);
    EXPECT_EQ(s.GetDataSize(3), 0);
    EXPECT_EQ(s.GetDataSize(4), 4);

    char out[8];
    // The filling shows how far GetAt writes: "abc" covers bytes 0 to 3 and out[4] keeps its 'x'.
    std::memset(out, 'x', sizeof out);
    s.GetAt(1, out); // no text: nothing written
    EXPECT_EQ(out[0], 'x');
    s.GetAt(0, out);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], 'x');

    s.SetAt(0, "replaced");
    EXPECT_STREQ(s.GetText(0), "replaced");
    s.RemoveAt(0);
    EXPECT_EQ(s.GetText(0), nullptr);
    // After the removal the entries are none, none, none, far. Cutting to 2 drops the last two,
    // and growing again must give an entry without text.
    s.SetSize(2);
    s.SetSize(3);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetText(2), nullptr);

    // Elements without text come back as empty texts.
    s.SetAt(0, "first");
    std::unique_ptr<cQLOstringarray> back = RoundTrip<cQLOstringarray>(s);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetSize(), 3);
    EXPECT_STREQ(back->GetText(0), "first");
    ASSERT_NE(back->GetText(1), nullptr);
    EXPECT_STREQ(back->GetText(1), "");
    // An empty text still has its NUL, so saving and loading turns a data size of 0 into 1.
    EXPECT_EQ(back->GetDataSize(1), 1);
}

TEST(TypedArrays, LargeArraysRoundTrip) {
    cQLOfltarray floats(0);
    // 65535 is the largest count that fits 16 bits. The values i - 0.25 need at most 18
    // significant bits, so a float holds them exactly and they can be compared with equality.
    floats.SetSize(65535);
    for (int i = 0; i < 65535; ++i)
        floats.GetArray().SetAt(i, float(i) - 0.25f);
    std::unique_ptr<cQLOfltarray> f = RoundTrip<cQLOfltarray>(floats);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->GetSize(), 65535);
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(f->GetArray().GetAt(i), float(i) - 0.25f);

    // One element more cannot be counted in 16 bits: saving is refused.
    const float extra = 1.0f;
    floats.Add(&extra);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    core_test::Catch<CArchiveException>([&] { ar.WriteObject(&floats); });
    // Gives up the half-written archive, so that its destructor does not try to flush it.
    ar.Abort();

    cQLOwordarray words(0);
    // The word array also saves counts above 65535. Its values wrap at 16 bits: 9363 * 7 = 65541
    // is stored as 5.
    words.SetSize(70000);
    for (int i = 0; i < 70000; ++i)
        words.GetArray().SetAt(i, uint16_t(i * 7));
    std::unique_ptr<cQLOwordarray> w = RoundTrip<cQLOwordarray>(words);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->GetSize(), 70000);
    for (int i = 0; i < 70000; ++i)
        ASSERT_EQ(w->GetArray().GetAt(i), uint16_t(i * 7));

    cQLOdwordarray dwords(0);
    for (uint32_t i = 0; i < 1000; ++i)
        dwords.Add(&i);
    std::unique_ptr<cQLOdwordarray> d = RoundTrip<cQLOdwordarray>(dwords);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->GetSize(), 1000);
    EXPECT_EQ(d->GetArray().GetAt(999), 999u);
}

TEST(TypedArrays, WordCopyTakesTheSourceSize) {
    cQLOwordarray source(0), target(0);
    // The list holds ints; the loop variable narrows them so that &v points at a 2-byte element.
    for (uint16_t v : {4, 5, 6})
        source.Add(&v);
    // The target starts longer than the source, so the copy has to shrink it from 5 to 3.
    target.SetSize(5);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target.GetArray().GetAt(i), source.GetArray().GetAt(i));
}

TEST(TypedArrays, WrongElementSizeInAStreamIsRefused) {
    cQLOfltarray floats(0);
    // The setter accepts any such size and the array saves it; the check comes at loading, which
    // has to throw.
    const int32_t wrong = 1000;
    ASSERT_EQ(floats.SetProperty(PROPERTY_ELEMENT_SIZE, &wrong, 4), kPropertyOk);
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(&floats); });
    core_test::Catch<CArchiveException>([&] {
        core_test::Load(bytes, [&](CArchive& ar) {
            std::unique_ptr<CObject> o(ar.ReadObject(RUNTIME_CLASS(cQLOfltarray)));
        });
    });
}
