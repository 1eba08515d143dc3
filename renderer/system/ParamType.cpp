// Value parsers for the typed parameter codes.
#include "renderer/system/ParamType.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

// A decimal integer at the start of the text ("%d"), clamped to 32 bits.
bool readInt(const char* text, int32_t* value) {
    if (text == nullptr) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // No digits were found. The value stays untouched, so the caller supplies the default;
    // trailing text is no failure, and "12abc" reads as 12.
    if (end == text) return false;
    // The wide parse makes the clamp possible: "3000000000" becomes 2147483647 instead of
    // wrapping.
    if (v > INT32_MAX) {
        *value = INT32_MAX;
    } else if (v < INT32_MIN) {
        *value = INT32_MIN;
    } else {
        *value = static_cast<int32_t>(v);
    }
    return true;
}

// A float at the start of the text ("%f").
bool readFloat(const char* text, float* value) {
    if (text == nullptr) return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // As in readInt, a failure leaves the value alone for the caller's default.
    if (end == text) return false;
    *value = v;
    return true;
}

// Truncation toward zero into 32 bits; values beyond the range saturate and
// NaN gives 0, as a float outside the range has no integer.
int32_t truncateToInt(double v) {
    // NaN must be caught first: both range tests below are false for it, and the cast would then
    // be undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Reads up to n float components; each failing component takes the default.
// Answers the position after the comma that followed the last component read,
// or null when the text ended first.
const char* readFloatList(const char* text, float* out, int n, float fallback) {
    const char* p = text;
    int i = 0;
    // A null or empty text skips the loop, so the fill below sets each component to the default.
    for (; i < n && p != nullptr && *p != '\0'; ++i) {
        if (!readFloat(p, &out[i])) out[i] = fallback;
        // The search starts at the component itself, so an empty one ends at its own comma: "1,,3"
        // gives 1, the default, 3.
        p = std::strchr(p, ',');
        if (p != nullptr) ++p;
    }
    // Covers components the text never reached; "5" read as three floats with default 0 gives 5,
    // 0, 0.
    for (int k = i; k < n; ++k)
        out[k] = fallback;
    // After a trailing comma this points at the terminator rather than being null, so a caller
    // that looks for more text has to test both cases.
    return p;
}

// The same for integer components.
void readIntList(const char* text, int32_t* out, int n, int32_t fallback) {
    const char* p = text;
    int i = 0;
    // Steps through the commas as readFloatList does, but a component such as "2.7" reads as 2
    // because the integer parse stops at the point.
    for (; i < n && p != nullptr && *p != '\0'; ++i) {
        if (!readInt(p, &out[i])) out[i] = fallback;
        p = std::strchr(p, ',');
        if (p != nullptr) ++p;
    }
    for (int k = i; k < n; ++k)
        out[k] = fallback;
}

// The text between surrounding double quotes: its start and length.
void unquote(const char* text, const char** start, size_t* length) {
    *start = text;
    *length = std::strlen(text);
    // For "abc" in quotes the length 5 becomes 3. A lone quote has length 1 and gives 0, as the
    // unsigned subtraction would otherwise wrap.
    if (text[0] == '"') {
        *start = text + 1;
        *length = *length >= 2 ? *length - 2 : 0;
    }
}

} // namespace

// Element sizes of the base codes.
int paramBaseSize(int16_t type) {
    // These sizes must match what the getParam procedures store: storeParamValue uses them as the
    // distance between the samples of a varying value.
    switch (type) {
    case PT_INT8:
    case PT_CHAR:
        return 1;
    case PT_INT16:
        return 2;
    case PT_INT:
    case PT_LONG:
    case PT_FLOAT:
    case PT_FIXED:
    case PT_COLOR8:
        return 4;
    case PT_FLOAT2:
    case PT_COLOR16:
    case PT_INT2:
        return 8;
    case PT_FIXED3:
    case PT_FLOAT3:
        return 12;
    case PT_COLOR:
        return 16;
    case PT_COLOR2:
        return 32;
    default:
        return 0;
    }
}

// Scalars.
void getParamInt8(const char* text, int8_t* value) {
    int32_t v = 0;
    // The low byte is taken after the clamp to 32 bits: "200" is stored as -56 and "300" as 44.
    if (!readInt(text, &v)) v = 0;
    *value = static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF));
}

