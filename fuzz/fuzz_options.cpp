// Arbitrary option text through the option parser with one entry of every
// value code, and through each value parser on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Room for the largest value: 32 samples of two colours.
struct alignas(16) Slot {
    unsigned char bytes[PT_VARYING_SAMPLES * 8 * sizeof(float)];
};

// The option names are the short ones a fuzzer finds quickly.
const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                              "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v",
                              "w", "x", "y", "z", "A", "B", "C", "D", "E", "F"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int32_t start = bytesCurr();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();

    // Every base code, its varying form and the bounded text, each with its own slot.
    static Slot slots[32];
    ParamDesc table[33];
    int used = 0;
    const auto add = [&](int16_t type) {
        table[used] = {kNames[used], slots[used].bytes, type, 1};
        ++used;
    };
    for (int16_t type = PT_INT8; type <= PT_INT2; ++type)
        add(type);
    for (int16_t type = PT_INT8 + PT_VARYING; type <= PT_INT2 + PT_VARYING; ++type)
        add(type);
    add(99); // a code the parser does not handle
    table[used] = {nullptr, nullptr, 0, 0};
    parseOptions(table, t);

    // The parsers straight on the text.
    Slot value{};
    getParamInt8(t, reinterpret_cast<int8_t*>(value.bytes));
    getParamInt16(t, reinterpret_cast<int16_t*>(value.bytes));
    getParamInt(t, reinterpret_cast<int32_t*>(value.bytes));
    getParamLong(t, reinterpret_cast<int32_t*>(value.bytes));
    getParamChar(t, reinterpret_cast<char*>(value.bytes));
    getParamFloat(t, reinterpret_cast<float*>(value.bytes));
    getParamFixed(t, reinterpret_cast<int32_t*>(value.bytes));
    getParamFixed3(t, reinterpret_cast<int32_t*>(value.bytes));
    getParamFloat3(t, reinterpret_cast<float*>(value.bytes));
    getParamFloat2(t, reinterpret_cast<float*>(value.bytes));
    getParamColor8(t, value.bytes);
    getParamColor16(t, reinterpret_cast<int16_t*>(value.bytes));
    getParamColor(t, reinterpret_cast<float*>(value.bytes));
    getParamColor2(t, reinterpret_cast<float*>(value.bytes));
    getParamInt2(t, reinterpret_cast<int32_t*>(value.bytes));
    getParamString(t, reinterpret_cast<char*>(value.bytes));
    getParamMatrix(t, reinterpret_cast<float*>(value.bytes), 3, 3);
    getParamMatrix(t, reinterpret_cast<float*>(value.bytes), 4, 4);
    for (int16_t type = 0; type <= 40; ++type)
        storeParamValue(type, t, value.bytes);

    char* copy = nullptr;
    getParamStrAlloc(t, &copy);
    getParamStrAlloc(t, &copy);
    freeBytes(copy);

    // Nothing the parsers do may keep counted memory.
    if (bytesCurr() != start) std::abort();
    return 0;
}
