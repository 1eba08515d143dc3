// Corrupted and cut-short archive images of the core's containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOstringarray.h"
#include "core/cVertArray.h"
#include "core_fixture.h"
#include "platform/classlib/TryScope.h"

namespace {
// Loads one object of any class. It loads, or fails with the class library's
// archive exception whose cause is one of the stated ones; anything else
// (another exception, no cause, a read-only or write-only cause) fails the
// test, naming the cause.
void LoadAnything(const std::vector<uint8_t>& bytes, std::initializer_list<int> causes) {
    CExceptionPtr e = TryScope([&] {
        core_test::Load(
            bytes, [&](CArchive& ar) { std::unique_ptr<CObject> object(ar.ReadObject(nullptr)); });
    });
    if (e == nullptr) return;
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)))
        << "a " << e->GetRuntimeClass()->m_lpszClassName << " instead of an archive exception";
    const int cause = static_cast<const CArchiveException*>(e.get())->m_cause;
    EXPECT_NE(std::find(causes.begin(), causes.end(), cause), causes.end())
        << "archive exception cause " << cause;
}

// Causes a changed byte may give: a bad count or length, a cut-short read, a
// back-reference to nothing, an unknown class, or a class's unknown schema.
const std::initializer_list<int> kChangedCauses = {
    CArchiveException::generic, CArchiveException::endOfFile, CArchiveException::badIndex,
    CArchiveException::badClass, CArchiveException::badSchema};
} // namespace

// Every byte of valid images of the core's containers, changed to a few
// values in turn, loads or fails with an archive exception: never another
// exception, a crash, an out-of-bounds access or a leak (the sanitizer build
// watches).
TEST(ArchiveCorruption, ChangedBytesNeverBreakTheLoaders) {
    cVertArray vertices(0x800012, 2);
    vertices.SetValue(29, 1, 3.0f);
    cFaceArray faces(0x1000D, 2);
    cQLOstringarray texts(0);
    texts.Add("abc");
    texts.Add(nullptr);

    const CObject* images[] = {&vertices, &faces, &texts};
    for (const CObject* object : images) {
        const std::vector<uint8_t> image =
            core_test::Store([&](CArchive& ar) { ar.WriteObject(object); });
        for (size_t i = 0; i < image.size(); ++i)
            for (uint8_t value : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0xFF)}) {
                std::vector<uint8_t> changed = image;
                changed[i] = value;
                SCOPED_TRACE(::testing::Message() << "byte " << i << " set to " << int(value));
                LoadAnything(changed, kChangedCauses);
            }
        // A cut-short image always runs out of bytes.
        for (size_t cut = 0; cut < image.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << "cut to " << cut << " bytes");
            LoadAnything(std::vector<uint8_t>(image.begin(), image.begin() + long(cut)),
                         {CArchiveException::endOfFile});
        }
    }
}