void getParamInt16(const char* text, int16_t* value) {
    int32_t v = 0;
    // Keeps the low 16 bits, so "40000" is stored as -25536.
    if (!readInt(text, &v)) v = 0;
    *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

void getParamInt(const char* text, int32_t* value) {
    if (!readInt(text, value)) *value = 0;
}

void getParamLong(const char* text, int32_t* value) {
    getParamInt(text, value);
}

void getParamChar(const char* text, char* value) {
    *value = text != nullptr ? text[0] : '\0';
}

void getParamFloat(const char* text, float* value) {
    if (!readFloat(text, value)) *value = 0.0f;
}

void getParamFixed(const char* text, int32_t* value) {
    // "1.5" becomes 98304 and "-0.5" becomes -32768. The product is formed in double, so "40000"
    // arrives out of range intact and saturates at INT32_MAX.
    float v = 0.0f;
    *value = readFloat(text, &v) ? truncateToInt(static_cast<double>(v) * 65536.0) : 0;
}

// Lists.
void getParamFixed3(const char* text, int32_t value[3]) {
    float v[3];
    // Parsed as floats first, so a missing or unreadable component is 0 before the scaling.
    readFloatList(text, v, 3, 0.0f);
    for (int i = 0; i < 3; ++i)
        value[i] = truncateToInt(static_cast<double>(v[i]) * 65536.0);
}

void getParamFloat3(const char* text, float value[3]) {
    readFloatList(text, value, 3, 0.0f);
}

void getParamFloat2(const char* text, float value[2]) {
    readFloatList(text, value, 2, 0.0f);
}

// Byte colours keep the low byte of the truncated product.
void getParamColor8(const char* text, uint8_t value[4]) {
    float v[4];
    // Missing components become 0 here, the fourth included, whereas the other colour forms fill
    // with 1.
    readFloatList(text, v, 4, 0.0f);
    for (int i = 0; i < 4; ++i) {
        // The mask wraps instead of clamping: 1.0 gives 255, but 2.0 gives 510, stored as 254.
        value[i] = static_cast<uint8_t>(truncateToInt(static_cast<double>(v[i] * 255.0f)) & 0xFF);
    }
}

void getParamColor16(const char* text, int16_t value[4]) {
    float v[4];
    // The default 1.0 is scaled like a read value, so a missing component is stored as 1024.
    readFloatList(text, v, 4, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const int32_t t = truncateToInt(static_cast<double>(v[i] * 1024.0f));
        // Values from 32.0 up no longer fit 16 bits and wrap: 32.0 gives 32768, stored as -32768.
        value[i] = static_cast<int16_t>(static_cast<uint16_t>(t & 0xFFFF));
    }
}

void getParamColor(const char* text, float value[4]) {
    readFloatList(text, value, 4, 1.0f);
}

// A second colour is read only when the text goes on behind the first.
void getParamColor2(const char* text, float value[8]) {
    const char* rest = readFloatList(text, value, 4, 1.0f);
    // Null means no comma followed the fourth component, and an empty rest means nothing followed
    // that comma. Either way the first colour is used twice.
    if (rest == nullptr || *rest == '\0') {
        std::memcpy(value + 4, value, 4 * sizeof(float));
    } else {
        // Once a second colour has begun, its missing components become 1 and are not taken from
        // the first: a fifth value of 0.5 alone gives 0.5, 1, 1, 1.
        readFloatList(rest, value + 4, 4, 1.0f);
    }
}

void getParamInt2(const char* text, int32_t value[2]) {
    readIntList(text, value, 2, 0);
}

// Texts.
void getParamString(const char* text, char value[PT_STRING32_SIZE]) {
    const char* start = nullptr;
    size_t length = 0;
    // A null text is handled as an empty one, so the destination still receives a terminator.
    unquote(text != nullptr ? text : "", &start, &length);
    // Leaves one of the 32 bytes for the terminator; longer texts are cut at 31 characters.
    if (length > PT_STRING32_SIZE - 1) length = PT_STRING32_SIZE - 1;
    std::memcpy(value, start, length);
    value[length] = '\0';
}

ZvStatus getParamStrAlloc(const char* text, char** string) {
    const char* start = nullptr;
    size_t length = 0;
    unquote(text != nullptr ? text : "", &start, &length);
    auto* copy = static_cast<char*>(allocBytes(length + 1));
    // Returns before *string is touched, which is how the old copy survives a failure.
    if (copy == nullptr) return NO_MEMORY;
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    // The old copy is freed after the new one is filled, so the text may lie inside the old
    // string.
    freeBytes(*string);
    *string = copy;
    return 0;
}

// Matrices are filled column-major from the value order.
void getParamMatrix(const char* text, float* matrix, int rows, int columns) {
    if (rows < 1 || columns < 1) return;
    // The identity goes in first, so a null, short or partly unreadable text leaves identity
    // values wherever nothing is read.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            matrix[r * columns + c] = r == c ? 1.0f : 0.0f;
    }
    const char* p = text;
    const int total = rows * columns;
    for (int k = 0; k < total && p != nullptr && *p != '\0'; ++k) {
        float v = 0.0f;
        // For a 3 x 3 matrix, value 1 goes to element 3 and value 3 to element 1, so the text
        // lists rows while the storage runs by columns.
        if (readFloat(p, &v)) matrix[(k % columns) * rows + (k / columns)] = v;
        p = std::strchr(p, ',');
        if (p != nullptr) ++p;
    }
}

