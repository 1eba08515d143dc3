/* A small host: begins a session, prints the device-capability block and finishes. */
#include <stdio.h>

#include "quilo20.h"

int main(void) {
    QLOSESSION session = 0;
    uint32_t caps[QLO_DEVICE_CAPABILITIES_SIZE / 4] = {0};
    int32_t status = QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0);
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_SessionBegin failed with %d\n", (int)status);
        return 1;
    }
    status = QLO_GetDeviceCapabilities(session, caps);
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_GetDeviceCapabilities failed with %d\n", (int)status);
        QLO_SessionFinish(session);
        return 1;
    }
    printf("QUILO sample host: device capabilities (%d bytes, %d words)\n",
           QLO_DEVICE_CAPABILITIES_SIZE, QLO_DEVICE_CAPABILITIES_SIZE / 4);
    for (int i = 0; i < QLO_DEVICE_CAPABILITIES_SIZE / 4; ++i) {
        printf("%s%2d: %10u", i % 4 ? "   " : "", i, (unsigned)caps[i]);
        if (i % 4 == 3 || i == QLO_DEVICE_CAPABILITIES_SIZE / 4 - 1) putchar('\n');
    }
    status = QLO_SessionFinish(session);
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_SessionFinish failed with %d\n", (int)status);
        return 1;
    }
    return 0;
}
