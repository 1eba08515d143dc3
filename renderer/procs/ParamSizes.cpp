// Storage sizes of the ParamTypes.
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ParamType.h"

// Element sizes by type; the varying forms share their base's size.
int paramTypeSize(int16_t type) {
    switch (type) {
    case 1:
    case 5:
    case 21:
    case 25:
        return 1;
    case 2:
    case 22:
        return 2;
    case 4:
    case 6:
    case 7:
    case 11:
    case 24:
    case 26:
    case 27:
    case 31:
        return 4;
    case 10:
    case 12:
    case 15:
    case 30:
    case 32:
    case 35:
        return 8;
    case 8:
    case 9:
    case 28:
    case 29:
        return 12;
    case 13:
    case 33:
        return 16;
    case 14:
    case 34:
        return 32;
    default:
        return 0;
    }
}

int paramStorageSize(int16_t type) {
    return paramTypeSize(type) * (type > PT_VARYING ? PT_VARYING_SAMPLES : 1);
}

// What the parser writes: a base value, 32 copies of one, a bounded string,
// a 3 x 3 matrix or the pointer to a heap copy of the text.
int paramParseSize(int16_t type) {
    if (type == PT_STRING32) return PT_STRING32_SIZE;
    if (type == PT_MATRIX3 || type == PT_MATRIX3_ALT) return 9 * static_cast<int>(sizeof(float));
    if (type == PT_STRING) return static_cast<int>(sizeof(char*));
    if (type >= PT_INT8 && type <= PT_INT2) return paramBaseSize(type);
    if (type > PT_VARYING && type <= PT_VARYING + PT_INT2)
        return paramBaseSize(static_cast<int16_t>(type - PT_VARYING)) * PT_VARYING_SAMPLES;
    return 0;
}
