/* A host built against an installed copy: begins and finishes a session,
 * asks the guide library a question, and prints where the installed guide
 * finds its help viewer. Exits non-zero when a call answers wrongly. */
#include <korvor20.h>
#include <quilo20.h>
#include <stdio.h>

/* The window layer's program table: exported by the layer; no public header
 * declares it, so the test does. */
DWORD qlowinProgramPath(const char* entry, char* buffer, DWORD size);

int main(void) {
    QLOSESSION session = 0;
    uint32_t caps[QLO_DEVICE_CAPABILITIES_SIZE / 4] = {0};
    HWND guide = 0;
    char viewer[4096];
    if (QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) return 1;
    if (QLO_GetDeviceCapabilities(session, caps) != QLO_OK ||
        caps[0] != QLO_DEVICE_CAPABILITIES_SIZE)
        return 2;
    if (QLO_SessionFinish(session) != QLO_OK) return 3;
    /* No guide has been started. */
    if (korvortGetORT(0, &guide) != KORVORT_FAILED) return 4;
    if (qlowinProgramPath("winhlp32", viewer, sizeof viewer) == 0) return 5;
    printf("%s\n", viewer);
    return 0;
}
