// Double-byte character sets: the code page is single-byte unless a test
// turns the switch on.
#include "platform/win32/win32_user.h"

namespace {
struct DoubleByteState {
    int enabled = 0;
};
DoubleByteState g_doubleByte;
} // namespace

extern "C" BOOL IsDBCSLeadByte(BYTE byte) {
    if (!g_doubleByte.enabled) return FALSE;
    return ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) ? TRUE : FALSE;
}

extern "C" void qlowinSetDoubleByte(int enabled) {
    g_doubleByte.enabled = enabled != 0;
}

extern "C" int qlowinDoubleByte(void) {
    return g_doubleByte.enabled;
}
