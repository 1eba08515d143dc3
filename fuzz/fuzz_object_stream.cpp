// Loads an object stream from arbitrary bytes through the loading export,
// with every class of the model registered. A load either gives one object,
// which is destroyed, or fails and leaves nothing behind.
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
