#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOstringarray.h"
#include "core/cVertArray.h"
#include "core_fixture.h"
#include "platform/classlib/TryScope.h"

namespace {
// Loads one object of any class; a failure must be a class-library exception.
void LoadAnything(const std::vector<uint8_t>& bytes) {
    CExceptionPtr e = TryScope([&] {
        core_test::Load(
            bytes, [&](CArchive& ar) { std::unique_ptr<CObject> object(ar.ReadObject(nullptr)); });
    });
    (void)e;
}
} // namespace

// Every byte of valid images of the core's containers, changed to a few
// values in turn, loads or fails with an exception: never a crash, an
// out-of-bounds access or a leak (the sanitizer build watches).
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
                LoadAnything(changed);
            }
        for (size_t cut = 0; cut < image.size(); ++cut)
            LoadAnything(std::vector<uint8_t>(image.begin(), image.begin() + long(cut)));
    }
}
