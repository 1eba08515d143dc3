// Loads an object of any registered class from arbitrary archive bytes. An
// object array loaded as the outermost object hands its elements to the
// caller, who deletes them with it.
//
// The seeds in fuzz/seeds/fuzz_archive are archive images of each
// serialisable class, stored through CArchive::WriteObject by one-off
// programs of this library: the geometry classes updated first, the
// extrusion, glyph and paragraph images stored from their object-stream
// seeds once loaded. The API tests load each and store it back byte for byte
// (all but the unowned-element seed, which shows a refusal).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/classlib/classlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, static_cast<unsigned>(size));
    CExceptionPtr failure = TryScope([&] {
        CArchive archive(&file, CArchive::load, 512);
        std::unique_ptr<CObject> object(archive.ReadObject(nullptr));
        if (auto* array = dynamic_cast<CObArray*>(object.get()))
            for (int i = 0; i < array->GetSize(); ++i)
                delete array->GetAt(i);
    });
    return 0;
}
