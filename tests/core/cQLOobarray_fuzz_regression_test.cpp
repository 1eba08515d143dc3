// Object-array archives found by fuzzing that once made two owners delete one
// object, made an array own itself, or left objects no one owned when their
// load failed or succeeded.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core_fixture.h"

namespace {

const int32_t kOn = 1, kOff = 0;

// An array over the given elements that owns them only while it is stored,
// so that the test's objects are deleted by the test alone.
class StoredArray {
  public:
    StoredArray(std::vector<CObject*> elements, bool owns) : m_array(0) {
        for (CObject*& e : elements)
            m_array.Add(&e);
        m_array.SetProperty(PROPERTY_OWNS_ELEMENTS, owns ? &kOn : &kOff, 4);
    }
    ~StoredArray() { m_array.SetProperty(PROPERTY_OWNS_ELEMENTS, &kOff, 4); }
    cQLOobarray* get() { return &m_array; }

  private:
    cQLOobarray m_array;
};

// Loads one object from bytes that must be refused; answers the cause of the
// archive exception raised.
int LoadCause(const std::vector<uint8_t>& bytes) {
    auto failure = core_test::Catch<CArchiveException>(
        [&] { core_test::Load(bytes, [](CArchive& ar) { delete ar.ReadObject(nullptr); }); });
    return failure ? failure->m_cause : -1;
}

} // namespace

TEST(ObjectArrayFuzzRegression, SecondOwnerOfAnElementIsRefused) {
    cQLOwordarray element(0);
    // One element twice in an owning array: the array keeps and deletes it once.
    StoredArray twice({&element, &element}, true);
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(twice.get()); });
    EXPECT_EQ(LoadCause(bytes), CArchiveException::badIndex);

    // One element in two owning arrays read one after the other: the first
    // keeps it, the second is refused.
    StoredArray first({&element}, true), second({&element}, true);
    const std::vector<uint8_t> pair = core_test::Store([&](CArchive& ar) {
        ar.WriteObject(first.get());
        ar.WriteObject(second.get());
    });
    std::unique_ptr<CObject> kept;
    auto failure = core_test::Catch<CArchiveException>([&] {
        core_test::Load(pair, [&](CArchive& ar) {
            kept.reset(ar.ReadObject(nullptr));
            delete ar.ReadObject(nullptr);
        });
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->m_cause, CArchiveException::badIndex);
    auto* keeper = dynamic_cast<cQLOobarray*>(kept.get());
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->GetSize(), 1);
}

TEST(ObjectArrayFuzzRegression, OwningArrayThatHoldsItselfIsRefused) {
    StoredArray self({}, true);
    CObject* itself = self.get();
    self.get()->Add(&itself);
    StoredArray outer({}, true);
    StoredArray inner({outer.get()}, true);
    CObject* innerObject = inner.get();
    outer.get()->Add(&innerObject);
    for (cQLOobarray* stored : {self.get(), outer.get()}) {
        const std::vector<uint8_t> bytes =
            core_test::Store([&](CArchive& ar) { ar.WriteObject(stored); });
        EXPECT_EQ(LoadCause(bytes), CArchiveException::badIndex);
    }
}

// An element first read through an array that does not own it, then taken by
// one that does, is a sound file: it loads, and the owner alone deletes it.
TEST(ObjectArrayFuzzRegression, ElementSeenFirstWithoutOwnerLoads) {
    cQLOwordarray element(0);
    StoredArray view({&element}, false), owner({&element}, true);
    StoredArray outer({view.get(), owner.get()}, true);
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(outer.get()); });
    std::unique_ptr<CObject> back;
    core_test::Load(bytes, [&](CArchive& ar) { back.reset(ar.ReadObject(nullptr)); });
    auto* loaded = dynamic_cast<cQLOobarray*>(back.get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSize(), 2);
    auto* loadedView = static_cast<cQLOobarray*>(loaded->GetArray().GetAt(0));
    auto* loadedOwner = static_cast<cQLOobarray*>(loaded->GetArray().GetAt(1));
    EXPECT_FALSE(loadedView->OwnsElements());
    EXPECT_TRUE(loadedOwner->OwnsElements());
    EXPECT_EQ(loadedView->GetArray().GetAt(0), loadedOwner->GetArray().GetAt(0));
}

// A load that fails part way deletes what it made: the arrays whose elements
// were read before the failure, and those elements (the sanitizer build
// reports anything left).
TEST(ObjectArrayFuzzRegression, FailedLoadLeavesNothingBehind) {
    cQLOwordarray element(0), other(0);
    StoredArray first({&element, &other}, true), second({&element}, true);
    StoredArray view({&other}, false);
    StoredArray outer({view.get(), first.get(), second.get()}, true);
    const std::vector<uint8_t> shared =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(outer.get()); });
    EXPECT_EQ(LoadCause(shared), CArchiveException::badIndex);

    // Cut just before the outer array's owns-elements flag: every element is
    // read and nothing says who owns them.
    StoredArray sound({view.get(), first.get()}, true);
    std::vector<uint8_t> cut = core_test::Store([&](CArchive& ar) { ar.WriteObject(sound.get()); });
    cut.resize(cut.size() - 4);
    EXPECT_EQ(LoadCause(cut), CArchiveException::endOfFile);
}

// A non-owning array holding an element nothing else in the stream owns: a
// successful load would leave the element to no one, so the load is refused
// and deletes both (the sanitizer build reports a leak). Fuzzing found it as
// a new array of flag 0 holding one new array.
TEST(ObjectArrayFuzzRegression, ElementNoOneOwnsIsRefused) {
    cQLOobarray element(0);
    StoredArray view({&element}, false);
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(view.get()); });
    EXPECT_EQ(bytes.size(), 107u);
    EXPECT_EQ(LoadCause(bytes), CArchiveException::badIndex);

    // Inside an owning array the view is owned and its element is not.
    StoredArray outer({view.get()}, true);
    EXPECT_EQ(LoadCause(core_test::Store([&](CArchive& ar) { ar.WriteObject(outer.get()); })),
              CArchiveException::badIndex);
}
