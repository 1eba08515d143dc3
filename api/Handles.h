// Handles are the addresses of library objects: every handle that crosses
// the API is a cQLOobj pointer converted to void*, and comes back through
// cQLOobj, so that an object of any class arrives at its own address.
// Handles are never validated.
#pragma once

#include "core/cQLOobj.h"

inline void* ToHandle(cQLOobj* object) {
    return object;
}

inline cQLOobj* ObjectFromHandle(void* handle) {
    return static_cast<cQLOobj*>(handle);
}

// The export names the class; the host passes an object of it.
template <class T> T* FromHandle(void* handle) {
    return static_cast<T*>(ObjectFromHandle(handle));
}
