// Loads an object stream from arbitrary bytes through the loading export,
// with every class of the model registered. A load either gives one object,
// which is destroyed, or fails and leaves nothing behind.
//
// The seeds in fuzz/seeds/fuzz_object_stream are streams as QLO_ObjectSaveMem
// writes them, saved by one-off programs of this library: plain and named
// objects, two objects in one stream, and each geometry class (the meshes,
// patch and profile surfaces loaded from their archive seeds, the primitives
// built and updated first). The API tests load each through the export and
// save it back byte for byte (all but the two-object stream).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quilo20.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QLOSESSION session = [] {
        QLOSESSION made = nullptr;
        if (QLO_SessionBegin(&made, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) std::abort();
        return made;
    }();
    QLOOBJECT object = nullptr;
    if (QLO_ObjectLoadMem(session, data, static_cast<int32_t>(size), &object) == QLO_OK) {
        int32_t length = 0;
        QLO_ObjectGetSize(session, object, &length);
        QLO_ObjectDestroy(session, object);
    }
    return 0;
}
