// Typed value codes of option and description texts, and the parsers that
// store a value text in each code's form. No parser reports a bad value: what
// cannot be read takes the code's default.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

// Base codes and their storage.
constexpr int16_t PT_INT8 = 1;     // 8-bit integer (low byte)
constexpr int16_t PT_INT16 = 2;    // 16-bit integer
constexpr int16_t PT_INT = 3;      // 32-bit integer (option tables)
constexpr int16_t PT_LONG = 4;     // 32-bit integer (procedure parameters)
constexpr int16_t PT_CHAR = 5;     // the first character
constexpr int16_t PT_FLOAT = 6;    // float
constexpr int16_t PT_FIXED = 7;    // 16.16 fixed point
constexpr int16_t PT_FIXED3 = 8;   // three 16.16 values
constexpr int16_t PT_FLOAT3 = 9;   // three floats
constexpr int16_t PT_FLOAT2 = 10;  // two floats
constexpr int16_t PT_COLOR8 = 11;  // four bytes, value x 255
constexpr int16_t PT_COLOR16 = 12; // four 16-bit integers, value x 1024
constexpr int16_t PT_COLOR = 13;   // four floats
constexpr int16_t PT_COLOR2 = 14;  // two colours of four floats
constexpr int16_t PT_INT2 = 15;    // two 32-bit integers

// Base + PT_VARYING: 32 copies, one per sample of a shading batch (codes 21 to
// 35), except PT_STRING32, a text of up to 32 characters stored once.
constexpr int16_t PT_VARYING = 20;
constexpr int16_t PT_STRING32 = 25;

// Read only by the procedure parameter parser: a 3 x 3 float matrix (either
// code) and a counted copy of the text.
constexpr int16_t PT_MATRIX3 = 40;
constexpr int16_t PT_MATRIX3_ALT = 41;
constexpr int16_t PT_STRING = 42;

// Samples of a varying value.
constexpr int PT_VARYING_SAMPLES = 32;

// Bytes of a PT_STRING32 destination.
constexpr int PT_STRING32_SIZE = 32;

// Bytes of one value of a base code (1 to 15), else 0.
int paramBaseSize(int16_t type);

// Scalars: one number from the start of the text; 0 when there is none.
void getParamInt8(const char* text, int8_t* value);
void getParamInt16(const char* text, int16_t* value);
void getParamInt(const char* text, int32_t* value);
void getParamLong(const char* text, int32_t* value);
void getParamChar(const char* text, char* value);
void getParamFloat(const char* text, float* value);
void getParamFixed(const char* text, int32_t* value);

// Lists of comma-separated components; missing ones take the code's default.
void getParamFixed3(const char* text, int32_t value[3]);
void getParamFloat3(const char* text, float value[3]);
void getParamFloat2(const char* text, float value[2]);
void getParamColor8(const char* text, uint8_t value[4]);
void getParamColor16(const char* text, int16_t value[4]);
void getParamColor(const char* text, float value[4]);
void getParamColor2(const char* text, float value[8]);
void getParamInt2(const char* text, int32_t value[2]);

// A text without its surrounding double quotes, bounded to the destination's
// 32 bytes (at most 31 characters and a terminator).
void getParamString(const char* text, char value[PT_STRING32_SIZE]);

// A counted copy (without surrounding quotes) replaces *string, whose old copy
// is freed; NO_MEMORY keeps the old one.
ZvStatus getParamStrAlloc(const char* text, char** string);

// rows x columns floats from the identity, value k at (k mod columns) x rows +
// (k div columns); unparsable values leave their element alone.
void getParamMatrix(const char* text, float* matrix, int rows, int columns);

// Stores a value text at the destination by its code (1 to 15, 21 to 35);
// answers false for codes it does not handle.
bool storeParamValue(int16_t type, const char* text, void* destination);
