/* A small host: begins a session, prints the device-capability block and finishes. */
#include <stdio.h>

#include "quilo20.h"

/* The size constant counts bytes and the block is read as uint32_t, hence the division by 4. It
   sizes the buffer in main and bounds the scan of the reserved words, so the two stay in step. */
#define WORDS (QLO_DEVICE_CAPABILITIES_SIZE / 4)

/* How a word of the block reads. */
enum Shown { AMOUNT, VERSION, WIDTH_BY_HEIGHT, FLAG, DEVICE };

/* The words of the block that mean something to a user, in the engine's
 * layout and in order; WIDTH_BY_HEIGHT reads its word and the next. The
 * words from FIRST_RESERVED on are reserved. */
static const struct {
    /* Index into the block in 32-bit words, not a byte offset. */
    int word;
    const char* label;
    enum Shown shown;
    /* An empty string, not null, where there is no unit: the printing code dereferences it. */
    const char* unit;
} kWords[] = {
    {0, "block size", AMOUNT, "bytes"},
    {1, "engine version", VERSION, ""},
    {2, "screen size", WIDTH_BY_HEIGHT, "pixels"},
    {4, "colour depth", AMOUNT, "bits per pixel"},
    {5, "z-buffer", FLAG, ""},
    {6, "Gouraud shading", FLAG, ""},
    {7, "textures", FLAG, ""},
    {8, "lights per world", AMOUNT, ""},
    {9, "largest texture side", AMOUNT, "pixels"},
    {10, "opened on", DEVICE, ""},
};
#define FIRST_RESERVED 11

/* Reads up to index WORDS - 1, so caps must point at a whole block. */
static void printCapabilities(const uint32_t* caps) {
    printf("QUILO sample host: device capabilities (%d bytes, %d words)\n",
           QLO_DEVICE_CAPABILITIES_SIZE, WORDS);
    for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
        const uint32_t value = caps[kWords[i].word];
        printf("  %-22s ", kWords[i].label);
        switch (kWords[i].shown) {
        case AMOUNT:
            printf("%u", (unsigned)value);
            break;
        case VERSION:
            /* The low byte is the minor number and the bits above it the major: 0x0205 prints as
               2.5. */
            printf("%u.%u", (unsigned)(value >> 8), (unsigned)(value & 0xFF));
            break;
        case WIDTH_BY_HEIGHT:
            /* The height is the following word, which is why the table goes from word 2 to word 4. */
            printf("%u x %u", (unsigned)value, (unsigned)caps[kWords[i].word + 1]);
            break;
        case FLAG:
            printf("%s", value ? "yes" : "no");
            break;
        case DEVICE:
            printf("%s", value ? "a named device" : "the default driver");
            break;
        }
        printf("%s%s\n", *kWords[i].unit ? " " : "", kWords[i].unit);
    }
    int reservedSet = 0;
    for (int i = FIRST_RESERVED; i < WORDS; ++i)
        if (caps[i] != 0) {
            /* The 14 characters of text and the 8-wide index fill the same 22 columns as the
               labels above. */
            printf("  reserved word %-8d %u\n", i, (unsigned)caps[i]);
            reservedSet = 1;
        }
    if (!reservedSet) printf("  %-22s all zero\n", "reserved words");
}

int main(void) {
    QLOSESSION session = 0;
    /* Zeroed, so a word the call leaves unwritten prints as 0 rather than as stack contents. */
    uint32_t caps[WORDS] = {0};
    int32_t status = QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0);
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_SessionBegin failed with %d\n", (int)status);
        return 1;
    }
    status = QLO_GetDeviceCapabilities(session, caps);
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_GetDeviceCapabilities failed with %d\n", (int)status);
        /* The session has begun by now, so this exit finishes it too; its status is dropped
           because the run already reports a failure. */
        QLO_SessionFinish(session);
        return 1;
    }
    printCapabilities(caps);
    status = QLO_SessionFinish(session);
    /* A failed finish makes the exit code 1 even though the report is already printed. */
    if (status != QLO_OK) {
        fprintf(stderr, "qlo_sample: QLO_SessionFinish failed with %d\n", (int)status);
        return 1;
    }
    return 0;
}
