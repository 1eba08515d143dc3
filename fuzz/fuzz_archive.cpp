// Loads an object of any registered class from arbitrary archive bytes.
#include <cstddef>
#include <cstdint>

#include "platform/classlib/classlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, static_cast<unsigned>(size));
    CExceptionPtr failure = TryScope([&] {
        CArchive archive(&file, CArchive::load, 512);
        CObject* object = archive.ReadObject(nullptr);
        delete object;
    });
    return 0;
}
