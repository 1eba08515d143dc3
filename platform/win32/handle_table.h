// The layer's handle table: every platform handle (window, device context,
// pen, font, global memory block, mapping ...) is a 32-bit number that names
// one object of one kind. Internal to the layer.
#pragma once

#include <memory>

#include "platform/win32/win32_types.h"

namespace qlowin {

enum class HandleKind : uint8_t {
    Window = 1,
    DeviceContext,
    Pen,
    Brush,
    Bitmap,
    Font,
    GlobalMemory,
    FileMapping,
    Hook,
    EnhMetaFile,
    Icon,
    Process,
    RegistryKey,
    Other,
};

// Issues a new handle for the object; 0 never names anything.
QLOWIN_HANDLE issueHandle(HandleKind kind, std::shared_ptr<void> object);

// The object behind a handle of that kind, or null.
std::shared_ptr<void> lookupHandle(QLOWIN_HANDLE handle, HandleKind kind);

template <class T> std::shared_ptr<T> lookup(QLOWIN_HANDLE handle, HandleKind kind) {
    return std::static_pointer_cast<T>(lookupHandle(handle, kind));
}

// The kind of a live handle, or 0 when it names nothing.
HandleKind handleKind(QLOWIN_HANDLE handle);

// Forgets the handle; answers false when it named nothing of that kind.
bool releaseHandle(QLOWIN_HANDLE handle, HandleKind kind);

} // namespace qlowin

namespace qlowin {

// Registers an object under a number issued elsewhere (the shared desktop
// numbers windows for every process); false when the number is taken.
bool adoptHandle(QLOWIN_HANDLE handle, HandleKind kind, std::shared_ptr<void> object);

} // namespace qlowin
