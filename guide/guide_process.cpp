// The per-process state of the guide library and word access to the shared
// record (little-endian 32-bit words at fixed offsets).
#include "guide/guide_process.h"

namespace korvor {

// Holds the state of this process and reads and writes the shared record through its mapped view.
// The state is a local static, so it is built on first use and is ready even for the library's
// load-time constructor. Without a view, reads give 0 and writes do nothing, which lets callers
// skip a check.
GuideProcess& guideProcess() {
    static GuideProcess state;
    return state;
}

bool hasShared() {
    return guideProcess().view != nullptr;
}

uint32_t sharedWord(int offset) {
    const uint8_t* p = guideProcess().view;
    if (!p || offset < 0 || offset + 4 > GUIDE_SHARED_SIZE) return 0;
    p += offset;
    // Each byte is widened before shifting, since a top byte of 0x80 or more would overflow int.
    // Bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void setSharedWord(int offset, uint32_t value) {
    uint8_t* p = guideProcess().view;
    if (!p || offset < 0 || offset + 4 > GUIDE_SHARED_SIZE) return;
    p += offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

RECT sharedRect() {
    // Negative coordinates survive the round trip: -8 is stored as 0xFFFFFFF8 and cast back to -8.
    return RECT{static_cast<LONG>(sharedWord(GUIDE_SHARED_LEFT)),
                static_cast<LONG>(sharedWord(GUIDE_SHARED_TOP)),
                static_cast<LONG>(sharedWord(GUIDE_SHARED_RIGHT)),
                static_cast<LONG>(sharedWord(GUIDE_SHARED_BOTTOM))};
}

void setSharedRect(const RECT& r) {
    setSharedWord(GUIDE_SHARED_LEFT, static_cast<uint32_t>(r.left));
    setSharedWord(GUIDE_SHARED_TOP, static_cast<uint32_t>(r.top));
    setSharedWord(GUIDE_SHARED_RIGHT, static_cast<uint32_t>(r.right));
    setSharedWord(GUIDE_SHARED_BOTTOM, static_cast<uint32_t>(r.bottom));
}

bool sharedSilent() {
    return (sharedWord(GUIDE_SHARED_CREATE_FLAGS) & GUIDE_CREATE_SILENT) != 0;
}

HKEY sharedRegistryRoot() {
    const uint32_t root = sharedWord(GUIDE_SHARED_REGISTRY_ROOT);
    return root ? static_cast<HKEY>(root) : HKEY_CURRENT_USER;
}

} // namespace korvor