// Dispatch by code; varying codes parse once and copy into every sample.
bool storeParamValue(int16_t type, const char* text, void* destination) {
    // Must come before the varying test: 25 is also PT_VARYING + PT_CHAR, and would otherwise be
    // stored as 32 copies of one character.
    if (type == PT_STRING32) {
        getParamString(text, static_cast<char*>(destination));
        return true;
    }
    const bool varying = type > PT_VARYING && type <= PT_VARYING + PT_INT2;
    // Taking off the offset lets both forms share one switch; 26 becomes PT_FLOAT.
    const int16_t base = varying ? static_cast<int16_t>(type - PT_VARYING) : type;
    switch (base) {
    case PT_INT8:
        getParamInt8(text, static_cast<int8_t*>(destination));
        break;
    case PT_INT16:
        getParamInt16(text, static_cast<int16_t*>(destination));
        break;
    case PT_INT:
        getParamInt(text, static_cast<int32_t*>(destination));
        break;
    case PT_LONG:
        getParamLong(text, static_cast<int32_t*>(destination));
        break;
    case PT_CHAR:
        getParamChar(text, static_cast<char*>(destination));
        break;
    case PT_FLOAT:
        getParamFloat(text, static_cast<float*>(destination));
        break;
    case PT_FIXED:
        getParamFixed(text, static_cast<int32_t*>(destination));
        break;
    case PT_FIXED3:
        getParamFixed3(text, static_cast<int32_t*>(destination));
        break;
    case PT_FLOAT3:
        getParamFloat3(text, static_cast<float*>(destination));
        break;
    case PT_FLOAT2:
        getParamFloat2(text, static_cast<float*>(destination));
        break;
    case PT_COLOR8:
        getParamColor8(text, static_cast<uint8_t*>(destination));
        break;
    case PT_COLOR16:
        getParamColor16(text, static_cast<int16_t*>(destination));
        break;
    case PT_COLOR:
        getParamColor(text, static_cast<float*>(destination));
        break;
    case PT_COLOR2:
        getParamColor2(text, static_cast<float*>(destination));
        break;
    case PT_INT2:
        getParamInt2(text, static_cast<int32_t*>(destination));
        break;
    // Reached by codes outside the two ranges, such as 0, 20 or the matrix codes; the destination
    // is left untouched.
    default:
        return false;
    }
    if (varying) {
        // The destination must hold 32 values of this size: a varying PT_COLOR, code 33, fills 32
        // x 16 = 512 bytes.
        const int size = paramBaseSize(base);
        auto* bytes = static_cast<unsigned char*>(destination);
        // Starts at 1 because the parser has already stored sample 0, which is the source of the
        // copies.
        for (int i = 1; i < PT_VARYING_SAMPLES; ++i)
            std::memcpy(bytes + i * size, bytes, size);
    }
    return true;
}
