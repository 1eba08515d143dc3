// Loads an object of any registered class from arbitrary archive bytes. An
// object array loaded as the outermost object hands its elements to the
// caller, who deletes them with it.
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
